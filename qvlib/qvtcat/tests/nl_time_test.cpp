// Natural-language time: the calendar table under a fixed clock, time expressions on the
// 12-hour clock, failures, the query and result lifecycle, the file record (round trip,
// every cut, bad headers, failing writes) and the configuration file.
#include "qvtcat/nl_time/nl_time.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvstd/object_pools.h"
#include "qvtcat/nl_time/nl_time_calendar.h"
#include "qvtcat/tests/nl_time_fixture.h"
#include "qvtest/qv_test_support.h"
#include "qvzp/qv_time.h"

namespace {

using nl_time_fixture::full_object;

int64_t epoch_of(int year, int month, int day, int hour, int minute)
{
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    return static_cast<int64_t>(timegm(&tm));
}

std::string text_of(const qv_time *t)
{
    if (t == nullptr)
        return "none";
    char out[40];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d:%02d", t->year, t->month, t->day, t->hour, t->minute,
                  t->second);
    return out;
}

std::string bytes_of(const nl_time *t)
{
    FILE *f = tmpfile();
    const bool ok = write_nl_time(f, t) == 1;
    rewind(f);
    std::string bytes = ok ? qv_test::rest_of_stream(f) : std::string();
    p_fclose(f);
    return bytes;
}

nl_time *read_back(const std::string &bytes)
{
    FILE *f = qv_test::stream_of(bytes);
    nl_time *t = read_nl_time(f);
    p_fclose(f);
    return t;
}

std::string words_to_bytes(const std::vector<int32_t> &words)
{
    FILE *f = tmpfile();
    for (int32_t w : words)
        qv_write_int32_t(f, w);
    rewind(f);
    std::string bytes = qv_test::rest_of_stream(f);
    p_fclose(f);
    return bytes;
}

class NlTime : public lei_test::registered_kinds {
  protected:
    void SetUp() override
    {
        lei_test::registered_kinds::SetUp();
        object_ = full_object(dir_);
        ASSERT_NE(object_->day_lei->fst_rules, nullptr);
        ASSERT_NE(object_->day_norm, nullptr);
        ASSERT_NE(object_->time_norm, nullptr);
        engine_ = init_nl_time_engine();
        query_ = init_nl_time_query();
        result_ = init_nl_time_result();
        ASSERT_NE(engine_, nullptr);
        ASSERT_NE(query_, nullptr);
        ASSERT_NE(result_, nullptr);
    }
    void TearDown() override
    {
        rm_nl_time_result(result_, 0);
        rm_nl_time_query(query_, 0);
        free_nl_time_engine(engine_);
        rm_nl_time(object_, 0);
    }
    // The outcome and the time for the day and time strings (null: unset) at the clock.
    std::string ask(int64_t clock, const char *day, const char *time)
    {
        clear_nl_time_query(query_);
        set_clock_nl_time_query(query_, clock, "GMT");
        if (day != nullptr)
            set_day_string_nl_time_query(query_, day);
        if (time != nullptr)
            set_time_string_nl_time_query(query_, time);
        const int outcome = get_time_nl_time(result_, query_, object_, engine_);
        return std::to_string(outcome) + " " + text_of(get_qv_time_nl_time_result(result_));
    }

    qv_test::ScratchDir dir_;
    nl_time *object_ = nullptr;
    nl_time_engine *engine_ = nullptr;
    nl_time_query *query_ = nullptr;
    nl_time_result *result_ = nullptr;
};

// New Year's Eve 2026, a Thursday, at 15:30.
const int64_t kEve = epoch_of(2026, 12, 31, 15, 30);

TEST_F(NlTime, DayExpressionsFollowTheCalendar)
{
    struct row {
        const char *day;
        const char *want;
    };
    const std::vector<row> rows = {
        {"today", "1 2026-12-31 15:30:00"},
        {"tomorrow", "1 2027-01-01 15:30:00"},   // into the next year
        {"yesterday", "1 2026-12-30 15:30:00"},
        {"next month 5th", "1 2027-01-05 15:30:00"},   // December's next month
        {"12/25/2024", "1 2024-12-25 15:30:00"},
        {"12-25-2024", "1 2024-12-25 15:30:00"},
        {"friday", "1 2027-01-01 15:30:00"},        // the week runs Monday to Sunday
        {"monday", "1 2026-12-28 15:30:00"},
        {"next friday", "1 2027-01-08 15:30:00"},
    };
    for (const row &r : rows)
        EXPECT_EQ(ask(kEve, r.day, nullptr), r.want) << r.day;
    // Neither string: the clock's own time.
    EXPECT_EQ(ask(kEve, nullptr, nullptr), "1 2026-12-31 15:30:00");
}

