// Test and fuzz support of the mixed-script and character tokenizers: a unitok over the
// automaton word tokenizer's registry sample (letters type 2, digits type 4, some
// punctuation type 5; the form with a memory image) and passes written out as
// "start-end:bytes". Header-only and free of GoogleTest; the kinds must be registered first.
#pragma once

#include <string>
#include <vector>

#include "qvcjk/unitok/unitok.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/temp_files.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

namespace unitok_support {

// The English tokenizer of the tests (the caller holds it at use count 0); null on failure.
inline tokenizer_o *english_tokenizer()
{
    const tokenizer_o_kind *kind = find_tokenizer_o_kind(TKZO_AUTOMATON);
    if (kind == nullptr || kind->facts.build == nullptr)
        return nullptr;
    d_string *dir = init_d_string(64);
    tokenizer_o *tk = nullptr;
    const char *made = dir != nullptr ? qv_tempdir_in(nullptr, dir) : nullptr;
    if (made != nullptr && *made != 0) {
        tk = kind->facts.build(get_buff_d_string(dir));
        qv_remove_tempdir(get_buff_d_string(dir));
    }
    free_d_string(dir);
    return tk;
}

// A new unitok record (use count 0) holding a new English tokenizer; null on failure.
inline unitok *unitok_record(uint32_t value = 0)
{
    tokenizer_o *english = english_tokenizer();
    unitok *u = english != nullptr ? init_unitok() : nullptr;
    if (u == nullptr) {
        rm_tokenizer_o(english, english != nullptr ? english->owner : 0);
        return nullptr;
    }
    set_english_tkzo_unitok(u, english);
    u->value = value;
    return u;
}

// A unitok tokenizer object (use count 0, holding its record); null on failure.
inline tokenizer_o *unitok_tokenizer(uint32_t value = 0)
{
    unitok *u = unitok_record(value);
    tokenizer_o *tk = u != nullptr ? unitok_to_tokenizer_o(u) : nullptr;
    if (tk == nullptr && u != nullptr)
        rm_unitok(u, u->owner);
    return tk;
}

// One text and the passes cut() should give for it.
struct CutCase {
    const char *name;
    const char *text;
    std::vector<std::string> want;
};

inline std::string describe(const token *t)
{
    return std::to_string(t->start) + "-" + std::to_string(t->end) + ":" + f_token_word(t);
}

// Every token of one pass over text through the object's slots.
inline std::vector<std::string> cut(tokenizer_o *tk, const char *text)
{
    std::vector<std::string> out;
    token *t = getToken_tokenizer_o(tk);
    if (t == nullptr)
        return out;
    for (token *k = first_token_tokenizer_o(tk, t, text); k != nullptr; k = next_token_tokenizer_o(tk, t, text))
        out.push_back(describe(k));
    rmToken_tokenizer_o(tk, t, t->owner);
    return out;
}

}  // namespace unitok_support
