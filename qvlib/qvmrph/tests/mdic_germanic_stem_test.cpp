// Stemming with compounds: simple words to their root, compounds to their factors with the
// head's root, predefined compounds, the long-compound variant, root expansion, the context
// file and the root of a code number.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "germanic_mdic_support.h"
#include "qvcl/qvcl_kinds.h"
#include "qvmrph/mdic/mdic_germanic_stem.h"
#include "qvstd/qv_defs.h"

using namespace germanic_test;

namespace {

// The defaulted equality compares count and texts together, so a right count with a wrong factor
// still fails.
struct Stem {
    uint32_t count;
    std::vector<std::string> texts;
    bool operator==(const Stem &) const = default;
};

// Lets googletest print a readable value on a mismatch; {2, {"haus", "laufe"}} appears as "2:
// [haus] [laufe]".
std::ostream &operator<<(std::ostream &os, const Stem &s)
{
    os << s.count << ":";
    for (const std::string &t : s.texts)
        os << " [" << t << "]";
    return os;
}

// Googletest builds a new fixture object for each test, so a test may attach tables to md.md or
// clear its germanic flag without changing what the next one sees.
class MdicGermanicStemTest : public testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_EQ(register_qvcl_kinds(), 1);
        // The dictionary is built in a member initialiser, where an ASSERT cannot be used, so a
        // failed build is caught here and the test body is skipped.
        ASSERT_NE(md.md, nullptr);
    }

    // Stems into a fresh output and reads back as many pieces as the call returned. long_only
    // selects the long-compound variant, istem_2_germanic_mdic.
    Stem stem(const char *word, bool long_only = false)
    {
        ds_holder out;
        const uint32_t n = long_only ? istem_2_germanic_mdic(out.s, word, md.md, 0, engine.e)
                                     : istem_germanic_mdic(out.s, word, md.md, 0, engine.e);
        return {n, pieces(out.s, n)};
    }

    mdic_test::mdic_holder md{make_germanic_mdic()};
    engine_holder engine;
    qv_test::ScratchDir dir;
};

TEST_F(MdicGermanicStemTest, SimpleWordsAndCompoundsStemToTheirHeadsRoot)
{
    struct StemCase {
        const char *word;
        Stem want;
    };
    // The capital in "Laufen" shows that input is lower-cased first. In "haustorbanken" only the
    // last factor is reduced, "banken" to "bank", while "haus" and "tor" are copied as they stand
    // in the word.
    const StemCase cases[] = {
        {"Laufen", {1, {"laufe"}}},                         // the first analysis's root
        {"bank", {1, {"bank"}}},
        {"hauslaufen", {2, {"haus", "laufe"}}},             // factor as written, then the head's root
        {"haustorbanken", {3, {"haus", "tor", "bank"}}},    // three factors, the head reduced
        {"qqqzzz", {2, {"qqq", "zzz"}}},                    // a head without root stays as written
        {"xylophon", {0, {}}},
    };
    for (const StemCase &c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(stem(c.word), c.want);
    }
}

TEST_F(MdicGermanicStemTest, NothingFoundLeavesTheOutputAsItWas)
{
    ds_holder out;
    // The marker text makes an unwanted write or clear visible. "laufen" has a root but is no long
    // compound, so it counts as not found for the second function only.
    strcpy_d_string(out.s, "kept");
    EXPECT_EQ(istem_germanic_mdic(out.s, "xylophon", md.md, 0, engine.e), 0u);
    EXPECT_EQ(istem_2_germanic_mdic(out.s, "laufen", md.md, 0, engine.e), 0u);
    EXPECT_STREQ(get_buff_d_string(out.s), "kept");
}

TEST_F(MdicGermanicStemTest, PredefinedCompoundsReplaceAWordEvenWhenItIsSimple)
{
    // Each line is a key, a comma and the parts joined by ':'. The lookup uses the stemmed factor:
    // "hauslaufen" first becomes "haus" and "laufe", then "laufe" matches its key and turns into
    // "lau" and "fe", three pieces in all.
    md.md->predefined_compounds = make_table(dir, "pre.txt", "bahnhof,bahn:hof\nlaufe,lau:fe\n");
    EXPECT_EQ(stem("bahnhof"), (Stem{2, {"bahn", "hof"}}));
    EXPECT_EQ(stem("hauslaufen"), (Stem{3, {"haus", "lau", "fe"}}));   // the head's root is a key
    EXPECT_EQ(stem("haustor"), (Stem{2, {"haus", "tor"}}));
    // The long-compound variant does not rebuild.
    EXPECT_EQ(stem("hauslaufen", true), (Stem{2, {"haus", "laufe"}}));
}

