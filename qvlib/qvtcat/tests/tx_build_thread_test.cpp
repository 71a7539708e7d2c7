// Two pattern-data builds at once from one directory: each works in its own private
// directory, so neither sees the other's work files and both records come out whole.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvcl/classifier.h"
#include "qvstd/d_string.h"
#include "qvtcat/tests/tx_build_test_support.h"
#include "qvtcat/tx/tx_build.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtest/qv_test_support.h"

namespace {

using tx_build_test::lookup;

// The inputs of the two builds differ only by the suffix k, 0 or 1, so data that crossed between
// them shows up as a wrong suffix in a lookup.
TEST(TxBuildThreads, TwoBuildsInOneDirectoryAtOnceEachGetTheirOwnRecord)
{
    qv_test::ScratchDir dir;
    std::vector<std::string> configs;
    for (int k = 0; k < 2; k++) {
        std::string words;
        for (int i = 0; i < 2000; i++)
            words += "w" + std::to_string(i) + ",v" + std::to_string(k) + "\n";
        const std::string a = dir.write("a" + std::to_string(k) + ".txt", words);
        const std::string b = dir.write("b" + std::to_string(k) + ".txt", "shared,s" + std::to_string(k) + "\n");
        const std::string r = dir.write("r" + std::to_string(k) + ".txt", "[0-9]+,n" + std::to_string(k) + "\n");
        configs.push_back(dir.write("c" + std::to_string(k) + ".txt",
                                    "NBP=3\nPATTERN_0=CL\nTEXT=" + a + "\nPATTERN_1=CL\nTEXT=" + b +
                                        "\nPATTERN_2=REG\nTEXT=" + r + "\n"));
    }
    // Each thread writes only its own slot, so no lock is needed.
    tx_data *made[2] = {nullptr, nullptr};
    {
        std::vector<std::thread> threads;
        // k is captured by value because the loop changes it while the threads run.
        for (int k = 0; k < 2; k++)
            threads.emplace_back([&, k] { made[k] = build_txdata(configs[k].c_str()); });
        // Joining must come before the vector goes, since destroying a joinable std::thread
        // terminates the program; it also makes the writes to made visible here.
        for (std::thread &t : threads)
            t.join();
    }
    for (int k = 0; k < 2; k++) {
        SCOPED_TRACE(k);
        ASSERT_NE(made[k], nullptr);
        ASSERT_NE(made[k]->matching_classifier, nullptr);
        // The expected text is the pattern's number, a colon and the entry's value: for k = 1 the
        // last word of PATTERN_0 gives "0:v1".
        EXPECT_EQ(lookup(made[k]->matching_classifier, "w1999"), "0:v" + std::to_string(k));
        EXPECT_EQ(lookup(made[k]->matching_classifier, "shared"), "1:s" + std::to_string(k));
        // Only the presence of the REG pattern's result is checked, not what it matches.
        EXPECT_NE(made[k]->regex_fpat, nullptr);
        rm_tx_data(made[k], 0);
    }
}

}   // namespace
