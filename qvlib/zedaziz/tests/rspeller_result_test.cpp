// Tests of the dictionary speller's result: candidates turned into segments in both modes
// (ranking, priorities of merged words and compounds, texts stored once, spans that meet),
// the segment order, the word-position table and reuse across runs.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "zedaziz/rspeller/rspeller.h"
#include "zedaziz/rspeller/rspeller_result.h"

namespace {

// One candidate as the spelling run adds it: a single word (simple) or a span of words
// (compound, its priority multiplied by 100 when added).
struct candidate {
    // Chooses the path through add(): true files the entry through the compound call with its
    // whole word list, false through the simple call with words[0] alone.
    bool compound;
    // Word indexes from 0, both ends included. A single word is filed under first alone, so last
    // is not read for it.
    uint32_t first, last;
    // A compound gives one entry per word of its span. An empty string marks a word merged into
    // the one before it: "newyork", "" covers both words of "new yrok".
    std::vector<const char *> words;
    int32_t priority;
    int32_t freq = 0;
    int32_t user_freq = 0;
    float cost = 0.0f;
    // Read for single words alone. With 0 the candidate is accepted but not shown as a suggestion,
    // as "tea" is in the table below.
    int output = 1;
};

// One row of the mapping table: a text, the candidates filed against it in the order listed, the
// mode, and the exact transcript expected. An empty transcript means that no segment may come out.
struct map_case {
    const char *name;
    std::vector<const char *> text;   // the words, one blank apart
    std::vector<candidate> candidates;
    int mode;
    const char *segments;             // transcript of the result
};

// Each test gets its own result, engine and scratch objects, but the rows of a table inside one
// test share them, so start_run() has to wipe what the previous row left.
class RspellerResultTest : public testing::Test {
  protected:
    void SetUp() override
    {
        result_ = init_rspeller_result();
        engine_ = init_rspeller_engine();
        scratch_ = init_d_string(100);
        words_ = init_d_strings(10);
        // A fatal failure here makes googletest skip the test body and still run TearDown().
        ASSERT_TRUE(result_ != nullptr && engine_ != nullptr && scratch_ != nullptr && words_ != nullptr);
    }
    void TearDown() override
    {
        rm_d_strings(words_, 0);
        free_d_string(scratch_);
        rm_rspeller_engine(engine_, 0);
        rm_rspeller_result(result_, 0);
    }

    // A run's first steps: the result cleared and filled with the words at their positions.
    void start_run(const std::vector<const char *> &text)
    {
        // Clearing comes first because the words, candidates and segments of an earlier run are
        // still in the shared result.
        clear_rspeller_result(result_);
        std::string joined;
        for (const char *w : text) {
            if (!joined.empty())
                joined += ' ';
            // Taken after the blank is appended and before the word is, so it is the offset of the
            // word's first byte. The end passed below is inclusive: in "new yrok" the words lie at
            // 0-2 and 4-7.
            const auto start = static_cast<int32_t>(joined.size());
            joined += w;
            ASSERT_EQ(add_word_rspeller_result(result_, w, start, static_cast<int32_t>(joined.size()) - 1, scratch_), 1);
        }
        // The joined string dies with this call, yet ASecondRunStartsFromNothing reads the text
        // afterwards, so the result has to hold bytes of its own.
        ASSERT_EQ(set_text_rspeller_result(result_, joined.c_str()), 1);
    }

    void add(const candidate &c)
    {
        // The two add calls order their numbers differently: the simple one takes user_freq before
        // cost, the compound one cost before user_freq. Swapped arguments would still compile,
        // since int and float convert silently.
        if (!c.compound) {
            ASSERT_EQ(add_simple_correction_rspeller_result(result_, c.first, c.words[0], c.priority, c.freq,
                                                            c.user_freq, c.cost, c.output, scratch_), 1);
            return;
        }
        // The word list is shared by all compounds, so without clearing it a two-word candidate
        // after a three-word one would still carry the third word.
        clear_d_strings(words_);
        for (uint32_t j = 0; j < c.words.size(); j++)
            set_at_d_strings(words_, j, c.words[j]);
        ASSERT_EQ(add_compound_correction_rspeller_result(result_, c.first, c.last, words_, c.priority, c.freq,
                                                          c.cost, c.user_freq, scratch_), 1);
    }

