// Tests of the debug log: values append without separators in their formats, blobs raw and
// escaped, and an unopenable file answers 0 without a crash.
#include "qvstd/debug_log.h"

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "qvtest/qv_test_support.h"

namespace {

std::string content(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

TEST(DebugLog, AppendsEachValueInItsFormat)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.at("trace.log");
    EXPECT_EQ(debug_log(path.c_str(), "<%s:%d>", "x", 7), 0);
    EXPECT_EQ(debug_log_string(path.c_str(), "text"), 0);
    EXPECT_EQ(debug_log_int(path.c_str(), -1), 0);
    EXPECT_EQ(debug_log_double(path.c_str(), 1.5), 0);
    EXPECT_EQ(debug_log_blob(path.c_str(), "a\0\n", 3, 0), 0);
    EXPECT_EQ(debug_log_blob(path.c_str(), "a\0\n", 3, 1), 0);
    EXPECT_EQ(content(path), "<x:7>text42949672951.500000" + std::string("a\0\n", 3) + "a\\x00\\n");
}

TEST(DebugLog, AFileThatDoesNotOpenGivesZero)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.at("missing/trace.log");
    EXPECT_EQ(debug_log_string(path.c_str(), "x"), 0);
    EXPECT_EQ(debug_log_int(path.c_str(), 3), 0);
    EXPECT_EQ(debug_log_blob(path.c_str(), "x", 1, 1), 0);
}

}  // namespace
