// Linguistic grep from several threads: one dictionary, tagger, pattern and network shared,
// an engine each.
#include "qvtcat/lgrep/lgrep.h"

#include <gtest/gtest.h>

#include <string>

#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvltk/rtn.h"
#include "qvltk/tests/rtn_test_support.h"
#include "qvmrph/mrph_dic/mrph_dic.h"
#include "qvmrph/wdic/wdic.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtag/bup_rtn/tag_engine.h"
#include "qvtag/tests/wtagger_test_support.h"
#include "qvtest/qv_thread_test_support.h"
#include "zade/alph_o.h"

namespace {

// "## N dog" then "#w run" from state 0, over alph.
fso *two_paths(alph_o *alph)
{
    // States 0 to 5 are added before any transition names them. The first path runs 0, 1, 2, 3 and
    // the second 0, 4, 5, so the two share the start state alone. Transitions take the address of
    // a label, hence the array of numbers.
    fso *f = at_l44_to_fsobject(init_at_l44(16));
    f->slots.setAlph(f, 0, alph);
    for (int s = 0; s < 6; s++)
        f->slots.addState(f);
    const uint32_t l[5] = {inAddString_alph_o(alph, "##"), inAddString_alph_o(alph, "N"),
                           inAddString_alph_o(alph, "dog"), inAddString_alph_o(alph, "#w"),
                           inAddString_alph_o(alph, "run")};
    f->slots.addTrans(f, 0, &l[0], 1);
    f->slots.addTrans(f, 1, &l[1], 2);
    f->slots.addTrans(f, 2, &l[2], 3);
    f->slots.addTrans(f, 0, &l[3], 4);
    f->slots.addTrans(f, 4, &l[4], 5);
    // Each path ends in its own final state, 3 or 5. The pattern accepts either one alone, not one
    // after the other.
    f->slots.setStateType(f, 3, FSO_FINAL);
    f->slots.setStateType(f, 5, FSO_FINAL);
    return f;
}

TEST(LgrepThreads, EnginesOfSeveralThreadsShareOneDictionaryTaggerAndNetwork)
{
    wtagger *t = wtagger_test::make_tagger({"2\nvn\n:V\n:V,:N\n", {{"run", 1}, {"dog", 1}}, true}, {{"N", 5}});
    ASSERT_NE(t, nullptr);
    alph_o *alph = t->dictionary->mrph_dic->alph;
    // Everything the threads share is completed on this thread first: these texts, the pattern's
    // labels and the grammar's move onto the alphabet. The threads then start with the labels they
    // need already in place.
    for (const char *text : {"#w", "#cap", "#alpha", "zz"})
        inAddString_alph_o(alph, text);
    fso *pattern = two_paths(alph);
    rtn_test::RtnPtr g = rtn_test::grammar_of("*S = ## *NP\n*NP = N dog\n", "*S");
    ASSERT_NE(g, nullptr);
    unify_alph_rtn(g.get(), alph);
    // Tokens over an alphabet of their own: every thread's text brings tokens it lacks.
    fso *tokens = at_l44_to_fsobject(init_at_l44(4));
    alph_o *own = init_default_alph_o(10);
    tokens->slots.setAlph(tokens, 0, own);
    for (int s = 0; s < 3; s++)
        tokens->slots.addState(tokens);
    const uint32_t words[2] = {inAddString_alph_o(own, "dog"), inAddString_alph_o(own, "run")};
    tokens->slots.addTrans(tokens, 0, &words[0], 1);
    tokens->slots.addTrans(tokens, 1, &words[1], 2);
    tokens->slots.setStateType(tokens, 2, FSO_FINAL);

    // Each thread makes its own engine, position table and replacement buffer, and shares the
    // rest. The returned string is what gets compared between threads, so it must depend on
    // nothing but the search results.
    qv_test::expect_same_answer_in_threads([&] {
        tag_engine *e = init_tag_engine();
        dl_tab *positions = init_dl_tab(4);
        d_string *replacements = init_d_string(8);
        std::string answer;
        // Three rounds on one engine check that scratch left by one kind of search doesn't disturb
        // the next. `answer` is begun afresh each round, so the last round is the one compared.
        for (int call = 0; call < 3; call++) {
            answer = std::to_string(lgrep_str(positions, "dog run zz dog", pattern, t->dictionary,
                                              t->dictionary->tokenizer, e));
            answer += " " + std::to_string(lgrep_str_with_wtagger(positions, "dog run", pattern, t, e));
            answer += " " + std::to_string(lgrep_sedrtn_str(positions, replacements, "zz dog", pattern, g.get(),
                                                            t->dictionary, nullptr, e));
            // "quux" is not in the token pattern's alphabet, so several threads meet a new token
            // over the same shared alphabet at once. "dog run" must still be found exactly once.
            const uint32_t plain = lgrep_lexical_str(positions, "dog run quux", tokens, t->dictionary->tokenizer, e);
            EXPECT_EQ(plain, 1u);
            answer += " " + std::to_string(plain);
        }
        // The buffer holds the replacement of the last substitution call, adding the written text
        // to the comparison beside the counts.
        answer += std::string(" ") + get_buff_d_string(replacements);
        free_d_string(replacements);
        free_dl_tab(positions);
        rm_tag_engine(e, 0);
        return answer;
    });
    // The shared objects are released after the threads have finished, the patterns ahead of the
    // tagger whose dictionary holds the alphabet.
    rm_fsobject(tokens);
    rm_fsobject(pattern);
    rm_wtagger(t, 0);
}

}  // namespace
