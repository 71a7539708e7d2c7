// The normaliser: rewriting, grep, marked lines, whole streams, warm calls without
// allocation, and an alphabet that matching never changes.
#include "qvtcat/normalizer/normalizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "qvfs/algo/fso_engine.h"
#include "qvfs/core/fso.h"
#include "qvmrph/mrph_engine.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtag/bup_rtn/tag_engine.h"
#include "qvtcat/tests/normalizer_test_support.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"

namespace {

using normalizer_test::Spans;

class Normalizer : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override
    {
        normalizer_test::register_kinds();
        years_ = normalizer_test::make(GetParam(), 1);
        plain_ = normalizer_test::make(GetParam(), 0);
        ASSERT_NE(years_, nullptr);
        ASSERT_NE(plain_, nullptr);
        e_ = init_tag_engine();
        ASSERT_NE(e_, nullptr);
    }
    void TearDown() override
    {
        free_dl_tab(matches_);
        free_d_string(out_);
        rm_tag_engine(e_, 0);
        rm_normalizer(years_, 0);
        rm_normalizer(plain_, 0);
    }
    std::string printed(const char *line, const Spans &spans)
    {
        for (size_t k = 0; k < spans.size(); k++) {
            set_at_dl_tab(matches_, static_cast<uint32_t>(2 * k), spans[k].first);
            set_at_dl_tab(matches_, static_cast<uint32_t>(2 * k + 1), spans[k].second);
        }
        return qv_test::bytes_written_by([&](FILE *f) {
            display_results_normalizer(f, line, static_cast<uint32_t>(spans.size()), matches_, years_, e_);
        });
    }

    normalizer *years_ = nullptr;
    normalizer *plain_ = nullptr;
    tag_engine *e_ = nullptr;
    dl_tab *matches_ = init_dl_tab(8);
    d_string *out_ = init_d_string(16);
};

TEST_P(Normalizer, RewritesWholeTextsTokenByToken)
{
    struct {
        const char *text;
        bool years;
        bool normalises;
        const char *out;   // what out holds after the call ("kept" when unchanged)
    } cases[] = {
        {"dec 10 1998", true, true, "12/10/[Y:1998]"},
        {"dec 10 1998", false, true, "12/10/_YEAR"},
        {"the dec", true, true, "12"},     // the epsilon token is dropped
        {"the the", true, true, ""},       // every token epsilon: empty, still a match
        {"jan", false, true, "01"},
        {"", true, false, "kept"},         // no token
        {"dec 10", true, false, "kept"},   // no full reading
        {"zz dec", true, false, "kept"},   // a token the transducer has never seen
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        strcpy_d_string(out_, "kept");
        const int count = normalize_str_normalizer(out_, c.text, c.years ? years_ : plain_, e_);
        EXPECT_EQ(count > 0, c.normalises);
        EXPECT_STREQ(get_buff_d_string(out_), c.out);
    }
}

// Every allocation of a cold call refused in turn: a call that answers 0 leaves out holding
// what it held, never emptied or half-written.
TEST_P(Normalizer, RefusedMemoryLeavesOutAsItWas)
{
    uint64_t total = 0;
    {
        tag_engine *cold = init_tag_engine();
        qv_test::FailNthAllocation counting(0);
        normalize_str_normalizer(out_, "dec 10 1998", years_, cold);
        total = qv_test::alloc_calls();
        rm_tag_engine(cold, 0);
    }
    for (uint64_t nth = 1; nth <= total + 1; nth++) {
        SCOPED_TRACE(nth);
        tag_engine *cold = init_tag_engine();
        d_string *out = init_d_string(1);   // too small for the rewriting: out must grow
        ASSERT_EQ(strcpy_d_string(out, "kept"), 1);
        int count = 0;
        {
            qv_test::FailNthAllocation failing(nth);
            count = normalize_str_normalizer(out, "dec 10 1998", years_, cold);
        }
        if (count == 0) {
            EXPECT_STREQ(get_buff_d_string(out), "kept");
        }
        free_d_string(out);
        rm_tag_engine(cold, 0);
    }
}

