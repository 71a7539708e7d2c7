/*
 * Fills a match result through its add calls and reads it back through its getters, using a
 * hand-filled pattern record for the names. The fixture holds one result, one record and two
 * scratch strings, so a getter's text must be looked at before the next getter writes to the same
 * string. Further tests make allocations fail one by one and check that a refused add leaves the
 * counts as they were, that a refused getter returns 0 and that a refused init returns null.
 * Clearing is tested both for forgetting old matches and for keeping the memory, and the last test
 * follows the reference count.
 */
#include "qvtcat/tx/tx_result.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/tx/tx_context.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtest/qv_test_support.h"
#include "tx_rec_test_support.h"

namespace tx_result_test {

using tx_rec_test::HandData;

// Two strings are needed because the tagged-word getter writes the root and the tag in one call.
// They start small, so longer answers make them grow.
struct Scratch {
    Scratch() : out(init_d_string(10)), other(init_d_string(10)) {}
    ~Scratch()
    {
        free_d_string(out);
        free_d_string(other);
    }
    d_string *out;
    d_string *other;
};

// Reads up to the first NUL, so for a list of names it gives the first name only.
std::string text_of(const d_string *s) { return std::string(s->buff); }

// The names a name getter wrote, one per NUL-terminated piece.
std::vector<std::string> names_in(const d_string *out, uint32_t count)
{
    std::vector<std::string> names;
    const char *at = out->buff;
    for (uint32_t k = 0; k < count; k++) {
        names.emplace_back(at);
        // Steps over the name and its NUL: after "dog" the next piece starts 4 bytes on. The count
        // must come from the getter, as nothing in the buffer marks the end of the list.
        at += names.back().size() + 1;
    }
    return names;
}

// gtest builds a new fixture for each test, so no match or scratch text carries over from one test
// to the next.
class TxResult : public ::testing::Test {
  protected:
    void SetUp() override { result = init_tx_result(); ASSERT_NE(result, nullptr); }
    // Passing the result's own owner value lets the removal go through. It acts on whatever result
    // points to at the end, so a test may replace the result.
    void TearDown() override { rm_tx_result(result, result->owner); }