TEST_F(MdicGermanicStemTest, TheLongVariantNeedsFourBytesOnEachSideAndABoundary)
{
    // "haus" has 4 bytes and "laufen" 6, so both sides are long enough. "bahnhof" fails on the 3
    // bytes of "hof", and "torlaufen" on the 3 bytes of "tor".
    EXPECT_EQ(stem("hauslaufen", true), (Stem{2, {"haus", "laufe"}}));
    EXPECT_EQ(stem("haustor", true).count, 0u);          // "tor" is shorter than 4
    EXPECT_EQ(stem("bahnhof", true).count, 0u);
    EXPECT_EQ(stem("laufen", true).count, 0u);           // nothing left after the prefix
    EXPECT_EQ(stem("bahnhofstrasse", true).count, 0u);   // only a simple word
    EXPECT_EQ(stem("torlaufen", true).count, 0u);        // no dictionary prefix of 4 bytes
}

TEST_F(MdicGermanicStemTest, RootExpansionStemsCompoundsOnlyWhenAsked)
{
    // A null path gives a context with expansion on, whereas a file that lacks the key gives one
    // with expansion off.
    mdic_context *on = load_config_mdic_context(nullptr);
    mdic_context *off = load_config_mdic_context(dir.write("off.conf", "OTHER\n").c_str());
    ASSERT_NE(on, nullptr);
    ASSERT_NE(off, nullptr);
    ds_holder out;
    EXPECT_EQ(get_root_expansions_mdic(out.s, "Hauslaufen", md.md, on, engine.e), 2u);
    EXPECT_EQ(pieces(out.s, 2), (std::vector<std::string>{"haus", "laufe"}));
    EXPECT_EQ(get_root_expansions_mdic(out.s, "Hauslaufen", md.md, off, engine.e), 0u);
    // With expansion off a simple word still gets its root, in upper case too; just the compound
    // is refused.
    EXPECT_EQ(get_root_expansions_mdic(out.s, "LAUFEN", md.md, off, engine.e), 1u);
    EXPECT_STREQ(get_buff_d_string(out.s), "laufe");
    // Clearing the dictionary's germanic flag outweighs a context that asks for expansion.
    md.md->germanic = 0;
    EXPECT_EQ(get_root_expansions_mdic(out.s, "Hauslaufen", md.md, on, engine.e), 0u);
    rm_mdic_context(on, 0);
    rm_mdic_context(off, 0);
}

TEST(MdicContext, TheSwitchIsALineThatBeginsWithTheKey)
{
    qv_test::ScratchDir dir;
    struct ConfigCase {
        const char *text;
        int32_t expand;
    };
    // The key must begin at the first byte of a line, which need not be the first line, and text
    // may follow it. A leading space, a prefix such as "NO_" or a newline inside the key leaves
    // the switch at 0.
    const ConfigCase cases[] = {
        {"", 0},
        {"EXPAND_GCOMPOUNDS\n", 1},
        {"A=1\nEXPAND_GCOMPOUNDS=yes", 1},
        {" EXPAND_GCOMPOUNDS\n", 0},
        {"EXPAND_GCOMPOUND\nS\n", 0},
        {"NO_EXPAND_GCOMPOUNDS\n", 0},
    };
    for (const ConfigCase &c : cases) {
        SCOPED_TRACE(c.text);
        mdic_context *context = load_config_mdic_context(dir.write("c.conf", c.text).c_str());
        ASSERT_NE(context, nullptr);
        EXPECT_EQ(context->expand_gcompounds, c.expand);
        rm_mdic_context(context, 0);
    }
    qv_test::ErrorRecorder errors;
    // The path is kept in a variable because the expected message begins with it.
    const std::string missing = dir.at("missing.conf");
    EXPECT_EQ(load_config_mdic_context(missing.c_str()), nullptr);
    EXPECT_EQ(errors.last(), missing + ": cannot open file\n");
}