    // "w<first>-<last> c<start>-<end>: text/weight/freq/user/cost, ..." per segment in order.
    std::string transcript() const
    {
        std::string out;
        for (uint32_t i = 0; i < get_nb_incorrect_rspeller_result(result_); i++) {
            // Starting from -1 makes a position that a getter did not fill stand out in the
            // transcript, since real positions begin at 0.
            int32_t first = -1, last = -1, start = -1, end = -1;
            get_word_pos_rspeller_result(&first, &last, i, result_);
            get_pos_rspeller_result(&start, &end, i, result_);
            out += (i ? " | w" : "w") + std::to_string(first) + "-" + std::to_string(last) + " c" +
                   std::to_string(start) + "-" + std::to_string(end) + ":";
            for (uint32_t k = 0; k < nb_suggestions_rspeller_result(i, result_); k++) {
                char cost[16];
                // Two decimals keep float noise out of the string comparison: 0.3f is compared as
                // "0.30".
                snprintf(cost, sizeof cost, "%.2f", nth_edit_distance_rspeller_result(i, k, result_));
                out += std::string(k ? ", " : " ") + nth_suggestion_rspeller_result(i, k, result_) + "/" +
                       std::to_string(nth_weight_rspeller_result(i, k, result_)) + "/" +
                       std::to_string(nth_freq_rspeller_result(i, k, result_)) + "/" +
                       std::to_string(nth_user_freq_rspeller_result(i, k, result_)) + "/" + cost;
            }
        }
        return out;
    }

