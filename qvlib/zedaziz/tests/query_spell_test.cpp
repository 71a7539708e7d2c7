/*
 * Checks query spelling at two levels: a result filled by hand and read back through its getters,
 * clean-up, display and conversion, and whole queries spelt over the English data. In the first
 * part fill writes the result's tables directly, so a test fixes the exact words, spans and
 * weights it reads. In the second a fixture shares one thread speller across a suite and gives
 * each test its own query speller, context, engine and result, with a key made active before a
 * query is spelt. The context's fields then tell which kind of speller served the query, and
 * words_of turns the filled result into one line of text to compare.
 */
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvstd/d_string.h"
#include "qvstd/shared_uses.h"
#include "qvstd/dl_tab.h"
#include "qvstd/tables_2d.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/lingp_language.h"
#include "zedaziz/query_speller/query_spell.h"
#include "zedaziz/query_speller/query_speller.h"
#include "zedaziz/query_speller/query_speller_context.h"
#include "zedaziz/query_speller/query_speller_result.h"
#include "zedaziz/rspeller/rspeller.h"
#include "zedaziz/rspeller/rspeller_result.h"
#include "zedaziz/rspeller/rspeller_spell.h"
#include "zedaziz/speller/speller_text.h"
#include "zedaziz/speller/speller_thread.h"
#include "zedaziz/tests/query_spell_support.h"
#include "zedaziz/tests/speller_kinds_support.h"

namespace {

// One word's entry of a hand-made result.
struct Word {
    // Byte positions in the query with the end included: "teh" at the start of a query is 0 and 2,
    // not 0 and 3.
    int32_t start, end;
    // May be empty, for a word that is incorrect but has no correction.
    std::vector<std::string> suggestions;
    // Weight of the first suggestion. fill gives each later one 1 more, so 50 with two suggestions
    // is stored as 50 and 51.
    int32_t weight;
};

// A result over query holding words (their token span is their index).
void fill(query_speller_result *r, const std::string &query, const std::vector<Word> &words)
{
    // The clear comes first, so that a result filled a second time in one test starts from the new
    // query and not from the counts of the earlier one.
    clear_query_speller_result(r);
    strcpy_d_string(r->query, query.c_str());
    clear_d_string(r->suggestions);
    // Runs over the offsets of all words, end marks included. Words with two and one suggestions
    // take entries 0 and 1, mark 2, then entry 3, mark 4, so their first_suggestion values are 0
    // and 3.
    uint32_t entry = 0;
    for (uint32_t w = 0; w < words.size(); w++) {
        set_at_dl_tab(r->token_spans, 2 * w, static_cast<int32_t>(w));
        set_at_dl_tab(r->token_spans, 2 * w + 1, static_cast<int32_t>(w + 1));
        set_at_dl_tab(r->char_spans, 2 * w, words[w].start);
        set_at_dl_tab(r->char_spans, 2 * w + 1, words[w].end);
        set_at_dl_tab(r->nb_suggestions, w, static_cast<int32_t>(words[w].suggestions.size()));
        set_at_dl_tab(r->first_suggestion, w, static_cast<int32_t>(entry));
        for (uint32_t k = 0; k < words[w].suggestions.size(); k++, entry++) {
            // The offset is taken before the text is appended, so it points at the start of this
            // suggestion. The copy below takes size + 1 bytes, which puts the closing zero of each
            // string into the shared buffer and keeps neighbours apart.
            set_at_dl_tab(r->offsets, entry, static_cast<int32_t>(last_c_d_string(r->suggestions)));
            memcat_d_string(r->suggestions, words[w].suggestions[k].c_str(), words[w].suggestions[k].size() + 1);
            set_at_dl2_tab(r->weights, w, k, words[w].weight + static_cast<int32_t>(k));
            set_at_df2_tab(r->edit_distances, w, k, 0.5f);
        }
        // The mark closes this word's run and uses up an entry of its own. A word without
        // suggestions therefore still has a valid first_suggestion, which points straight at its
        // end mark.
        set_at_dl_tab(r->offsets, entry++, SPELLER_TEXT_RUN_END);
    }
    // The getters take the number of words from here, so rows past it count as absent whatever
    // their cells hold.
    r->nb_incorrect = static_cast<uint32_t>(words.size());
}

std::string suggestion(query_speller_result *r, uint32_t w, uint32_t k)
{
    // The string is only a scratch buffer: its text is copied into a std::string before it is
    // freed.
    d_string *out = init_d_string(20);
    const int found = nth_suggestion_query_speller_result(out, w, k, r);
    std::string text = found != 0 ? get_buff_d_string(out) : "<none>";
    free_d_string(out);
    return text;
}

// Gives each test a new, empty result. The member initialiser creates it with the fixture object,
// so SetUp only has to check that it exists.
class QuerySpellerResultTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_NE(r, nullptr); }
    void TearDown() override { rm_query_speller_result(r, 0); }
    query_speller_result *r = init_query_speller_result();
};

