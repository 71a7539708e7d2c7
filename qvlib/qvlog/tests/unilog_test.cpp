// The process-wide log file and the error log from one thread: owner-only creation, writes
// while closed, a second open, GMT stamps, and header traces that hide secrets.
#include "qvlog/unilog.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "qvstd/qv_diag.h"
#include "qvtest/qv_test_support.h"

namespace {

// Closes both logs at the end, whatever the test left open.
struct LogsClosed {
    // Both logs are process-wide, and an open one makes the next open return 1 without opening its
    // file, so a log left open would spoil the following test.
    ~LogsClosed()
    {
        close_unilog();
        close_errlog();
    }
};

}   // namespace

TEST(Unilog, WritersDoNothingWhileClosed)
{
    LogsClosed closed;
    write_unilog("x");
    write_format_unilog("%d", 1);
    write_with_gmttime_unilog("x");
    write_format_with_gmttime_unilog("%d", 1);
    write_header_unilog("Cookie", "a=b");
    write_http_head_unilog("Cookie: a=b\n");
    write_errlog("x");
    write_format_errlog("%d", 1);
    // Closing without an open must work too; LogsClosed does it once more at the end of the test.
    close_unilog();
    close_errlog();
}

TEST(Unilog, CreatesTheFileOwnerOnlyAndWritesWithoutLineEnds)
{
    LogsClosed closed;
    qv_test::ScratchDir dir;
    const std::string path = dir.at("process.log");
    const mode_t old_mask = umask(0);   // the mode must come from the log, not the mask
    const int opened = open_unilog(path.c_str(), "w");
    // The mask belongs to the whole process, so it is restored before an assertion can leave the
    // test.
    umask(old_mask);
    ASSERT_EQ(opened, 1);
    EXPECT_EQ(qv_test::permission_bits(path), 0600);

    write_unilog("a");
    write_format_unilog("<%d>", 2);
    write_with_gmttime_unilog("b");
    write_format_with_gmttime_unilog("%s", "c");
    close_unilog();
    const std::string text = qv_test::bytes_of_file(path);
    // a, <2>, then each stamped text: "[" a non-empty time "]" and the text.
    const size_t b = text.find("]b[");
    ASSERT_NE(b, std::string::npos) << text;
    EXPECT_EQ(text.rfind("a<2>[", 0), 0u) << text;
    // "a<2>[" is 5 characters, so a "]b[" found later than 5 proves that the stamp has text in it.
    // In the same way b + 3 is where the second stamp's text begins and size - 2 where it ends.
    EXPECT_GT(b, 5u) << text;
    EXPECT_EQ(text.substr(text.size() - 2), "]c") << text;
    EXPECT_GT(text.size() - 2, b + 3) << text;
}

TEST(Unilog, SecondOpenKeepsTheFirstFileAndMode)
{
    LogsClosed closed;
    qv_test::ScratchDir dir;
    const std::string first = dir.write("first.log", "old;");
    // 0640 differs from the 0600 given to new files, so a mode changed by the open would show.
    ASSERT_EQ(chmod(first.c_str(), 0640), 0);
    const std::string second = dir.at("second.log");
    ASSERT_EQ(open_unilog(first.c_str(), "a"), 1);
    // Returns 1 because a log is already open, not because of this path: second is neither created
    // nor written.
    EXPECT_EQ(open_unilog(second.c_str(), "w"), 1);
    write_unilog("new");
    close_unilog();
    EXPECT_EQ(qv_test::bytes_of_file(first), "old;new");
    EXPECT_FALSE(qv_test::exists(second));
    EXPECT_EQ(qv_test::permission_bits(first), 0640);   // an existing file keeps its mode
}