TEST_P(Normalizer, GrepsTheRecognisersPhrases)
{
    const uint32_t n = lgrep_str_normalizer(matches_, "in dec 10 1998 or jan", years_, e_);
    Spans spans = normalizer_test::spans_of(matches_, n);
    std::sort(spans.begin(), spans.end());
    // "dec" alone is a phrase too: the grep reports every match, the printer keeps the longest.
    EXPECT_EQ(spans, (Spans{{3, 6}, {3, 14}, {18, 21}}));
    EXPECT_EQ(lgrep_str_normalizer(matches_, "nothing here", years_, e_), 0u);
    EXPECT_EQ(lgrep_str_normalizer(matches_, "", years_, e_), 0u);
    EXPECT_EQ(lgrep_str_normalizer(nullptr, "dec", years_, e_), 0u);
    EXPECT_EQ(lgrep_str_normalizer(matches_, "dec", nullptr, e_), 0u);
    EXPECT_EQ(lgrep_str_normalizer(matches_, "dec", years_, nullptr), 0u);
}

TEST_P(Normalizer, PrintsKeptMatchesMarkedAndRewritten)
{
    struct {
        const char *line;
        Spans spans;
        const char *printed;
    } cases[] = {
        {"in dec 10 1998 or", {{3, 14}}, "in <<dec 10 199812/10/[Y:1998]>> or\n"},
        // The same start: only the longer one. Overlapping with other ends and starts: both.
        {"dec 10 1998", {{0, 5}, {0, 9}}, "<<dec 10 1912/10/[Y:19]>>98\n"},
        {"jan dec 10", {{0, 3}, {4, 7}}, "<<jan01>> <<dec12>> 10\n"},
        {"the dec 10", {{0, 7}, {4, 7}}, "<<the dec12>> 10\n"},   // the same end: the earlier start
        {"dec 10 1998", {{0, 5}, {3, 9}}, "<<dec<< 1>>0 19>>98\n"},   // neither normalises
        // Touching: the second "<<" lands before the first rewriting, inserted at its offset.
        {"jan dec 10", {{0, 4}, {4, 8}}, "<<jan <<01>>dec 12>>10\n"},
        // Identical matches are all kept: each adds its marks before the earlier ones.
        {"jan dec 10", {{0, 3}, {0, 3}}, "<<<<jan01>>01>> dec 10\n"},
        {"no match", {}, "no match\n"},
        {"short", {{2, 40}}, "short\n"},   // not a span of the line
        {"jan dec", {{0, 3}, {0, 400}, {9, 2}}, "<<jan01>> dec\n"},   // spans off the line judge nothing
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(printed(c.line, c.spans), c.printed);
    }
}

// A count beyond the pairs the table holds reads no pair twice and none that is not there.
TEST_P(Normalizer, PrintsOnlyThePairsTheTableHolds)
{
    dl_tab *one = init_dl_tab(2);
    set_at_dl_tab(one, 0, 2);
    set_at_dl_tab(one, 1, 5);
    const std::string shown =
        qv_test::bytes_written_by([&](FILE *f) { display_results_normalizer(f, "x jan", 5, one, years_, e_); });
    EXPECT_EQ(shown, "x <<jan01>>\n");
    free_dl_tab(one);
}

TEST_P(Normalizer, RewritesEveryLineOfAStreamWhateverItsLength)
{
    // A line far longer than any fixed buffer is still one line: its match at the end is
    // found and printed in place.
    const std::string long_line = std::string(1990, 'x') + " jan";
    const std::string input = "dec 10 1998\n" + long_line + "\nnone\n";
    FILE *in = qv_test::stream_of(input);
    uint64_t total = 0;
    const std::string out = qv_test::bytes_written_by([&](FILE *f) { total = normalize_file_normalizer(f, in, years_); });
    fclose(in);
    EXPECT_EQ(total, 3u);   // "dec" and "dec 10 1998", then "jan"
    EXPECT_EQ(out, "<<dec 10 199812/10/[Y:1998]>>\n" + std::string(1990, 'x') + " <<jan01>>\nnone\n");
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(normalize_file_normalizer(nullptr, stdin, years_), 0u);
}