// Case is carried over letter by letter up to the first difference. In "HELO" that is index 3,
// after the capitals E and L, so the rest is capitalised too. In "NEW YRK" it is index 5, after a
// blank and Y, so "ork" stays as stored.
TEST_F(QuerySpellerResultTest, SuggestionsTakeTheCaseOfTheQueryWordWhenAsked)
{
    struct Case {
        const char *query;
        const char *suggestion;
        int preserve;
        const char *expected;
    };
    const Case cases[] = {
        {"Helo", "hello", 1, "Hello"},         // a capital first letter
        {"HELO", "hello", 1, "HELLO"},         // all capitals
        {"helo", "hello", 1, "hello"},
        {"Helo", "hello", 0, "hello"},         // flag off: as stored
        {"HEL", "hello", 1, "HELlo"},          // the query ends before a difference
        {"NEW YRK", "new york", 1, "NEW York"},   // capitals follow only two capitals before a difference
        {"Nw york", "new york", 1, "New york"},
    };
    for (const Case &c : cases) {
        // The one word spans the whole query, blanks included, with an inclusive end: "NEW YRK"
        // has 7 bytes and ends at 6.
        const int32_t end = static_cast<int32_t>(strlen(c.query)) - 1;
        fill(r, c.query, {{0, end, {c.suggestion}, 10}});
        // Set for every case, since the same result is used throughout and the flag of the case
        // before would otherwise decide the outcome.
        set_preserve_case_query_speller_result(r, c.preserve);
        EXPECT_EQ(suggestion(r, 0, 0), c.expected) << c.query << " -> " << c.suggestion;
    }
}

// Callers may ask for a word or suggestion that does not exist: numbers read as 0, strings are
// reported as not found. Valid indexes are checked beside the invalid ones, so a getter that
// answered 0 to everything would fail too.
TEST_F(QuerySpellerResultTest, GettersAnswerZeroOutOfRange)
{
    fill(r, "teh cat", {{0, 2, {"the", "tea"}, 50}});
    EXPECT_EQ(nb_incorrect_words_query_speller_result(r), 1u);
    EXPECT_EQ(nb_suggestions_for_word_query_speller_result(0, r), 2u);
    EXPECT_EQ(nb_suggestions_for_word_query_speller_result(1, r), 0u);
    EXPECT_EQ(suggestion(r, 0, 1), "tea");
    EXPECT_EQ(suggestion(r, 0, 2), "<none>");
    EXPECT_EQ(suggestion(r, 1, 0), "<none>");
    // Base weight 50 plus 1 for the second suggestion.
    EXPECT_EQ(nth_weight_query_speller_result(0, 1, r), 51);
    EXPECT_EQ(nth_weight_query_speller_result(0, 7, r), 0);
    d_string *out = init_d_string(10);
    EXPECT_EQ(get_word_string_query_speller_result(out, 0, r), 1);
    EXPECT_STREQ(get_buff_d_string(out), "teh");
    EXPECT_EQ(get_word_string_query_speller_result(out, 1, r), 0);
    free_d_string(out);
    EXPECT_EQ(nb_incorrect_nosugg_query_speller_result(r), 0u);
    // With no word listed, index 0 is already out of range. The call returns null, and the four
    // null output pointers are accepted on that path.
    EXPECT_EQ(get_incorrect_nosugg_query_speller_result(nullptr, nullptr, nullptr, nullptr, 0, r), nullptr);
}