TEST_F(NlTime, UnrecognisedOrUnnormalisedDaysGiveZero)
{
    // Nothing recognised on a fresh result: no value at all.
    EXPECT_EQ(ask(kEve, "gibberish", nullptr), "0 none");
    // A predicate without a meaning here leaves no value where there was none...
    EXPECT_EQ(ask(kEve, "someday", nullptr), "0 none");
    // ...and keeps the one there was.
    EXPECT_EQ(ask(kEve, "tomorrow", nullptr), "1 2027-01-01 15:30:00");
    EXPECT_EQ(ask(kEve, "someday", nullptr), "1 2027-01-01 15:30:00");
    EXPECT_EQ(ask(kEve, "gibberish", nullptr).substr(0, 1), "0");
    // Recognised but unknown to the classifier, and a written date without a year.
    EXPECT_EQ(ask(kEve, "next month 7th", nullptr).substr(0, 1), "0");
    EXPECT_EQ(ask(kEve, "12/25", nullptr).substr(0, 1), "0");
    // A day that failed is not rescued by a clock time on an earlier value.
    EXPECT_EQ(ask(kEve, "gibberish", "at 5").substr(0, 1), "0");
}

TEST_F(NlTime, TimeExpressionsOnTheTwelveHourClock)
{
    struct row {
        int64_t clock;
        const char *day;
        const char *time;
        const char *want;
    };
    const int64_t nine = epoch_of(2026, 12, 31, 9, 0);
    const int64_t morning = epoch_of(2026, 6, 10, 9, 45);
    const std::vector<row> rows = {
        {kEve, nullptr, "4", "1 2026-12-31 16:00:00"},      // the coming 4 pm
        {kEve, nullptr, "2", "1 2027-01-01 02:00:00"},      // 2 pm has passed: 2 am tomorrow
        {nine, nullptr, "12", "1 2026-12-31 12:00:00"},     // noon
        {nine, nullptr, "4", "1 2026-12-31 16:00:00"},
        {morning, nullptr, "9", "0 2026-06-10 09:45:00"},   // "9" is not in the classifier
        {epoch_of(2026, 6, 10, 4, 30), nullptr, "4", "1 2026-06-10 16:00:00"},   // 4:00 am has passed
        {epoch_of(2026, 6, 10, 16, 30), nullptr, "4", "1 2026-06-11 04:00:00"},
        {epoch_of(2026, 6, 10, 16, 0), nullptr, "4", "1 2026-06-10 16:00:00"},
        {kEve, nullptr, "12", "1 2027-01-01 00:00:00"},     // midnight after noon is tomorrow's
        {kEve, nullptr, "at 5", "1 2026-12-31 05:00:00"},
        {kEve, nullptr, "in 2", "1 2026-12-31 17:30:00"},
        {kEve, "tomorrow", "at 5", "1 2027-01-01 05:00:00"},
        {kEve, nullptr, "whenever", "0 2026-12-31 15:30:00"},
    };
    for (const row &r : rows)
        EXPECT_EQ(ask(r.clock, r.day, r.time), r.want) << r.time << " at " << r.clock;
    // Without relative time the hours that read the clock leave the time alone.
    set_relative_time_nl_time_query(query_, 0);
    EXPECT_EQ(ask(kEve, nullptr, "4"), "1 2026-12-31 15:30:00");
    EXPECT_EQ(ask(kEve, nullptr, "in 2"), "1 2026-12-31 15:30:00");
    EXPECT_EQ(ask(kEve, nullptr, "at 5"), "1 2026-12-31 05:00:00");
}

TEST(NlTimeCalendar, ClockTextsAndWrittenNumbers)
{
    int32_t h = 0, m = 0;
    EXPECT_EQ(parse_clock_nl_time(&h, &m, "16:05"), 1);
    EXPECT_EQ(h * 100 + m, 1605);
    for (const char *bad : {"", "16", ":05", "16:", "1x:05", "16:05pm", "-1:00"})
        EXPECT_EQ(parse_clock_nl_time(&h, &m, bad), 0) << bad;
}

