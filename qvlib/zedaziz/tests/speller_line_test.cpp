/*
 * Checks the speller's two line calls against real and tiny spellers: one lists a line's
 * misspelled words with their positions in a prob_set, the other writes the suggestions for one
 * word as flat text plus a table of offsets. The prob and prob_set tests stand alone, while the
 * rest share one English speller held by the fixture. Tests change that speller in place (matcher,
 * context switch, byte maps), so the fixture's teardown must put those fields back before the next
 * test runs. Both calls work inside the caller's own buffer, which is why the tests hand over a
 * copy and compare it afterwards.
 */
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "qvcl/clmatcher.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvstd/file_cookies.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/accent_char.h"
#include "qvtkzo/case.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_line.h"
#include "zedaziz/speller/speller_tokenizer.h"
#include "zedaziz/speller/speller_user_dics.h"
#include "zedaziz/tests/speller_test_support.h"
#include "zedaziz/tests/speller_text_support.h"

namespace {

// A plain copy of a problem record, so that expected lists can be written out and compared. Both
// positions are zero-based and the end is inclusive: "coaat" at 3 ends at 7, since 3 + 5 - 1 = 7.
struct rejected {
    std::string word;
    int32_t start, end;
    bool operator==(const rejected &o) const { return word == o.word && start == o.start && end == o.end; }
};

// Lets gtest print a failed comparison as word and positions instead of raw bytes.
std::ostream &operator<<(std::ostream &os, const rejected &r)
{
    return os << "|" << r.word << "| " << r.start << " " << r.end;
}

// The words are copied into strings, so the list stays valid after the set is cleared or filled
// again.
std::vector<rejected> listed(const prob_set *set)
{
    std::vector<rejected> out;
    for (uint32_t i = 0; i < set->nb_probs; i++) {
        const prob *p = get_prob_from_prob_set(set, i);
        out.push_back({get_buff_d_string(p->word), p->start, p->end});
    }
    return out;
}

// The suggestions of the flat form, each without the byte that ends it.
std::vector<std::string> flat_words(const d_string *text, const dl_tab *offsets, uint32_t n)
{
    // The flat form needs n + 1 offsets, the last one marking where the text ends. With "coax" and
    // "coal" they are 0, 5 and 10: bytes 0 to 3 are the first word and byte 4 is its separator.
    std::vector<std::string> out;
    const char *buffer = get_buff_d_string(text);
    for (uint32_t i = 0; i < n; i++) {
        const auto from = static_cast<size_t>(get_at_dl_tab(offsets, i));
        const auto to = static_cast<size_t>(get_at_dl_tab(offsets, i + 1));
        // The test on the two offsets keeps an empty span from computing 0 - 1 in an unsigned
        // type, which would ask for a huge string.
        out.emplace_back(buffer + from, to > from ? to - from - 1 : 0);
    }
    return out;
}

// A byte map that swaps two bytes and leaves the others (entry 0); its own inverse.
unsigned char *swap_map(unsigned char a, unsigned char b)
{
    // The zeroed block already means "leave the byte alone" for all 256 values, so two entries are
    // enough. The map is handed to the speller's fields and freed by the fixture's teardown.
    auto *map = static_cast<unsigned char *>(qv_alloc0(256));
    map[a] = b;
    map[b] = a;
    return map;
}

// The English speller of the data folder, read once: its context-matching fields are set
// and cleared by each test.
class SpellerLineTest : public ::testing::Test {
  protected:
    // Runs once for the whole suite, and the kinds are registered first because the speller is
    // read through them. A failed load is reported by SetUp.
    static void SetUpTestSuite()
    {
        speller_test::register_speller_test_kinds();
        sp_ = load_speller_with_init_file(speller_test::english_data_file("speller.ini").c_str());
    }
    static void TearDownTestSuite()
    {
        rm_speller(sp_, 0);
        sp_ = nullptr;
    }
    void SetUp() override
    {
        // The containers below are made anew for each test, so no result can be left over from an
        // earlier one; the speller itself is shared.
        ASSERT_NE(sp_, nullptr);
        out_ = init_d_string(100);
        offsets_ = init_dl_tab(100);
        set_ = init_prob_set();
        scratch_ = init_prob();
        token_ = init_token();
    }
    void TearDown() override
    {
        // Undoes what a test may have set on the shared speller. Without this a matcher or switch
        // from one test would filter the suggestions of the next.
        use_matcher({});
        sp_->context_match = 0;
        // The loop goes over the addresses of the fields, so that each pointer is cleared in the
        // speller as well as freed; a stale one would be used by the next test and freed a second
        // time.
        for (unsigned char **map : {&sp_->input_map, &sp_->output_map}) {
            qv_free(*map);
            *map = nullptr;
        }
        free_d_string(out_);
        free_dl_tab(offsets_);
        rm_prob_set(set_, 0);
        rm_prob(scratch_, 0);
        rm_token(token_, 0);
    }

