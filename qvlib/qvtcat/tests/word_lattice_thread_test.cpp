// Word lattices shared between threads: each thread with its own tag engine walks one lattice
// and copies a part of it; the shared lattice and its alphabet are only read.
#include "qvtcat/tx/word_lattice.h"

#include <gtest/gtest.h>

#include <string>

#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvstd/dl_tab.h"
#include "qvtag/bup_rtn/tag_engine.h"
#include "qvtest/qv_thread_test_support.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"
#include "zade/stacks.h"

namespace {

// Builds one small lattice on the main thread, then has several threads run the same walk and copy
// over it and compares the answers they return as strings. The lattice, its alphabet and the
// separator number are shared through the lambda's reference capture, while the engine, tables,
// stack and copy are made anew in each run. All building therefore has to be finished before the
// threads start.
TEST(WordLatticeThreads, EnginesOfSeveralThreadsReadOneLattice)
{
    fso *f = at_l44_to_fsobject(init_at_l44(16));
    alph_o *alph = hash_string_to_alph_o(init_hash_string(64, 1));
    alph->type = ALPH_DICTIONARY;
    f->slots.setAlph(f, 0, alph);
    const uint32_t separator = inAddString_alph_o(alph, "##");
    const char *words[] = {"the", "old", "man", "the", "boat"};
    uint32_t state = 0;
    // State 0 must exist before the loop. Each word then adds two states, so five words give
    // states 0 to 10, with word boundaries on the even ones and 10 final.
    f->slots.addState(f);
    for (const char *w : words) {
        const uint32_t word = inAddString_alph_o(alph, w);
        f->slots.addState(f);
        f->slots.addState(f);
        f->slots.addTrans(f, state, &separator, state + 1);
        f->slots.addTrans(f, state + 1, &word, state + 2);
        state += 2;
    }
    f->slots.setStateType(f, state, FSO_FINAL);

    qv_test::expect_same_answer_in_threads([&] {
        tag_engine *engine = init_tag_engine();
        dl_tab *positions = init_dl_tab(4);
        dl_tab *boundaries = init_dl_tab(4);
        dl_tab *degrees = init_dl_tab(4);
        lstack *stack = init_lstack(4);
        at_l44 *copy = init_at_l44(4);
        std::string answer;
        // The rounds reuse the same buffers and engine, so leftovers of one call would show in the
        // last round's answer, the one returned.
        for (int call = 0; call < 3; call++) {
            if (state_to_word_pos_fso_buff(positions, boundaries, f, separator, degrees, stack, engine) != 1)
                return std::string{};
            answer = "copy " + std::to_string(extracts_sub_at_l44_fso(copy, f, 2, 6, engine, nullptr, 0));
        }
        // Each boundary entry serves as an index into positions, up to the end mark.
        for (uint32_t s = 0; get_at_dl_tab(boundaries, s) != WORD_BOUNDARY_END; s++)
            answer += " " + std::to_string(get_at_dl_tab(boundaries, s)) + ":" +
                      std::to_string(get_at_dl_tab(positions, static_cast<uint32_t>(get_at_dl_tab(boundaries, s))));
        free_at_l44(copy);
        free_lstack(stack);
        free_dl_tab(degrees);
        free_dl_tab(boundaries);
        free_dl_tab(positions);
        rm_tag_engine(engine, 0);
        return answer;
    });
    rm_fsobject(f);
}

}   // namespace
