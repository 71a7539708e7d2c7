// Compound analysis: the whole-word and hyphen shortcuts, hyphen removal before the search,
// the analyses of factors (dictionary, prefix roots, bare :PREFIX/:SUFFIX) in the new, old and
// words-only forms, the compound and split tables, spelling, and lookup_g_word_mdic.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "germanic_mdic_support.h"
#include "qvcl/qvcl_kinds.h"
#include "qvmrph/mdic/mdic_germanic.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/repr/tr_l143_fso.h"
#include "qvmrph/mdic/mdic_lookup.h"

using namespace germanic_test;

namespace {

// One count covers both lists, so factors[i] and analyses[i] describe the same piece of the word.
struct Analysis {
    uint32_t count;
    std::vector<std::string> factors;
    std::vector<std::string> analyses;
};

// Each test gets its own dictionary, engine and scratch directory, which is why the tests can set
// tables and flags on md.md and never restore them.
class MdicGermanicTest : public testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_EQ(register_qvcl_kinds(), 1);
        ASSERT_NE(md.md, nullptr);
    }

    // Runs the new form on fresh outputs. split turns on the split and compound tables,
    // prefer_split cuts a word even when it is an entry itself, and raw takes the bytes as given,
    // without normalising them.
    Analysis analyse(const char *word, int split = 0, int prefer_split = 0, int raw = 0)
    {
        ds_holder factors, analyses;
        const uint32_t n =
            analyze_gcompound_internal_mdic(factors.s, analyses.s, word, md.md, engine.e, split, prefer_split, raw);
        return {n, pieces(factors.s, n), pieces(analyses.s, n)};
    }

    // The old form has no prefer_split or raw argument; the tests below use it to pin down where
    // its answers differ from the new one's.
    Analysis analyse_old(const char *word, int split = 0)
    {
        ds_holder factors, analyses;
        const uint32_t n = analyze_gcompound_mdic_old(factors.s, analyses.s, word, md.md, engine.e, split);
        return {n, pieces(factors.s, n), pieces(analyses.s, n)};
    }

    mdic_test::mdic_holder md{make_germanic_mdic()};
    engine_holder engine;
    qv_test::ScratchDir dir;
};

TEST_F(MdicGermanicTest, AWholeWordIsOneFactorUnlessASplitIsPreferred)
{
    // The word is lower-cased and then found as an entry, so no cut is made although "bahn" and
    // "hof" are entries too.
    Analysis whole = analyse("Bahnhof");
    EXPECT_EQ(whole.count, 1u);
    EXPECT_EQ(whole.factors, std::vector<std::string>{"bahnhof"});
    EXPECT_EQ(whole.analyses, std::vector<std::string>{"bahnhof:N"});

    Analysis split = analyse("Bahnhof", 0, 1);
    EXPECT_EQ(split.count, 2u);
    EXPECT_EQ(split.factors, (std::vector<std::string>{"bahn", "hof"}));
    EXPECT_EQ(split.analyses, (std::vector<std::string>{"bahn:N", "hof:N"}));

    // A word that has no split stays whole with prefer split.
    Analysis alone = analyse("laufen", 0, 1);
    EXPECT_EQ(alone.count, 1u);
    EXPECT_EQ(alone.analyses, std::vector<std::string>{"laufe:V.INF"});
}

TEST_F(MdicGermanicTest, ACompoundGivesItsFactorsWithTheirAnalyses)
{
    Analysis a = analyse("Haustor");
    EXPECT_EQ(a.count, 2u);
    EXPECT_EQ(a.factors, (std::vector<std::string>{"haus", "tor"}));
    EXPECT_EQ(a.analyses, (std::vector<std::string>{"haus:N", "tor:N.M"}));

    // "bank" has two readings. They are joined by a comma inside one piece, so the number of
    // analyses still equals the number of factors.
    Analysis three = analyse("haustorbank");
    EXPECT_EQ(three.count, 3u);
    EXPECT_EQ(three.factors, (std::vector<std::string>{"haus", "tor", "bank"}));
    EXPECT_EQ(three.analyses, (std::vector<std::string>{"haus:N", "tor:N.M", "bank:N.F,bank:N.M"}));
}

TEST_F(MdicGermanicTest, AHyphenBetweenTwoWordsSplitsThereWithoutTheSearch)
{
    // Both sides of the hyphen are words in their own right, unlike "hau-stor" in the next test,
    // where the hyphen has to go before anything is found.
    Analysis a = analyse("auto-bahn");
    EXPECT_EQ(a.count, 2u);
    EXPECT_EQ(a.factors, (std::vector<std::string>{"auto", "bahn"}));
    EXPECT_EQ(a.analyses, (std::vector<std::string>{"auto:N", "bahn:N"}));
}

