// The prime sizes of chained hash tables.
#include "qvstd/spaced_primes.h"

#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Trial division is slow but shares no code with the function under test; 0 and 1 count as not
// prime.
bool is_prime(uint32_t n)
{
    if (n < 2)
        return false;
    // The square is taken in 64 bits: for n near 2^32, d reaches 65536, whose 32-bit square would
    // wrap to 0 and keep the loop running.
    for (uint32_t d = 2; static_cast<uint64_t>(d) * d <= n; ++d)
        if (n % d == 0)
            return false;
    return true;
}

} // namespace

TEST(SpacedPrimes, ClosestIsTheFirstPrimeAboveN)
{
    struct Case {
        uint32_t n, want;
    };
    // An entry itself moves on to the next one (11 gives 19), except the last, which answers for
    // itself and for anything larger.
    const Case cases[] = {
        {0, 11},         {10, 11},        {11, 19},
        {12, 19},        {9371, 14057},   {9370, 9371},
        {76916460, 76916461}, {76916461, 76916461}, {std::numeric_limits<uint32_t>::max(), 76916461},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(qv_spaced_primes_closest(c.n), c.want);
    }
}

TEST(SpacedPrimes, TableHoldsThirtyEightAscendingPrimes)
{
    // Walk the table through the function itself: each answer fed back gives the next entry.
    std::vector<uint32_t> table{qv_spaced_primes_closest(0)};
    for (;;) {
        const uint32_t next = qv_spaced_primes_closest(table.back());
        if (next == table.back())
            break;
        // Besides checking the order, this ends the test if an answer goes backwards, which could
        // otherwise cycle forever.
        ASSERT_GT(next, table.back());
        table.push_back(next);
    }
    ASSERT_EQ(table.size(), QV_SPACED_PRIMES_COUNT);
    EXPECT_EQ(table.front(), 11U);
    EXPECT_EQ(table[4], 109U);
    EXPECT_EQ(table.back(), 76916461U);
    for (uint32_t p : table) {
        SCOPED_TRACE(p);
        EXPECT_TRUE(is_prime(p));
    }
}
