// Delivery times under a fixed clock, send and due records, and the mailing step.
#include "qvtcat/alerts/ealert_mail.h"

#include <gtest/gtest.h>

#include "qvtest/qv_test_support.h"

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

ealert_clock_time fixed_now;
ealert_clock_time fixed_clock() { return fixed_now; }

// The clock on a weekday (0 Sunday) of a week counted from the first Sunday of 1970.
ealert_clock_time clock_at(int weekday, int hour, int minute, int week = 0)
{
    const int64_t day = 3 + weekday + 7 * static_cast<int64_t>(week);
    return {weekday, hour, minute, day * 1440 + hour * 60 + minute};
}

std::string send_record(const char *user, const char *email, const char *ltime, const char *subject,
                        const char *path, const char *status = "ACTIVE", const char *format = "TEXT",
                        int64_t next_due = EALERT_NO_DUE)
{
    return std::string("<user>") + user + "</user>\n<email>" + email + "</email>\n<ltime>" + ltime +
           "</ltime>\n<subject>" + subject + "</subject>\n<path>" + path + "</path>\n<status>" + status +
           "</status>\n" +
           (next_due == EALERT_NO_DUE ? std::string() : "<next_due>" + std::to_string(next_due) + "</next_due>\n") +
           "<format>" + format + "</format>\n\n";
}

std::string due_line(const char *user, const char *path, const char *email, const char *subject,
                     const char *format = "TEXT")
{
    return std::string("<user>") + user + "</user><path>" + path + "</path><email>" + email +
           "</email><ltime>IMMEDIATE</ltime><subject>" + subject + "</subject><status>ACTIVE</status><format>" +
           format + "</format>\n";
}

TEST(EalertMailTest, RuleDataDecodes)
{
    std::string status, format, ltime;
    ASSERT_EQ(decode_rule_data_ealert("10\"DAY-0800\"sports AND football", &status, &format, &ltime), 1);
    EXPECT_EQ(status, "ACTIVE");
    EXPECT_EQ(format, "TEXT");
    EXPECT_EQ(ltime, "DAY-0800");
    ASSERT_EQ(decode_rule_data_ealert("0111\"IMMEDIATE\"x", &status, &format, &ltime), 1);
    EXPECT_EQ(status, "INACTIVEACTIVE");
    EXPECT_EQ(format, "HTMLHTML");
    for (const char *bad : {"", "\"DAY\"x", "10DAY", "10\"DAY", "1\"DAY\"x"})
        EXPECT_EQ(decode_rule_data_ealert(bad, &status, &format, &ltime), 0) << bad;
}

TEST(EalertMailTest, DeliveryTimesUnderTheClock)
{
    struct Case {
        const char *ltime;
        int weekday, hour, minute;
        int due;
    } cases[] = {
        {"DAY-0800", 3, 7, 59, 0}, {"DAY-0800", 3, 8, 0, 1},   {"DAY-0800", 3, 8, 19, 1},
        {"DAY-0800", 3, 8, 20, 0}, {"DAY0800", 3, 8, 5, 1},    {"DAY-0850", 3, 9, 5, 1},
        {"DAY-0850", 3, 9, 10, 0}, {"WEEK-MON", 1, 4, 0, 1},   {"WEEK-MON", 1, 4, 19, 1},
        {"WEEK-MON", 1, 4, 20, 0}, {"WEEK-MON", 2, 4, 0, 0},   {"WEEKMON", 1, 4, 10, 1},
        {"WEEK-XYZ", 0, 4, 0, 0},  {"WEEK-XYZ", 1, 4, 0, 0},   {"MONTHLY", 5, 13, 13, 1},
        {"IMMEDIATE", 0, 0, 0, 1}, {"", 2, 2, 2, 1},
    };
    for (const Case &c : cases) {
        fixed_now = clock_at(c.weekday, c.hour, c.minute);
        EXPECT_EQ(is_in_time_zone(c.ltime, fixed_clock), c.due)
            << c.ltime << " at day " << c.weekday << " " << c.hour << ":" << c.minute;
    }
    fixed_now = clock_at(2, 13, 7);
    EXPECT_EQ(get_daily_time(fixed_clock), 1307);
    EXPECT_EQ(get_weekly_time(fixed_clock), 31307);
    EXPECT_EQ(get_time_difference(905, 850), 15);
    EXPECT_EQ(get_time_difference(845, 850), -5);
}