TEST_F(MdicGermanicTest, OnlyTheFirstHyphenFromIndexThreeOnIsRemovedBeforeTheSearch)
{
    struct HyphenCase {
        const char *word;
        uint32_t count;
    };
    // In "hau-stor" the hyphen is at index 3; without it the search sees "haustor" and finds
    // "haus" and "tor". In "ha-ustor" it is at index 2 and blocks the search. "hau-s-tor" becomes
    // "haus-tor", whose remaining hyphen blocks it as well.
    const HyphenCase cases[] = {
        {"-haustor", 0}, {"h-austor", 0}, {"ha-ustor", 0},   // index 0-2: kept, nothing reads it
        {"hau-stor", 2}, {"haust-or", 2}, {"haustor-", 2},   // removed, then split
        {"hau-s-tor", 0},                                    // the second one stays
    };
    for (const HyphenCase &c : cases) {
        SCOPED_TRACE(c.word);
        Analysis a = analyse(c.word);
        EXPECT_EQ(a.count, c.count);
        if (c.count == 2) {
            EXPECT_EQ(a.factors, (std::vector<std::string>{"haus", "tor"}));
        }
    }
}

// The linear transducer of in writing out byte by byte (the same length), its end final.
fso *byte_transducer(const std::string &in, const std::string &out)
{
    // A chain over n bytes needs n + 1 states, so the 7 bytes of "XAUSTOR" take 8. The loop below
    // therefore runs up to and including in.size().
    tr_l143 *tr = init_tr_l143(static_cast<uint32_t>(in.size() + 1));
    for (size_t s = 0; s <= in.size(); s++)
        add_state_tr_l143(tr);
    // State s reads in[s], writes out[s] and moves to s + 1, so out must be at least as long as
    // in. The casts keep bytes from 0x80 up from turning into huge labels by sign extension.
    for (uint32_t s = 0; s < in.size(); s++)
        add_tr_trl143_ordered(tr, s, static_cast<unsigned char>(in[s]), static_cast<unsigned char>(out[s]), s + 1);
    set_type_tr_l143(tr, static_cast<uint32_t>(in.size()), 7);
    tr->output_kind = TR_L143_OUT_BYTES;
    return tr_l143_to_fsobject(tr);
}

TEST_F(MdicGermanicTest, ANormaliserReplacesLowerCasingAndFallsBackToTheWordItself)
{
    // The normaliser is an automaton object of the qvfs kinds, which SetUp does not register.
    ASSERT_EQ(register_qvfs_kinds(), 1);
    // This normaliser knows a single input. Any other word has no result and is searched with its
    // bytes unchanged, so "Haustor" fails on its capital while "haustor" is still found.
    md.md->normalizer = byte_transducer("XAUSTOR", "haustor");
    ASSERT_NE(md.md->normalizer, nullptr);
    Analysis a = analyse("XAUSTOR");
    EXPECT_EQ(a.count, 2u);
    EXPECT_EQ(a.factors, (std::vector<std::string>{"haus", "tor"}));
    // No result from the normaliser: the word as it stands, not lower-cased.
    EXPECT_EQ(analyse("Haustor").count, 0u);
    EXPECT_EQ(analyse("haustor").count, 2u);
    // raw skips the normaliser.
    EXPECT_EQ(analyse("XAUSTOR", 0, 0, 1).count, 0u);
}

TEST_F(MdicGermanicTest, AnUnknownWordLeavesBothOutputsAsTheyWere)
{
    ds_holder factors, analyses;
    // Two different marker texts also show up a mix-up of the two outputs. The empty word must
    // leave them alone just as an unknown one does.
    strcpy_d_string(factors.s, "before");
    strcpy_d_string(analyses.s, "before too");
    EXPECT_EQ(analyze_gcompound_mdic(factors.s, analyses.s, "xylophon", md.md, engine.e, 1), 0u);
    EXPECT_STREQ(get_buff_d_string(factors.s), "before");
    EXPECT_STREQ(get_buff_d_string(analyses.s), "before too");
    EXPECT_EQ(analyze_gcompound_mdic(factors.s, analyses.s, "", md.md, engine.e, 1), 0u);
    EXPECT_STREQ(get_buff_d_string(factors.s), "before");
}