TEST(Unilog, OpenFailsForBadModesAndPaths)
{
    LogsClosed closed;
    qv_test::ScratchDir dir;
    // The modes "q" and null are refused before any file is touched. The missing directory fails
    // because only files are created, and "r" fails because it does not create one.
    EXPECT_EQ(open_unilog(dir.at("m.log").c_str(), "q"), 0);
    EXPECT_EQ(open_unilog(dir.at("m.log").c_str(), nullptr), 0);
    EXPECT_EQ(open_unilog(dir.at("none/m.log").c_str(), "a"), 0);
    EXPECT_EQ(open_unilog(dir.at("missing.log").c_str(), "r"), 0);
    EXPECT_FALSE(qv_test::exists(dir.at("m.log")));
    write_unilog("nowhere");
    // After failures a good open still works.
    EXPECT_EQ(open_unilog(dir.at("m.log").c_str(), "a+"), 1);
}

TEST(Unilog, HeaderTracesNeverHoldSecretValues)
{
    LogsClosed closed;
    qv_test::ScratchDir dir;
    const std::string path = dir.at("trace.log");
    ASSERT_EQ(open_unilog(path.c_str(), "w"), 1);
    write_header_unilog("Accept", "text/html");
    write_header_unilog("Cookie", "sid=s3cr3t");
    write_header_unilog("proxy-AUTHORIZATION", "Basic c2VjcmV0");
    // Covers a line without a colon, both kinds of line end, a tab before the value and a last
    // line with no line end. The lengths leave out the blanks before the value: "id=s3cr3t;
    // Path=/" is 17 bytes and "a=b" is 3.
    write_http_head_unilog("GET / HTTP/1.0\r\n"
                           "Authorization: Basic c2VjcmV0\r\n"
                           "Host: example\r\n"
                           "set-cookie:\tid=s3cr3t; Path=/\n"
                           "Cookie: a=b");
    close_unilog();
    const std::string text = qv_test::bytes_of_file(path);
    EXPECT_EQ(text, "Accept: text/html\n"
                    "Cookie: <10 bytes>\n"
                    "proxy-AUTHORIZATION: <14 bytes>\n"
                    "GET / HTTP/1.0\r\n"
                    "Authorization: <14 bytes>\r\n"
                    "Host: example\r\n"
                    "set-cookie: <17 bytes>\n"
                    "Cookie: <3 bytes>");
    EXPECT_EQ(text.find("s3cr3t"), std::string::npos);
    // The whole name has to match: "Cookies" is 7 characters against 6. Case does not matter.
    EXPECT_EQ(is_secret_header_unilog("Cookies"), 0);
    EXPECT_EQ(is_secret_header_unilog("COOKIE"), 1);
}

TEST(Unilog, ErrorLogAppendsLinesAndStaysWithItsFirstFile)
{
    LogsClosed closed;
    qv_test::ScratchDir dir;
    const std::string path = dir.write("errors.log", "old\n");
    ASSERT_EQ(open_errlog(path.c_str()), 1);
    EXPECT_EQ(open_errlog(dir.at("other.log").c_str()), 1);
    write_errlog("first");
    // write_errlog ends its text with a line feed and this function does not, which is why the
    // file ends in "2;".
    write_format_errlog("second %d;", 2);
    close_errlog();
    write_errlog("after close");
    EXPECT_EQ(qv_test::bytes_of_file(path), "old\nfirst\nsecond 2;");
    EXPECT_FALSE(qv_test::exists(dir.at("other.log")));
    EXPECT_EQ(open_errlog(dir.at("no/dir.log").c_str()), 0);
}

// The lower libraries reach the error log through the hook, which is set while it is open.
TEST(Unilog, ErrorLogHookServesTheLowerLibrariesWhileOpen)
{
    LogsClosed closed;
    qv_test::ScratchDir dir;
    const std::string path = dir.at("errors.log");
    EXPECT_EQ(get_qv_errlog_hook(), nullptr);
    ASSERT_EQ(open_errlog(path.c_str()), 1);
    qv_errlog("from below");
    close_errlog();
    EXPECT_EQ(get_qv_errlog_hook(), nullptr);
    // With the hook cleared this message does not reach the file, which keeps its single line.
    qv_errlog("after close");
    EXPECT_EQ(qv_test::bytes_of_file(path), "from below\n");
}
