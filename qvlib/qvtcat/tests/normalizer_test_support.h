// Fixtures of the normaliser tests over the date normaliser of normalizer_sample.h.
#pragma once

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "qvstd/dl_tab.h"
#include "qvtcat/tests/normalizer_sample.h"

namespace normalizer_test {

inline void register_kinds()
{
    ASSERT_EQ(register_sample_kinds(), 1);
}

using Spans = std::vector<std::pair<int32_t, int32_t>>;

inline Spans spans_of(const dl_tab *matches, uint32_t n)
{
    Spans out;
    for (uint32_t k = 0; k < n; k++)
        out.emplace_back(get_at_dl_tab(matches, 2 * k), get_at_dl_tab(matches, 2 * k + 1));
    return out;
}

}  // namespace normalizer_test