// A result is reused from query to query, and its tables can keep cells the shorter run does not
// overwrite. The getters must check an index against the counts of the present run before they
// read a cell.
TEST_F(QuerySpellerResultTest, ValuesLeftByAnEarlierRunReadAsAbsent)
{
    fill(r, "teh qick", {{0, 2, {"the", "tea", "ten"}, 50}, {4, 7, {"quick"}, 60}});
    // fill writes neither frequency table, so these two cells are planted by hand at places the
    // second run no longer covers.
    set_at_dl2_tab(r->freqs, 0, 2, 9);
    set_at_dl2_tab(r->user_freqs, 1, 0, 4);
    EXPECT_EQ(nth_weight_query_speller_result(0, 2, r), 52);
    // The same result over a shorter run: the first word has one suggestion, the second is gone.
    fill(r, "teh", {{0, 2, {"the"}, 70}});
    EXPECT_EQ(nth_weight_query_speller_result(0, 0, r), 70);
    EXPECT_EQ(nth_weight_query_speller_result(0, 2, r), 0);
    EXPECT_EQ(nth_freq_query_speller_result(0, 2, r), 0);
    EXPECT_FLOAT_EQ(nth_edit_distance_query_speller_result(0, 1, r), 0.0f);
    EXPECT_EQ(nth_weight_query_speller_result(1, 0, r), 0);
    EXPECT_EQ(nth_user_freq_query_speller_result(1, 0, r), 0);
    EXPECT_FLOAT_EQ(nth_edit_distance_query_speller_result(1, 0, r), 0.0f);
}

// The middle word "cat" has itself as first suggestion and is dropped, so "qick" moves from index
// 2 to 1. Everything stored by word index has to move with it: spans, suggestions, weights,
// distances and frequencies. A table left out would show the values of "cat" at index 1.
TEST_F(QuerySpellerResultTest, RemovingAWordCorrectedToItselfMovesTheLaterWordsDown)
{
    query_speller_engine *e = init_query_speller_engine(nullptr);
    ASSERT_NE(e, nullptr);
    fill(r, "teh cat qick", {{0, 2, {"the"}, 10}, {4, 6, {"cat", "cut"}, 20}, {8, 11, {"quick", "quack"}, 30}});
    // Planted at word 2, suggestion 1, and read back below at word 1, suggestion 1, so the
    // frequency row has to move as well.
    set_at_dl2_tab(r->user_freqs, 2, 1, 7);
    cleanup_equal_words_query_speller_result(r, e);
    ASSERT_EQ(nb_incorrect_words_query_speller_result(r), 2u);
    EXPECT_EQ(get_char_start_query_speller_result(1, r), 8);
    EXPECT_EQ(get_char_end_query_speller_result(1, r), 11);
    // The token span still counts tokens of the query, where "qick" is the third, so it stays 2 to
    // 3 although the word is now second in the result.
    EXPECT_EQ(get_word_start_query_speller_result(1, r), 2);
    EXPECT_EQ(get_word_end_query_speller_result(1, r), 3);
    EXPECT_EQ(nb_suggestions_for_word_query_speller_result(1, r), 2u);
    EXPECT_EQ(suggestion(r, 1, 1), "quack");
    // Base weight 30 plus 1; the row of "cat" would have given 21.
    EXPECT_EQ(nth_weight_query_speller_result(1, 1, r), 31);
    EXPECT_EQ(nth_user_freq_query_speller_result(1, 1, r), 7);
    EXPECT_FLOAT_EQ(nth_edit_distance_query_speller_result(1, 0, r), 0.5f);
    EXPECT_EQ(suggestion(r, 0, 0), "the");
    rm_query_speller_engine(e, nullptr, e->owner);
}

