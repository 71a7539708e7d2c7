// One word tagger (and one with a word grammar) shared read-only by threads, each tagging
// with its own engine, sentences and results: no race, and every thread's answers are one
// thread's answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtag/tests/bup_rtn_test_support.h"
#include "qvtag/tests/wtagger_test_support.h"
#include "qvtag/wtagger/wtagger_matcher.h"
#include "qvtest/qv_thread_test_support.h"

namespace {

using namespace wtagger_test;

TEST(WtaggerThreads, ThreadsShareOneTaggerEachWithItsOwnEngine)
{
    bup_rtn_test::grammar grammar;
    wtagger *plain = make_tagger();
    ASSERT_NE(plain, nullptr);
    wdic *w = make_dictionary(nouns_and_verbs());
    ASSERT_NE(w, nullptr);
    grammar.g->count++;   // the test's own use: the grammar outlives the tagger
    wtagger *with_grammar = build_wtagger(w, make_model(w->mrph_dic->alph, kRules), grammar.g);
    ASSERT_NE(with_grammar, nullptr);
    // The word-grammar application pools automata over the grammar's own alphabets: the
    // engines take and give back uses of them at once.
    qv_test::expect_same_answer_in_threads([&] {
        tag_engine *ge = init_tag_engine();
        EXPECT_NE(tagged("new york", with_grammar, ge), "");
        tag_engine *e = init_tag_engine();
        tag_result *r = init_tag_result(plain);
        dl_tab *positions = init_dl_tab(10);
        d_string *first = init_d_string(10), *second = init_d_string(10);
        std::string answer;
        for (const char *text : {"the cats runs", "new york cats dog", "unknown words everywhere"}) {
            answer += tagged(text, plain, e) + "|" + tagged(text, with_grammar, ge) + "|";
            answer += std::to_string(tag_string_wtagger(r, text, plain, e));
            const char *name = get_tagname_tag_result(r, 0);
            answer += std::string(name != nullptr ? name : "<none>") + "|";
            answer += std::to_string(get_english_tag_tag_result(r, 1)) + "|";
            clear_d_string(first);
            clear_d_string(second);
            tag_simple_wtagger(positions, first, second, text, with_grammar, ge);
            answer += std::string(get_buff_d_string(first)) + get_buff_d_string(second);
            answer += std::to_string(match_large_str_wtagger(positions, text, plain, nullptr, 0)) + "\n";
        }
        free_d_string(first);
        free_d_string(second);
        free_dl_tab(positions);
        rm_tag_result(r, 0);
        rm_tag_engine(e, 0);
        rm_tag_engine(ge, 0);
        EXPECT_EQ(answer.find("<none>"), std::string::npos) << answer;
        return answer;
    });
    rm_wtagger(with_grammar, 0);
    rm_wtagger(plain, 0);
}

// A grammar with a word dictionary: every call develops its lattice through the shared
// dictionary, whose alphabet no thread writes.
TEST(WtaggerThreads, ThreadsShareOneTaggerWhoseGrammarHasADictionary)
{
    bup_rtn_test::grammar grammar;
    wtagger *t = make_tagger_with_grammar_dictionary(grammar.g);
    ASSERT_NE(t, nullptr);
    const uint32_t letters = nbStrings_alph_o(grammar.alph);
    qv_test::expect_same_answer_in_threads([&] {
        tag_engine *e = init_tag_engine();
        std::string answer;
        for (const char *text : {"zebras quack loudly", "new york cats dog", "the cats runs"})
            answer += tagged(text, t, e) + "|";
        rm_tag_engine(e, 0);
        EXPECT_NE(answer.find("zebras(inc,zebras)"), std::string::npos) << answer;
        return answer;
    });
    EXPECT_EQ(nbStrings_alph_o(grammar.alph), letters);
    rm_wtagger(t, 0);
}

}  // namespace