TEST_F(MdicGermanicTest, FactorsWithoutAnalysisAreMarkedPrefixOrSuffix)
{
    // qqq# has no entry of its own, zzz's code has no part: bare factors.
    Analysis a = analyse("qqqzzz");
    EXPECT_EQ(a.count, 2u);
    EXPECT_EQ(a.analyses, (std::vector<std::string>{"qqq:PREFIX", "zzz:SUFFIX"}));

    // The old form marks the last factor as a prefix too, where the new one writes :SUFFIX.
    Analysis old = analyse_old("qqqzzz");
    ASSERT_EQ(old.count, 2u);
    EXPECT_EQ(old.factors, (std::vector<std::string>{"qqq", "zzz"}));
    EXPECT_EQ(old.analyses, (std::vector<std::string>{"qqq:PREFIX", "zzz:PREFIX"}));
}

TEST_F(MdicGermanicTest, PrefixRootsNameInnerFactorsOnly)
{
    // "haus" is in both tables, and as first factor it takes HAUS1 from prefix_roots_first. "tor"
    // keeps its dictionary analysis when it is the head of "haustor", but becomes TOR:PREFIX as
    // the middle factor of "haustorbank". For these inner factors the tables win over dictionary
    // entries such as haus:N.
    md.md->prefix_roots = make_table(dir, "roots.txt", "haus,HAUS\ntor,TOR\n");
    md.md->prefix_roots_first = make_table(dir, "first.txt", "haus,HAUS1\n");
    Analysis a = analyse("haustor");
    EXPECT_EQ(a.analyses, (std::vector<std::string>{"HAUS1:PREFIX", "tor:N.M"}));
    Analysis three = analyse("haustorbank");
    EXPECT_EQ(three.analyses, (std::vector<std::string>{"HAUS1:PREFIX", "TOR:PREFIX", "bank:N.F,bank:N.M"}));

    // The old analysis asks the main table only, and only for inner factors.
    Analysis old = analyse_old("haustor");
    ASSERT_EQ(old.count, 2u);
    EXPECT_EQ(old.analyses, (std::vector<std::string>{"HAUS:PREFIX", "tor:N.M"}));
}

TEST_F(MdicGermanicTest, WithSpellingTheDictionaryComesBeforeThePrefixRoots)
{
    // Attaching a spelling table reverses that order: "haus" now gets haus:N although prefix_roots
    // has an entry for it. A word the spelling table lacks is copied unchanged.
    md.md->spelling = make_table(dir, "spelling.txt", "thor,tor\n");
    md.md->prefix_roots = make_table(dir, "roots.txt", "haus,HAUS\n");
    ds_holder out;
    old_to_new_spelling(out.s, "thor", md.md, engine.e);
    EXPECT_STREQ(get_buff_d_string(out.s), "tor");
    old_to_new_spelling(out.s, "haus", md.md, engine.e);
    EXPECT_STREQ(get_buff_d_string(out.s), "haus");
    Analysis a = analyse("haustor");
    EXPECT_EQ(a.analyses, (std::vector<std::string>{"haus:N", "tor:N.M"}));
    // "qqq" is in neither the dictionary nor the roots table, so the bare marks remain the last
    // resort with spelling as well.
    Analysis b = analyse("qqqzzz");
    EXPECT_EQ(b.analyses, (std::vector<std::string>{"qqq:PREFIX", "zzz:SUFFIX"}));
}

TEST_F(MdicGermanicTest, ASplitValueOf504CutsAFactorIntoThreePieces)
{
    // Value 504 cuts "fahrt" twice, after its third and fourth byte. Value 2 cuts "bahn" after its
    // first byte, and 7 lies beyond the three bytes of "tor", which stays whole.
    md.md->split_table = make_split_table({{"fahrt", 504}, {"bahn", 2}, {"tor", 7}});
    Analysis a = analyse("fahrt", 1);
    EXPECT_EQ(a.count, 3u);
    EXPECT_EQ(a.factors, (std::vector<std::string>{"fah", "r", "t"}));
    EXPECT_EQ(a.analyses, (std::vector<std::string>{"fah:PREFIX", "r:PREFIX", "t:SUFFIX"}));
    // Without split the table is not read; a cut beyond a factor's end leaves no empty piece.
    EXPECT_EQ(analyse("fahrt").count, 1u);
    // prefer_split is needed here because "bahnhof" is an entry and would otherwise be one factor,
    // which the split table has no key for. "bahntor" below is cut without it.
    Analysis b = analyse("bahnhof", 1, 1);
    EXPECT_EQ(b.factors, (std::vector<std::string>{"b", "ahn", "hof"}));
    Analysis c = analyse("bahntor", 1);
    EXPECT_EQ(c.factors, (std::vector<std::string>{"b", "ahn", "tor"}));
}