    // A context matcher over the speller's word tokenizer from phrase lines "phrase,info"
    // (none: no matcher), given to the speller.
    void use_matcher(const std::vector<std::string> &phrases)
    {
        // The matcher is set to null first in both cases, so an empty list ends here with none,
        // and a test may call this repeatedly to change phrases.
        speller_text_test::use_matcher(sp_, nullptr);
        if (!phrases.empty())
            speller_text_test::use_matcher(sp_, speller_text_test::matcher_of(phrases));
    }

    // The line is taken by reference to a mutable string because the call works in its buffer; the
    // caller can then compare it with what was passed. The returned count must agree with the set,
    // whose structure is verified after each call.
    std::vector<rejected> check(std::string &line, int tex = 0)
    {
        const uint32_t n = incorrect_words_in_line_speller(set_, line.data(), sp_, token_, scratch_, tex);
        EXPECT_EQ(n, set_->nb_probs);
        EXPECT_EQ(assert_struct_prob_set(set_), 1);
        return listed(set_);
    }

    // The suggestions in context for text[start..end]; the text must come back unchanged.
    std::vector<std::string> correct(const std::string &text, int32_t start, int32_t end, char separator = '|')
    {
        // The call gets a private copy, so a byte left changed by the maps or by trying a
        // candidate shows up as a difference from the given text. Both positions are inclusive: 4
        // and 7 name "coak" in "his coak near".
        std::string copy = text;
        const uint32_t n = correct_word_in_context_speller(out_, offsets_, separator, copy.data(), start, end, sp_);
        EXPECT_EQ(copy, text);
        return flat_words(out_, offsets_, n);
    }

    // Static because it is loaded once per suite; the members after it belong to a single test.
    static speller *sp_;
    d_string *out_ = nullptr;
    dl_tab *offsets_ = nullptr;
    prob_set *set_ = nullptr;
    prob *scratch_ = nullptr;
    token *token_ = nullptr;
};

speller *SpellerLineTest::sp_ = nullptr;

using suggestions = std::vector<std::string>;
// The differing lengths matter to the context tests: "cooky" is longer than the four letters of
// "coak", "coo" and "wok" are shorter, and the order decides which of two confirmed words wins.
const suggestions kCoak = {"coax", "coal", "coat", "wok", "coo", "cooky"};   // the speller's own order

}  // namespace

// ---------------------------------------------------------------- problem records and sets