    tx_result *result = nullptr;
    HandData data{{{"animals/pets/cat", TX_PATTERN_CLASSIFIER}, {"dog", TX_PATTERN_REGEX}}};
    Scratch s;
};

TEST_F(TxResult, MatchesReadBackByIndex)
{
    // The information holds two \c pairs, which the information getter gives back as commas:
    // x\cy\c reads as "x,y,".
    EXPECT_EQ(add_match_tx_result(result, 0, 1, 0, 8, 0, "the cat", "A(b)", "x\\cy\\c", &data.record), 0u);
    // A match without a pattern and with a null analysis is still stored and takes the next index.
    // It reads back as zero names and an empty analysis.
    EXPECT_EQ(add_match_tx_result(result, 3, 3, 12, 15, TX_NO_PATTERN, "dogs", nullptr, "", &data.record), 1u);
    // The span form takes lengths instead of relying on the NUL: 3 bytes of "dog!!" give "dog" and
    // 1 byte of "an" gives "a". A backslash that ends the information is kept as it is.
    EXPECT_EQ(add_match_span_tx_result(result, 4, 5, 17, 20, 1, "dog!!", 3, "an", 1, "i\\", 2, &data.record), 2u);
    ASSERT_EQ(get_nb_matches_tx_result(result), 3u);

    struct Expect {
        int32_t words[2], bytes[2];
        const char *text, *analysis, *info;
        std::vector<std::string> names, full_names;
    } expect[] = {
        {{0, 1}, {0, 8}, "the cat", "A(b)", "x,y,", {"cat"}, {"animals/pets/cat"}},
        {{3, 3}, {12, 15}, "dogs", "", "", {}, {}},
        {{4, 5}, {17, 20}, "dog", "a", "i\\", {"dog"}, {"dog"}},
    };
    for (uint32_t i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        const Expect &e = expect[i];
        EXPECT_EQ(get_word_start_tx_result(i, result), e.words[0]);
        EXPECT_EQ(get_word_end_tx_result(i, result), e.words[1]);
        EXPECT_EQ(get_char_start_tx_result(i, result), e.bytes[0]);
        EXPECT_EQ(get_char_end_tx_result(i, result), e.bytes[1]);
        EXPECT_EQ(get_match_string_tx_result(s.out, i, result), 1);
        EXPECT_EQ(text_of(s.out), e.text);
        EXPECT_EQ(get_string_analysis_tx_result(s.out, i, result), 1);
        EXPECT_EQ(text_of(s.out), e.analysis);
        EXPECT_EQ(get_string_info_tx_result(s.out, i, result), 1);
        EXPECT_EQ(text_of(s.out), e.info);
        const uint32_t n = get_pattern_names_tx_result(s.out, i, result, &data.record);
        EXPECT_EQ(names_in(s.out, n), e.names);
        // A list of zero names must also empty the string, or the information text read just
        // before would still be in it.
        if (n == 0) {
            EXPECT_EQ(text_of(s.out), "");
        }
        const uint32_t full = get_full_pattern_names_tx_result(s.out, i, result, &data.record);
        EXPECT_EQ(names_in(s.out, full), e.full_names);
    }
}

TEST_F(TxResult, RunsAnalysesAndTaggedWords)
{
    add_match_tx_result(result, 0, 0, 0, 2, TX_NO_PATTERN, "cat", nullptr, "", &data.record);
    // The run replaces the match's empty pattern list and keeps its own order, so pattern 1 (dog)
    // is named before pattern 0 (cat).
    const uint32_t run[] = {1, 0, TX_LIST_END};
    ASSERT_EQ(set_pattern_types_tx_result(result, 0, run), 1);
    ASSERT_EQ(set_string_analysis_tx_result(result, 0, "N(cat)"), 1);
    const uint32_t n = get_pattern_names_tx_result(s.out, 0, result, &data.record);
    EXPECT_EQ(names_in(s.out, n), (std::vector<std::string>{"dog", "cat"}));
    EXPECT_STREQ(s.out->buff, "dog");   // the first name reads as a C string
    get_string_analysis_tx_result(s.out, 0, result);
    EXPECT_EQ(text_of(s.out), "N(cat)");

    ASSERT_EQ(add_pps_info_tx_result(result, "cat", "NOUN"), 1);
    ASSERT_EQ(add_pps_info_tx_result(result, "be", "VERB"), 1);
    EXPECT_EQ(result->pps_count, 2u);
    EXPECT_EQ(get_pps_info_tx_result(s.out, s.other, result, 1), 1);
    EXPECT_EQ(text_of(s.out), "be");
    EXPECT_EQ(text_of(s.other), "VERB");
    // Two tagged words were added, so index 2 is the first one past the end and is refused.
    EXPECT_EQ(get_pps_info_tx_result(s.out, s.other, result, 2), 0);
}

TEST_F(TxResult, ClearingForgetsEveryMatch)
{
    // Fifty matches put text into the string, list, analysis and information buffers, so the sizes
    // checked after the clear really fall to zero.
    for (int k = 0; k < 50; k++)
        add_match_tx_result(result, k, k, k, k, 0, "a long matched text", "analysis", "info", &data.record);
    add_pps_info_tx_result(result, "root", "TAG");
    result->tagged = 1;
    result->nb_words = 50;
    clear_tx_result(result);

    EXPECT_EQ(get_nb_matches_tx_result(result), 0u);
    EXPECT_EQ(result->strings_size, 0);
    EXPECT_EQ(result->pattern_lists_size, 0);
    EXPECT_EQ(result->analyses_size, 0u);
    EXPECT_EQ(result->infos_size, 0u);
    EXPECT_EQ(result->pps_count, 0u);
    EXPECT_EQ(result->tagged, 0);
    EXPECT_EQ(result->nb_words, 0);
    EXPECT_EQ(get_pps_info_tx_result(s.out, s.other, result, 0), 0);
    // A stale index reads nothing of the earlier call.
    get_match_string_tx_result(s.out, 7, result);
    EXPECT_EQ(text_of(s.out), "");
    get_string_info_tx_result(s.out, 7, result);
    EXPECT_EQ(text_of(s.out), "");
    EXPECT_EQ(get_pattern_names_tx_result(s.out, 7, result, &data.record), 0u);

    // Numbering starts again at 0. This match has no pattern and no analysis, so what the old
    // match 0 left in the buffers would show up here if it were still reachable.
    EXPECT_EQ(add_match_tx_result(result, 2, 2, 5, 6, TX_NO_PATTERN, "ab", nullptr, "", &data.record), 0u);
    get_match_string_tx_result(s.out, 0, result);
    EXPECT_EQ(text_of(s.out), "ab");
    get_string_analysis_tx_result(s.out, 0, result);
    EXPECT_EQ(text_of(s.out), "");
    EXPECT_EQ(get_pattern_names_tx_result(s.out, 0, result, &data.record), 0u);
    ASSERT_EQ(add_pps_info_tx_result(result, "new", "T"), 1);
    get_pps_info_tx_result(s.out, s.other, result, 0);
    EXPECT_EQ(text_of(s.out), "new");
}

TEST_F(TxResult, WarmCallsAllocateNothing)
{
    // Odd matches carry no pattern and even ones carry pattern 1, so both ways of storing the
    // pattern list are used. The index check shows that numbering restarts after a clear.
    auto fill = [&] {
        for (int k = 0; k < 300; k++)
            ASSERT_EQ(add_match_tx_result(result, k, k + 1, 2 * k, 2 * k + 5, k % 2 == 0 ? 1 : TX_NO_PATTERN,
                                          "matched words", "S(NP)", "a\\cb", &data.record),
                      static_cast<uint32_t>(k));
        ASSERT_EQ(add_pps_info_tx_result(result, "root", "TAG"), 1);
    };
    // This first fill may allocate. The two fills after it add the same amount, so they must fit
    // in the memory that clearing left in place.
    fill();
    clear_tx_result(result);
    qv_test::FailNthAllocation counting(0);
    fill();
    clear_tx_result(result);
    fill();
    EXPECT_EQ(qv_test::alloc_calls(), 0u);
}

// Every refusal a growing add can meet leaves the earlier matches and the counts as they were.
TEST_F(TxResult, RefusedGrowthLeavesTheResultAsBefore)
{
    // The same 5000 bytes go in as text, analysis and information, so three separate buffers are
    // pushed to grow within one add.
    const std::string big(5000, 'w');
    uint64_t refusals = 0;
    // Each round refuses a later allocation of the same add: the first, then the second, and so
    // on, until the add needs fewer than nth and succeeds.
    for (uint64_t nth = 1; nth < 200; nth++) {
        SCOPED_TRACE(nth);
        // A new result is made in each round because one that had already grown for the big add
        // would not need to allocate again, and the later refusals would never be reached.
        clear_tx_result(result);
        rm_tx_result(result, result->owner);
        result = init_tx_result();
        ASSERT_NE(result, nullptr);
        for (int k = 0; k < 99; k++)
            add_match_tx_result(result, k, k, k, k, 0, "w", "a", "i", &data.record);
        // This copies the struct but not the tables it points to, so only its plain counts may be
        // used after the add.
        const tx_result before = *result;
        uint32_t index = 0;
        bool refused = false;
        {
            qv_test::FailNthAllocation failing(nth);
            index = add_match_tx_result(result, 1, 2, 3, 4, 1, big.c_str(), big.c_str(), big.c_str(), &data.record);
            refused = failing.failed();
        }
        if (!refused) {
            EXPECT_EQ(index, 99u);
            break;
        }
        refusals++;
        EXPECT_EQ(index, QV_NONE);
        EXPECT_EQ(result->nb_matches, before.nb_matches);
        EXPECT_EQ(result->strings_size, before.strings_size);
        EXPECT_EQ(result->pattern_lists_size, before.pattern_lists_size);
        EXPECT_EQ(result->analyses_size, before.analyses_size);
        EXPECT_EQ(result->infos_size, before.infos_size);
        get_match_string_tx_result(s.out, 98, result);
        EXPECT_EQ(text_of(s.out), "w");
        EXPECT_EQ(get_pattern_names_tx_result(s.out, 98, result, &data.record), 1u);
        // The next add after memory came back lands at the index the refused one would have.
        EXPECT_EQ(add_match_tx_result(result, 0, 0, 0, 0, 0, "x", nullptr, "", &data.record), 99u);
    }
    // Makes sure the loop met several separate refusals instead of ending at once with an add that
    // never had to grow.
    EXPECT_GE(refusals, 3u);
}

// A getter whose out cannot grow says so and leaves out as it was, so a caller never reads
// the previous match's text as this one's; a name list counts only the names out holds.
TEST(TxResultGetters, RefusedCopiesAreReported)
{
    // 300 bytes cannot fit in strings made for 4, so the getters below have to allocate and can be
    // refused.
    const std::string long_a(300, 'a'), long_b(300, 'b');
    HandData data{{{"x/" + long_a, TX_PATTERN_CLASSIFIER}, {long_b, TX_PATTERN_REGEX}}};
    tx_result *result = init_tx_result();
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(add_match_tx_result(result, 0, 0, 0, 299, 0, long_a.c_str(), long_a.c_str(), long_a.c_str(),
                                  &data.record), 0u);
    const uint32_t run[] = {0, 1, TX_LIST_END};
    ASSERT_EQ(set_pattern_types_tx_result(result, 0, run), 1);
    tx_context *context = init_tx_context();
    d_string *out = init_d_string(4);
    // A known old text shows whether a refused getter touched its output.
    strcpy_d_string(out, "old");
    using Getter = int (*)(d_string *, uint32_t, const tx_result *);
    for (Getter getter : {Getter(get_match_string_tx_result), Getter(get_string_analysis_tx_result),
                          Getter(get_string_info_tx_result)}) {
        qv_test::ErrorRecorder errors;
        qv_test::FailNthAllocation failing(1, qv_test::FailMode::nth_and_later);
        EXPECT_EQ(getter(out, 0, result), 0);
        EXPECT_STREQ(out->buff, "old");
    }
    ASSERT_EQ(add_pps_info_tx_result(result, long_a.c_str(), long_b.c_str()), 1);
    d_string *tag = init_d_string(4);
    {
        qv_test::ErrorRecorder errors;
        qv_test::FailNthAllocation failing(1, qv_test::FailMode::nth_and_later);
        EXPECT_EQ(get_normalized_string_tx_result(out, 0, result, context, &data.record), 0);
        EXPECT_STREQ(out->buff, "old");
        EXPECT_EQ(get_pps_info_tx_result(out, tag, result, 0), 0);
    }
    // The same call succeeds once the failing scope has ended, so the refusal left the stored root
    // and tag intact.
    EXPECT_EQ(get_pps_info_tx_result(out, tag, result, 0), 1);
    EXPECT_EQ(text_of(out), long_a);
    EXPECT_EQ(text_of(tag), long_b);
    free_d_string(tag);
    // Room for the first name only: one name counted, and it reads whole.
    for (uint64_t nth = 1;; nth++) {
        SCOPED_TRACE(nth);
        // A new small string for each round makes the getter grow it again, so raising nth moves
        // the refusal from the first name towards the second.
        d_string *names = init_d_string(4);
        uint32_t count = 0;
        bool refused = false;
        {
            qv_test::ErrorRecorder errors;
            qv_test::FailNthAllocation failing(nth, qv_test::FailMode::nth_and_later);
            count = get_pattern_names_tx_result(names, 0, result, &data.record);
            refused = failing.failed();
        }
        const std::vector<std::string> all{long_a, long_b};
        ASSERT_LE(count, 2u);
        // With count 0, 1 or 2, the names read must be exactly that many from the front of the
        // list, each of them whole.
        EXPECT_EQ(names_in(names, count), std::vector<std::string>(all.begin(), all.begin() + count));
        free_d_string(names);
        if (!refused)
            break;
    }
    free_d_string(out);
    rm_tx_context(context, 0);
    rm_tx_result(result, 0);
}

// Init is refused at each of its allocations in turn and must return null. The loop ends at the
// first nth that init does not reach.
TEST(TxResultLife, RefusedInitGivesNullAndForeignOwnerKeepsIt)
{
    for (uint64_t nth = 1; nth < 100; nth++) {
        SCOPED_TRACE(nth);
        tx_result *made = nullptr;
        bool refused = false;
        {
            qv_test::FailNthAllocation failing(nth);
            made = init_tx_result();
            refused = failing.failed();
        }
        if (!refused) {
            ASSERT_NE(made, nullptr);
            rm_tx_result(made, 0);
            break;
        }
        EXPECT_EQ(made, nullptr);
    }
    tx_result *result = init_tx_result();
    ASSERT_NE(result, nullptr);
    // With a count of 2, the call with owner 7 changes nothing and the first call with 0 lowers it
    // to 1, so the field can still be read. The last call gives up the remaining use.
    result->ref_count = 2;
    rm_tx_result(result, 7);
    EXPECT_EQ(result->ref_count, 2);
    rm_tx_result(result, 0);
    EXPECT_EQ(result->ref_count, 1);
    rm_tx_result(result, 0);
}

}  // namespace tx_result_test