// The result holds two incorrect words, but "zzqx" has no suggestions and so leaves no line at
// all, not even its span.
TEST_F(QuerySpellerResultTest, TheDisplayShowsOnlyWordsWithSuggestions)
{
    fill(r, "teh zzqx", {{0, 2, {"the", "tea"}, 10}, {4, 7, {}, 0}});
    const std::string shown = qv_test::bytes_written_by([&](FILE *s) {
        display_query_speller_result(s, r);
        return true;
    });
    EXPECT_EQ(shown, "teh [0-2]: the |tea |\n");
}

// The dictionary speller's own result is built step by step: the text first, then its words, then
// a correction for word 0, then mapping and sorting, and only then the copy. "cat" gets no
// correction and is missing from the copy, which therefore counts one word.
TEST_F(QuerySpellerResultTest, ADictionaryResultIsCopiedWithoutItsUserFrequencies)
{
    rspeller_result *rr = init_rspeller_result();
    rspeller_engine *re = init_rspeller_engine();
    ASSERT_NE(rr, nullptr);
    ASSERT_NE(re, nullptr);
    d_string *scratch = init_d_string(20);
    ASSERT_EQ(set_text_rspeller_result(rr, "teh cat"), 1);
    ASSERT_EQ(add_word_rspeller_result(rr, "teh", 0, 2, scratch), 1);
    ASSERT_EQ(add_word_rspeller_result(rr, "cat", 4, 6, scratch), 1);
    ASSERT_EQ(add_simple_correction_rspeller_result(rr, 0, "the", 90, 5, 9, 0.25f, 1, scratch), 1);
    ASSERT_EQ(map_to_words_rspeller_result(rr, re, RSPELLER_MAP_SPELL), 1);
    ASSERT_EQ(sort_rspeller_result(rr), 1);
    // Written before the copy and still 42 after it, which shows that the copy leaves the user
    // frequency table alone.
    set_at_dl2_tab(r->user_freqs, 0, 0, 42);
    ASSERT_EQ(to_query_speller_result_rspeller_result(r, rr), 1);
    ASSERT_EQ(nb_incorrect_words_query_speller_result(r), 1u);
    EXPECT_EQ(suggestion(r, 0, 0), "the");
    EXPECT_EQ(get_char_start_query_speller_result(0, r), 0);
    EXPECT_EQ(get_char_end_query_speller_result(0, r), 2);
    // The frequency 5 and the distance 0.25 given with the correction arrive unchanged.
    EXPECT_EQ(nth_freq_query_speller_result(0, 0, r), 5);
    EXPECT_FLOAT_EQ(nth_edit_distance_query_speller_result(0, 0, r), 0.25f);
    EXPECT_EQ(nth_user_freq_query_speller_result(0, 0, r), 42);
    free_d_string(scratch);
    rm_rspeller_engine(re, re->owner);
    rm_rspeller_result(rr, rr->owner);
}

// The table marks the border of what counts as a host name: a dot alone does not block, as "a.b",
// "version 2.0" and "ab." show, and neither does a name in capitals. One blocked part blocks the
// whole query, wherever it stands.
TEST(QuerySpellBlockingTest, BlockingBytesAndHostNamesStopSpelling)
{
    query_speller_context *c = init_query_speller_context();
    ASSERT_NE(c, nullptr);
    set_spell_block_char_query_speller_context(c, "@");
    set_block_urls_query_speller_context(c, 1);
    struct Case {
        const char *query;
        int blocked;
    };
    const Case cases[] = {
        {"mail jo@host", 1},        {"example.com", 1},   {"see www.example.com now", 1},
        {"j.r. smith", 0},          {"a.b", 0},           {"EXAMPLE.COM", 0},
        {"end of sentence. next", 0}, {"version 2.0", 0}, {"ab.", 0},
        {"", 0},
    };
    for (const Case &k : cases)
        EXPECT_EQ(is_blocked_query_speller(k.query, c), k.blocked) << k.query;
    // The two settings are independent: with host names allowed again, the blocking byte still
    // stops a query.
    set_block_urls_query_speller_context(c, 0);
    EXPECT_EQ(is_blocked_query_speller("example.com", c), 0);
    EXPECT_EQ(is_blocked_query_speller("jo@host", c), 1);
    rm_query_speller_context(c, c->owner);
}