TEST(MdicContext, AContextIsFreedByItsOwnerWhenItsLastUseGoes)
{
    mdic_context *context = load_config_mdic_context(nullptr);
    ASSERT_NE(context, nullptr);
    // Owner and count are set by hand to play two uses. A call with owner 3 leaves the count at 2,
    // the first call with 7 lowers it to 1, and the second frees the context, which must not be
    // read after that.
    context->owner = 7;
    context->count = 2;
    rm_mdic_context(context, 3);   // not the owner: nothing
    EXPECT_EQ(context->count, 2u);
    rm_mdic_context(context, 7);
    EXPECT_EQ(context->count, 1u);
    rm_mdic_context(context, 7);   // freed (the sanitizer would see a leak otherwise)
}

TEST_F(MdicGermanicStemTest, TheRootOfACodeNumberIsItsFirstAnalysissRoot)
{
    ds_holder out;
    strcpy_d_string(out.s, "kept");
    // Neither number leads to an analysis here, so the result is 0 and the marker text survives.
    EXPECT_EQ(get_root_from_num_mdic(out.s, "laufen", QV_NONE, md.md), 0);
    EXPECT_EQ(get_root_from_num_mdic(out.s, "laufen", 99, md.md), 0);
    EXPECT_STREQ(get_buff_d_string(out.s), "kept");
    // Code 5 takes two letters off, as the message further down shows: "laufen" becomes "lauf",
    // and the root "laufe" has an "e" added. The part from ':' on is not copied.
    EXPECT_EQ(get_root_from_num_mdic(out.s, "laufen", 5, md.md), 1);
    EXPECT_STREQ(get_buff_d_string(out.s), "laufe");
    EXPECT_EQ(get_root_from_num_mdic(out.s, "bank", 4, md.md), 1);
    EXPECT_STREQ(get_buff_d_string(out.s), "bank");
    EXPECT_EQ(get_root_from_num_mdic(out.s, "ohne", 8, md.md), 1);   // no ':': the whole analysis
    EXPECT_STREQ(get_buff_d_string(out.s), "ohne");

    qv_test::ErrorRecorder errors;
    strcpy_d_string(out.s, "kept");
    // "x" has one letter and code 5 wants to remove two, so the call reports an error and must not
    // touch the output.
    EXPECT_EQ(get_root_from_num_mdic(out.s, "x", 5, md.md), 0);
    EXPECT_EQ(errors.last(), "The word \"x\" is shorter than the number of letters (2) to remove\n");
    EXPECT_STREQ(get_buff_d_string(out.s), "kept");
}

// Repeats each stemming with the first allocation failing, then the second and so on, until a run
// ends without reaching the failing one. That run has passed every allocation, so the loop can
// stop.
TEST_F(MdicGermanicStemTest, EveryFailedAllocationGivesTheStemOrNothing)
{
    md.md->predefined_compounds = make_table(dir, "pre.txt", "bahnhof,bahn:hof\n");
    for (const char *word : {"haustorbanken", "hauslaufen", "bahnhof", "Laufen"})
        for (bool long_only : {false, true}) {
            SCOPED_TRACE(word);
            // The reference is taken with no failure injected and must come before the loop.
            const Stem want = stem(word, long_only);
            for (uint64_t nth = 1;; nth++) {
                SCOPED_TRACE(nth);
                // A new engine for each run keeps memory that an earlier run obtained from hiding
                // an allocation.
                engine_holder fresh;
                ds_holder out;
                bool failed = false;
                uint32_t n = 0;
                {
                    // The inner block limits the injection to the call under test. The recorder's
                    // state is copied out before its destructor runs, and the checks below
                    // allocate strings of their own, so they belong outside.
                    qv_test::FailNthAllocation failing(nth);
                    n = long_only ? istem_2_germanic_mdic(out.s, word, md.md, 0, fresh.e)
                                  : istem_germanic_mdic(out.s, word, md.md, 0, fresh.e);
                    failed = failing.failed();
                }
                // Zero is accepted, since a failed allocation may end the search and the long
                // variant has no answer for words like "bahnhof". A nonzero result has to be the
                // complete stem, never a shortened one.
                if (n != 0) {
                    EXPECT_EQ((Stem{n, pieces(out.s, n)}), want);
                }
                if (!failed)
                    break;
                // Bounds the loop in case the injected failure is reported in every run.
                ASSERT_LT(nth, 500u);
            }
        }
}

}  // namespace