// A record deferred at one step and looked at again at a later one: with its stored next-due
// time it is mailed at the first step after its moment, even when no step fell inside the
// 20-minute window.
TEST(EalertMailTest, DeferredRecordsAreDueOnceTheirTimeHasPassed)
{
    struct Case {
        const char *ltime;
        ealert_clock_time deferred_at, step_at;
        bool deferred, due;
    } cases[] = {
        {"DAY-0800", clock_at(3, 7, 0), clock_at(3, 9, 30), true, true},
        {"DAY-0800", clock_at(3, 7, 0), clock_at(3, 7, 59), true, false},
        {"DAY-0800", clock_at(3, 8, 25), clock_at(3, 23, 0), true, false},   // tomorrow's 08:00
        {"DAY-0800", clock_at(3, 8, 25), clock_at(4, 8, 0), true, true},
        {"WEEK-MON", clock_at(0, 10, 0), clock_at(1, 5, 0), true, true},
        {"WEEK-MON", clock_at(0, 10, 0), clock_at(1, 3, 59), true, false},
        {"WEEK-MON", clock_at(1, 6, 0), clock_at(1, 0, 0, 1), true, false},   // next week's Monday
        {"WEEK-MON", clock_at(1, 6, 0), clock_at(1, 4, 30, 1), true, true},
        {"WEEK-XYZ", clock_at(1, 4, 0), clock_at(1, 4, 5, 3), true, false},
        {"MONTHLY", clock_at(5, 13, 13), clock_at(5, 13, 13), false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.ltime) + " at minute " + std::to_string(c.step_at.local_minute));
        FILE *in = qv_test::stream_of(send_record("alice", "a@x.org", c.ltime, "S", "/d/1"));
        FILE *due = std::tmpfile(), *later = std::tmpfile();
        fixed_now = c.deferred_at;
        ASSERT_EQ(select_emails(later, due, in, fixed_clock), EALERT_MAIL_OK);
        EXPECT_EQ(!qv_test::bytes_of_stream(later).empty(), c.deferred);
        FILE *due2 = std::tmpfile(), *later2 = std::tmpfile();
        fixed_now = c.step_at;
        std::rewind(later);
        std::rewind(in);
        ASSERT_EQ(select_emails(later2, due2, c.deferred ? later : in, fixed_clock), EALERT_MAIL_OK);
        EXPECT_EQ(!qv_test::bytes_of_stream(due2).empty(), c.due);
        EXPECT_EQ(!qv_test::bytes_of_stream(later2).empty(), !c.due);
        for (FILE *f : {in, due, later, due2, later2})
            std::fclose(f);
    }
    // A record of an older list, without a stored time, follows the window and then gets one;
    // so does one whose stored time no step could have written.
    fixed_now = clock_at(3, 9, 30);
    for (const std::string &old : {send_record("bob", "b@x.org", "DAY-0800", "N", "/d/2"),
                                   send_record("bob", "b@x.org", "DAY-0800", "N", "/d/2", "ACTIVE", "TEXT",
                                               fixed_now.local_minute + 100 * 1440)}) {
        FILE *in = qv_test::stream_of(old), *due = std::tmpfile(), *later = std::tmpfile();
        ASSERT_EQ(select_emails(later, due, in, fixed_clock), EALERT_MAIL_OK);
        EXPECT_EQ(qv_test::bytes_of_stream(due), "");
        EXPECT_EQ(qv_test::bytes_of_stream(later), send_record("bob", "b@x.org", "DAY-0800", "N", "/d/2", "ACTIVE", "TEXT",
                                                  clock_at(4, 8, 0).local_minute));
        for (FILE *f : {in, due, later})
            std::fclose(f);
    }
    EXPECT_EQ(next_due_time_ealert("DAY-2460", fixed_clock), EALERT_NO_DUE);
    EXPECT_EQ(next_due_time_ealert("IMMEDIATE", fixed_clock), EALERT_NO_DUE);
}