TEST_F(NlTime, QueryAndResultAreReusedAndReleased)
{
    EXPECT_EQ(query_->relative_time, 1);
    EXPECT_EQ(set_day_string_nl_time_query(query_, "tomorrow"), 1);
    EXPECT_EQ(set_time_string_nl_time_query(query_, "at 5"), 1);
    clear_nl_time_query(query_);
    EXPECT_EQ(query_->has_day + query_->has_time, 0);
    // Many calls, through every branch, give each value they do not keep back: the pools stay
    // as small as a few calls need.
    for (int i = 0; i < 50; i++)
        for (const char *day : {"tomorrow", "gibberish", "someday", "next month 7th", "friday"})
            ask(kEve, day, "4");
    EXPECT_LE(engine_->times->times->object_count, 3u);
    EXPECT_LE(engine_->times->deltas->object_count, 1u);
    EXPECT_EQ(ask(kEve, "tomorrow", "4"), "1 2027-01-01 16:00:00");
    // Without a set clock the system's is read.
    clear_clock_nl_time_query(query_);
    clear_nl_time_query(query_);
    EXPECT_EQ(get_time_nl_time(result_, query_, object_, engine_), 1);
    EXPECT_GE(get_year_qv_time(get_qv_time_nl_time_result(result_)), 2024);
    // Missing pieces give 0.
    EXPECT_EQ(get_time_nl_time(result_, query_, nullptr, engine_), 0);
    nl_time *empty = init_nl_time();
    set_day_string_nl_time_query(query_, "tomorrow");
    EXPECT_EQ(get_time_nl_time(result_, query_, empty, engine_), 0);
    rm_nl_time(empty, 0);
}

TEST_F(NlTime, ReleaseFollowsOwnerAndCount)
{
    nl_time *t = init_nl_time();
    t->owner = 7;
    t->count = 2;
    rm_nl_time(t, 0);   // another owner: nothing
    EXPECT_EQ(t->count, 2u);
    rm_nl_time(t, 7);
    EXPECT_EQ(t->count, 1u);
    rm_nl_time(t, 7);   // freed (ASan would see a leak otherwise)
    rm_nl_time(nullptr, 0);
}

// ---------------------------------------------------------------- file

TEST_F(NlTime, RecordRoundTripsAndReadsTheSame)
{
    const std::string bytes = bytes_of(object_);
    ASSERT_FALSE(bytes.empty());
    nl_time *back = read_back(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->day_lei->count, 1u);
    EXPECT_EQ(bytes_of(back), bytes);
    // The read object answers as the built one.
    nl_time *built = object_;
    const std::string want = ask(kEve, "next friday", "2");
    object_ = back;
    EXPECT_EQ(ask(kEve, "next friday", "2"), want);
    object_ = built;
    rm_nl_time(back, 0);
    // Absent parts are one word each.
    nl_time *empty = init_nl_time();
    EXPECT_EQ(bytes_of(empty), words_to_bytes({NL_TIME_TYPE, 1, 100000000, 100000000, 100000000, 100000000}));
    nl_time *empty_back = read_back(bytes_of(empty));
    ASSERT_NE(empty_back, nullptr);
    EXPECT_EQ(empty_back->day_lei, nullptr);
    EXPECT_EQ(empty_back->time_norm, nullptr);
    rm_nl_time(empty_back, 0);
    rm_nl_time(empty, 0);
}

TEST_F(NlTime, EveryCutGivesAnErrorNotACrash)
{
    const std::string bytes = bytes_of(object_);
    for (size_t n = 0; n < bytes.size(); n += (n < 200 ? 1 : 13)) {
        qv_test::ErrorRecorder errors;
        nl_time *t = read_back(bytes.substr(0, n));
        EXPECT_EQ(t, nullptr) << n;
        rm_nl_time(t, 0);
    }
}

TEST_F(NlTime, BadHeadersAreNamed)
{
    struct row {
        std::vector<int32_t> words;
        const char *message;
    };
    const std::vector<row> rows = {
        {{12345, 1}, "Incorrect file type"},
        {{NL_TIME_TYPE, 2}, "Unknown version"},
    };
    for (const row &r : rows) {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_back(words_to_bytes(r.words)), nullptr);
        EXPECT_TRUE(errors.any_contains(r.message)) << errors.last();
    }
}

TEST_F(NlTime, WriterReportsEveryFailedWrite)
{
    const std::string whole = qv_test::run_write_failure_loop([&](FILE *f) { return write_nl_time(f, object_) == 1; });
    EXPECT_EQ(whole, bytes_of(object_));
}

