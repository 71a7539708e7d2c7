// The rotating logger: the entry format, rotation by entries, size and age under a test
// clock, the start with and without resume, the callback, acceptance, buffering and a
// volume that cannot be opened.
#include "qvlog/qvlogger.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "qvtest/qv_test_support.h"

namespace {

// Runs the logger in a scratch directory and compares the files it leaves with the expected
// messages. LoggerGuard opens a logger, gives it test_clock as its clock and closes it when
// destroyed; test_now holds the time that test and logger share, so a test moves time by assigning
// to it. Limits, resume and callback are set before entries are written, and messages_in strips
// stamp and thread number so that only the texts are compared. Counters are read straight from the
// logger's fields.
int64_t &test_now()
{
    static int64_t now = 0;
    return now;
}

int64_t test_clock()
{
    return test_now();
}

// The messages of a volume, one per line (each test message ends with a line feed).
std::vector<std::string> messages_in(const std::string &path)
{
    // Each line is cut after its first tab, so "1970-01-02 01:01:01 0 \tm1" gives "m1". A line
    // with no tab is kept whole, which lets the same helper read plain files such as the "old1" of
    // the resume test.
    std::vector<std::string> messages;
    const std::string text = qv_test::bytes_of_file(path);
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(begin, end - begin);
        const size_t tab = line.find('\t');
        messages.push_back(tab == std::string::npos ? line : line.substr(tab + 1));
        begin = end + 1;
    }
    return messages;
}

using Messages = std::vector<std::string>;

// A logger writing under dir with a test clock; closed at the end.
struct LoggerGuard {
    // The time goes back to 1000 on every construction, because test_now is static and would carry
    // the last test's time over. Declare the guard after the ScratchDir it takes, so that the
    // logger is closed before the directory object is destroyed.
    LoggerGuard(const qv_test::ScratchDir &dir, const char *suffix = ".log")
        : prefix(dir.at("run")), logger(open_qvlogger(prefix.c_str(), suffix))
    {
        test_now() = 1000;
        if (logger != nullptr)
            set_clock_qvlogger(logger, test_clock);
    }
    ~LoggerGuard() { close_qvlogger(logger); }
    LoggerGuard(const LoggerGuard &) = delete;
    LoggerGuard &operator=(const LoggerGuard &) = delete;

    // The suffix is fixed, so this names only the files of a guard built with the default ".log".
    // Volume 1 is the one being written; higher numbers are older.
    std::string volume(int n) const { return prefix + "-vol-" + std::to_string(n) + ".log"; }
    void write(int n) const { printf_message_qvlogger(logger, "m%d\n", n); }

    // Must stay declared before logger: members are initialised in declaration order, and opening
    // the logger reads prefix.
    std::string prefix;
    qvlogger *logger;
};

}   // namespace

TEST(QvLogger, EntryIsStampThreadTabAndMessage)
{
    qv_test::ScratchDir dir;
    LoggerGuard g(dir, ".bs_log");
    // Held by pointer so that it can be destroyed before the test ends: local time follows TZ as
    // of tzset(), so the second tzset() has to come after zone.reset().
    auto zone = std::make_unique<qv_test::EnvGuard>("TZ", "UTC");   // stamps are local time
    tzset();
    ASSERT_NE(g.logger, nullptr);
    // One day plus 3661 seconds, which is 1 hour, 1 minute and 1 second: hence 1970-01-02 01:01:01
    // in UTC.
    test_now() = 86400 + 3661;
    write_message_qvlogger(g.logger, "x\n");
    EXPECT_EQ(qv_test::bytes_of_file(g.prefix + ".bs_log"), "1970-01-02 01:01:01 0 \tx\n");

    // Built in pieces, still one entry; nothing is added after the message.
    start_message_qvlogger(g.logger);
    add_to_message_qvlogger(g.logger, "a");
    printf_add_to_message_qvlogger(g.logger, "%d", 7);
    finish_message_qvlogger(g.logger);
    EXPECT_EQ(qv_test::bytes_of_file(g.prefix + ".bs_log"),
              "1970-01-02 01:01:01 0 \tx\n1970-01-02 01:01:01 0 \ta7");
    zone.reset();
    tzset();
}