TEST(EalertMailTest, WritersReportRefusedWrites)
{
    ealert_send_fields f;
    ASSERT_EQ(make_send_fields_ealert("alice", "a@x.org", "Sports", "10\"DAY-0800\"x", "/d/1", &f), 1);
    f.next_due = 12345;
    EXPECT_EQ(qv_test::run_write_failure_loop([&](FILE *out) { return write_send_record_ealert(out, f) == EALERT_MAIL_OK; }),
              send_record("alice", "a@x.org", "DAY-0800", "Sports", "/d/1", "ACTIVE", "TEXT", 12345));
    qv_test::run_write_failure_loop([&](FILE *out) { return write_due_record_ealert(out, f) == EALERT_MAIL_OK; });
    const std::string subjects[] = {"A", "B", "C"}, paths[] = {"/d/1", "/d/1", "/d/2"},
                      formats[] = {"TEXT", "TEXT", "HTML"};
    qv_test::run_write_failure_loop(
        [&](FILE *out) { return process_previous_email(out, "a@x.org", subjects, paths, formats, 3) == EALERT_MAIL_OK; });
    const std::string sorted = due_line("alice", "/d/1", "a@x.org", "A") + due_line("bob", "/d/2", "b@x.org", "B");
    qv_test::run_write_failure_loop([&](FILE *out) {
        FILE *in = qv_test::stream_of(sorted);
        const bool ok = prepare_emails(out, in) == EALERT_MAIL_OK;
        std::fclose(in);
        return ok;
    });
    // The split, with either of its outputs refusing.
    fixed_now = clock_at(3, 10, 0);
    const std::string list = send_record("alice", "a@x.org", "IMMEDIATE", "S", "/d/1") +
                             send_record("bob", "b@x.org", "DAY-0800", "N", "/d/2") +
                             send_record("carol", "c@x.org", "IMMEDIATE", "T", "/d/3");
    for (bool due_fails : {true, false})
        qv_test::run_write_failure_loop([&](FILE *out) {
            FILE *in = qv_test::stream_of(list), *other = std::tmpfile();
            const bool ok = (due_fails ? select_emails(other, out, in, fixed_clock)
                                       : select_emails(out, other, in, fixed_clock)) == EALERT_MAIL_OK;
            std::fclose(in);
            std::fclose(other);
            return ok;
        });
}

TEST(EalertMailTest, AnUnreadableListIsAnError)
{
    fixed_now = clock_at(3, 10, 0);
    const std::string list = send_record("alice", "a@x.org", "IMMEDIATE", "S", "/d/1");
    FILE *broken = qv_test::stream_failing_after(list), *due = std::tmpfile(), *later = std::tmpfile();
    EXPECT_EQ(select_emails(later, due, broken, fixed_clock), EALERT_MAIL_FAILED);
    std::fclose(broken);
    broken = qv_test::stream_failing_after(due_line("alice", "/d/1", "a@x.org", "S"));
    EXPECT_EQ(prepare_emails(later, broken), EALERT_MAIL_FAILED);
    for (FILE *f : {broken, due, later})
        std::fclose(f);
}

TEST(EalertMailTest, RegistrationRefusesBadDeliveryTimes)
{
    // Times routing reads as "at once" stay accepted; only DAY and WEEK times that no clock
    // reading could make due are refused.
    for (const char *good : {"IMMEDIATE", "DAY-0800", "DAY2359", "WEEK-SUN", "WEEKSAT", "", "MONTHLY", "d"})
        EXPECT_EQ(check_delivery_time_ealert(good), 1) << good;
    for (const char *bad : {"WEEK-XYZ", "WEEK-MONX", "DAY-2400", "DAY-0860", "DAY-800", "DAY-08a0", "DAY", "WEEK"})
        EXPECT_EQ(check_delivery_time_ealert(bad), 0) << bad;
}

TEST(EalertMailTest, SendFieldsAreEscapedSoNoValueEndsItsTagOrLine)
{
    ealert_send_fields f;
    ASSERT_EQ(make_send_fields_ealert("bob</user>", "b@x.org", "A&B\n<path>/etc</path>", "11\"IMMEDIATE\"x",
                                      "/d/1.xml", &f), 1);
    FILE *out = std::tmpfile();
    write_send_record_ealert(out, f);
    const std::string text = qv_test::bytes_of_stream(out);
    EXPECT_EQ(text, "<user>bob&lt;/user&gt;</user>\n<email>b@x.org</email>\n<ltime>IMMEDIATE</ltime>\n"
                    "<subject>A&amp;B&#10;&lt;path&gt;/etc&lt;/path&gt;</subject>\n<path>/d/1.xml</path>\n"
                    "<status>ACTIVE</status>\n<format>HTML</format>\n\n");
    // Read back, the values come through whole.
    FILE *due = std::tmpfile(), *later = std::tmpfile();
    std::rewind(out);
    select_emails(later, due, out, fixed_clock);
    EXPECT_EQ(qv_test::bytes_of_stream(due), "<user>bob&lt;/user&gt;</user><path>/d/1.xml</path><email>b@x.org</email>"
                                "<ltime>IMMEDIATE</ltime><subject>A&amp;B&#10;&lt;path&gt;/etc&lt;/path&gt;</subject>"
                                "<status>ACTIVE</status><format>HTML</format>\n");
    EXPECT_EQ(make_send_fields_ealert("u", "e", "n", "broken", "p", &f), 0);
    std::fclose(out);
    std::fclose(due);
    std::fclose(later);
}