// Spelling over the English speller data, keyed "en".
class QuerySpellTest : public ::testing::Test {
  protected:
    // Runs once for each suite, the derived one included. The speller kinds are registered before
    // the speller is built. A failed build leaves en null, which SetUp turns into a failure of
    // each test.
    static void SetUpTestSuite()
    {
        speller_test::register_speller_test_kinds();
        en = qspell_test::english_thread_speller();
        if (en != nullptr)
            take_shared_use(en->count);   // the suite's own use, beside the query spellers'
    }
    static void TearDownTestSuite()
    {
        if (en != nullptr)
            rm_thread_speller(en, en->owner);
        // en is one variable for this fixture and those derived from it, so it must not keep
        // pointing at a speller the finished suite has given up.
        en = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(en, nullptr);
        // with_special is virtual and is asked here, not in a member initialiser: during
        // construction of the base class the override of a derived fixture would not be used.
        qs = qspell_test::english_query_speller(en, with_special());
        ASSERT_NE(qs, nullptr);
        ASSERT_NE(c, nullptr);
        ASSERT_NE(e, nullptr);
        ASSERT_NE(r, nullptr);
        // Needs the finished query speller, because the key "en" is looked up in it. Without an
        // active key no speller serves a query.
        ASSERT_EQ(set_active_key_query_speller_context(c, "en", qs), 1);
    }
    void TearDown() override
    {
        rm_query_speller_result(r, 0);
        rm_query_speller_engine(e, nullptr, e->owner);
        rm_query_speller_context(c, c->owner);
        // TearDown also runs after a SetUp that stopped early, when qs may still be null.
        if (qs != nullptr)
            rm_query_speller(qs, qs->owner);
    }
    // The first n words of r as text, for example "anglr[7-11]>angler": the word, its inclusive
    // byte span and its first suggestion, with a blank between words. A call such as
    // words_of(spell_query_query_speller(r, ...)) works because the argument is evaluated, and r
    // filled, before the body reads r. For n of 0 the text is empty.
    std::string words_of(uint32_t n)
    {
        std::string all;
        d_string *s = init_d_string(20);
        for (uint32_t w = 0; w < n; w++) {
            get_word_string_query_speller_result(s, w, r);
            all += std::string(all.empty() ? "" : " ") + get_buff_d_string(s) + "[" +
                   std::to_string(get_char_start_query_speller_result(w, r)) + "-" +
                   std::to_string(get_char_end_query_speller_result(w, r)) + "]>" + suggestion(r, w, 0);
        }
        free_d_string(s);
        return all;
    }
    // Every suggestion weighs 100 less its cost in hundredths, 0 from a cost of 1 on.
    void expect_weights(uint32_t n)
    {
        for (uint32_t w = 0; w < n; w++)
            for (uint32_t k = 0; k < nb_suggestions_for_word_query_speller_result(w, r); k++) {
                // The cast cuts off the fraction, so the small addend keeps a product just under a
                // whole number from losing a full hundredth. A cost of 0.25 gives 25 and a weight
                // of 75.
                const auto hundredths = static_cast<int32_t>(nth_edit_distance_query_speller_result(w, k, r) * 100.0f +
                                                             0.00001f);
                EXPECT_EQ(nth_weight_query_speller_result(w, k, r), hundredths >= 100 ? 0 : 100 - hundredths);
                EXPECT_EQ(nth_freq_query_speller_result(w, k, r), 1);
                EXPECT_EQ(nth_user_freq_query_speller_result(w, k, r), 1);
            }
    }
    // Shared by the tests of a suite, while the context, engine and result below are created anew
    // with each fixture object, so no test sees the state another left.
    static inline thread_speller *en = nullptr;
    virtual bool with_special() const { return false; }
    query_speller *qs = nullptr;
    query_speller_context *c = init_query_speller_context();
    query_speller_engine *e = init_query_speller_engine(nullptr);
    query_speller_result *r = init_query_speller_result();
};