TEST(SpellerProbTest, RecordsAreFilledAndCopied)
{
    prob *p = init_prob();
    ASSERT_NE(p, nullptr);
    // A fresh record is marked unset and has no positions, yet its word is already a readable
    // empty string.
    EXPECT_EQ(p->set, 0);
    EXPECT_EQ(p->start, static_cast<int32_t>(QV_NONE));
    EXPECT_EQ(p->end, static_cast<int32_t>(QV_NONE));
    EXPECT_STREQ(get_buff_d_string(p->word), "");
    EXPECT_EQ(assert_struct_prob(p), 1);

    // The 45 letters match positions 3 to 47, both included: 47 - 3 + 1 = 45.
    const std::string longer(45, 'w');   // past the record's first room
    ASSERT_EQ(update_incorrect_word_prob(p, 3, 47, longer.c_str()), 1);
    EXPECT_EQ(p->set, 1);
    prob *q = init_prob();
    ASSERT_EQ(cp_prob(q, p), 1);
    EXPECT_EQ(q->set, 1);
    EXPECT_EQ(q->start, 3);
    EXPECT_EQ(q->end, 47);
    EXPECT_EQ(get_buff_d_string(q->word), longer);
    // Each record is released separately, so the copy must have its own word text. The null call
    // checks that releasing nothing is accepted.
    rm_prob(p, 0);
    rm_prob(q, 0);
    rm_prob(nullptr, 0);
}

TEST(SpellerProbTest, AUseHeldByOthersDropsOnlyForTheOwner)
{
    prob *p = init_prob();
    ASSERT_NE(p, nullptr);
    // Two uses with owner 7: the count must be above one and the thread must be foreign for the
    // release to be ignored.
    p->count = 2;
    p->owner = 7;
    rm_prob(p, 8);   // another thread: the uses stay
    EXPECT_EQ(p->count, 2u);
    rm_prob(p, 7);
    EXPECT_EQ(p->count, 1u);
    rm_prob(p, 8);   // the last use frees the record whoever gives it back
}

TEST(SpellerProbTest, TheSetOwnsCopiesOfItsRecords)
{
    // One scratch record is refilled for all 150 additions, which works only if the set stores
    // copies.
    prob_set *set = init_prob_set();
    prob *scratch = init_prob();
    ASSERT_NE(set, nullptr);
    ASSERT_NE(scratch, nullptr);
    // Past the table's first room of 100.
    for (uint32_t i = 0; i < 150; i++) {
        ASSERT_EQ(update_incorrect_word_prob(scratch, static_cast<int32_t>(i), static_cast<int32_t>(i + 2),
                                             ("w" + std::to_string(i)).c_str()), 1);
        // Adding returns the new number of records, so 0 is left to mean failure.
        ASSERT_EQ(add_prob_prob_set(set, scratch), i + 1);
    }
    // Overwriting the scratch after the additions would show in the last record if the set still
    // shared its text.
    update_incorrect_word_prob(scratch, 0, 0, "changed");
    for (uint32_t i = 0; i < 150; i++) {
        const prob *p = get_prob_from_prob_set(set, i);
        ASSERT_NE(p, nullptr);
        EXPECT_NE(p, scratch);
        EXPECT_EQ(p->count, 1u);   // a copy of owner 0 is referenced by the set
        EXPECT_EQ(p->start, static_cast<int32_t>(i));
        EXPECT_EQ(get_buff_d_string(p->word), "w" + std::to_string(i));
    }
    // Valid indexes are 0 to 149; the index equal to the count already gives null.
    EXPECT_EQ(get_prob_from_prob_set(set, 150), nullptr);
    EXPECT_EQ(assert_struct_prob_set(set), 1);

    // After clearing, index 0 must give null although a record was there before, and the next
    // addition counts from one again.
    clear_prob_set(set);
    EXPECT_EQ(set->nb_probs, 0u);
    EXPECT_EQ(get_prob_from_prob_set(set, 0), nullptr);
    EXPECT_EQ(add_prob_prob_set(set, scratch), 1u);
    rm_prob_set(set, 0);   // releases the record it still holds
    rm_prob(scratch, 0);
    rm_prob_set(nullptr, 0);
}

