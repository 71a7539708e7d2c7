// Lookup results: analyses cut into roots and tags, compounds with the head's roots prefixed,
// reuse from word to word, access past the end, clearing and the dump.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "germanic_mdic_support.h"
#include "qvmrph/morph_result.h"

using namespace germanic_test;

namespace {

// Drives a morph_result through lookups, accessors, clearing and release, and checks what each
// step leaves in it. The fixture holds a dictionary, an engine and one record, which a test may
// fill several times, so leftovers of an earlier word would show. readings() and dump() turn the
// record into values that can be compared as a whole. Tests of ownership and of failed creation
// make their own record instead.
struct result_holder {
    morph_result *r = init_morph_result();
    ~result_holder() { rm_morph_result(r, 0); }
    result_holder() = default;
    // A copy would hold the same pointer and release the record a second time in its destructor.
    result_holder(const result_holder &) = delete;
    result_holder &operator=(const result_holder &) = delete;
};

// "root/tags" of every analysis.
std::vector<std::string> readings(const morph_result *r)
{
    std::vector<std::string> out;
    // The first null root ends the walk, so no count is needed, and an analysis left over from an
    // earlier word would appear as an extra entry.
    for (uint32_t i = 0; get_root_morph_result(nullptr, r, i) != nullptr; i++)
        out.push_back(std::string(get_root_morph_result(nullptr, r, i)) + "/" + get_pps_morph_result(nullptr, r, i));
    return out;
}

std::string dump(const morph_result *r)
{
    FILE *stream = tmpfile();
    display_morph_result(stream, r);
    // Writing leaves the position at the end of the stream; without going back, the read would
    // find nothing.
    rewind(stream);
    std::string text = qv_test::rest_of_stream(stream);
    fclose(stream);
    return text;
}

class MorphResultTest : public testing::Test {
  protected:
    // A fatal failure here keeps the test body from running, so the bodies use the dictionary and
    // the record without checking them for null.
    void SetUp() override
    {
        ASSERT_NE(md.md, nullptr);
        ASSERT_NE(result.r, nullptr);
    }
    mdic_test::mdic_holder md{make_germanic_mdic()};
    engine_holder engine;
    result_holder result;
};

TEST_F(MorphResultTest, ANewRecordHasPerformedNothing)
{
    EXPECT_EQ(result.r->performed, 0u);
    EXPECT_EQ(get_root_morph_result(nullptr, result.r, 0), nullptr);
    EXPECT_EQ(dump(result.r), "MORPH_RESULT: analysis not performed.\n");
}

TEST_F(MorphResultTest, ResultsAreReusedFromWordToWord)
{
    struct LookupCase {
        const char *word;
        uint32_t count;
        std::vector<std::string> readings;
    };
    // The order matters: bank leaves two analyses, so the single one of haus shows that the second
    // can no longer be reached.
    const LookupCase cases[] = {
        {"bank", 2, {"bank/N.F", "bank/N.M"}},
        {"haus", 1, {"haus/N"}},
        {"xylophon", 0, {}},    // unknown: nothing of the last word is read again
        {"ohne", 1, {"ohne/"}},   // no ':': an empty part-of-speech string
        {"laufen", 1, {"laufe/V.INF"}},
    };
    for (const LookupCase &c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(lookup_word_mdic_morph_result(result.r, c.word, md.md), c.count);
        EXPECT_EQ(result.r->performed, 1u);
        EXPECT_EQ(readings(result.r), c.readings);
    }
}

TEST_F(MorphResultTest, AnIndexAtTheCountGivesNullAndLeavesTheOutput)
{
    ASSERT_EQ(lookup_word_mdic_morph_result(result.r, "bank", md.md), 2u);
    ds_holder out;
    // A known text shows whether a refused index writes to the output. Two analyses have indexes 0
    // and 1, so 2 is the first one past the end.
    strcpy_d_string(out.s, "kept");
    EXPECT_EQ(get_root_morph_result(out.s, result.r, 2), nullptr);
    EXPECT_EQ(get_pps_morph_result(out.s, result.r, 2), nullptr);
    EXPECT_STREQ(get_buff_d_string(out.s), "kept");
    EXPECT_STREQ(get_root_morph_result(out.s, result.r, 1), "bank");
    EXPECT_STREQ(get_buff_d_string(out.s), "bank");
    EXPECT_STREQ(get_pps_morph_result(out.s, result.r, 1), "N.M");
    EXPECT_STREQ(get_buff_d_string(out.s), "N.M");
}

TEST_F(MorphResultTest, CompoundRootsArePrefixedWithTheOtherFactors)
{
    // The factors are haus, tor and banken. The head banken has the root bank, and the other two
    // go in front of it: haus + tor + bank, with the head's tag N.PL.
    EXPECT_EQ(lookup_word_germanic_mdic_morph_result(result.r, "haustorbanken", md.md, nullptr, engine.e), 1u);
    EXPECT_EQ(result.r->n_factors, 3u);
    EXPECT_EQ(readings(result.r), std::vector<std::string>{"haustorbank/N.PL"});
    // Both analyses of the head bank are kept and each gets the prefix, hence 2. The capital of
    // the input does not reach the roots.
    EXPECT_EQ(lookup_word_germanic_mdic_morph_result(result.r, "Hausbank", md.md, nullptr, engine.e), 2u);
    EXPECT_EQ(readings(result.r), (std::vector<std::string>{"hausbank/N.F", "hausbank/N.M"}));
    // A simple word is looked up whole, an unknown one gives nothing.
    EXPECT_EQ(lookup_word_germanic_mdic_morph_result(result.r, "laufen", md.md, nullptr, engine.e), 1u);
    EXPECT_EQ(readings(result.r), std::vector<std::string>{"laufe/V.INF"});
    EXPECT_EQ(lookup_word_germanic_mdic_morph_result(result.r, "xylophon", md.md, nullptr, engine.e), 0u);
    EXPECT_EQ(result.r->performed, 1u);
    EXPECT_EQ(readings(result.r), std::vector<std::string>{});
}

TEST_F(MorphResultTest, AHeadDictionaryAnswersForTheHead)
{
    mdic_test::mdic_holder heads(
        mdic_test::make_mdic({{"bank", 1}, {"hausbank", 1}}, mdic_test::code_file({"0:HEAD"})));
    ASSERT_NE(heads.md, nullptr);
    // With md alone this compound has two analyses, N.F and N.M; the single HEAD tag shows that
    // the tags now come from the second dictionary.
    EXPECT_EQ(lookup_word_germanic_mdic_morph_result(result.r, "hausbank", md.md, heads.md, engine.e), 1u);
    EXPECT_EQ(readings(result.r), std::vector<std::string>{"hausbank/HEAD"});
}

TEST_F(MorphResultTest, TheDumpListsTheAnalysesUntilCleared)
{
    ASSERT_EQ(lookup_word_mdic_morph_result(result.r, "bank", md.md), 2u);
    EXPECT_EQ(dump(result.r), "MORPH_RESULT: 2 analysis\n0 root=bank pps=N.F\n1 root=bank pps=N.M\n");
    // Clearing takes performed back to 0, unlike a lookup that finds nothing, which leaves it at 1
    // with no analyses.
    clear_morph_result(result.r);
    EXPECT_EQ(result.r->performed, 0u);
    EXPECT_EQ(get_root_morph_result(nullptr, result.r, 0), nullptr);
    EXPECT_EQ(dump(result.r), "MORPH_RESULT: analysis not performed.\n");
}

TEST(MorphResult, OnlyTheOwnerFreesAndASharedRecordLosesOneUse)
{
    morph_result *r = init_morph_result();
    ASSERT_NE(r, nullptr);
    r->owner = 5;
    r->count = 2;
    rm_morph_result(r, 4);
    EXPECT_EQ(r->count, 2u);
    rm_morph_result(r, 5);
    EXPECT_EQ(r->count, 1u);
    // This call takes the last use, so r must not be read after it.
    rm_morph_result(r, 5);
}

TEST_F(MorphResultTest, ALookupShortOfMemoryNeverShowsTheLastWordsAnalyses)
{
    // Each round refuses a later allocation, until a round ends without reaching the refused one.
    for (uint64_t nth = 1;; nth++) {
        SCOPED_TRACE(nth);
        engine_holder fresh;   // its pools allocate on first use, inside the failing run
        // Filled again in each round, so that analyses of bank would show up if the failing lookup
        // left them in place.
        ASSERT_EQ(lookup_word_mdic_morph_result(result.r, "bank", md.md), 2u);
        bool failed = false;
        uint32_t n = 0;
        {
            // The inner block ends the failing run before readings() allocates its strings.
            qv_test::FailNthAllocation failing(nth);
            n = lookup_word_germanic_mdic_morph_result(result.r, "haustorbanken", md.md, nullptr, fresh.e);
            failed = failing.failed();
        }
        const std::vector<std::string> got = readings(result.r);
        // A refused allocation need not make the lookup fail, but whatever it reports must be
        // complete: the full analysis or none.
        if (n != 0)
            EXPECT_EQ(got, std::vector<std::string>{"haustorbank/N.PL"});
        else
            EXPECT_EQ(got, std::vector<std::string>{});
        if (!failed)
            break;
        // Stops the loop if the rounds keep failing.
        ASSERT_LT(nth, 500u);
    }
}

TEST(MorphResult, MakingARecordSurvivesEveryFailedAllocation)
{
    qv_test::run_fault_loop([] { return init_morph_result(); }, [](morph_result *r) { rm_morph_result(r, 0); });
}

}  // namespace