TEST_F(MdicGermanicTest, PredefinedCompoundsReplaceFactorsWhenSplitIsSet)
{
    // predefined_compounds replaces the whole word "bahnhof", while compound_words replaces the
    // factor "haus" inside "haustor" by "ha" and "us". "tor" has no entry in either table and
    // passes through.
    md.md->predefined_compounds = make_table(dir, "pre.txt", "bahnhof,bahn:hof\nkinderbank,kinder:bank\n");
    md.md->compound_words = make_table(dir, "cw.txt", "haus,ha:us\n");
    Analysis a = analyse("bahnhof", 1);
    EXPECT_EQ(a.count, 2u);
    EXPECT_EQ(a.factors, (std::vector<std::string>{"bahn", "hof"}));
    Analysis b = analyse("haustor", 1);
    EXPECT_EQ(b.factors, (std::vector<std::string>{"ha", "us", "tor"}));
    EXPECT_EQ(analyse("bahnhof").count, 1u);

    // The old analysis rebuilds from the roots of the analyses.
    Analysis old = analyse_old("bahnhof", 1);
    ASSERT_EQ(old.count, 2u);
    EXPECT_EQ(old.factors, (std::vector<std::string>{"bahn", "hof"}));
    // The rebuilt pieces are looked up again, so they carry dictionary analyses and not bare
    // marks.
    EXPECT_EQ(old.analyses, (std::vector<std::string>{"bahn:N", "hof:N"}));
}

TEST_F(MdicGermanicTest, TheWordsOnlyFormJoinsTheRootsWithHashes)
{
    md.md->prefix_roots = make_table(dir, "roots.txt", "qqq,Q\n");
    ds_holder factors, analyses;
    ASSERT_EQ(analyze_gcompound_mdic_words_only(factors.s, analyses.s, "haustorbank", md.md, engine.e, 0), 3u);
    EXPECT_EQ(pieces(factors.s, 3), (std::vector<std::string>{"haus", "tor", "bank"}));
    // This form writes one joined string instead of a piece for each factor, so the analyses are
    // compared directly and not through pieces().
    EXPECT_STREQ(get_buff_d_string(analyses.s), "haus#tor#bank");
    // The buffer's count includes the terminating zero: 13 characters give 14.
    EXPECT_EQ(last_c_d_string(analyses.s), std::string("haus#tor#bank").size() + 1);
    // The outputs still hold the previous answer and are replaced, not appended to. "qqq" takes
    // its root Q from prefix_roots; "zzz" has no root and appears as written.
    ASSERT_EQ(analyze_gcompound_mdic_words_only(factors.s, analyses.s, "qqqzzz", md.md, engine.e, 0), 2u);
    EXPECT_STREQ(get_buff_d_string(analyses.s), "Q#zzz");
    // An unknown word empties both.
    EXPECT_EQ(analyze_gcompound_mdic_words_only(factors.s, analyses.s, "xylophon", md.md, engine.e, 0), 0u);
    // A count of 0 means that not even a terminating zero is left, in contrast to
    // analyze_gcompound_mdic, which keeps the caller's text.
    EXPECT_EQ(last_c_d_string(factors.s), 0u);
    EXPECT_EQ(last_c_d_string(analyses.s), 0u);
}

TEST_F(MdicGermanicTest, LookupGWordPrefixesTheHeadsAnalyses)
{
    ds_holder out;
    // The result counts readings of the head, not factors. "hausbank" gives 2 because "bank" has
    // two readings, and "haus" is put before the root in each of them. "haustorbanken" has three
    // factors but gives 1, with "banken" reduced to "bank".
    EXPECT_EQ(lookup_g_word_mdic(out.s, "hausbank", md.md, engine.e), 2u);
    EXPECT_STREQ(get_buff_d_string(out.s), "hausbank:N.F,hausbank:N.M");
    EXPECT_EQ(lookup_g_word_mdic(out.s, "bank", md.md, engine.e), 2u);
    EXPECT_STREQ(get_buff_d_string(out.s), "bank:N.F,bank:N.M");
    EXPECT_EQ(lookup_g_word_mdic(out.s, "haustorbanken", md.md, engine.e), 1u);
    EXPECT_STREQ(get_buff_d_string(out.s), "haustorbank:N.PL");
    EXPECT_EQ(lookup_g_word_mdic(out.s, "xylophon", md.md, engine.e), 0u);
    // The word is taken raw: an upper-case byte matches nothing.
    EXPECT_EQ(lookup_g_word_mdic(out.s, "Hausbank", md.md, engine.e), 0u);
    // Without the germanic flag only the plain lookup answers.
    md.md->germanic = 0;
    EXPECT_EQ(lookup_g_word_mdic(out.s, "hausbank", md.md, engine.e), 0u);
}

