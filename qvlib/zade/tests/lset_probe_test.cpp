// Look-ups that meet a shorter stored sequence must stop at its end value: the empty
// sequence stored last in a three-integer value buffer, probed by a sequence of four
// integers that lands on its slot, would otherwise be read past (ASan reports it).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/lset.h"

namespace {

constexpr int32_t END = static_cast<int32_t>(QV_END_OF_LIST);

// Hashes of {1, 1, 1, 1} pass the filter bits of the empty sequence in a four-slot index
// and probe the very slot it holds.
const std::vector<int32_t> kEmpty = {END};
const std::vector<int32_t> kFourOnes = {1, 1, 1, 1, END};

TEST(LsetProbe, ALongerKeyMeetingAShorterStoredOneIsNotFound)
{
    lset *set = init_lset(3, 3);   // value buffer of 3 integers, an index of 4 slots
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(in_add_lset(set, kEmpty.data()), 0u);
    EXPECT_EQ(in_lset(set, kFourOnes.data()), QV_NONE);
    EXPECT_EQ(in_add_lset(set, kFourOnes.data()), 1u);
    EXPECT_EQ(in_lset(set, kFourOnes.data()), 1u);
    EXPECT_EQ(in_lset(set, kEmpty.data()), 0u);
    free_lset(set);
}

TEST(LsetProbe, StreamWhoseSecondSequenceProbesTheFirstReadsInBounds)
{
    std::string bytes;
    for (int32_t word : {106, 9002, 3, 3, 3, 0, 4, 1, 1, 1, 1})
        bytes += qv_test::le32(word);
    bytes += '\0';   // the third sequence is cut inside its length
    ASSERT_EQ(bytes.size(), 45u);
    qv_test::ErrorRecorder errors;
    lset *set = qv_test::read_from_bytes(bytes, read_hash_lset);
    EXPECT_EQ(set, nullptr);
    EXPECT_EQ(errors.last(), "Truncated lset: the stream ends before sequence 2 of 3");
    free_lset(set);

    bytes.pop_back();   // the same two sequences, announced as all there is
    bytes.replace(16, 4, qv_test::le32(2));
    set = qv_test::read_from_bytes(bytes, read_hash_lset);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(nb_elts_lset(set), 2u);
    EXPECT_EQ(in_lset(set, kFourOnes.data()), 1u);
    free_lset(set);
}

}  // namespace