    rspeller_result *result_ = nullptr;
    rspeller_engine *engine_ = nullptr;
    d_string *scratch_ = nullptr;
    d_strings *words_ = nullptr;
};

// Weights follow from the priorities. A compound of 40 shows as 4000 and a merge of 500 as 50000,
// so the merge comes first; a single word keeps its number, as in the/999. Compound words are
// joined by one blank, so "los angeles" and " " end in two blanks. Character spans are inclusive:
// with one-letter words, word 2 sits at offset 4 and word 3 at 6.
const map_case kMaps[] = {
    {"merged words outrank the compound of the same span", {"new", "yrok"},
     {{true, 0, 1, {"new", "york"}, 40}, {true, 0, 1, {"newyork", ""}, 500}}, RSPELLER_MAP_SPELL,
     "w0-1 c0-7: newyork/50000/0/0/0.00, new york/4000/0/0/0.00"},
    {"a merge gives its text without trailing blank", {"note", "book"},
     {{true, 0, 1, {"notebook", ""}, 500}}, RSPELLER_MAP_SPELL, "w0-1 c0-8: notebook/50000/0/0/0.00"},
    {"the same text for the same span is stored once", {"new", "yrok"},
     {{true, 0, 1, {"new", "york"}, 40}, {true, 0, 1, {"new", "york"}, 30}}, RSPELLER_MAP_SPELL,
     "w0-1 c0-7: new york/4000/0/0/0.00"},
    {"spell mode drops a span meeting another segment", {"a", "b", "c"},
     {{true, 0, 1, {"ab", ""}, 500}, {true, 1, 2, {"bc", ""}, 40}}, RSPELLER_MAP_SPELL,
     "w0-1 c0-2: ab/50000/0/0/0.00"},
    {"suggest mode stores it into the segment of its first word", {"a", "b", "c"},
     {{true, 0, 1, {"ab", ""}, 500}, {true, 1, 2, {"bc", ""}, 40}}, RSPELLER_MAP_SUGGEST,
     "w0-1 c0-2: ab/50000/0/0/0.00, bc/4000/0/0/0.00"},
    {"single words: predefined first, then by weight; variations only feed compounds", {"teh"},
     {{false, 0, 0, {"ten"}, 70, 3, 1, 0.3f}, {false, 0, 0, {"the"}, 999, 1, 0, 0.0f},
      {false, 0, 0, {"tea"}, 50, 0, 0, 0.0f, 0}, {false, 0, 0, {"toe"}, 75, 0, 0, 0.25f}},
     RSPELLER_MAP_SPELL, "w0-0 c0-2: the/999/1/0/0.00, toe/75/0/0/0.25, ten/70/3/1/0.30"},
    {"segments come in text order whatever their priorities", {"one", "twoo", "thre"},
     {{false, 2, 2, {"three"}, 90, 0, 0, 0.1f}, {false, 0, 0, {"once"}, 20, 0, 0, 0.8f},
      {true, 1, 2, {"two", "three"}, 1000}},
     RSPELLER_MAP_SPELL, "w0-0 c0-2: once/20/0/0/0.80 | w1-2 c4-12: two three/100000/0/0/0.00"},
    {"a predefined compound fills its span with blanks", {"los", "angeles", "x"},
     {{true, 0, 1, {"los angeles", " "}, 1000}, {false, 2, 2, {"y"}, 60, 0, 0, 0.4f}}, RSPELLER_MAP_SPELL,
     "w0-1 c0-10: los angeles  /100000/0/0/0.00 | w2-2 c12-12: y/60/0/0/0.40"},
    {"spell mode keeps a segment a wider candidate meets", {"a", "b", "c", "d"},
     {{true, 2, 3, {"cd", ""}, 500}, {true, 1, 3, {"b", "c", "d"}, 40}}, RSPELLER_MAP_SPELL,
     "w2-3 c4-6: cd/50000/0/0/0.00"},
    {"suggest mode: a segment wholly taken over by a later one is no longer counted", {"a", "b", "c", "d"},
     {{true, 2, 3, {"cd", ""}, 500}, {true, 1, 3, {"bb", "c", "d"}, 40}}, RSPELLER_MAP_SUGGEST,
     "w1-3 c2-6: bb c d/4000/0/0/0.00"},
    {"a span past the last word is left out", {"a", "b"},
     {{true, 1, 2, {"b", "c"}, 40}, {false, 5, 5, {"z"}, 90}}, RSPELLER_MAP_SUGGEST, ""},
};

TEST_F(RspellerResultTest, CandidatesBecomeRankedSegments)
{
    for (const map_case &c : kMaps) {
        SCOPED_TRACE(c.name);
        start_run(c.text);
        for (const candidate &cand : c.candidates)
            add(cand);
        // Mapping builds the segments from the candidates and sorting then puts them in text
        // order, so the transcript is read after both. In the row with "twoo", the compound at
        // 100000 takes words 1-2 and "three" at 90 is dropped for meeting it.
        ASSERT_EQ(map_to_words_rspeller_result(result_, engine_, c.mode), 1);
        ASSERT_EQ(sort_rspeller_result(result_), 1);
        EXPECT_EQ(transcript(), c.segments);
    }
}

TEST_F(RspellerResultTest, WordPositionsListEveryPlaceAWordStands)
{
    start_run({"a", "b"});
    // Positions 3 and 12 lie past the two words of this run: the table is filled directly here and
    // is not bound to the length of the text.
    ASSERT_EQ(add_word_set_rspeller_result(result_, "york", 3, scratch_), 1);
    ASSERT_EQ(add_word_set_rspeller_result(result_, "york", 12, scratch_), 1);
    for (uint32_t position : {3u, 12u})
        EXPECT_EQ(word_is_at_rspeller_result("york", position, result_, scratch_), 1) << position;
    // 1 and 2 are the digits of the stored 12, and 123 begins with it, so a lookup that matched
    // just part of a position would be caught here.
    for (uint32_t position : {1u, 2u, 0u, 123u})
        EXPECT_EQ(word_is_at_rspeller_result("york", position, result_, scratch_), 0) << position;
    // Nobody added "b" to the table by hand; start_run() did so by adding it as word 1.
    EXPECT_EQ(word_is_at_rspeller_result("b", 1, result_, scratch_), 1);
    EXPECT_EQ(word_is_at_rspeller_result("absent", 1, result_, scratch_), 0);
    // Candidate words enter the table at their positions; an empty one has none.
    candidate merge{true, 0, 1, {"ab", ""}, 500};
    // No mapping follows, so the checks below show that a word enters the table as soon as its
    // candidate is added.
    add(merge);
    EXPECT_EQ(word_is_at_rspeller_result("ab", 0, result_, scratch_), 1);
    EXPECT_EQ(word_is_at_rspeller_result("", 1, result_, scratch_), 0);
}

TEST_F(RspellerResultTest, ASecondRunStartsFromNothing)
{
    start_run({"frist", "runn"});
    add({true, 0, 1, {"first", "run"}, 40});
    // The numbers are the inclusive byte span, the word index and the index after it: in "frist
    // runn" the second word fills bytes 6-9 and is word 1, so the next is 2.
    ASSERT_EQ(add_incorrect_nosugg_word_rspeller_result(result_, "runn", 6, 9, 1, 2), 1);
    map_to_words_rspeller_result(result_, engine_, RSPELLER_MAP_SPELL);
    sort_rspeller_result(result_);
    // Proves that the first run left a segment behind; otherwise the checks after the second start
    // would show nothing about clearing.
    ASSERT_EQ(get_nb_incorrect_rspeller_result(result_), 1u);

    // From here each kind of leftover is checked by itself: words, text, word count, position
    // table and the list of words without suggestion.
    start_run({"second", "tiem"});
    EXPECT_STREQ(get_word_rspeller_result(result_, 0), "second");
    EXPECT_STREQ(get_text_rspeller_result(result_), "second tiem");
    EXPECT_EQ(get_nb_words_rspeller_result(result_), 2u);
    EXPECT_EQ(word_is_at_rspeller_result("frist", 0, result_, scratch_), 0);
    EXPECT_EQ(nb_incorrect_nosugg_rspeller_result(result_), 0u);
    add({false, 1, 1, {"time"}, 80, 0, 0, 0.2f});
    ASSERT_EQ(add_incorrect_nosugg_word_rspeller_result(result_, "second", 0, 5, 0, 1), 1);
    map_to_words_rspeller_result(result_, engine_, RSPELLER_MAP_SPELL);
    sort_rspeller_result(result_);
    // One segment, with the offsets of the new text: "second" fills 0-5 and the blank 6, so "tiem"
    // runs from 7 to 10.
    EXPECT_EQ(transcript(), "w1-1 c7-10: time/80/0/0/0.20");
    int32_t start = 0, end = 0, first = 0, after = 0;
    EXPECT_STREQ(get_incorrect_nosugg_rspeller_result(&start, &end, &first, &after, 0, result_), "second");
    EXPECT_EQ(std::vector<int32_t>({start, end, first, after}), std::vector<int32_t>({0, 5, 0, 1}));
    // Index 1 is one past the single entry and gives null. The four position outputs may be null
    // when the caller does not want them.
    EXPECT_EQ(get_incorrect_nosugg_rspeller_result(nullptr, nullptr, nullptr, nullptr, 1, result_), nullptr);
    EXPECT_EQ(remove_disabled_rspeller_result(result_), 1);
    EXPECT_EQ(get_size_rspeller_result(result_), 0u);
}

TEST_F(RspellerResultTest, CompoundPrioritiesStayWithinRange)
{
    start_run({"a", "b"});
    // 2000000000 times 100 is far above INT32_MAX, 2147483647, so the stored priority has to stop
    // at that limit instead of wrapping to some other, perhaps negative, value.
    add({true, 0, 1, {"a", "b"}, 2000000000});
    map_to_words_rspeller_result(result_, engine_, RSPELLER_MAP_SPELL);
    sort_rspeller_result(result_);
    EXPECT_EQ(nth_weight_rspeller_result(0, 0, result_), INT32_MAX);
}

TEST(RspellerResultOwnerTest, OnlyTheOwnerGivesBackAUse)
{
    rspeller_result *r = init_rspeller_result();
    ASSERT_NE(r, nullptr);
    // Owner and count are set by hand to stand for an object with two uses. A call with another
    // owner's number must leave the count alone; each call with 4 takes one use away.
    r->owner = 4;
    r->count = 2;
    rm_rspeller_result(r, 1);
    EXPECT_EQ(r->count, 2u);
    rm_rspeller_result(r, 4);
    EXPECT_EQ(r->count, 1u);
    // This gives back the last use, so r is not read after it.
    rm_rspeller_result(r, 4);
}

}   // namespace