// Fails the first allocation, then the second and so on, until a run completes without meeting the
// failing one. The words cover the three-factor search, the hyphen split, hyphen removal, the
// predefined table and the prefix roots.
TEST_F(MdicGermanicTest, EveryFailedAllocationGivesTheAnswerOrNothing)
{
    md.md->predefined_compounds = make_table(dir, "pre.txt", "bahnhof,bahn:hof\n");
    md.md->prefix_roots = make_table(dir, "roots.txt", "qqq,Q\n");
    for (const char *word : {"haustorbanken", "auto-bahn", "hau-stor", "bahnhof", "qqqzzz"}) {
        SCOPED_TRACE(word);
        ds_holder want_factors, want_analyses;
        uint32_t want = 0;
        {
            engine_holder fresh;
            want = analyze_gcompound_mdic(want_factors.s, want_analyses.s, word, md.md, fresh.e, 1);
        }
        // A reference of 0 would make the comparison below pointless, so the test stops here.
        ASSERT_NE(want, 0u);
        for (uint64_t nth = 1;; nth++) {
            SCOPED_TRACE(nth);
            engine_holder fresh;   // its pools allocate on first use, inside the failing run
            ds_holder factors, analyses;
            // The markers are written before the injection starts, so these copies cannot be the
            // allocation that fails.
            ASSERT_EQ(strcpy_d_string(factors.s, "before"), 1);
            ASSERT_EQ(strcpy_d_string(analyses.s, "before"), 1);
            bool failed = false;
            uint32_t n = 0;
            {
                qv_test::FailNthAllocation failing(nth);
                n = analyze_gcompound_mdic(factors.s, analyses.s, word, md.md, fresh.e, 1);
                // Must be read while the injector is alive. Leaving the block ends the injection,
                // and the comparisons can allocate normally.
                failed = failing.failed();
            }
            // A failure may cost the whole answer but not part of it: a nonzero count has to come
            // with the same factors and analyses as the reference.
            if (n != 0) {
                EXPECT_EQ(n, want);
                EXPECT_EQ(pieces(factors.s, n), pieces(want_factors.s, want));
                EXPECT_EQ(pieces(analyses.s, n), pieces(want_analyses.s, want));
            } else {
                // Nothing found: both outputs stay as the caller left them.
                EXPECT_STREQ(get_buff_d_string(factors.s), "before");
                EXPECT_STREQ(get_buff_d_string(analyses.s), "before");
            }
            if (!failed)
                break;
            // Keeps the loop finite should the injector report a failure in every run.
            ASSERT_LT(nth, 500u);
        }
    }
}

TEST(MdicGermanicPath, APathIsCutAtBothBoundariesWithTheElidedConsonantBack)
{
    struct PathCase {
        const char *path;
        std::vector<std::string> factors;
    };
    // '#' simply ends a factor, while '@' also puts the consonant before it in front of the next
    // one: "schiff@ahrt" gives "schiff" and "f" + "ahrt". In "schiff@#tor" nothing follows the
    // '@', so no stray "f" appears. Empty stretches between boundaries are dropped, yet a wholly
    // empty path counts as one empty factor.
    const PathCase cases[] = {
        {"haus#tor", {"haus", "tor"}},
        {"schiff@ahrt", {"schiff", "fahrt"}},
        {"haus#schiff@ahrt", {"haus", "schiff", "fahrt"}},
        {"fahrt", {"fahrt"}},
        {"", {""}},                                 // the empty word's one factor
        {"#haus##tor#", {"haus", "tor"}},           // never an empty factor
        {"@ahrt", {"ahrt"}},                        // nothing before it to restore
        {"schiff@#tor", {"schiff", "tor"}},
    };
    for (const PathCase &c : cases) {
        SCOPED_TRACE(c.path);
        ds_holder out;
        const uint32_t n = path_to_factors_germanic(out.s, c.path);
        EXPECT_EQ(n, c.factors.size());
        EXPECT_EQ(pieces(out.s, n), c.factors);
    }
}

}  // namespace