TEST(SpellerProbTest, ARefusedAllocationLeavesTheSetAsItWas)
{
    prob_set *set = init_prob_set();
    prob *scratch = init_prob();
    ASSERT_NE(set, nullptr);
    ASSERT_NE(scratch, nullptr);
    // The long word makes the copy's text grow, so that allocation is among those refused too.
    update_incorrect_word_prob(scratch, 1, 2, "a word long enough to need more room than twenty bytes");
    bool failed = true;
    // Each pass refuses a later allocation, and the loop ends with the first pass in which none
    // was refused, which is also the pass where the addition must succeed.
    for (uint64_t nth = 1; failed; nth++) {
        // Emptied before the refusal is armed, so each pass starts from zero records and the
        // clearing itself is not disturbed.
        clear_prob_set(set);
        qv_test::FailNthAllocation failure(nth);
        const uint32_t n = add_prob_prob_set(set, scratch);
        failed = failure.failed();
        // A refusal must give 0 and leave the count at 0; a half-made record must not be counted.
        EXPECT_EQ(n, failed ? 0u : 1u) << nth;
        EXPECT_EQ(set->nb_probs, n);
    }
    rm_prob_set(set, 0);
    rm_prob(scratch, 0);
}

// ---------------------------------------------------------------- checking a line

TEST_F(SpellerLineTest, ALineListsItsMisspelledWordsWithTheirPositions)
{
    std::string line = "my coaat near his dessk, by page nine.";
    const std::string given = line;
    // The comma after "dessk" at position 23 belongs to neither the word nor its span.
    EXPECT_EQ(check(line), (std::vector<rejected>{{"coaat", 3, 7}, {"dessk", 18, 22}}));
    EXPECT_EQ(line, given);

    // A line of accepted words empties a set filled before.
    std::string clean = "My desk, by page nine.";
    // The set still holds two records from the first line here, so an empty list shows that a call
    // replaces the contents and does not append.
    EXPECT_EQ(check(clean), std::vector<rejected>{});
    EXPECT_EQ(get_prob_from_prob_set(set_, 0), nullptr);
    std::string empty;
    EXPECT_EQ(check(empty), std::vector<rejected>{});
}

TEST_F(SpellerLineTest, TheTexSwitchSkipsCommandsAndWordsWithDigits)
{
    const std::string text = "\\emph{dessk} abc2 page";
    std::string line = text;
    EXPECT_EQ(check(line), (std::vector<rejected>{{"\\emph", 0, 4}, {"dessk", 6, 10}, {"abc2", 13, 16}}));
    // The text is assigned again so that both runs start from identical bytes. With the switch on,
    // the command and "abc2" go, but the word inside the braces is still checked.
    line = text;
    EXPECT_EQ(check(line, 1), (std::vector<rejected>{{"dessk", 6, 10}}));
}

TEST_F(SpellerLineTest, AWordKnownWithItsStopIsNotReported)
{
    // A separate speller, because the ignored word would otherwise stay in the shared one and
    // change later tests.
    speller *tiny = speller_test::make_tiny_speller(true);
    ASSERT_NE(tiny, nullptr);
    char known[] = "ibid.";
    // The word is stored with its stop, so "ibid" alone stays unknown. The checker has to try a
    // rejected word again with the stop that follows it.
    ignore_word_speller(tiny, known);
    struct row {
        const char *line;
        std::vector<rejected> expected;
    };
    const std::vector<row> rows = {
        {"the cat ibid. and", {}},
        {"the cat ibid", {{"ibid", 8, 11}}},            // no stop after it
        {"the cta. and", {{"cta", 4, 6}}},              // the stop is taken off again
        {"the cta.", {{"cta", 4, 6}}},                  // at the end of the line
        {"the ibid.. and", {}},                          // a stop that is no part of the word
        {"the e.g.x and", {{"e.g.x", 4, 8}}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.line);
        std::string line = r.line;
        EXPECT_EQ(incorrect_words_in_line_speller(set_, line.data(), tiny, token_, scratch_, 0), r.expected.size());
        EXPECT_EQ(listed(set_), r.expected);
        // Trying a word with its stop must leave no trace in the line, whether or not the longer
        // form was accepted.
        EXPECT_EQ(line, r.line);
    }
    rm_speller(tiny, 0);
}