TEST_F(QuerySpellTest, MisspeltWordsGetSuggestionsWithByteSpans)
{
    // The two blanks count in the spans: "activ" covers 0 to 4, the blanks are 5 and 6, and
    // "anglr" starts at 7. "acid" is correct and is not listed.
    const uint32_t n = spell_query_query_speller(r, "activ  anglr acid", qs, c, e);
    EXPECT_EQ(words_of(n), "activ[0-4]>actor anglr[7-11]>angler");
    expect_weights(n);
    // The key's index became the single active language.
    EXPECT_EQ(c->single_language, 1u);
    ASSERT_NE(c->active, nullptr);
    EXPECT_EQ(c->active[0], c->key_index);
    EXPECT_EQ(c->active[1], QUERY_SPELLER_LIST_END);
    d_string *out = init_d_string(20);
    // Returns how many words were replaced, here two of three. The capital of the first word is
    // kept in the corrected text.
    EXPECT_EQ(apply_top_suggestions_query_speller(out, "Activ anglr acid", qs, c, e, 0), 2u);
    EXPECT_STREQ(get_buff_d_string(out), "Active angler acid");
    free_d_string(out);
}

TEST_F(QuerySpellTest, EmptyAndBlockedQueriesHaveNoIncorrectWord)
{
    set_spell_block_char_query_speller_context(c, "@");
    set_block_urls_query_speller_context(c, 1);
    for (const char *q : {"", "   ", "activ@anglr", "anglr example.com"})
        EXPECT_EQ(spell_query_query_speller(r, q, qs, c, e), 0u) << q;
    // Dots do not block this query, but they separate words: "j" is at 0, "r" at 2 and "anglr"
    // starts at 5.
    EXPECT_EQ(words_of(spell_query_query_speller(r, "j.r. anglr", qs, c, e)), "j[0-0]>id r[2-2]>rs anglr[5-9]>angler");
}

// Plain spelling drops a word that is its own best suggestion; suggestion mode keeps it in the
// list.
TEST_F(QuerySpellTest, SuggestionModeKeepsWordsWhoseBestSuggestionIsThemselves)
{
    EXPECT_EQ(spell_query_query_speller(r, "acid", qs, c, e), 0u);
    const uint32_t n = suggest_correct_query_speller(r, "acid", qs, c, e);
    EXPECT_EQ(words_of(n), "acid[0-3]>acid");
}

TEST_F(QuerySpellTest, TheFirstQueryOfAResultAnswersAsTheLaterOnes)
{
    // "aCID" is suggested "acid", which in the query word's case is the word itself: a
    // fresh result removes it as the later runs do.
    EXPECT_EQ(words_of(suggest_correct_query_speller(r, "aCID", qs, c, e)), "aCID[0-3]>aCID");
    // r has already served a query, so only a new result can show what a first run does.
    query_speller_result *fresh = init_query_speller_result();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(spell_query_query_speller(fresh, "aCID", qs, c, e), 0u);
    EXPECT_EQ(spell_query_query_speller(fresh, "aCID", qs, c, e), 0u);
    rm_query_speller_result(fresh, 0);
    // Without case preservation the suggestion stays "acid", which differs from "aCID", so the
    // word is no longer removed.
    set_preserve_case_structure_query_speller_context(c, 0);
    EXPECT_EQ(words_of(spell_query_query_speller(r, "aCID", qs, c, e)), "aCID[0-3]>acid");
}

