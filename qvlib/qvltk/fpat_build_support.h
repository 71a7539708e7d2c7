// fpat_build_support: what the phrase matcher and grammar builds share, internal to qvltk:
// holders that release an automaton or close a stream on every way out, the use counting of
// a shared tokenizer or case table, and the automaton steps the grammar builds repeat.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "qvfs/core/fso.h"
#include "qvstd/file_cookies.h"
#include "qvtkzo/case.h"
#include "qvtkzo/tokenizer_o.h"

struct alph_o;
struct fgram_builder;

namespace qvltk_build {

// Owns an automaton until it is handed on; null passes.
struct fso_holder {
    fso *f;
    explicit fso_holder(fso *f_ = nullptr) : f(f_) {}
    ~fso_holder() { rm_fsobject(f); }
    fso_holder(const fso_holder &) = delete;
    fso_holder &operator=(const fso_holder &) = delete;
    fso *release()
    {
        fso *r = f;
        f = nullptr;
        return r;
    }
    // Releases the held automaton and holds g (which may be null).
    void reset(fso *g)
    {
        rm_fsobject(f);
        f = g;
    }
    // reset, then whether an automaton is held.
    bool replace(fso *g)
    {
        reset(g);
        return f != nullptr;
    }
};

// Closes a stream (through p_fclose, which drops its file cookies) when it goes; null passes.
struct file_closer {
    FILE *f;
    ~file_closer()
    {
        if (f != nullptr)
            p_fclose(f);
    }
};

// Gives the object one more use; a count that was 0 (the caller's implicit use) becomes 2,
// so that the caller's release and the matcher's each drop one.
inline void share_tokenizer(tokenizer_o *tk)
{
    if (tk != nullptr && ++tk->count == 1)
        tk->count = 2;
}

inline void share_semantic(case_semantic *cs)
{
    if (cs != nullptr && ++cs->count == 1)
        cs->count = 2;
}

// The letter's text into out; false when memory ran out (a name is never guessed).
bool name_of(alph_o *a, uint32_t letter, std::string &out);
// f pruned into a new automaton that reads its letters through f's alphabets (a pruned
// copy of some representations would otherwise start with alphabets of its own).
fso *pruned(fso *f);
// Determinised (over the labels of all bands), minimised and pruned: a new automaton.
fso *det_min_prune(fso *f);
// A new automaton of f's states and transitions over two bands, band 0 relabelled by the
// first byte of each symbol's name in the builder's symbols and read over bytes, band 1
// over band1; null when memory ran out.
fso *transducer_over_letters(fgram_builder *b, fso *f, alph_o *band1);

}  // namespace qvltk_build