TEST_F(SpellerLineTest, TheLineGoesThroughTheByteMapsAndComesBack)
{
    // The caller writes K where the speller has k.
    sp_->input_map = swap_map('K', 'k');
    // Both directions use the same swap: "desK" is read as "desk" and accepted, then turned back.
    // The listed word keeps the speller's letters, "dessk", although the line ends with "dessK".
    sp_->output_map = swap_map('K', 'k');
    std::string line = "my desK near his dessK";
    EXPECT_EQ(check(line), (std::vector<rejected>{{"dessk", 17, 21}}));
    EXPECT_EQ(line, "my desK near his dessK");
}

TEST_F(SpellerLineTest, NullArgumentsListNothing)
{
    std::string line = "dessk";
    // One argument at a time is null while the others stay valid, so each is shown to be enough to
    // give zero.
    EXPECT_EQ(incorrect_words_in_line_speller(nullptr, line.data(), sp_, token_, scratch_, 0), 0u);
    EXPECT_EQ(incorrect_words_in_line_speller(set_, nullptr, sp_, token_, scratch_, 0), 0u);
    EXPECT_EQ(incorrect_words_in_line_speller(set_, line.data(), nullptr, token_, scratch_, 0), 0u);
    EXPECT_EQ(incorrect_words_in_line_speller(set_, line.data(), sp_, nullptr, scratch_, 0), 0u);
    EXPECT_EQ(incorrect_words_in_line_speller(set_, line.data(), sp_, token_, nullptr, 0), 0u);
}

// ---------------------------------------------------------------- correcting in context

TEST_F(SpellerLineTest, WithoutAMatcherTheSuggestionsAreTheSpellers)
{
    EXPECT_EQ(correct("his coak near", 4, 7), kCoak);
    // The switch alone changes nothing: with no matcher there is no context to test, so the whole
    // list comes back.
    sp_->context_match = 1;
    EXPECT_EQ(correct("his coak near", 4, 7), kCoak);
    EXPECT_EQ(correct("coak", 0, 3, '\0'), kCoak);
    // With a zero byte as separator each suggestion is a C string of its own: "coax" takes bytes 0
    // to 4, so the second starts at 5.
    EXPECT_EQ(std::string(get_buff_d_string(out_) + get_at_dl_tab(offsets_, 1)), "coal");
}

TEST_F(SpellerLineTest, APatternOverTheNeighbouringWordsPicksOneSuggestion)
{
    use_matcher({"his coat"});
    // The separator must make no difference when one word is left: the text ends with a zero byte
    // after "coat" either way.
    for (const char separator : {'|', '\0'}) {
        SCOPED_TRACE(static_cast<int>(separator));
        EXPECT_EQ(correct("his coak near my desk", 4, 7, separator), suggestions{"coat"});
        EXPECT_EQ(get_at_dl_tab(offsets_, 0), 0);
        EXPECT_STREQ(get_buff_d_string(out_), "coat");
    }
}