TEST_F(QuerySpellTest, PhrasesAreCheckedWithTheKeyedSpeller)
{
    EXPECT_EQ(is_correct_query_speller("active angler acid", qs, c, e), 1);
    EXPECT_EQ(is_correct_query_speller("active anglr acid", qs, c, e), 0);
    set_spell_block_char_query_speller_context(c, "@");
    // A blocked phrase is not spelt at all and so counts as correct, even with "anglr" in it.
    EXPECT_EQ(is_correct_query_speller("anglr@acid", qs, c, e), 1);
    query_speller_context *unkeyed = init_query_speller_context();
    EXPECT_EQ(is_correct_query_speller("active angler acid", qs, unkeyed, e), 0);   // no speller serves it
    rm_query_speller_context(unkeyed, unkeyed->owner);
    EXPECT_FLOAT_EQ(get_edit_distance_query_speller("activ", "active", qs, c, e), 0.0f);   // no dictionary keys
    EXPECT_EQ(get_language_id_query_speler(qs), qs->ms->lid);
}

TEST_F(QuerySpellTest, OneThreadSpellerSpellsATextAlone)
{
    EXPECT_EQ(words_of(qs_check_and_correct_all_words_in_context_thread_speller(en, "active anglr acid", r, e, 0)),
              "anglr[7-11]>angler");
    expect_weights(1);
}

TEST_F(QuerySpellTest, ABufferIsCheckedLowerCasedAndKeepsTheCallersText)
{
    // The copy is lower-cased through the speller's accent table before it is cut, so the
    // capitalised misspelling is corrected like the plain one; the caller's text is kept.
    EXPECT_EQ(words_of(spell_buff_thread_speller(r, "Active ANGLR acid", en, c, e)), "ANGLR[7-11]>angler");
    EXPECT_STREQ(get_buff_d_string(r->query), "Active ANGLR acid");
    EXPECT_EQ(spell_buff_thread_speller(r, "active acid", en, c, e), 0u);
    EXPECT_EQ(spell_buff_thread_speller(r, "anglr", nullptr, c, e), 0u);   // no finite-state speller
}

// The same fixture with the special speller added. Its tests form a suite of their own, with its
// own thread speller.
class QuerySpellSpecialTest : public QuerySpellTest {
  protected:
    bool with_special() const override { return true; }
};

TEST_F(QuerySpellSpecialTest, ASpecialSpellerServesShortQueriesItsTriggerAccepts)
{
    // Served by the special speller: the context keeps its language list.
    EXPECT_EQ(words_of(spell_query_query_speller(r, "find0 activ", qs, c, e)), "activ[6-10]>actor");
    EXPECT_EQ(c->single_language, 0u);
    // Four tokens are past its limit of three: the multi-language speller spells them.
    EXPECT_EQ(words_of(spell_query_query_speller(r, "find0 activ anglr acid", qs, c, e)),
              "activ[6-10]>actor anglr[12-16]>angler");
    EXPECT_EQ(c->single_language, 1u);
}

// That the special speller found nothing does not end the search: single_language becomes 1, which
// happens only once the multi-language speller's language choice has run.
TEST_F(QuerySpellSpecialTest, ATriggeredSpecialSpellerWithNothingToCorrectGivesWayToTheMultiSpeller)
{
    EXPECT_EQ(spell_query_query_speller(r, "find0 acid", qs, c, e), 0u);
    EXPECT_EQ(c->single_language, 1u);
    clear_query_speller_context(c);
}

}  // namespace

