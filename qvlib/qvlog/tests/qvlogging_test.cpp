// Log channels: which levels write, the default writer's pattern, reopening files, levels
// outside the six, and write functions with their user data.
#include "qvlog/qvlogging.h"

#include <gtest/gtest.h>

#include <ctime>
#include <set>
#include <string>

#include "qvtest/qv_test_support.h"

namespace {

// Drives log channels and checks what reaches the file or the write function.
// write_message_qvlogging gives the function set for the level the time, module, finished text and
// user data; qvlogging_write_func is the one that expands the pattern into the channel's file and
// takes the channel as its user data. ChannelGuard frees the channel at the end of a test, while
// capture takes the place of a writer and records its arguments in a Captured.
struct ChannelGuard {
    ChannelGuard() : channel(init_qvlogging()) {}
    ~ChannelGuard() { free_qvlogging(channel); }
    ChannelGuard(const ChannelGuard &) = delete;
    ChannelGuard &operator=(const ChannelGuard &) = delete;
    qvlogging *channel;
};

struct Captured {
    int calls = 0;
    int32_t level = -1;
    std::string time_text, module, text;
};

// Counts the calls and copies the strings, so the test can compare them after the write has
// returned.
void capture(int32_t level, const char *time_text, const char *module, const char *text, void *user_data)
{
    auto *c = static_cast<Captured *>(user_data);
    c->calls++;
    c->level = level;
    c->time_text = time_text;
    c->module = module;
    c->text = text;
}

// The stamp expected for one second, in GMT and the "%c" form. strftime returns the length it
// wrote, which sizes the string.
std::string gmt_c_time(time_t seconds)
{
    struct tm parts {};
    gmtime_r(&seconds, &parts);
    char buffer[128];
    return std::string(buffer, strftime(buffer, sizeof buffer, "%c", &parts));
}

}   // namespace

TEST(QvLogging, NewChannelWritesOnlyFatalAndOnlyToAnOpenFile)
{
    qv_test::ScratchDir dir;
    ChannelGuard g;
    ASSERT_NE(g.channel, nullptr);
    // WARN has no function in a new channel, and the data pointer may be null when the data is not
    // wanted.
    EXPECT_EQ(get_callback_qvlogging(nullptr, g.channel, QVLOGGING_WARN), nullptr);
    void *data = nullptr;
    EXPECT_EQ(get_callback_qvlogging(&data, g.channel, QVLOGGING_FATAL), qvlogging_write_func);
    // The default writer needs the channel itself as data, since that is where it finds the file
    // and the pattern.
    EXPECT_EQ(data, g.channel);

    write_message_qvlogging(g.channel, QVLOGGING_FATAL, "M", "before %d", 0);   // no file: nowhere
    const std::string path = dir.at("channel.log");
    ASSERT_EQ(open_qvlogging(g.channel, path.c_str(), 1), 1);
    write_message_qvlogging(g.channel, QVLOGGING_WARN, "M", "warn");
    const time_t before = time(nullptr);
    write_message_qvlogging(g.channel, QVLOGGING_FATAL, "M", "x%d", 1);
    const time_t after = time(nullptr);
    close_qvlogging(g.channel);

    const std::string line = qv_test::bytes_of_file(path);
    std::set<std::string> allowed;
    // The clock may tick during the write, so every second from before to after is accepted.
    for (time_t t = before; t <= after; t++)
        allowed.insert("[" + gmt_c_time(t) + "][FATAL][M]x1");
    EXPECT_EQ(allowed.count(line), 1u) << line;
}

struct PatternCase {
    const char *pattern;
    int32_t level;
    const char *want;
};

