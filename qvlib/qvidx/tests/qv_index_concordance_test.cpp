// Concordances, document information over a main and an aux index, and the stop-word list.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_concordance.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"

namespace {

constexpr int32_t END = static_cast<int32_t>(QV_INDEX_DOCS_END);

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
    for (const Case &c : cases) {
        d_strings *words = init_d_strings(8);
        EXPECT_EQ(split_conc_query_words(words, c.text), c.want.size());
        std::vector<std::string> got;
        DString word;
        for (uint32_t i = 0; i < get_nb_strings_d_strings(words); i++)
            got.emplace_back(get_at_d_strings(word.s, words, i));
        EXPECT_EQ(got, c.want) << c.text;
        rm_d_strings(words, 0);
    }
}

// An index of n documents with the given info strings and concordance texts (a .conc file
// and its offsets table, as the build writes them).
qv_index *conc_index(const std::vector<std::string> &infos, const std::vector<std::string> &texts)
{
    qv_index *index = init_qv_index();
    const auto n = static_cast<uint32_t>(infos.size());
    index->docs = init_qv_index_docs(n);
    for (uint32_t d = 0; d < n; d++)
        store_info_qv_index_docs(index->docs, d, infos[d].c_str(), END, END);
    index->docs->nb_docs = n;
    index->concpos = init_dl_tab(n + 1);
    index->conc_file = tmpfile();
    int32_t total = 0;
    for (uint32_t d = 0; d < n; d++) {
        set_at_dl_tab(index->concpos, d, total);
        fwrite(texts[d].data(), 1, texts[d].size(), index->conc_file);
        total += static_cast<int32_t>(texts[d].size());
    }
    set_at_dl_tab(index->concpos, n, total);
    fflush(index->conc_file);
    return index;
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

// The list is process-wide: this test alone creates it, and checks the state before.
TEST_F(ConcordanceTest, StopWordsExistOnlyAfterCreation)
{
    EXPECT_EQ(is_stop_word("however"), 0);
    EXPECT_EQ(is_stop_word("the"), 0);
    create_stop_words_list();
    create_stop_words_list();   // a second call does nothing
    struct Case {
        const char *word;
        int want;
    } cases[] = {
        {"however", 1}, {"the", 1}, {"I", 1}, {"i", 1}, {"your", 1}, {"younger", 1},
        {"The", 0}, {"cat", 0}, {"", 0}, {"thes", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(is_stop_word(c.word), c.want) << c.word;
    EXPECT_EQ(is_stop_word(nullptr), 0);
}

}  // namespace