TEST_F(SpellerLineTest, ContextEdgeCases)
{
    struct row {
        const char *name;
        std::vector<std::string> phrases;
        int context_match;
        const char *text;
        int32_t start, end;
        suggestions expected;
    };
    // In these rows a candidate takes the word's place and is confirmed when a phrase matches
    // across it. With the switch off, an unconfirmed list comes back whole; with it on, the reply
    // is empty. When two are confirmed, "coal" beats "coat" because it stands earlier in the
    // speller's list.
    const std::vector<row> rows = {
        {"no pattern confirms, switch on", {"his boat"}, 1, "his coak near", 4, 7, {}},
        {"no pattern confirms, switch off", {"his boat"}, 0, "his coak near", 4, 7, kCoak},
        {"first confirmed in the speller's order", {"his coal", "his coat"}, 0, "his coak", 4, 7, {"coal"}},
        {"a longer suggestion covers the word's span", {"his cooky"}, 1, "his coak near", 4, 7, {"cooky"}},
        {"a pattern starting at the word", {"cooky near"}, 1, "his coak near", 4, 7, {"cooky"}},
        // "his/coo" ends one character before the span "coak" had.
        {"a shorter suggestion falls short of the span", {"his coo"}, 1, "his coak near", 4, 7, {}},
        {"a shorter suggestion with a word after it", {"his coo near"}, 1, "his coak near", 4, 7, {"coo"}},
        {"a pattern beside the word", {"near my"}, 1, "his coak near my", 4, 7, {}},
        {"the word first in the text", {"coat near"}, 1, "coak near", 0, 3, {"coat"}},
        {"five words after take part", {"coat a b c d e"}, 1, "coak a b c d e f", 0, 3, {"coat"}},
        {"the sixth does not", {"coat a b c d e f"}, 1, "coak a b c d e f", 0, 3, {}},
        {"far words before take part", {"x y z w v u coat"}, 1, "x y z w v u coak", 12, 15, {"coat"}},
        // The positions name a part of a token: the context is left out.
        {"no token is the word", {"his coat"}, 1, "his coaks near", 4, 7, kCoak},
        {"a stop after the word", {"his coat"}, 1, "his coak. near", 4, 7, {"coat"}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        use_matcher(r.phrases);
        sp_->context_match = static_cast<uint32_t>(r.context_match);
        EXPECT_EQ(correct(r.text, r.start, r.end), r.expected);
    }
}

TEST_F(SpellerLineTest, OneSuggestionSkipsTheContextUnlessTheSwitchIsOn)
{
    // "onyxx" has a single suggestion, so with the switch off it is returned even though the
    // phrase "a onyx" does not fit the text "an onyxx". With the switch on, even a lone suggestion
    // needs a matching phrase.
    EXPECT_EQ(correct("my desk, an onyxx", 12, 16), suggestions{"onyx"});
    use_matcher({"a onyx"});
    EXPECT_EQ(correct("my desk, an onyxx", 12, 16), suggestions{"onyx"});
    sp_->context_match = 1;
    EXPECT_EQ(correct("my desk, an onyxx", 12, 16), suggestions{});
    use_matcher({"an onyx"});
    EXPECT_EQ(correct("my desk, an onyxx", 12, 16), suggestions{"onyx"});
}

TEST_F(SpellerLineTest, PositionsOutsideTheTextGiveAnEmptyReply)
{
    const std::string text = "his coak";
    // The text has 8 characters, so 7 is the last valid position and 8 is its terminating zero.
    // The pair of largest values would overflow if one were added to the end before the range
    // test.
    const std::vector<std::pair<int32_t, int32_t>> rows = {
        {-1, 3}, {5, 4}, {4, 8}, {8, 8}, {0, 100}, {-5, -1}, {2147483647, 2147483647},
    };
    for (const auto &[start, end] : rows) {
        SCOPED_TRACE(std::to_string(start) + ".." + std::to_string(end));
        // Old text is put in the reply first, so an empty string afterwards can only come from the
        // call.
        strcpy_d_string(out_, "stale");
        std::string copy = text;
        EXPECT_EQ(correct_word_in_context_speller(out_, offsets_, '|', copy.data(), start, end, sp_), 0u);
        EXPECT_EQ(copy, text);
        EXPECT_STREQ(get_buff_d_string(out_), "");
    }
    EXPECT_EQ(correct_word_in_context_speller(out_, offsets_, '|', nullptr, 0, 0, sp_), 0u);
    std::string copy = text;
    EXPECT_EQ(correct_word_in_context_speller(out_, offsets_, '|', copy.data(), 4, 7, nullptr), 0u);
    // The last character of the text is a word's end like any other.
    EXPECT_EQ(correct(text, 4, 7), kCoak);
}

TEST_F(SpellerLineTest, TheSuggestionsComeBackThroughTheOutputMap)
{
    // The swap is its own inverse, so a suggestion mapped twice would come back as "wok" and one
    // not mapped at all would look the same; mapped once it is "woK".
    sp_->input_map = swap_map('K', 'k');
    sp_->output_map = swap_map('K', 'k');
    for (const char separator : {'|', '\0'}) {
        SCOPED_TRACE(static_cast<int>(separator));
        // Each suggestion mapped once: coaK is coak to the speller.
        EXPECT_EQ(correct("his coaK near", 4, 7, separator),
                  (suggestions{"coax", "coal", "coat", "woK", "coo", "cooKy"}));
    }
    // The phrase is written in the speller's letters and still matches, so the context is tested
    // before the suggestions go through the output map.
    use_matcher({"his cooky"});
    EXPECT_EQ(correct("his coaK near", 4, 7), suggestions{"cooKy"});
}

TEST_F(SpellerLineTest, TheMatchersCaseTableLowersTheCandidates)
{
    use_matcher({"his coat"});
    sp_->context_match = 1;
    // Without a case table "HIS" does not match the phrase word "his", and the switch turns that
    // into an empty reply.
    EXPECT_EQ(correct("HIS coak near", 4, 7), suggestions{});
    case_semantic *cs = init_case_semantic();
    ASSERT_NE(cs, nullptr);
    FILE *alphabet = qv_test::stream_of(std::string("Hh\nIi\nSs\n\n"));
    cs->table = read_from_alphabet_file(alphabet);
    fclose(alphabet);
    ASSERT_NE(cs->table, nullptr);
    // The table hangs on the matcher, so it must be set after use_matcher; calling that again
    // would drop it.
    sp_->context_matcher->case_semantics = cs;   // released with the matcher
    EXPECT_EQ(correct("HIS coak near", 4, 7), suggestions{"coat"});
}

TEST_F(SpellerLineTest, RefusedAllocationsGiveTheTextBackUnchanged)
{
    use_matcher({"his coat"});
    sp_->input_map = swap_map('K', 'k');
    sp_->output_map = swap_map('K', 'k');
    const std::string text = "his coaK near dessK";
    qv_test::ErrorRecorder errors;
    bool failed = true;
    // The cap keeps a call that never stops meeting refusals from looping forever; reaching it
    // fails the check after the loop.
    for (uint64_t nth = 1; failed && nth < 5000; nth++) {
        SCOPED_TRACE(nth);
        std::string line = text, copy = text;
        uint32_t found = 0, n = 0;
        {
            // The refusal covers only the two calls. The block ends before the checks, so their
            // own allocations are neither refused nor counted, and the two copies are made ahead
            // of it for the same reason.
            qv_test::FailNthAllocation failure(nth);
            found = incorrect_words_in_line_speller(set_, line.data(), sp_, token_, scratch_, 0);
            n = correct_word_in_context_speller(out_, offsets_, '|', copy.data(), 4, 7, sp_);
            failed = failure.failed();
        }
        EXPECT_EQ(line, text);
        EXPECT_EQ(copy, text);
        // A refusal may cut the list short, but the returned count and the set must still agree.
        EXPECT_EQ(found, set_->nb_probs);
        EXPECT_LE(found, 2u);
        // The bound is the full list of six, not one, since a refusal may affect the choice by
        // context.
        EXPECT_LE(n, kCoak.size());
        EXPECT_EQ(assert_struct_prob_set(set_), 1);
    }
    EXPECT_FALSE(failed);
    // These results come from the last pass, the one without a refusal, and show that earlier
    // failures left the speller and containers usable.
    EXPECT_EQ(listed(set_), (std::vector<rejected>{{"coak", 4, 7}, {"dessk", 14, 18}}));
    EXPECT_EQ(flat_words(out_, offsets_, 1), suggestions{"coat"});
}
