// Tests of skprim: the host binding's byte and VXChar string and memory primitives.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "qvhost/skprim.h"

namespace {

// Checks each primitive against small literal inputs, with the emphasis on edges: null pointers,
// zero counts, bytes above 0x7F, wrapping differences and overlapping ranges. The tests share no
// state and can run in any order. Fills and scans are also run at odd offsets and over longer
// ranges, with untouched neighbours checked. The duplicate is tested through a small fake pool
// that can be told to refuse.
TEST(SkPrim, LengthsAndCopiesTakeNull)
{
    EXPECT_EQ(skStrLen(nullptr), 0u);
    EXPECT_EQ(skStrLen("abc"), 3u);
    const VXChar wide[] = {0x4E2D, 'a', 0};
    EXPECT_EQ(skStrTLen(nullptr), 0u);
    EXPECT_EQ(skStrTLen(wide), 2u);

    char out[8] = "xyz";
    skStrCpy(nullptr, out);
    EXPECT_STREQ(out, "");
    skStrCpy("hello", out);
    EXPECT_STREQ(out, "hello");
    skStrCpy("q", nullptr);   // nothing to write to

    VXChar wout[4] = {9, 9, 9, 9};
    skStrTCpy(wide, wout);
    EXPECT_EQ(wout[0], 0x4E2Du);
    EXPECT_EQ(wout[2], 0u);
    // A null source writes only the first unit, which is enough to make the text empty.
    skStrTCpy(nullptr, wout);
    EXPECT_EQ(wout[0], 0u);
    EXPECT_EQ(skUnsup(), 0x803FC004u);
}

TEST(SkPrim, CaseChangesOnlyAsciiLettersInTheFirstN)
{
    char bytes[] = {'a', 'Z', '9', static_cast<char>(0xE9)};
    // The count stops after the second byte, and 0xE9 lies outside both letter ranges whether char
    // is signed or not.
    skStrUp(bytes, 2);
    EXPECT_EQ(std::memcmp(bytes, "AZ9\xE9", 4), 0);
    skStrLow(bytes, 4);
    EXPECT_EQ(std::memcmp(bytes, "az9\xE9", 4), 0);
}

TEST(SkPrim, ScansAndNotAnswerTheFirstIndexOrMinusOne)
{
    const uint8_t zeros[5] = {};
    const uint8_t some[3] = {0, 0, 7};
    EXPECT_EQ(skMemNScan(zeros, 5, 0), -1);
    EXPECT_EQ(skMemNScan(some, 3, 0), 2);
    EXPECT_EQ(skMemScan(some, 3, 7), 2);
    EXPECT_EQ(skMemScan(some, 3, 8), -1);
    EXPECT_EQ(skMemScan(nullptr, 3, 0), -1);
    EXPECT_EQ(skMemScan(some, 0, 0), -1);
    EXPECT_EQ(skMemNot(0, zeros, 5), 1);
    EXPECT_EQ(skMemNot(0, some, 3), 0);
    // An empty range has no differing byte, so the answer is 1 even for a value that some does not
    // contain.
    EXPECT_EQ(skMemNot(9, some, 0), 1);

    // Long enough for the block paths, with the hit past the first blocks.
    std::vector<uint32_t> units(67, 5);
    EXPECT_EQ(skMemTNScan(units.data(), units.size(), 5), -1);
    EXPECT_EQ(skMemTNot(5, units.data(), units.size()), 1);
    units[61] = 6;
    // Starting one unit later moves the hit from 61 to 60, since the index counts from the pointer
    // passed in.
    EXPECT_EQ(skMemTNScan(units.data() + 1, units.size() - 1, 5), 60);
    EXPECT_EQ(skMemTNot(5, units.data(), units.size()), 0);
    // Fifty units from index 3 cover 3 to 52, so 2 and 53 must keep their old value.
    skMemTSet(units.data() + 3, 1, 50);
    EXPECT_EQ(units[2], 5u);
    EXPECT_EQ(units[3], 1u);
    EXPECT_EQ(units[52], 1u);
    EXPECT_EQ(units[53], 5u);
}

TEST(SkPrim, ComparesGiveSignOfFirstDifference)
{
    // As signed chars 0x90 would be negative and sort first; as unsigned bytes it is the larger.
    EXPECT_EQ(skMemCmp("ab\x90", "ab\x10", 3), 1);   // unsigned bytes
    EXPECT_EQ(skMemCmp("ab", "ac", 2), -1);
    EXPECT_EQ(skMemCmp("ab", "ac", 1), 0);
    const uint32_t a[] = {1, 0x80000002u};
    const uint32_t b[] = {1, 1};
    EXPECT_EQ(skWMemCmp(a, b, 2), -1);   // 0x80000001 wraps negative, though a is the larger
    EXPECT_EQ(skWMemCmp(b, a, 2), 1);
    EXPECT_EQ(skWMemCmp(a, b, 1), 0);
}

TEST(SkPrim, OverlappingCopiesFollowTheirDefinitions)
{
    // With a shift of 3, a length of 3 makes the upward ranges touch without overlapping, while 10
    // and 40 overlap.
    for (size_t n : {size_t{3}, size_t{10}, size_t{40}}) {
        SCOPED_TRACE(n);
        std::vector<uint8_t> buffer(n + 8);
        for (size_t i = 0; i < buffer.size(); i++)
            buffer[i] = static_cast<uint8_t>(i + 1);
        const std::vector<uint8_t> before(buffer.begin(), buffer.begin() + static_cast<long>(n));

        std::vector<uint8_t> safe = buffer;
        skMemSCpy(safe.data(), safe.data() + 3, n);
        EXPECT_TRUE(std::equal(before.begin(), before.end(), safe.begin() + 3));

        // The forward walk three bytes up repeats the first three bytes.
        std::vector<uint8_t> walk = buffer;
        // For n = 10 the source 1 2 3 4 ... becomes 1 2 3 1 2 3 1 2 3 1, because every read from
        // the fourth on sees a byte already written.
        skMemCpy(walk.data(), walk.data() + 3, n);
        for (size_t i = 0; i < n; i++)
            EXPECT_EQ(walk[3 + i], before[i % 3]) << i;

        std::vector<uint8_t> down = buffer;
        // Copying downward, the forward walk reads each byte before overwriting it, so the
        // source's old bytes arrive unchanged.
        skMemCpy(down.data() + 3, down.data(), n);
        for (size_t i = 0; i < n; i++)
            EXPECT_EQ(down[i], buffer[3 + i]) << i;
    }
    uint8_t set[40] = {};
    // Covers indices 1 to 37, leaving 0 and 38 as guards on either side.
    skMemSet(set + 1, 0xAB, 37);
    EXPECT_EQ(set[0], 0);
    EXPECT_EQ(skMemNot(0xAB, set + 1, 37), 1);
    EXPECT_EQ(set[38], 0);
}

TEST(SkPrim, MissArrayFindsNaN)
{
    const double values[] = {1.0, 2.0, std::nan("")};
    EXPECT_EQ(skMissArray(values, 0), 0);
    EXPECT_EQ(skMissArray(values, 2), 0);
    EXPECT_EQ(skMissArray(values, 3), 1);
}

// The pool must remain the first member, because fake_allocate casts the vx_pool pointer back to
// the whole struct.
struct FakePool {
    vx_pool pool;
    int give;
};

void *fake_allocate(vx_pool *pool, size_t size, uint32_t flags)
{
    auto *fake = reinterpret_cast<FakePool *>(pool);
    EXPECT_EQ(flags, 0u);
    // malloc(0) may return null, which would look like a refusal, so at least one byte is
    // requested.
    return fake->give != 0 ? std::malloc(size == 0 ? 1 : size) : nullptr;
}

TEST(SkPrim, MemDupTakesItsBlockFromThePool)
{
    // The free and destroy entries can be null because skMemDup calls only allocate; the test
    // frees the copy itself.
    FakePool fake{{fake_allocate, nullptr, nullptr}, 1};
    void *copy = skMemDup("abcd", 4, &fake.pool);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::memcmp(copy, "abcd", 4), 0);
    std::free(copy);
    EXPECT_EQ(skMemDup(nullptr, 4, &fake.pool), nullptr);
    EXPECT_EQ(skMemDup("abcd", 4, nullptr), nullptr);
    fake.give = 0;
    EXPECT_EQ(skMemDup("abcd", 4, &fake.pool), nullptr);
}

}   // namespace