TEST(QvLogger, NumberedVolumesRotateAfterTheEntryPastTheLimit)
{
    qv_test::ScratchDir dir;
    LoggerGuard g(dir);
    set_max_number_of_files_qvlogger(g.logger, 3);
    set_max_number_of_entries_qvlogger(g.logger, 2);
    // The third entry passes the limit of 2 but still goes into the old volume. That volume then
    // becomes volume 2, and a new volume 1 appears only with the next write, so it is missing
    // here.
    for (int i = 1; i <= 3; i++)
        g.write(i);
    EXPECT_FALSE(qv_test::exists(g.volume(1)));
    EXPECT_EQ(messages_in(g.volume(2)), (Messages{"m1", "m2", "m3"}));

    for (int i = 4; i <= 10; i++)
        g.write(i);
    // Nine entries made three rotations and m10 opened a new volume. With three files, 1 is live
    // and only 2 and 3 keep retired entries, so the third rotation already dropped m1 to m3.
    EXPECT_EQ(messages_in(g.volume(1)), (Messages{"m10"}));
    EXPECT_EQ(messages_in(g.volume(2)), (Messages{"m7", "m8", "m9"}));
    EXPECT_EQ(messages_in(g.volume(3)), (Messages{"m4", "m5", "m6"}));

    g.write(11);
    g.write(12);   // the fourth rotation pushes the oldest volume out
    EXPECT_FALSE(qv_test::exists(g.volume(1)));
    EXPECT_EQ(messages_in(g.volume(2)), (Messages{"m10", "m11", "m12"}));
    EXPECT_EQ(messages_in(g.volume(3)), (Messages{"m7", "m8", "m9"}));
    EXPECT_FALSE(qv_test::exists(g.volume(4)));
}

TEST(QvLogger, OneVolumeRotationStartsTheLogAfresh)
{
    qv_test::ScratchDir dir;
    LoggerGuard g(dir);
    set_max_number_of_files_qvlogger(g.logger, 1);
    set_max_number_of_entries_qvlogger(g.logger, 1);
    // The second entry passes the limit of 1. A single file leaves no volume 2 to move to, so m1
    // and m2 are lost.
    g.write(1);
    g.write(2);
    EXPECT_FALSE(qv_test::exists(g.volume(1)));
    g.write(3);
    EXPECT_EQ(messages_in(g.volume(1)), (Messages{"m3"}));
}

TEST(QvLogger, UnnumberedLogKeepsEveryEntryInOneFile)
{
    qv_test::ScratchDir dir;
    LoggerGuard g(dir);
    set_max_number_of_entries_qvlogger(g.logger, 2);
    for (int i = 1; i <= 7; i++)
        g.write(i);
    EXPECT_EQ(messages_in(g.prefix + ".log"), (Messages{"m1", "m2", "m3", "m4", "m5", "m6", "m7"}));
    EXPECT_EQ(g.logger->entries, 1u);   // reset after the third and the sixth entry
}

TEST(QvLogger, SizeLimitCountsStampThreadTabAndMessage)
{
    qv_test::ScratchDir dir;
    LoggerGuard g(dir);
    set_max_number_of_files_qvlogger(g.logger, 2);
    set_max_size_qvlogger(g.logger, 40);   // each entry: 20 + 2 + 1 + 3 = 26 bytes
    // 20 is the date and time with the space behind it, 2 the thread number with its space, and 3
    // the text "m1\n". 26 is within 40, so the volume stays open.
    g.write(1);
    EXPECT_EQ(g.logger->bytes, 26u);
    EXPECT_TRUE(qv_test::exists(g.volume(1)));
    g.write(2);                            // 52 > 40: retired
    EXPECT_FALSE(qv_test::exists(g.volume(1)));
    EXPECT_EQ(messages_in(g.volume(2)), (Messages{"m1", "m2"}));
    EXPECT_EQ(g.logger->bytes, 0u);
}

