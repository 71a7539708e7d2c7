// File mode and size, whole-file copy, and the C library wrappers that differ from their
// namesakes.
#include "qvstd/sys_calls.h"

#include <cmath>
#include <fcntl.h>
#include <fstream>
#include <limits>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "qvtest/qv_test_support.h"

using qv_test::ErrorRecorder;
using qv_test::ScratchDir;
using qv_test::exists;

namespace {

std::string read_all(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

} // namespace

TEST(SysCalls, StatFollowsLinksAndLeavesResultAloneOnFailure)
{
    ScratchDir dir;
    const std::string file = dir.write("target", "12345678");
    ASSERT_EQ(chmod(file.c_str(), 0604), 0);
    const std::string link = dir.at("link");
    ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);

    qv_sys_stat_result result{};
    ASSERT_EQ(qv_sys_stat(link.c_str(), &result), 0);
    EXPECT_EQ(result.mode, static_cast<int32_t>(S_IFREG | 0604));
    EXPECT_EQ(result.size, 8);

    ASSERT_EQ(qv_sys_stat(dir.path().c_str(), &result), 0);
    EXPECT_TRUE(S_ISDIR(static_cast<mode_t>(result.mode)));

    qv_sys_stat_result untouched{123, 456};
    EXPECT_EQ(qv_sys_stat(dir.at("missing").c_str(), &untouched), -1);
    EXPECT_EQ(qv_sys_fstat(-1, &untouched), -1);
    EXPECT_EQ(untouched.mode, 123);
    EXPECT_EQ(untouched.size, 456);
}

TEST(SysCalls, FstatOfEmptyFileIsRegularWithSizeZero)
{
    ScratchDir dir;
    const std::string file = dir.write("empty", "");
    const int fd = open(file.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    qv_sys_stat_result result{-1, -1};
    EXPECT_EQ(qv_sys_fstat(fd, &result), 0);
    EXPECT_EQ(result.size, 0);
    EXPECT_TRUE(S_ISREG(static_cast<mode_t>(result.mode)));
    close(fd);
}

TEST(SysCalls, CopyReplacesDestinationEntirely)
{
    ScratchDir dir;
    std::string binary("a\0b\xff", 4);
    struct Case {
        const char *name;
        std::string source, old_destination;
    };
    const Case cases[] = {
        {"shorter", "abc", "a much longer old content"},
        {"empty", "", "old"},
        {"binary", binary, ""},
        {"new", "fresh", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = dir.write(std::string(c.name) + ".src", c.source);
        const std::string destination = dir.at(std::string(c.name) + ".dst");
        if (!c.old_destination.empty())
            dir.write(std::string(c.name) + ".dst", c.old_destination);
        EXPECT_EQ(f_copy(source.c_str(), destination.c_str()), 1);
        EXPECT_EQ(read_all(destination), c.source);
    }
}

TEST(SysCalls, CopyFailsWhenSourceCannotBeRead)
{
    ScratchDir dir;
    ErrorRecorder recorder;
    EXPECT_EQ(f_copy(dir.at("missing").c_str(), dir.at("out").c_str()), 0);
    EXPECT_EQ(f_copy(dir.path().c_str(), dir.at("out").c_str()), 0);   // a directory opens but does not read
    EXPECT_FALSE(exists(dir.at("out")));
    EXPECT_TRUE(ErrorRecorder::raised().empty());
}

TEST(SysCalls, CopyReportsEveryWriteFailure)
{
    ScratchDir dir;
    const std::string source = dir.write("source", "content");
    const std::string unopenable = dir.at("no/such/dir/out");
    ErrorRecorder recorder;
    EXPECT_EQ(f_copy(source.c_str(), unopenable.c_str()), 0);
    // A destination that opens but stops growing (a full disk): the write fails, here only
    // at the final flush.
    const std::string cut = dir.at("cut");
    {
        qv_test::FileSizeLimit cap(3);
        EXPECT_EQ(f_copy(source.c_str(), cut.c_str()), 0);
    }

    const auto &raised = ErrorRecorder::raised();
    ASSERT_EQ(raised.size(), 2U);
    EXPECT_EQ(raised[0].code, QV_ERR_ERROR);
    EXPECT_EQ(raised[0].text, "Unable to write " + unopenable + ".");
    EXPECT_EQ(raised[1].text, "Unable to write " + cut + ".");
}

TEST(SysCalls, StrcmpGivesOnlyTheSign)
{
    struct Case {
        const char *a, *b;
        int want;
    };
    const Case cases[] = {
        {"abc", "abd", -1}, {"abd", "abc", 1}, {"abc", "abc", 0}, {"", "a", -1}, {"b", "", 1}, {"a", "z", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(qvstdc_strcmp(c.a, c.b), c.want);
    }
}

TEST(SysCalls, NumberWrappersConvertAsTheirNamesakes)
{
    EXPECT_EQ(qvstdc_atoi("  -42xyz"), -42);
    EXPECT_EQ(qvstdc_atol("123456789"), 123456789L);
    EXPECT_DOUBLE_EQ(qvstdc_atof("2.5e3"), 2500.0);
    char *end = nullptr;
    EXPECT_EQ(qvstdc_strtol("0x1f rest", &end, 16), 31L);
    EXPECT_STREQ(end, " rest");
    EXPECT_EQ(qvstdc_strtoul("777", nullptr, 8), 511UL);
}

TEST(SysCalls, FprintfPassesItsArgumentsOn)
{
    ScratchDir dir;
    const std::string path = dir.at("out");
    FILE *out = qvstdc_fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(qvstdc_fprintf(out, "%s=%d;%.1f", "n", 7, 0.5), 7);
    EXPECT_EQ(qvstdc_fclose(out), 0);
    EXPECT_EQ(read_all(path), "n=7;0.5");
}

TEST(SysCalls, NumberTests)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        int is_nan, is_finite;
    };
    const Case cases[] = {{0.0, 0, 1}, {-1e308, 0, 1}, {nan, 1, 0}, {inf, 0, 0}, {-inf, 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(qv_is_nan(c.value), c.is_nan);
        EXPECT_EQ(qv_is_finite(c.value), c.is_finite);
    }
}
