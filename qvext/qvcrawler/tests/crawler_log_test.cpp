#include "qvcrawler/crawler_log.h"

#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "qvtest/qv_test_support.h"

namespace {

const std::string kHeader = "#Version: 1.0\n#Software: Corvane Webcrawler\n";
// One entry as the file holds it, with the time stamp's digits as a pattern.
std::string entry_pattern(const std::string &fields, const std::string &message)
{
    return "#Fields: date time " + fields + "\n[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} " + message + "\n";
}

std::string file_text(const std::string &path)
{
    FILE *in = fopen(path.c_str(), "rb");
    std::string text;
    if (in == nullptr)
        return text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, in)) > 0)
        text.append(buffer, n);
    fclose(in);
    return text;
}

TEST(CrawlerLog, WritesTheHeaderThenEachEntryWithItsFieldsLine)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.at("crawl.log");
    crawler_log *log = init_file_crawler_log(path.c_str(), 0);
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->obj_type, T_FILE_CRAWLER_LOG);
    EXPECT_EQ(log->mask, 7);
    EXPECT_EQ(log_text_crawler_log(log, CRAWLER_LOG_STATUS, "s-comment", "Crawler main loop started", CRAWLER_LOG_TEXT), 1);
    EXPECT_EQ(log_text_crawler_log(log, CRAWLER_LOG_ERROR, nullptr, "abcdef", 3), 1);
    EXPECT_EQ(log_format_crawler_log(log, CRAWLER_LOG_STATUS, "link-extractor s-comment", "Extract %d URLs from %s", 4,
                                     "http://127.0.0.1/"),
              1);
    // A message ending in a line end leaves an empty line.
    EXPECT_EQ(log_text_crawler_log(log, CRAWLER_LOG_ERROR, "s-comment", "No store\n", CRAWLER_LOG_TEXT), 1);
    EXPECT_EQ(log_text_crawler_log(log, CRAWLER_LOG_ERROR, "s-comment", nullptr, CRAWLER_LOG_TEXT), 0);
    free_crawler_log(log);
    const std::string text = file_text(path);
    const std::regex want(kHeader + entry_pattern("s-comment", "Crawler main loop started") +
                          entry_pattern("x-comment", "abc") +
                          entry_pattern("link-extractor s-comment", "Extract 4 URLs from http://127\\.0\\.0\\.1/") +
                          entry_pattern("s-comment", "No store\n"));
    EXPECT_TRUE(std::regex_match(text, want)) << text;
}

TEST(CrawlerLog, TheMaskChoosesTheLevelsWritten)
{
    qv_test::ScratchDir dir;
    struct MaskCase {
        int32_t mask;
        bool status_written;
        bool warning_written;
    };
    for (const MaskCase &c : {MaskCase{6, false, true}, MaskCase{0, false, false}, MaskCase{1, true, false}}) {
        SCOPED_TRACE(c.mask);
        const std::string path = dir.at("mask" + std::to_string(c.mask) + ".log");
        crawler_log *log = init_file_crawler_log(path.c_str(), 0);
        ASSERT_NE(log, nullptr);
        set_mask_crawler_log(log, c.mask);
        log_format_crawler_log(log, CRAWLER_LOG_STATUS, "s-comment", "Crawler thread %lu started", 12UL);
        log_text_crawler_log(log, CRAWLER_LOG_WARNING, "s-comment", "Crawler manually stopped.", CRAWLER_LOG_TEXT);
        free_crawler_log(log);
        std::string want = kHeader;
        if (c.status_written)
            want += entry_pattern("s-comment", "Crawler thread 12 started");
        if (c.warning_written)
            want += entry_pattern("s-comment", "Crawler manually stopped\\.");
        const std::string text = file_text(path);
        EXPECT_TRUE(std::regex_match(text, std::regex(want))) << text;
    }
}

TEST(CrawlerLog, AppendingWritesTheHeaderAgainAndTruncatingStartsOver)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.at("crawl.log");
    for (int32_t append : {1, 1}) {
        crawler_log *log = init_file_crawler_log(path.c_str(), append);
        ASSERT_NE(log, nullptr);
        log_text_crawler_log(log, CRAWLER_LOG_STATUS, "s-comment", "run", CRAWLER_LOG_TEXT);
        free_crawler_log(log);
    }
    const std::string twice = kHeader + entry_pattern("s-comment", "run");
    EXPECT_TRUE(std::regex_match(file_text(path), std::regex(twice + twice)));
    crawler_log *log = init_file_crawler_log(path.c_str(), 0);
    ASSERT_NE(log, nullptr);
    free_crawler_log(log);
    EXPECT_EQ(file_text(path), kHeader);
}

TEST(CrawlerLog, TheNullLogTakesEveryCallAndAFileThatDoesNotOpenGivesNone)
{
    crawler_log *log = init_null_crawler_log();
    ASSERT_NE(log, nullptr);
    EXPECT_EQ(log->obj_type, T_NULL_CRAWLER_LOG);
    EXPECT_EQ(log_text_crawler_log(log, CRAWLER_LOG_ERROR, "s-comment", "x", CRAWLER_LOG_TEXT), 0);
    EXPECT_EQ(log_format_crawler_log(log, CRAWLER_LOG_ERROR, "s-comment", "%s", "x"), 0);
    flush_crawler_log(log);
    set_mask_crawler_log(log, 0);
    EXPECT_EQ(qv_test::bytes_written_by([&](FILE *s) { EXPECT_EQ(write_crawler_log(log, s), 1); }),
              qv_test::le32(T_NULL_CRAWLER_LOG));
    free_crawler_log(log);

    qv_test::ErrorRecorder errors;
    qv_test::ScratchDir dir;
    EXPECT_EQ(init_file_crawler_log(dir.at("missing/crawl.log").c_str(), 0), nullptr);
}

TEST(CrawlerLog, DumpHoldsTheKindTheNameAndTheAppendFlag)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.at("crawl.log");
    crawler_log *log = init_file_crawler_log(path.c_str(), 1);
    ASSERT_NE(log, nullptr);
    const std::string bytes =
        qv_test::run_write_failure_loop([&](FILE *s) { return write_crawler_log(log, s) == 1; });
    free_crawler_log(log);
    using qv_test::le32;
    ASSERT_GE(bytes.size(), 12u);
    EXPECT_EQ(bytes.substr(0, 8), le32(T_FILE_CRAWLER_LOG) + le32(1));
    EXPECT_NE(bytes.find(path), std::string::npos);
    EXPECT_EQ(bytes.substr(bytes.size() - 4), le32(1));
}

}  // namespace