TEST(QvLogger, AgeLimitRetiresAVolumeOnceItsDeadlinePassed)
{
    qv_test::ScratchDir dir;
    LoggerGuard g(dir);
    set_max_number_of_files_qvlogger(g.logger, 3);
    set_max_time_qvlogger(g.logger, 10);
    g.write(1);              // opened at 1000: deadline 1010
    test_now() = 1010;
    g.write(2);              // not past it
    EXPECT_TRUE(qv_test::exists(g.volume(1)));
    test_now() = 1011;
    g.write(3);              // past it: retired after this entry
    EXPECT_FALSE(qv_test::exists(g.volume(1)));
    EXPECT_EQ(messages_in(g.volume(2)), (Messages{"m1", "m2", "m3"}));
    g.write(4);              // a new volume with deadline 1021
    // Counted from the opening of this volume, 1011 + 10, and not from the old deadline.
    EXPECT_EQ(g.logger->volume_deadline, 1021);
    EXPECT_EQ(messages_in(g.volume(1)), (Messages{"m4"}));
}

TEST(QvLogger, StartWithoutResumeRemovesEarlierVolumes)
{
    qv_test::ScratchDir dir;
    const std::string single = dir.write("run.log", "old\n");
    const std::string v1 = dir.write("run-vol-1.log", "old1\n");
    const std::string v2 = dir.write("run-vol-2.log", "old2\n");
    const std::string v3 = dir.write("run-vol-3.log", "beyond\n");
    LoggerGuard g(dir);
    // The file count and the resume flag have to be set before start_qvlogger, which uses both to
    // decide which names to remove.
    set_max_number_of_files_qvlogger(g.logger, 2);
    set_resume_qvlogger(g.logger, 0);
    start_qvlogger(g.logger);
    EXPECT_FALSE(qv_test::exists(single));
    EXPECT_FALSE(qv_test::exists(v1));
    EXPECT_FALSE(qv_test::exists(v2));
    EXPECT_TRUE(qv_test::exists(v3));   // beyond max_files: not the logger's
}

TEST(QvLogger, StartWithResumeShiftsEarlierVolumesOnce)
{
    qv_test::ScratchDir dir;
    dir.write("run-vol-1.log", "old1\n");
    dir.write("run-vol-2.log", "old2\n");
    dir.write("run-vol-3.log", "old3\n");
    LoggerGuard g(dir);
    set_max_number_of_files_qvlogger(g.logger, 3);
    start_qvlogger(g.logger);
    start_qvlogger(g.logger);   // changes nothing
    EXPECT_FALSE(qv_test::exists(g.volume(1)));
    // A second shift would have moved old1 on to volume 3, so these checks would catch it. old3 is
    // gone because volume 3 was the last of the three allowed.
    EXPECT_EQ(messages_in(g.volume(2)), (Messages{"old1"}));
    EXPECT_EQ(messages_in(g.volume(3)), (Messages{"old2"}));
    EXPECT_STREQ(get_buff_d_string(g.logger->volume_name), g.volume(1).c_str());
    g.write(1);
    EXPECT_EQ(messages_in(g.volume(1)), (Messages{"m1"}));
}

namespace {
// Static so that the plain function pointer given to the logger can reach it. It outlives each
// test, so a test clears it before use.
std::vector<std::pair<std::string, uint64_t>> &handed_over()
{
    static std::vector<std::pair<std::string, uint64_t>> calls;
    return calls;
}
void record_rotation(const char *name, uint64_t user_data)
{
    handed_over().emplace_back(name, user_data);
}
}   // namespace