TEST_P(Normalizer, GrepsAStreamWithItsContext)
{
    FILE *in = qv_test::stream_of("a dec 10 1998 b\nnothing\n");
    uint64_t total = 0;
    const std::string out = qv_test::bytes_written_by([&](FILE *f) { total = lgrep_file_normalizer(f, in, years_); });
    fclose(in);
    EXPECT_EQ(total, 2u);
    EXPECT_NE(out.find("<<dec 10 1998>>"), std::string::npos) << out;
}

TEST_P(Normalizer, MatchingLeavesTheSharedAlphabetAsItWas)
{
    alph_o *alph = years_->match_fso->slots.getAlph(years_->match_fso, 0);
    const uint32_t letters = nbStrings_alph_o(alph);
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(lgrep_str_normalizer(matches_, "quux dec plugh", years_, e_), 1u);
        EXPECT_GT(normalize_str_normalizer(out_, "dec 10 2001", years_, e_), 0);
        EXPECT_EQ(normalize_str_normalizer(out_, "quux 1999", years_, e_), 0);
    }
    EXPECT_EQ(nbStrings_alph_o(alph), letters);
    EXPECT_EQ(inString_alph_o(alph, "quux", nullptr), QV_NONE);
    EXPECT_EQ(inString_alph_o(alph, "2001", nullptr), QV_NONE);
}

// Warm calls take every table, string, sentence and automaton from the engine, and the
// automaton walks' cursors over the shared automata are zeroed records that keep nothing
// of a normaliser freed before the engine: nothing is allocated.
uint64_t warm_allocations(const std::function<void()> &call)
{
    call();
    qv_test::FailNthAllocation counting(0);
    call();
    return qv_test::alloc_calls();
}

TEST_P(Normalizer, WarmCallsAllocateNothing)
{
    std::string many;
    for (int i = 0; i < normalizer_test::kLongRuleThes; i++)
        many += "the ";
    many += "jan";
    std::string longer_line = "dec 10 1998 jan";
    for (int i = 0; i < 30; i++)
        longer_line += " jan dec";
    const auto rewrite = [&](const std::string &text) {
        return warm_allocations([&] { EXPECT_GT(normalize_str_normalizer(out_, text.c_str(), years_, e_), 0); });
    };
    const auto grep = [&](const std::string &text) {
        return warm_allocations([&] { EXPECT_GT(lgrep_str_normalizer(matches_, text.c_str(), years_, e_), 0u); });
    };
    EXPECT_EQ(rewrite(many), 0u);
    EXPECT_EQ(rewrite("dec 10 1998"), 0u);
    EXPECT_EQ(grep(longer_line), 0u);
    EXPECT_EQ(grep("dec 10 1998 jan"), 0u);
    // The pools hold what one call needs, and no more after many.
    const uint32_t pooled = e_->mrph_engine->fso_pool->nb_fso;
    for (int i = 0; i < 10; i++)
        rewrite(many), grep(longer_line);
    EXPECT_EQ(e_->mrph_engine->fso_pool->nb_fso, pooled);
}

INSTANTIATE_TEST_SUITE_P(Built, Normalizer, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? "Compacted" : "AsGiven";
                         });

TEST(NormalizerBuild, CompactsIntoOneSharedAlphabetAndReleasesByOwner)
{
    normalizer_test::register_kinds();
    normalizer *n = normalizer_test::make(true, 1);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->match_fso->type, FSO_MUL_HF);
    EXPECT_EQ(n->normalize_fso->type, FSO_MUL_HF);
    EXPECT_EQ(n->ref_count, 0u);
    EXPECT_EQ(n->owner, 0);
    EXPECT_EQ(n->reserved, 0u);
    n->ref_count = 2;
    rm_normalizer(n, 7);   // another owner: nothing
    EXPECT_EQ(n->ref_count, 2u);
    rm_normalizer(n, 0);   // one holder less
    EXPECT_EQ(n->ref_count, 1u);
    rm_normalizer(n, 0);   // the last: freed (the sanitizer sees a leak otherwise)
    rm_normalizer(nullptr, 0);

    qv_test::ErrorRecorder errors;
    EXPECT_EQ(build_normalizer(nullptr, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(build_normalizer_no_compression(nullptr, nullptr, nullptr, 0), nullptr);
}

}  // namespace