TEST_F(NlTime, SaveAndLoadGoThroughTheFileHeader)
{
    const std::string path = dir_.path() + "/time.nlt";
    ASSERT_EQ(save_nl_time(path.c_str(), object_), 1);
    nl_time *back = load_nl_time(path.c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(bytes_of(back), bytes_of(object_));
    rm_nl_time(back, 0);
    const std::string other = dir_.write("other.bin", words_to_bytes({1, 12345, NL_TIME_TYPE, 1}));
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(load_nl_time(other.c_str()), nullptr);
    EXPECT_EQ(load_nl_time((dir_.path() + "/missing").c_str()), nullptr);
    EXPECT_EQ(errors.count(), 0u);
}

TEST_F(NlTime, ConfigurationLoadsEachPart)
{
    const std::string day = dir_.path() + "/day.lei", time = dir_.path() + "/time.lei";
    const std::string day_norm = dir_.path() + "/day.cl", time_norm = dir_.path() + "/time.cl";
    ASSERT_EQ(save_lei(day.c_str(), object_->day_lei), 1);
    ASSERT_EQ(save_lei(time.c_str(), object_->time_lei), 1);
    ASSERT_EQ(save_classifier(day_norm.c_str(), object_->day_norm), 1);
    ASSERT_EQ(save_classifier(time_norm.c_str(), object_->time_norm), 1);
    const std::string conf = dir_.write("nl.conf", "# parts\nDAY_LEI:" + day + "\r\nTIME_LEI:" + time +
                                                       "\nNORM_DAY:" + day_norm + "\nNORM_TIME:" + time_norm +
                                                       "\nOTHER:x\n");
    nl_time *t = build_from_conf_nl_time(conf.c_str());
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->day_lei, nullptr);
    ASSERT_NE(t->time_lei, nullptr);
    ASSERT_NE(t->day_norm, nullptr);
    ASSERT_NE(t->time_norm, nullptr);
    EXPECT_EQ(t->day_lei->count, 1u);
    nl_time *built = object_;
    object_ = t;
    EXPECT_EQ(ask(kEve, "tomorrow", "at 5"), "1 2027-01-01 05:00:00");
    object_ = built;
    rm_nl_time(t, 0);
    // A missing part file leaves that part absent; a missing configuration gives none.
    nl_time *partial = build_from_conf_nl_time(dir_.write("p.conf", "DAY_LEI:" + dir_.path() + "/none\n").c_str());
    ASSERT_NE(partial, nullptr);
    EXPECT_EQ(partial->day_lei, nullptr);
    rm_nl_time(partial, 0);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(build_from_conf_nl_time((dir_.path() + "/missing.conf").c_str()), nullptr);
    EXPECT_TRUE(errors.any_contains("Unable to open")) << errors.last();
}

}  // namespace

