// boolean_return_score: the BLNSORT measures. See boolean_return_score.h.
#include "qvix/query/boolean_return_score.h"

#include <cmath>

#include "qvstd/qv_defs.h"

namespace {

// Scores one Boolean term by the measure that blnsort selects, working in floating point and
// bringing the result into 32 bits through truncated, which drops the fraction, so that 2.9 gives
// 2.
uint32_t truncated(double score)
{
    if (!(score > 0))   // also NaN
        return 0;
    if (score >= 4294967295.0)
        return 4294967295U;
    return static_cast<uint32_t>(score);
}

}   // namespace

uint32_t boolean_term_score(int32_t blnsort, const boolean_term_counts &t)
{
    const double n = t.nb_docs;
    const double c = t.count;
    switch (blnsort) {
    case 1: {
        const float df = t.df == 0 ? 1.0f : static_cast<float>(t.df);
        return truncated(static_cast<float>(n) * (static_cast<float>(c) / df));
    }
    case 2:
        return truncated(n * (c / std::sqrt(t.df == 0 ? 1.0 : static_cast<double>(t.df))));
    case 3:
        return truncated(n * (c / std::log(t.df <= 1 ? 2.0 : static_cast<double>(t.df))));
    case 4:
    case 5: {
        // With fbal 2, b is 4. For 100 estimated hits, df 25 and a scaled count of 40, below is
        // 100 + 100 = 200 and share is 5 × 40 / 200 = 1, so measure 4 gives nb_docs itself.
        const float b = t.fbal * t.fbal;
        const float below = static_cast<float>(t.estimated_hits) + b * static_cast<float>(t.df);
        if (!(below > 0))
            return 0;
        const float share = (b + 1) * static_cast<float>(t.scaled_count) / below;
        return truncated(share * (blnsort == 4 ? static_cast<float>(n) : static_cast<float>(QV_NONE)));
    }
    default:
        return t.count;
    }
}
