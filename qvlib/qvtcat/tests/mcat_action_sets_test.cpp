// Action-set grouping: sets in key order with their actions in line order, the lines it
// skips, the all-concepts list, the global per-field sets, and counters kept on failure.
#include "qvtcat/mcatrules/mcat_action_sets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mcat_test_matchers.h"
#include "qvtest/qv_test_support.h"

namespace {

using Actions = std::vector<int32_t>;

TEST(McatActionSets, OneSetPerKeyInFileOrder)
{
    qv_test::ScratchDir dir;
    // Sorted input as the builders give it; malformed lines are skipped.
    const std::string in = dir.write("in", "a,12\na,3\na,3\n,5\nb\nb,7\nc d,1,2\n\nz,x\n");
    FILE *all = fopen(dir.at("all").c_str(), "w");
    // Numbering goes on from the counters passed in, here set 5 and position 2, so the first key
    // gets set 5.
    mcat_test::Counters counters(5, 2);
    // A line needs a key and a comma: ",5", "b" and the blank line give nothing, while "c d,1,2"
    // yields action 1 and "z,x" action 0.
    ASSERT_EQ(build_action_sets_mcat_matcher(dir.at("out").c_str(), &counters.view, in.c_str(), all, 3), 1);
    fclose(all);
    EXPECT_EQ(qv_test::bytes_of_file(dir.at("out")), "a,5\nb,6\nc d,7\nz,8\n");
    // Each set adds a line to the shared list: its key, the 3 passed as last argument, then its
    // set number.
    EXPECT_EQ(qv_test::bytes_of_file(dir.at("all")), "a,3,5\nb,3,6\nc d,3,7\nz,3,8\n");
    EXPECT_EQ(counters.set(5), (Actions{12, 3, 3}));   // duplicates kept
    EXPECT_EQ(counters.set(6), (Actions{7}));
    EXPECT_EQ(counters.set(7), (Actions{1}));
    EXPECT_EQ(counters.set(8), (Actions{0}));
    EXPECT_EQ(counters.next_set, 9u);
    // A set takes one position more than it has actions: a's three use 4, the others 2 each, so 2
    // + 4 + 2 + 2 + 2 = 12.
    EXPECT_EQ(counters.next_position, 2u + 4 + 2 + 2 + 2);

    // The sort step puts whole lines in byte order.
    const std::string unsorted = dir.write("raw", "b,1\n[X],2\na,3\n\na,10\n");
    // "[" sorts below the letters and "a,10" before "a,3" because "1" is below "3"; the blank line
    // is dropped.
    ASSERT_EQ(sort_entry_lines_mcat_matcher(unsorted.c_str(), dir.at("sorted").c_str()), 1);
    EXPECT_EQ(qv_test::bytes_of_file(dir.at("sorted")), "[X],2\na,10\na,3\nb,1\n");
    EXPECT_EQ(sort_entry_lines_mcat_matcher(dir.at("missing").c_str(), dir.at("x").c_str()), 0);
}

TEST(McatActionSets, FailuresLeaveTheCountersAlone)
{
    qv_test::ErrorRecorder errors;
    qv_test::ScratchDir dir;
    mcat_test::Counters counters(5, 2);
    const std::string missing = dir.at("missing");
    EXPECT_EQ(build_action_sets_mcat_matcher(dir.at("out").c_str(), &counters.view, missing.c_str(), nullptr, 0), 0);
    EXPECT_EQ(errors.last(), missing + ": cannot open file\n");
    const std::string in = dir.write("in", "a,1\n");
    const std::string bad_out = dir.at("no/such/dir");
    EXPECT_EQ(build_action_sets_mcat_matcher(bad_out.c_str(), &counters.view, in.c_str(), nullptr, 0), 0);
    EXPECT_EQ(errors.last(), bad_out + ": cannot open file for writing\n");
    EXPECT_EQ(build_global_action_sets_mcat_matcher(dir.at("g").c_str(), missing.c_str(), &counters.view, 1), 0);
    EXPECT_EQ(errors.last(), missing + ": cannot open file\n");
    // A highest field of -1 is refused too. All four calls share these counters, so the checks
    // below cover each failure.
    EXPECT_EQ(build_global_action_sets_mcat_matcher(dir.at("g").c_str(), in.c_str(), &counters.view, -1), 0);
    EXPECT_EQ(counters.next_set, 5u);
    EXPECT_EQ(counters.next_position, 2u);
}

TEST(McatActionSets, GlobalSetsHoldOneActionPerField)
{
    qv_test::ScratchDir dir;
    const std::string in = dir.write("in", "[A],0,4\n[A],2,9\n[A],1\n[B],1,7\n[B],-1,3\n[B],x,3\n");
    mcat_test::Counters counters(0, 0);
    // Highest field 2 gives each set three slots indexed by field, plus one position, so two sets
    // end at 8. "[A],1" has no action, field -1 is out of range and "x" is not read as field 0;
    // unfilled slots hold 100000000.
    ASSERT_EQ(build_global_action_sets_mcat_matcher(dir.at("out").c_str(), in.c_str(), &counters.view, 2), 1);
    EXPECT_EQ(qv_test::bytes_of_file(dir.at("out")), "[A],0\n[B],1\n");
    EXPECT_EQ(counters.set(0), (Actions{4, 100000000, 9}));
    EXPECT_EQ(counters.set(1), (Actions{100000000, 7, 100000000}));
    EXPECT_EQ(counters.next_position, 8u);
}

}  // namespace