TEST(QvLogger, CallbackTakesRetiredVolumesInsteadOfShifting)
{
    qv_test::ScratchDir dir;
    handed_over().clear();
    LoggerGuard g(dir);
    set_max_number_of_files_qvlogger(g.logger, 3);
    set_max_number_of_entries_qvlogger(g.logger, 1);
    set_rotation_callback_qvlogger(g.logger, record_rotation, 77);
    start_qvlogger(g.logger);   // resume 1: the name formed at opening
    g.write(1);
    g.write(2);                 // retired: handed over, not moved
    ASSERT_EQ(handed_over().size(), 2u);
    // At the start nothing has been written and the name is still the one formed by open_qvlogger;
    // it goes to the callback like a retired volume.
    EXPECT_EQ(handed_over()[0].first, g.prefix + ".log");
    EXPECT_EQ(handed_over()[1], std::make_pair(g.volume(1), uint64_t{77}));
    EXPECT_EQ(messages_in(g.volume(1)), (Messages{"m1", "m2"}));
    EXPECT_FALSE(qv_test::exists(g.volume(2)));

    rotate_qvlogger(g.logger);  // nothing open: nothing to hand over
    EXPECT_EQ(handed_over().size(), 2u);
}

TEST(QvLogger, RotateAndCloseRetireOnlyAnOpenVolume)
{
    qv_test::ScratchDir dir;
    // On the heap so that the close can happen in the middle of the test. The names are copied
    // into v2 and v3 before the delete, because volume() needs the guard.
    auto *g = new LoggerGuard(dir);
    set_max_number_of_files_qvlogger(g->logger, 3);
    g->write(1);
    rotate_qvlogger(g->logger);
    EXPECT_EQ(messages_in(g->volume(2)), (Messages{"m1"}));
    rotate_qvlogger(g->logger);   // nothing open: volume 2 stays where it is
    EXPECT_EQ(messages_in(g->volume(2)), (Messages{"m1"}));
    EXPECT_FALSE(qv_test::exists(g->volume(3)));

    g->write(2);
    const std::string v2 = g->volume(2);
    const std::string v3 = g->volume(3);
    delete g;                     // close retires the open volume like a rotation
    EXPECT_EQ(messages_in(v2), (Messages{"m2"}));
    EXPECT_EQ(messages_in(v3), (Messages{"m1"}));
}

struct AcceptCase {
    uint32_t level;      // the logger's
    uint32_t mask;       // the logger's
    uint32_t asked_level;
    uint32_t flags;
    int want;
};

TEST(QvLogger, AcceptanceNeedsLevelAndASharedCategoryBit)
{
    // {2, 6, 2, 4} passes: the asked level is not above 2, and 6 & 4 is 4, yet the result must be
    // exactly 1. {1, 2, 1, 1} fails because 2 & 1 is 0, and {1, 1, 2, 1} because level 2 is above
    // 1.
    const AcceptCase cases[] = {
        {1, 1, 1, 1, 1}, {2, 6, 2, 4, 1}, {0, 1, 1, 1, 0}, {1, 0, 1, 1, 0},
        {1, 1, 1, 0, 0}, {1, 2, 1, 1, 0}, {1, 1, 2, 1, 0}, {3, 1, 0, 1, 1},
    };
    qv_test::ScratchDir dir;
    LoggerGuard g(dir);
    for (const AcceptCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.level << " " << c.mask << " " << c.asked_level << " " << c.flags);
        set_level_qvlogger(g.logger, c.level);
        set_flags_qvlogger(g.logger, c.mask);
        EXPECT_EQ(can_log_qvlogger(g.logger, c.asked_level, c.flags), c.want);
    }
    EXPECT_EQ(can_log_qvlogger(nullptr, 1, 1), 0);
}

