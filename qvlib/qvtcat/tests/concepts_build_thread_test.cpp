// Two extractor builds at once under one prefix: each writes its generated configuration
// under a name of its own and renames it into place, so both extractors come out whole and
// the file left is one build's complete configuration.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "qvcl/qvcl_kinds.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvltk/qvltk_kinds.h"
#include "qvmrph/qvmrph_kinds.h"
#include "qvstd/d_string.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_build.h"
#include "qvtcat/tests/tx_build_test_support.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/qvtkzo_kinds.h"

namespace {

// An unreadable path gives an empty string instead of an error, and the bytes are kept as they are
// on disk.
std::string contents_of(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ConceptsBuildThreads, TwoBuildsUnderOnePrefixAtOnceBothComeOutWhole)
{
    // This test has no fixture, so it registers the kinds itself. It does so before the threads
    // start, and both builds then find the registries filled.
    ASSERT_EQ(register_qvfs_kinds(), 1);
    ASSERT_EQ(register_qvltk_kinds(), 1);
    ASSERT_EQ(register_qvcl_kinds(), 1);
    ASSERT_EQ(register_qvtkzo_kinds(), 1);
    ASSERT_EQ(register_qvmrph_kinds(), 1);
    qv_test::ScratchDir dir;
    // Both configurations name the same tagger and lexical syntax files, so the two threads load
    // the same resources at the same time.
    const std::string resources =
        "TAGGER=" + tx_build_test::save_tagger(dir) + "\nLEXSYNTAX=" + tx_build_test::save_lex_syntax(dir) + "\n";
    std::vector<std::string> configs;
    for (int k = 0; k < 2; k++) {
        std::string concepts_lines;
        for (int i = 0; i < 200; i++) {
            const std::string n = std::to_string(k) + "_" + std::to_string(i);
            concepts_lines += "CONCEPT=C" + n + ":CLASSIFIER:" + dir.write("w" + n + ".txt", "w" + n + ",v\n") + "\n";
        }
        configs.push_back(dir.write("c" + std::to_string(k) + ".txt", resources + concepts_lines));
    }
    const std::string prefix = dir.at("shared");
    // Each thread writes only its own slot, and the slots are read after both joins, so no lock is
    // needed.
    concepts *made[2] = {nullptr, nullptr};
    {
        std::vector<std::thread> threads;
        // k is captured by value because the loop changes it while the threads run. The rest is
        // captured by reference and outlives them, since they are joined before the block ends.
        for (int k = 0; k < 2; k++)
            threads.emplace_back([&, k] { made[k] = build_concepts(configs[k].c_str(), prefix.c_str()); });
        for (std::thread &t : threads)
            t.join();
    }
    d_string *name = init_d_string(16);
    for (int k = 0; k < 2; k++) {
        SCOPED_TRACE(k);
        ASSERT_NE(made[k], nullptr);
        EXPECT_EQ(get_nb_concepts(made[k]), 200u);
        // Number 199 is the last concept, so its name shows that the build read its own
        // configuration to the end.
        EXPECT_EQ(get_str_concepts(name, 199, made[k]), 1);
        EXPECT_EQ(std::string(get_buff_d_string(name)), "C" + std::to_string(k) + "_199");
        rm_concepts(made[k], 0);
    }
    free_d_string(name);
    // one build's whole configuration, and no staged file beside it
    const std::string left = contents_of(prefix + ".config");
    EXPECT_TRUE(left.find("NAME=C0_199\n") != std::string::npos || left.find("NAME=C1_199\n") != std::string::npos);
    // The first and the last concept of build 0 must be both present or both absent. A file cut
    // short or mixed from two builds could hold just one of them.
    EXPECT_EQ(left.find("NAME=C0_0\n") != std::string::npos, left.find("NAME=C0_199\n") != std::string::npos);
    EXPECT_EQ(left.substr(left.size() - 1), "\n");
    // Counts the names that begin with the prefix. One line means that only the final
    // configuration is left.
    const auto [status, listing] = qv_test::run_shell("ls " + dir.path() + " | grep -c '^shared'");
    EXPECT_EQ(listing, "1\n");
}

}  // namespace
