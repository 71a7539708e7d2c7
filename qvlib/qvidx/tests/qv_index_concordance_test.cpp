// Concordances, document information over a main and an aux index, and the stop-word list.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_bool_query.h"
#include "qvidx/qv_index/qv_index_concordance.h"
#include "qvidx/qv_index/qv_index_query_engine.h"
#include "qvidx/qv_index/qv_index_query_result.h"
#include "concordance_fixture.h"
#include "qvstd/d_string.h"
#include "qvstd/d2_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"

using conc_fixture::conc_index;

namespace {

// Words are cut by the C locale's letter class whatever the environment says.
class ConcordanceTest : public ::testing::Test {
  protected:
    void SetUp() override { setlocale(LC_ALL, "C"); }
};

struct DString {
    d_string *s = init_d_string(4);
    ~DString() { free_d_string(s); }
    std::string str() const { return std::string(s->buff, s->length); }
};

std::string concordance(const std::vector<const char *> &words, const std::string &text,
                        uint32_t width, uint32_t limit)
{
    DString out;
    EXPECT_EQ(extract_concordance(out.s, words.data(), static_cast<uint32_t>(words.size()),
                                  text.data(), text.size(), width, limit),
              1);
    return out.str();
}

std::vector<std::pair<uint32_t, uint32_t>> matches(const std::vector<const char *> &words,
                                                   const std::string &text, uint32_t limit)
{
    std::vector<qv_conc_match> out(limit + 1);
    const uint32_t n = get_matching_pos(out.data(), words.data(),
                                        static_cast<uint32_t>(words.size()), text.data(),
                                        text.size(), limit);
    std::vector<std::pair<uint32_t, uint32_t>> got;
    for (uint32_t i = 0; i < n; i++)
        got.emplace_back(out[i].start, out[i].end);
    return got;
}

using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;

TEST_F(ConcordanceTest, MatchesFollowWordStartsAndEndAtANonLetter)
{
    struct Case {
        const char *text;
        std::vector<const char *> words;
        uint32_t limit;
        Pairs want;
    } cases[] = {
        {"cat", {"cat"}, 10, {{0, 3}}},
        {"cats", {"cat"}, 10, {}},                              // followed by a letter
        {"the cat, a dog", {"cat"}, 10, {{4, 7}}},              // a comma ends the word
        {"The CAT sat", {"cat"}, 10, {{4, 7}}},                 // the text is lower-cased
        {"xcat cat", {"cat"}, 10, {{5, 8}}},                    // inside a word: no
        {"cat\ncat\n\ncat", {"cat"}, 10, {{0, 3}, {4, 7}, {9, 12}}},
        {"ca\n\ncat", {"cat"}, 10, {{4, 7}}},                   // newlines after a partial match
        {"cat cat cat", {"cat"}, 2, {{0, 3}, {4, 7}}},          // the limit stops matching
        {"dog cat dog", {"cat", "dog"}, 10, {{4, 7}, {0, 3}, {8, 11}}},  // word by word
        {"", {"cat"}, 10, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(matches(c.words, c.text, c.limit), c.want) << c.text;
}

TEST_F(ConcordanceTest, ComparePosOrdersByStartThenEnd)
{
    std::vector<qv_conc_match> m = {{5, 9}, {1, 4}, {5, 7}, {1, 3}};
    qsort(m.data(), m.size(), sizeof(qv_conc_match), compare_pos);
    const std::vector<std::pair<uint32_t, uint32_t>> want = {{1, 3}, {1, 4}, {5, 7}, {5, 9}};
    for (size_t i = 0; i < m.size(); i++)
        EXPECT_EQ(std::make_pair(m[i].start, m[i].end), want[i]);
    qv_conc_match a = {2, 3};
    EXPECT_EQ(compare_pos(&a, &a), 0);
}

TEST_F(ConcordanceTest, WindowOfThirtyAroundCat)
{
    const std::string text = "0123 5678 cat 45678901234567890123456789";
    // c = 10, g = 13, m = 20, h = 10: bytes 0 to 23.
    EXPECT_EQ(concordance({"cat"}, text, 30, 3),
              "...0123 5678 @#cat#@ 4567890123...\n");
}

TEST_F(ConcordanceTest, SnippetsShapes)
{
    struct Case {
        std::vector<const char *> words;
        std::string text;
        uint32_t width, limit;
        std::string want;
    } cases[] = {
        // At the text start the window reaches g + m; the end is clamped to the text.
        {{"cat"}, "cat sat", 30, 1, "...@#cat#@ sat...\n"},
        // Newlines are written as spaces.
        {{"cat"}, "a\ncat\nb", 30, 1, "...a @#cat#@ b...\n"},
        // Two matches in one window: 7 - 0 + 7 <= 20.
        {{"cat", "dog"}, "cat dog xxxxxxxxxxxxxxxxxxxx", 20, 5, "...@#cat#@ @#dog#@ xxxxxx...\n"},
        // S = 1: only the first window, though a later match exists.
        {{"cat"}, "cat xxxxxxxxxxxxxxxxxxxxxxxxxx cat", 12, 1, "...@#cat#@ xx...\n"},
        // S = 2: the second window around the later match, cut at the text's end.
        {{"cat"}, "cat xxxxxxxxxxxxxxxxxxxxxxxxxx cat", 12, 2,
         "...@#cat#@ xx...\n... @#cat#@...\n"},
        // A match starting in the window but cut by its end keeps no closing mark.
        {{"cat", "dogs"}, "cat dogs", 12, 1, "...@#cat#@ @#do...\n"},
        // A match wider than the room: the spare room is clamped at 0.
        {{"elephant"}, "an elephant here", 8, 1, "...@#elephant#@ ...\n"},
        // No match, width 0 and S = 0 give nothing.
        {{"cow"}, "cat dog", 30, 3, ""},
        {{"cat"}, "cat dog", 0, 3, ""},
        {{"cat"}, "cat dog", 30, 0, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(concordance(c.words, c.text, c.width, c.limit), c.want) << c.text;
}

TEST_F(ConcordanceTest, QueryWordsAreLowerCasedLetterRuns)
{
    struct Case {
        const char *text;
        std::vector<std::string> want;
    } cases[] = {
        {"New-York", {"new", "york"}},
        {"  cat42DOG  ", {"cat", "dog"}},
        {"", {}},
        {"--", {}},
    };
    dd_string *words = init_dd_string(100);
    set_at_dd_string(words, 0, "stale");   // the table is emptied first
    for (const Case &c : cases) {
        const uint32_t n = split_conc_query_words(words, c.text);
        std::vector<std::string> got;
        for (uint32_t i = 0; i < n; i++)
            got.emplace_back(get_at_dd_string(words, i));
        EXPECT_EQ(got, c.want) << c.text;
    }
    rm_dd_string(words, 0);
}

TEST_F(ConcordanceTest, TextsAndInfosComeFromMainThenAux)
{
    qv_index *main_index = conc_index({"http://a/", "http://b/"}, {"alpha cat", "beta"});
    qv_index *aux = conc_index({"http://c/"}, {"gamma dog gamma"});
    DString text;
    DString info;
    struct Case {
        uint32_t d;
        const qv_index *aux;
        std::string text, info;
    } cases[] = {
        {0, aux, "alpha cat", "http://a/"},
        {1, aux, "beta", "http://b/"},
        {2, aux, "gamma dog gamma", "http://c/"},   // aux document 0
        {3, aux, "", ""},                           // past both
        {2, nullptr, "", ""},                       // past main without an aux
    };
    for (const Case &c : cases) {
        get_conc_text_qv_index(text.s, main_index, c.aux, c.d);
        EXPECT_EQ(text.str(), c.text) << c.d;
        get_info_text_qv_index(info.s, main_index, c.aux, c.d);
        EXPECT_EQ(std::string(info.s->buff), c.info) << c.d;
    }
    rm_qv_index(main_index, 0);
    rm_qv_index(aux, 0);
}

TEST_F(ConcordanceTest, BadOffsetsOrAMissingFileGiveAnEmptyText)
{
    qv_index *index = conc_index({"x", "y"}, {"one", "two"});
    DString text;
    set_at_dl_tab(index->concpos, 1, 100);   // past the file's end: the read fails
    EXPECT_EQ(get_conc_text_qv_index(text.s, index, nullptr, 1), 0);
    EXPECT_EQ(text.s->length, 0u);
    set_at_dl_tab(index->concpos, 0, 5);     // ends before it starts
    set_at_dl_tab(index->concpos, 1, 2);
    EXPECT_EQ(get_conc_text_qv_index(text.s, index, nullptr, 0), 0);
    EXPECT_EQ(text.s->length, 0u);
    fclose(index->conc_file);
    index->conc_file = nullptr;
    EXPECT_EQ(get_conc_text_qv_index(text.s, index, nullptr, 0), 0);
    rm_qv_index(index, 0);
}

TEST_F(ConcordanceTest, TheTextBufferGrowsToTheDocument)
{
    const std::string long_text(5000, 'z');
    qv_index *index = conc_index({"x"}, {long_text});
    DString text;
    ASSERT_EQ(get_conc_text_qv_index(text.s, index, nullptr, 0), 1);
    EXPECT_EQ(text.str(), long_text);
    EXPECT_GE(text.s->capacity, long_text.size() + 1);
    rm_qv_index(index, 0);
}

std::vector<std::string> entries(const dd_string *table, uint32_t n)
{
    std::vector<std::string> got;
    for (uint32_t i = 0; i < n; i++) {
        const char *entry = get_at_dd_string(table, i);
        got.emplace_back(entry != nullptr ? entry : "");
    }
    return got;
}

TEST_F(ConcordanceTest, ResultDecorationsPerReturnedDocument)
{
    qv_index *main_index = conc_index({"http://a/", "http://b/"},
                                      {"the cat sat", "no match here"});
    qv_index *aux = conc_index({"http://c/"}, {"a Dog and a cat"});
    DString text;
    DString conc;
    dd_string *words = init_dd_string(100);
    dd_string *infos = init_dd_string(100);
    dd_string *concs = init_dd_string(100);
    const uint32_t docs[] = {2, 0, 1, 7};   // aux first, then main, then past both
    ASSERT_EQ(extract_info_docs_qv_index(infos, docs, 4, main_index, aux, text.s), 1);
    EXPECT_EQ(entries(infos, 4),
              (std::vector<std::string>{"http://c/", "http://a/", "http://b/", ""}));
    ASSERT_EQ(extract_concordance_docs_qv_index(concs, docs, 4, "Cat-DOG", main_index, aux, 30,
                                                2, text.s, conc.s, words),
              1);
    EXPECT_EQ(entries(concs, 4),
              (std::vector<std::string>{"...a @#Dog#@ and a @#cat#@...\n",
                                        "...the @#cat#@ sat...\n", "", ""}));
    // Without the aux index its documents get nothing.
    ASSERT_EQ(extract_info_docs_qv_index(infos, docs, 1, main_index, nullptr, text.s), 1);
    EXPECT_EQ(entries(infos, 1), (std::vector<std::string>{""}));
    EXPECT_EQ(text.s->length, 0u);
    rm_dd_string(words, 0);
    rm_dd_string(infos, 0);
    rm_dd_string(concs, 0);
    rm_qv_index(main_index, 0);
    rm_qv_index(aux, 0);
}

// The record form: the result's returned ids, the Boolean query's text, the context's width
// and limit, the engine's scratch.
TEST_F(ConcordanceTest, ResultRecordGetsInfosAndConcordances)
{
    qv_index *main_index = conc_index({"http://a/"}, {"New York, new cats"});
    qv_index *aux = conc_index({"http://b/"}, {"york"});
    query_result result{};
    result.docs = init_dl_tab(4);
    result.infos = init_dd_string(100);
    result.concordances = init_dd_string(100);
    set_at_dl_tab(result.docs, 0, 1);
    set_at_dl_tab(result.docs, 1, 0);
    result.count = 2;
    query_engine *engine = init_query_engine();
    query_context *context = init_query_context();
    context->concordance_width = 30;
    context->concordance_limit = 1;
    internal_bool_query *query = init_internal_bool_query();
    ASSERT_TRUE(engine != nullptr && context != nullptr && query != nullptr);
    set_text_internal_bool_query(query, "New-York");
    ASSERT_EQ(extract_info_qv_index(&result, main_index, aux, 0, context, engine), 1);
    ASSERT_EQ(extract_concordance_qv_index(&result, query, main_index, aux, 0, context, engine), 1);
    EXPECT_EQ(entries(result.infos, 2), (std::vector<std::string>{"http://b/", "http://a/"}));
    EXPECT_EQ(entries(result.concordances, 2),
              (std::vector<std::string>{"...@#york#@...\n",
                                        "...@#New#@ @#York#@, @#new#@ cats...\n"}));
    EXPECT_EQ(entries(engine->concordance_words, 2), (std::vector<std::string>{"new", "york"}));
    rm_internal_bool_query(query);
    rm_query_context(context, 0);
    rm_query_engine(engine, nullptr, 0);
    rm_dd_string(result.concordances, 0);
    rm_dd_string(result.infos, 0);
    free_dl_tab(result.docs);
    rm_qv_index(aux, 0);
    rm_qv_index(main_index, 0);
}

// The list is process-wide and other tests may have made it: the state before creation is
// checked in a fresh run of this test alone.
bool stop_words_appear_with_creation()
{
    bool ok = is_stop_word("however") == 0 && is_stop_word("the") == 0 && is_stop_word("I") == 0;
    create_stop_words_list();
    return ok && is_stop_word("however") == 1;
}

TEST(ConcordanceDeathTest, NoStopWordsBeforeTheListIsMade)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(stop_words_appear_with_creation() ? 0 : 1), testing::ExitedWithCode(0), "");
}

TEST_F(ConcordanceTest, StopWordsAreExactAndCaseSensitive)
{
    create_stop_words_list();
    create_stop_words_list();   // a second call does nothing
    struct Case {
        const char *word;
        int want;
    } cases[] = {
        {"however", 1}, {"the", 1}, {"I", 1}, {"i", 1}, {"your", 1}, {"younger", 1},
        {"de", 1}, {"The", 0}, {"cat", 0}, {"", 0}, {"thes", 0}, {"the ", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(is_stop_word(c.word), c.want) << c.word;
    EXPECT_EQ(is_stop_word(nullptr), 0);
}

}  // namespace