TEST(QvLogger, LogCallsWriteOnlyWhatIsAccepted)
{
    qv_test::ScratchDir dir;
    LoggerGuard g(dir);
    log_error_qvlogger(nullptr, "ignored %d\n", 1);
    log_message_qvlogger(g.logger, "off\n");             // level 0: the logger is off
    log_message_flag_qvlogger(g.logger, 1, "off\n");
    set_level_qvlogger(g.logger, 1);
    set_flags_qvlogger(g.logger, 2);
    log_message_flag_qvlogger(g.logger, 1, "other category\n");
    // Flags 3 and mask 2 share a bit, so this is written, while flag 1 above shares none with the
    // mask.
    log_message_flag_qvlogger(g.logger, 3, "flag %d\n", 3);
    log_message_qvlogger(g.logger, "FULL\n");            // no category: not held back by the mask
    log_error_qvlogger(g.logger, "error %s\n", "e");
    EXPECT_EQ(messages_in(g.prefix + ".log"), (Messages{"flag 3", "FULL", "error e"}));
}

// Turns variable arguments into the va_list that the function under test takes, with the category
// fixed to 1 so that only keep_buffered and the text differ between calls.
static void log_with_category_one(qvlogger *logger, uint32_t keep_buffered, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    va_log_message_qvlogger(logger, keep_buffered, 1, format, args);
    va_end(args);
}

TEST(QvLogger, KeepBufferedSkipsOneFlush)
{
    qv_test::ScratchDir dir;
    LoggerGuard g(dir);
    set_level_qvlogger(g.logger, 1);
    set_flags_qvlogger(g.logger, 1);
    log_with_category_one(g.logger, 1, "held %d\n", 1);
    // The entry is still in the stream's buffer, so the file reads as empty. That one entry uses
    // up the flag, and the next write flushes both.
    EXPECT_EQ(qv_test::bytes_of_file(g.prefix + ".log"), "");
    EXPECT_EQ(g.logger->keep_buffered, 0u);
    log_with_category_one(g.logger, 0, "flushed\n");
    EXPECT_EQ(messages_in(g.prefix + ".log"), (Messages{"held 1", "flushed"}));
}

TEST(QvLogger, UnopenableVolumeSendsTheEntryToStderrAndIsRetried)
{
    qv_test::ScratchDir dir;
    const std::string prefix = dir.at("later/run");
    qvlogger *logger = open_qvlogger(prefix.c_str(), ".log");
    ASSERT_NE(logger, nullptr);
    set_max_number_of_entries_qvlogger(logger, 1);
    testing::internal::CaptureStderr();
    write_message_qvlogger(logger, "lost?\n");
    const std::string err = testing::internal::GetCapturedStderr();
    // No test clock is set here, so the stamp is not predictable and only the end of the entry,
    // from the thread number on, is compared.
    EXPECT_NE(err.find("0 \tlost?\n"), std::string::npos) << err;
    EXPECT_EQ(logger->entries, 0u);

    ASSERT_EQ(mkdir(dir.at("later").c_str(), 0700), 0);
    write_message_qvlogger(logger, "kept\n");
    EXPECT_EQ(messages_in(prefix + ".log"), (Messages{"kept"}));
    close_qvlogger(logger);
}

TEST(QvLogger, OpenSurvivesEveryAllocationFailure)
{
    qv_test::run_fault_loop([] { return open_qvlogger("p", ".s"); },
                            [](qvlogger *logger) {
                                // Opening alone already forms the name from prefix and suffix and
                                // turns resume on, before any setter or start.
                                EXPECT_STREQ(get_buff_d_string(logger->volume_name), "p.s");
                                EXPECT_EQ(logger->resume, 1u);
                                close_qvlogger(logger);
                            });
}

TEST(QvLogger, ThreadNumberIsAlwaysZero)
{
    EXPECT_EQ(getThreadId(), 0);
    EXPECT_EQ(threadID(12345), 0);
}