namespace {

// With a thread-speller key active, spelling leaves the query to the thread spellers, but
// the edit distance and the phrase check still take the dictionary speller of the language.
TEST_F(QuerySpellTest, AThreadKeyLeavesTheLanguagesDictionarySpellerToTheEditDistance)
{
    ASSERT_EQ(words_of(spell_query_query_speller(r, "anglr", qs, c, e)), "anglr[0-4]>angler");
    rspeller *rs = init_rspeller();
    ASSERT_NE(rs, nullptr);
    rs->ts = en;
    take_shared_use(en->count);
    // Added after SetUp made "en" active, so the context still holds it as a thread-speller key.
    // The next test sets the key again after this step and gets a dictionary key instead.
    ASSERT_EQ(add_key_rspeller_query_speller(qs, "en", rs), 1);
    set_language_query_speller_context(c, static_cast<int32_t>(language_str_to_id("ENGLISH")));
    ASSERT_EQ(c->thread_key, 1);   // the context keeps the key it had
    ASSERT_EQ(get_rspeller_query_speller(qs, static_cast<uint32_t>(c->active[0])), rs);
    // Compared with a direct call on rs that uses the context and engine nested in c and e, so the
    // value must come from this very speller. Without a dictionary speller the distance would be
    // 0.
    EXPECT_FLOAT_EQ(get_edit_distance_query_speller("anglr", "angler", qs, c, e),
                    get_edit_distance_rspeller("anglr", "angler", rs, c->rcontext, e->rengine));
    EXPECT_GT(get_edit_distance_query_speller("anglr", "angler", qs, c, e), 0.0f);
    EXPECT_EQ(is_correct_query_speller("active anglr", qs, c, e), 0);
}

// A dictionary speller keyed "en" takes the query before the thread spellers.
TEST_F(QuerySpellTest, ADictionaryKeyGivesTheQueryToItsDictionarySpeller)
{
    rspeller *rs = init_rspeller();
    ASSERT_NE(rs, nullptr);
    rs->ts = en;
    take_shared_use(en->count);
    ASSERT_EQ(add_key_rspeller_query_speller(qs, "en", rs), 1);
    // The key has to be set again: the one from SetUp was resolved before the dictionary speller
    // existed.
    ASSERT_EQ(set_active_key_query_speller_context(c, "en", qs), 1);
    ASSERT_EQ(c->dictionary_key, 1);
    const uint32_t n = spell_query_query_speller(r, "activ anglr acid", qs, c, e);
    ASSERT_EQ(n, 2u);
    EXPECT_EQ(get_char_start_query_speller_result(1, r), 6);
    EXPECT_EQ(get_char_end_query_speller_result(1, r), 10);
    std::vector<std::string> listed;
    for (uint32_t k = 0; k < nb_suggestions_for_word_query_speller_result(1, r); k++)
        listed.push_back(suggestion(r, 1, k));
    // Only the presence of "angler" is required, not its place in the list.
    EXPECT_NE(std::find(listed.begin(), listed.end(), "angler"), listed.end());
    EXPECT_STREQ(get_buff_d_string(r->query), "activ anglr acid");
    EXPECT_EQ(nth_weight_query_speller_result(1, 0, r), weight_rspeller(nth_edit_distance_query_speller_result(1, 0, r)));
    EXPECT_EQ(c->single_language, 0u);   // the thread spellers' language choice did not run
    EXPECT_GT(get_edit_distance_query_speller("anglr", "angler", qs, c, e), 0.0f);
    EXPECT_EQ(is_correct_query_speller("active angler", qs, c, e), 1);
    EXPECT_EQ(is_correct_query_speller("active anglr", qs, c, e), 0);
    // A word the dictionary speller finds no suggestion for is listed with its spans.
    spell_query_query_speller(r, "activ xqzxqzxqz", qs, c, e);
    ASSERT_EQ(nb_incorrect_nosugg_query_speller_result(r), 1u);
    // Starting at -1, a value no span can have, shows up an output that was not written.
    int32_t first = -1, after = -1, start = -1, end = -1;
    EXPECT_STREQ(get_incorrect_nosugg_query_speller_result(&first, &after, &start, &end, 0, r), "xqzxqzxqz");
    EXPECT_EQ(start, 6);
    // The nine letters start at 6, so the inclusive end is 14. The token span below is half open
    // instead: token 1, with 2 as the one after it.
    EXPECT_EQ(end, 14);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(after, 2);
}

}  // namespace
