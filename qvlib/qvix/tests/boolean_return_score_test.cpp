// BLNSORT measures of a Boolean term: each formula on plain counts, then the rarest terms
// (document frequency 0 or 1), empty denominators and scores past 32 bits, which must give
// bounded integers rather than infinities cast to integers.
#include "qvix/query/boolean_return_score.h"

#include <gtest/gtest.h>

namespace {

struct ScoreCase {
    const char *what;
    int32_t blnsort;
    boolean_term_counts counts;   // c, x, h, fbal, df, N
    uint32_t want;
};

const ScoreCase kCases[] = {
    {"raw count", 0, {7, 70, 3, 1, 9, 100}, 7},
    {"unknown measures take the raw count", 6, {7, 70, 3, 1, 9, 100}, 7},
    {"negative measure", -1, {7, 70, 3, 1, 9, 100}, 7},
    {"count over df", 1, {3, 0, 0, 0, 4, 1000}, 750},
    {"count over root of df", 2, {2, 0, 0, 0, 16, 100}, 50},
    {"count over log of df", 3, {1, 0, 0, 0, 7, 100}, 51},
    {"saturating count", 4, {0, 10, 5, 1, 5, 7}, 14},
    {"saturating count on the large scale", 5, {0, 1, 4, 0, 9, 7}, 25000000},
    // The rarest terms.
    {"df 0 over df", 1, {3, 0, 0, 0, 0, 1000}, 3000},
    {"df 1 over df", 1, {3, 0, 0, 0, 1, 1000}, 3000},
    {"df 0 over root", 2, {2, 0, 0, 0, 0, 100}, 200},
    {"df 1 over log", 3, {1, 0, 0, 0, 1, 100}, 144},
    {"df 0 over log", 3, {1, 0, 0, 0, 0, 100}, 144},
    {"df 2 over log", 3, {1, 0, 0, 0, 2, 100}, 144},
    {"no hits and no balance", 4, {0, 10, 0, 0, 3, 7}, 0},
    {"no hits and df 0", 5, {0, 10, 0, 2, 0, 7}, 0},
    {"past 32 bits", 1, {4000000000U, 0, 0, 0, 1, 4000000000U}, 4294967295U},
    {"past 32 bits over log", 3, {4000000000U, 0, 0, 0, 0, 4000000000U}, 4294967295U},
};

TEST(BooleanTermScore, EachMeasureGivesABoundedInteger)
{
    for (const ScoreCase &c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(boolean_term_score(c.blnsort, c.counts), c.want);
    }
}

TEST(BooleanTermScore, RarerTermsNeverScoreLowerUnderTheLogMeasure)
{
    uint32_t previous = boolean_term_score(3, {5, 0, 0, 0, 0, 1000});
    for (uint32_t df = 1; df < 50; ++df) {
        SCOPED_TRACE(df);
        const uint32_t score = boolean_term_score(3, {5, 0, 0, 0, df, 1000});
        EXPECT_LE(score, previous);
        previous = score;
    }
}

}   // namespace