// Each day predicate on its own, with arguments the fixture's one-argument rules cannot give.
TEST(NlTimeCalendar, DayPredicatesAcrossMonthYearAndLeapDay)
{
    qv_test::ScratchDir dir;
    classifier *cl = nl_time_fixture::norm_classifier(
        dir, "days.txt",
        "MONTH|feb,2\nMONTH|march,3\nNUMDAY|1st,1\nNUMDAY|29th,29\nNUMDAY|31st,31\nNUMBER|two,2\n"
        "WEEKDAY|monday,0\nWEEKDAY|sunday,6\n");
    ASSERT_NE(cl, nullptr);
    classifier_engine *lookup = init_classifier_engine();
    qv_time_engine *times = init_qv_time_engine();
    d_string *key = init_d_string(16);
    d_string *info = init_d_string(16);
    const nl_time_norm norm{cl, lookup, key, info};
    struct row {
        int64_t now;
        const char *predicate;
        std::vector<const char *> args;
        const char *want;   // "failed", "unknown" or the day
    };
    const int64_t eve = epoch_of(2026, 12, 31, 15, 30);   // a Thursday
    const std::vector<row> rows = {
        {epoch_of(2028, 2, 28, 8, 0), "tomorrow", {}, "2028-02-29 08:00:00"},   // leap year
        {epoch_of(2027, 2, 28, 8, 0), "tomorrow", {}, "2027-03-01 08:00:00"},
        {epoch_of(2027, 1, 1, 8, 0), "yesterday", {}, "2026-12-31 08:00:00"},
        {epoch_of(2027, 1, 15, 8, 0), "last_Month", {"1st"}, "2026-12-01 08:00:00"},
        {epoch_of(2027, 1, 31, 8, 0), "next_Month", {"31st"}, "2027-03-03 08:00:00"},   // 31 February rolls on
        {eve, "exact_Month", {"31st", "march"}, "2026-03-31 15:30:00"},
        {eve, "exact_Day", {"1st"}, "2026-12-01 15:30:00"},
        {eve, "exact_dateMonth", {"feb", "29th", "2028"}, "2028-02-29 15:30:00"},
        {eve, "exact_dateMonth", {"feb", "29th", "2027"}, "2027-03-01 15:30:00"},
        {eve, "next_Year", {"", "1st", "march"}, "2027-03-01 15:30:00"},
        {eve, "last_Year", {"", "29th", "feb"}, "2025-03-01 15:30:00"},
        {eve, "this_weekday", {"sunday"}, "2027-01-03 15:30:00"},
        {epoch_of(2027, 1, 3, 8, 0), "this_weekday", {"monday"}, "2026-12-28 08:00:00"},   // from a Sunday
        {eve, "last_weekday", {"monday"}, "2026-12-21 15:30:00"},
        {eve, "in_weeks", {"sunday", "two"}, "2027-01-17 15:30:00"},
        {eve, "exact_date", {"2/29/2028"}, "2028-02-29 15:30:00"},
        {eve, "exact_date", {"12/25/2024/1"}, "failed"},
        {eve, "exact_date", {"12//2024"}, "failed"},
        {eve, "exact_date", {"dec/25/2024"}, "failed"},
        {eve, "exact_dateMonth", {"june", "1st", "2027"}, "failed"},   // month unknown, later look-ups found
        {eve, "exact_dateMonth", {"feb", "1st", "next"}, "failed"},
        {eve, "in_weeks", {"sunday", "many"}, "failed"},
        {eve, "next_Year", {"", "1st"}, "failed"},   // a missing argument is an empty text
        {eve, "someday", {"1st"}, "unknown"},
    };
    // Written numbers at the edge of what is read: an answer or a failure, never a fault.
    for (const char *date : {"1/1/999999", "999999/1/2024", "1/999999/2024", "-999999/-999999/-999999", "0/0/0"}) {
        qv_time *value = get_time_qv_time_engine(times, eve, "GMT");
        const char *arg[] = {date};
        apply_day_predicate_nl_time(value, "exact_date", arg, 1, norm, times);
        release_time_qv_time_engine(times, value);
    }
    for (const row &r : rows) {
        qv_time *value = get_time_qv_time_engine(times, r.now, "GMT");
        ASSERT_NE(value, nullptr);
        const std::string before = text_of(value);
        const nl_time_day_outcome outcome = apply_day_predicate_nl_time(
            value, r.predicate, r.args.data(), static_cast<uint32_t>(r.args.size()), norm, times);
        const std::string got = outcome == NL_TIME_DAY_FAILED    ? "failed"
                                : outcome == NL_TIME_DAY_UNKNOWN ? (text_of(value) == before ? "unknown" : "moved")
                                                                 : text_of(value);
        EXPECT_EQ(got, r.want) << r.predicate << " " << (r.args.empty() ? "" : r.args[0]);
        release_time_qv_time_engine(times, value);
    }
    free_d_string(info);
    free_d_string(key);
    free_qv_time_engine(times);
    rm_classifier_engine(lookup, 0);
    rm_classifier(cl, 0);
}

// "Now" is read in the query's zone: late on 31 December in New York is already 1 January
// in GMT, and "tomorrow" follows the local date.
TEST_F(NlTime, TheClockIsReadInTheQueryZone)
{
    const int64_t clock = epoch_of(2027, 1, 1, 3, 0);
    clear_nl_time_query(query_);
    set_clock_nl_time_query(query_, clock, "America/New_York");
    set_day_string_nl_time_query(query_, "tomorrow");
    EXPECT_EQ(get_time_nl_time(result_, query_, object_, engine_), 1);
    EXPECT_EQ(text_of(get_qv_time_nl_time_result(result_)), "2027-01-01 22:00:00");
    // At 22:00 local the coming "2" is 2 am; at GMT's 03:00 it is 2 pm.
    set_day_string_nl_time_query(query_, "today");
    set_time_string_nl_time_query(query_, "2");
    EXPECT_EQ(get_time_nl_time(result_, query_, object_, engine_), 1);
    EXPECT_EQ(text_of(get_qv_time_nl_time_result(result_)), "2027-01-01 02:00:00");
    EXPECT_EQ(ask(clock, "today", "2"), "1 2027-01-01 14:00:00");
    EXPECT_EQ(ask(clock, "tomorrow", nullptr), "1 2027-01-02 03:00:00");
    // A day on is the same clock time across the change to summer time (8 March 2026).
    clear_nl_time_query(query_);
    set_clock_nl_time_query(query_, epoch_of(2026, 3, 7, 20, 30), "America/New_York");
    set_day_string_nl_time_query(query_, "tomorrow");
    EXPECT_EQ(get_time_nl_time(result_, query_, object_, engine_), 1);
    EXPECT_EQ(text_of(get_qv_time_nl_time_result(result_)), "2026-03-08 15:30:00");
}