TEST(QvLogging, DefaultWriterExpandsThePattern)
{
    const PatternCase cases[] = {
        {"[%t][%l][%m]%s", QVLOGGING_INFO, "[T][INFO][mod]text"},
        {"%%", QVLOGGING_INFO, "%"},
        {"a%xb%", QVLOGGING_INFO, "a%xb"},     // unknown letter kept, final lone % dropped
        {"%l", 7, "UNKNOWN"},
        {"%l", -1, "UNKNOWN"},
        {"%l|%l", QVLOGGING_TRACE, "TRACE|TRACE"},
        {"", QVLOGGING_INFO, ""},
    };
    qv_test::ScratchDir dir;
    ChannelGuard g;
    for (const PatternCase &c : cases) {
        SCOPED_TRACE(c.pattern);
        const std::string path = dir.at("pattern.log");
        ASSERT_EQ(open_qvlogging(g.channel, path.c_str(), 1), 1);
        set_msg_format_qvlogging(g.channel, c.pattern);
        // Called directly, because a message with level 7 or -1 sent through
        // write_message_qvlogging would find no write function and never reach the pattern.
        qvlogging_write_func(c.level, "T", "mod", "text", g.channel);
        // Closing first puts the text on disk; the next case opens with 1 and so starts from an
        // empty file.
        close_qvlogging(g.channel);
        EXPECT_EQ(qv_test::bytes_of_file(path), c.want);
    }
    qvlogging_write_func(QVLOGGING_INFO, "T", "m", "t", nullptr);   // no channel: nothing
}

TEST(QvLogging, ReopeningClosesTheFirstFileAndChoosesTruncateOrAppend)
{
    qv_test::ScratchDir dir;
    const std::string first = dir.at("first.log");
    const std::string second = dir.write("second.log", "old;");
    ChannelGuard g;
    set_msg_format_qvlogging(g.channel, "%s;");
    ASSERT_EQ(open_qvlogging(g.channel, first.c_str(), 1), 1);
    write_message_qvlogging(g.channel, QVLOGGING_FATAL, "", "a");
    ASSERT_EQ(open_qvlogging(g.channel, second.c_str(), 0), 1);
    write_message_qvlogging(g.channel, QVLOGGING_FATAL, "", "b");
    EXPECT_EQ(qv_test::bytes_of_file(first), "a;");   // flushed by its close
    // The append left "old;b" here; opening the same file again with 1 empties it.
    ASSERT_EQ(open_qvlogging(g.channel, second.c_str(), 1), 1);
    EXPECT_EQ(qv_test::bytes_of_file(second), "");
    EXPECT_EQ(open_qvlogging(g.channel, dir.at("no/such/dir.log").c_str(), 1), 0);
    write_message_qvlogging(g.channel, QVLOGGING_FATAL, "", "nowhere");
}

TEST(QvLogging, LevelsOutsideTheSixHaveNoWriteFunction)
{
    ChannelGuard g;
    Captured captured;
    for (int32_t level : {-1, 6, 7, 1000}) {
        SCOPED_TRACE(level);
        EXPECT_EQ(set_callback_qvlogging(g.channel, level, capture, &captured), 0);
        // Starts non-null so that the check below proves that get_callback_qvlogging cleared it.
        void *data = &captured;
        EXPECT_EQ(get_callback_qvlogging(&data, g.channel, level), nullptr);
        EXPECT_EQ(data, nullptr);
        write_message_qvlogging(g.channel, level, "m", "t");
    }
    EXPECT_EQ(captured.calls, 0);
    write_message_qvlogging(nullptr, QVLOGGING_FATAL, "m", "t");
}

TEST(QvLogging, WriteFunctionGetsLevelTimeModuleTextAndItsData)
{
    ChannelGuard g;
    Captured captured;
    ASSERT_EQ(set_callback_qvlogging(g.channel, QVLOGGING_DEBUG, capture, &captured), 1);
    const time_t before = time(nullptr);
    write_message_qvlogging(g.channel, QVLOGGING_DEBUG, "parser", "%s=%d", "k", 5);
    const time_t after = time(nullptr);
    EXPECT_EQ(captured.calls, 1);
    EXPECT_EQ(captured.level, QVLOGGING_DEBUG);
    EXPECT_EQ(captured.module, "parser");
    EXPECT_EQ(captured.text, "k=5");
    EXPECT_TRUE(captured.time_text == gmt_c_time(before) || captured.time_text == gmt_c_time(after))
        << captured.time_text;

    // A null function is accepted, returns 1 and turns the level off: the count stays at 1.
    ASSERT_EQ(set_callback_qvlogging(g.channel, QVLOGGING_DEBUG, nullptr, &captured), 1);
    write_message_qvlogging(g.channel, QVLOGGING_DEBUG, "parser", "again");
    EXPECT_EQ(captured.calls, 1);
}

TEST(QvLogging, InitSurvivesEveryAllocationFailure)
{
    qv_test::run_fault_loop([] { return init_qvlogging(); }, [](qvlogging *channel) { free_qvlogging(channel); });
}