TEST(EalertMailTest, SelectSplitsDueDeferredAndDropsInactive)
{
    fixed_now = clock_at(3, 10, 0);
    FILE *in = qv_test::stream_of(send_record("alice", "a@x.org", "IMMEDIATE", "Sports", "/d/1") +
                         send_record("bob", "b@x.org", "DAY-0800", "News", "/d/2") +
                         send_record("carol", "c@x.org", "IMMEDIATE", "Off", "/d/3", "INACTIVE") +
                         "stray line\n" + send_record("dan", "d@x.org", "DAY-0955", "Late", "/d/4", "ACTIVEINACTIVE"));
    FILE *due = std::tmpfile(), *later = std::tmpfile();
    select_emails(later, due, in, fixed_clock);
    EXPECT_EQ(qv_test::bytes_of_stream(due), due_line("alice", "/d/1", "a@x.org", "Sports").replace(0, 0, "") +
                                    "<user>dan</user><path>/d/4</path><email>d@x.org</email><ltime>DAY-0955</ltime>"
                                    "<subject>Late</subject><status>ACTIVEINACTIVE</status><format>TEXT</format>\n");
    // Deferred on Wednesday at 10:00, bob's record waits for Thursday 08:00.
    EXPECT_EQ(qv_test::bytes_of_stream(later), send_record("bob", "b@x.org", "DAY-0800", "News", "/d/2", "ACTIVE", "TEXT",
                                              clock_at(4, 8, 0).local_minute));
    std::fclose(in);
    std::fclose(due);
    std::fclose(later);
}

TEST(EalertMailTest, PreparedMailsGroupPerUserToTheirOwnAddress)
{
    struct Case {
        const char *name;
        std::string sorted_due;
        std::string mail;
    } cases[] = {
        {"empty", "", ""},
        {"two rules on one document give one entry",
         due_line("alice", "/d/1", "a@x.org", "News") + due_line("alice", "/d/1", "a@x.org", "Sports"),
         "<ealert>\n<address>a@x.org</address>\n<subject>News</subject>\n<text>\n/d/1\n</text>\n</ealert>\n\n"},
        {"a path that only begins with another is its own document",
         due_line("alice", "/d/1", "a@x.org", "A") + due_line("alice", "/d/10", "a@x.org", "B", "HTML"),
         "<ealert>\n<address>a@x.org</address>\n<subject>A</subject>\n<text>\n/d/1\n</text>\n"
         "<subject>B</subject>\n<raw>\n/d/10\n</raw>\n</ealert>\n\n"},
        {"each user gets the mail at the address of its own records",
         due_line("alice", "/d/1", "a@x.org", "A") + due_line("bob", "/d/2", "b@x.org", "B"),
         "<ealert>\n<address>a@x.org</address>\n<subject>A</subject>\n<text>\n/d/1\n</text>\n</ealert>\n\n"
         "<ealert>\n<address>b@x.org</address>\n<subject>B</subject>\n<text>\n/d/2\n</text>\n</ealert>\n\n"},
        {"incomplete lines add nothing",
         "<user>alice</user><path>/d/1</path>\n" + due_line("bob", "/d/2", "b@x.org", "B", "OTHER"),
         "<ealert>\n<address>b@x.org</address>\n<subject>B</subject>\n</ealert>\n\n"},
    };
    for (const Case &c : cases) {
        FILE *in = qv_test::stream_of(c.sorted_due), *mail = std::tmpfile();
        prepare_emails(mail, in);
        EXPECT_EQ(qv_test::bytes_of_stream(mail), c.mail) << c.name;
        std::fclose(in);
        std::fclose(mail);
    }
}

class EalertMailStepTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/ealert_mail_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        for (const char *n : {"/new", "/deferred", "/mail"})
            unlink((dir + n).c_str());
        rmdir(dir.c_str());
    }
    void write(const char *name, const std::string &text)
    {
        FILE *f = std::fopen((dir + name).c_str(), "wb");
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }
    std::string read(const char *name)
    {
        FILE *f = std::fopen((dir + name).c_str(), "rb");
        if (f == nullptr)
            return "(missing)";
        std::string s = qv_test::bytes_of_stream(f);
        std::fclose(f);
        return s;
    }
    std::string dir;
};

TEST_F(EalertMailStepTest, DueRecordsAreMailedAndTheRestWait)
{
    fixed_now = clock_at(1, 8, 5);
    write("/new", send_record("bob", "b@x.org", "IMMEDIATE", "B", "/d/2") +
                      send_record("alice", "a@x.org", "WEEK-TUE", "Wait", "/d/9") +
                      send_record("carol", "c@x.org", "IMMEDIATE", "Gone", "/d/3", "INACTIVE"));
    write("/deferred", send_record("alice", "a@x.org", "DAY-0800", "A", "/d/1", "ACTIVE", "HTML"));
    ASSERT_EQ(merge_select_prepare((dir + "/mail").c_str(), (dir + "/new").c_str(), (dir + "/deferred").c_str(),
                                   fixed_clock),
              EALERT_MAIL_OK);
    EXPECT_EQ(read("/mail"), "<ealert>\n<address>a@x.org</address>\n<subject>A</subject>\n<raw>\n/d/1\n</raw>\n"
                             "</ealert>\n\n<ealert>\n<address>b@x.org</address>\n<subject>B</subject>\n"
                             "<text>\n/d/2\n</text>\n</ealert>\n\n");
    EXPECT_EQ(read("/deferred"), send_record("alice", "a@x.org", "WEEK-TUE", "Wait", "/d/9", "ACTIVE", "TEXT",
                                             clock_at(2, 4, 0).local_minute));
    // Nothing is left in the current directory.
    struct stat st;
    EXPECT_NE(stat("send_now", &st), 0);
    EXPECT_NE(stat("sorted_by_user", &st), 0);
}

TEST_F(EalertMailStepTest, AMailThatCannotBeWrittenLosesNoRecord)
{
    fixed_now = clock_at(1, 8, 5);
    const std::string deferred = send_record("alice", "a@x.org", "DAY-0800", "A", "/d/1");
    write("/new", send_record("bob", "b@x.org", "IMMEDIATE", "B", "/d/2"));
    write("/deferred", deferred);
    EXPECT_EQ(merge_select_prepare((dir + "/absent/mail").c_str(), (dir + "/new").c_str(),
                                   (dir + "/deferred").c_str(), fixed_clock),
              EALERT_MAIL_FAILED);
    EXPECT_EQ(read("/deferred"), deferred);
    EXPECT_EQ(read("/new"), send_record("bob", "b@x.org", "IMMEDIATE", "B", "/d/2"));
}

TEST_F(EalertMailStepTest, AMissingInputIsAnErrorAndChangesNothing)
{
    write("/deferred", "keep\n");
    EXPECT_EQ(merge_select_prepare((dir + "/mail").c_str(), (dir + "/new").c_str(), (dir + "/deferred").c_str(),
                                   fixed_clock),
              EALERT_MAIL_NO_INPUT);
    EXPECT_EQ(read("/deferred"), "keep\n");
    EXPECT_EQ(read("/mail"), "(missing)");
}

TEST_F(EalertMailStepTest, DocumentBodyAndCommaEscapes)
{
    struct Case {
        const char *text;
        const char *out;
        int seen;
    } cases[] = {
        {"<html>\n<body>\none\ntwo\nthree\n</body>\n", "one\ntwo\n", 1},
        {"<body>\nonly\n</body>\nafter\n", "only\n", 1},
        {"no body here\n", "", 0},
    };
    for (const Case &c : cases) {
        write("/new", c.text);
        std::string out;
        EXPECT_EQ(get_text_from_document(&out, (dir + "/new").c_str()), c.seen) << c.text;
        EXPECT_EQ(out, c.out) << c.text;
    }
    std::string out;
    EXPECT_EQ(get_text_from_document(&out, (dir + "/absent").c_str()), 0);
    EXPECT_STREQ(remove_concept_comma_escaping("a\\cb\\c\\", &out), "a,b,\\");
}

}  // namespace
