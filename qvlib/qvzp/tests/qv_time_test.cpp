// Calendar time: renormalising setters and arithmetic, zone changes, deltas, formatting and
// parsing, the pool, and what happens with times the zone skips or cannot hold.
#include "qvzp/qv_time.h"

#include <climits>
#include <string>

#include <gtest/gtest.h>

#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"

namespace {

// The eight calendar fields of a record, copied out so that a whole state can be compared at once.
// Months, days and julian days count from 1, while weekdays run from 0 for Monday to 6 for Sunday.
// So Wednesday 2014-08-13 has weekday 2 and julian day 225.
struct Fields {
    int year, month, day, hour, minute, second, weekday, julian_day;
};

// Reads through the public getters, in the order in which Fields declares its members. The braces
// fill them by position, so the two orders must stay the same.
Fields fields_of(const qv_time *t)
{
    return {get_year_qv_time(t),   get_month_qv_time(t),   get_day_qv_time(t),     get_hour_qv_time(t),
            get_minute_qv_time(t), get_second_qv_time(t), get_weekday_qv_time(t), get_julian_day_qv_time(t)};
}

// Includes the weekday and the julian day, so a setter that moves the date but leaves these two
// stale fails the comparison. EXPECT_EQ needs this operator.
bool operator==(const Fields &a, const Fields &b)
{
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
           a.second == b.second && a.weekday == b.weekday && a.julian_day == b.julian_day;
}

// GoogleTest prints both sides of a failed comparison with this operator instead of dumping raw
// bytes.
std::ostream &operator<<(std::ostream &out, const Fields &f)
{
    return out << f.year << "-" << f.month << "-" << f.day << " " << f.hour << ":" << f.minute << ":" << f.second
               << " weekday " << f.weekday << " day " << f.julian_day;
}

// A record owned by the test.
struct Time {
    explicit Time(qv_time *t) : time(t) {}
    // Frees the record on every way out, including the early return of a failed ASSERT.
    ~Time() { free_qv_time(time); }
    // A copy would hold the same pointer and free it a second time.
    Time(const Time &) = delete;
    Time &operator=(const Time &) = delete;
    qv_time *time;
};

// GMT has no summer time, so the expected hours in these tests hold in any season and on any
// machine.
qv_time *gmt(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return init_elements_qv_time(year, month, day, hour, minute, second, "GMT");
}

// ---------------------------------------------------------------- renormalisation

struct SetCase {
    const char *what;
    // A plain function pointer: the table's lambdas capture nothing and so convert to it.
    void (*apply)(qv_time *);
    // The full state after the call, with every carry done. For "elements", 29 February 2014 at
    // 25:00 is first 1 March at 25:00, then 2 March at 01:00. For "add a million seconds", 1000000
    // seconds are 11 days, 13:46:40, which leads from the 13th at 10:00 to the 24th at 23:46:40.
    Fields want;
};

// All start from Wednesday 2014-08-13 10:00:00 GMT.
const SetCase kSetters[] = {
    {"weekday 0", [](qv_time *t) { set_weekday_qv_time(t, 0); }, {2014, 8, 11, 10, 0, 0, 0, 223}},
    {"weekday 6", [](qv_time *t) { set_weekday_qv_time(t, 6); }, {2014, 8, 17, 10, 0, 0, 6, 229}},
    {"julian day 1", [](qv_time *t) { set_julian_day_qv_time(t, 1); }, {2014, 1, 1, 10, 0, 0, 2, 1}},
    {"julian day 366", [](qv_time *t) { set_julian_day_qv_time(t, 366); }, {2015, 1, 1, 10, 0, 0, 3, 1}},
    {"month 13", [](qv_time *t) { set_month_qv_time(t, 13); }, {2015, 1, 13, 10, 0, 0, 1, 13}},
    {"month 0", [](qv_time *t) { set_month_qv_time(t, 0); }, {2013, 12, 13, 10, 0, 0, 4, 347}},
    {"day 0", [](qv_time *t) { set_day_qv_time(t, 0); }, {2014, 7, 31, 10, 0, 0, 3, 212}},
    {"day 32", [](qv_time *t) { set_day_qv_time(t, 32); }, {2014, 9, 1, 10, 0, 0, 0, 244}},
    {"hour 24", [](qv_time *t) { set_hour_qv_time(t, 24); }, {2014, 8, 14, 0, 0, 0, 3, 226}},
    {"hour -1", [](qv_time *t) { set_hour_qv_time(t, -1); }, {2014, 8, 12, 23, 0, 0, 1, 224}},
    {"minute 61", [](qv_time *t) { set_minute_qv_time(t, 61); }, {2014, 8, 13, 11, 1, 0, 2, 225}},
    {"second -1", [](qv_time *t) { set_second_qv_time(t, -1); }, {2014, 8, 13, 9, 59, 59, 2, 225}},
    {"year 2012", [](qv_time *t) { set_year_qv_time(t, 2012); }, {2012, 8, 13, 10, 0, 0, 0, 226}},
    {"elements", [](qv_time *t) { set_elements_qv_time(t, 2014, 2, 29, 25, 0, 0); }, {2014, 3, 2, 1, 0, 0, 6, 61}},
    {"epoch seconds", [](qv_time *t) { set_seconds_since_the_epoch_qv_time(t, 0); }, {1970, 1, 1, 0, 0, 0, 3, 1}},
    {"add a month", [](qv_time *t) { add_elements_qv_time(t, 0, 1, 0, 0, 0, 0); }, {2014, 9, 13, 10, 0, 0, 5, 256}},
    {"add everything", [](qv_time *t) { add_elements_qv_time(t, 1, 1, 1, 1, 1, 1); },
     {2015, 9, 14, 11, 1, 1, 0, 257}},
    {"subtract everything", [](qv_time *t) { subtract_elements_qv_time(t, 1, 1, 1, 1, 1, 1); },
     {2013, 7, 12, 8, 58, 59, 4, 193}},
    {"add a million seconds", [](qv_time *t) { add_elements_qv_time(t, 0, 0, 0, 0, 0, 1000000); },
     {2014, 8, 24, 23, 46, 40, 6, 236}},
};

TEST(QvTime, SettersRenormaliseEveryField)
{
    for (const SetCase &c : kSetters) {
        SCOPED_TRACE(c.what);
        // A fresh record for each case, so that no case builds on the result of another.
        Time t(gmt(2014, 8, 13, 10));
        // Checks the starting point first; otherwise a wrong start could be taken for a faulty
        // setter.
        ASSERT_EQ(fields_of(t.time), (Fields{2014, 8, 13, 10, 0, 0, 2, 225}));
        c.apply(t.time);
        EXPECT_EQ(fields_of(t.time), c.want);
    }
}

TEST(QvTime, AddingAMonthCarriesPastShortMonths)
{
    Time a(gmt(2014, 1, 31));
    add_elements_qv_time(a.time, 0, 1, 0, 0, 0, 0);
    // 31 January plus a month is 31 February. With 28 days in that month, the three days left over
    // give 3 March.
    EXPECT_EQ(fields_of(a.time), (Fields{2014, 3, 3, 0, 0, 0, 0, 62}));
    Time b(gmt(2012, 1, 31));
    qv_time_delta *month = init_qv_time_delta();
    set_months_qv_time_delta(month, 1);
    add_delta_qv_time(b.time, month);
    // 2012 is a leap year, so only two days are left over and the result is 2 March. The julian
    // day is 62 in both years: 31 + 28 + 3 and 31 + 29 + 2.
    EXPECT_EQ(fields_of(b.time), (Fields{2012, 3, 2, 0, 0, 0, 4, 62}));
    subtract_delta_qv_time(b.time, month);
    // Subtracting the same delta does not undo the addition. It starts from 2 March and gives 2
    // February, not 31 January.
    EXPECT_EQ(fields_of(b.time), (Fields{2012, 2, 2, 0, 0, 0, 3, 33}));
    free_qv_time_delta(month);
}

TEST(QvTime, SetMonthThirteenMovesToJanuaryOfTheNextYear)
{
    Time t(gmt(2014, 5, 10));
    set_month_qv_time(t.time, 13);
    // The day is kept while the year goes up by one, and weekday and julian day are worked out
    // anew for 2015.
    EXPECT_EQ(fields_of(t.time), (Fields{2015, 1, 10, 0, 0, 0, 5, 10}));
}

TEST(QvTime, EpochZeroInUniversalTime)
{
    Time t(init_qv_time(0, ""));
    // 1 January 1970 was a Thursday, hence weekday 3.
    EXPECT_EQ(fields_of(t.time), (Fields{1970, 1, 1, 0, 0, 0, 3, 1}));
    EXPECT_EQ(get_seconds_since_the_epoch_qv_time(t.time), 0);
}

TEST(QvTime, ZoneChangeKeepsTheInstant)
{
    Time t(gmt(2014, 1, 15, 12));
    // Taken before any zone change, as the value the record has to keep.
    const int64_t instant = get_seconds_since_the_epoch_qv_time(t.time);
    set_timezone_qv_time(t.time, "EST5EDT");
    // Eastern standard time is five hours behind GMT, so noon becomes 07:00. The next change, to a
    // zone 5:30 ahead, turns the same instant into 17:30.
    EXPECT_EQ(fields_of(t.time), (Fields{2014, 1, 15, 7, 0, 0, 2, 15}));
    EXPECT_EQ(get_seconds_since_the_epoch_qv_time(t.time), instant);
    set_timezone_qv_time(t.time, "Asia/Kolkata");
    EXPECT_EQ(fields_of(t.time), (Fields{2014, 1, 15, 17, 30, 0, 2, 15}));
}

TEST(QvTime, ElementsAreReadInTheRecordsZone)
{
    Time paris(init_elements_qv_time(2014, 7, 14, 12, 0, 0, "Europe/Paris"));
    EXPECT_EQ(get_seconds_since_the_epoch_qv_time(paris.time), 1405332000);   // 10:00 UT
    Time local(init_elements_qv_time(2014, 7, 14, 12, 0, 0, nullptr));
    // With a null zone the instant depends on the machine's settings, so only the year is checked.
    EXPECT_EQ(get_year_qv_time(local.time), 2014);
}

TEST(QvTime, SkippedWallClockTimeIsReadAsStandardTime)
{
    // 2014-03-30 in Paris: 02:00 CET jumps to 03:00 CEST.
    Time t(init_elements_qv_time(2014, 3, 30, 2, 30, 0, "Europe/Paris"));
    // 02:30 does not exist on this day. Read at the standard offset of one hour it is 01:30 UT,
    // which in summer time, two hours ahead, shows as 03:30.
    EXPECT_EQ(fields_of(t.time), (Fields{2014, 3, 30, 3, 30, 0, 6, 89}));
    EXPECT_EQ(get_seconds_since_the_epoch_qv_time(t.time), 1396143000);   // 01:30 UT
    // Parsed fields are not renormalised: the instant of a skipped time is -1.
    ASSERT_EQ(set_strptime_qv_time(t.time, "%Y-%m-%d %H:%M", "2014-03-30 02:30"), 0);
    // Unlike the constructor above, parsing leaves the hour at 2 instead of moving it to 3.
    EXPECT_EQ(get_hour_qv_time(t.time), 2);
    EXPECT_EQ(get_seconds_since_the_epoch_qv_time(t.time), -1);
    // A zone change still finds an instant for them.
    set_timezone_qv_time(t.time, "GMT");
    // The zone change reads 02:30 at the standard offset of one hour and arrives at 01:30 GMT,
    // although the getter had just returned -1 for the same fields.
    EXPECT_EQ(fields_of(t.time), (Fields{2014, 3, 30, 1, 30, 0, 6, 89}));
}

TEST(QvTime, FieldsNoInstantCanCarryLeaveTheRecordUnchanged)
{
    // Must exist before the first failing call, so that the errors raised below are recorded.
    qv_test::ErrorRecorder errors;
    Time t(gmt(2014, 8, 13, 10));
    const Fields before = fields_of(t.time);
    // All six sums are far out of range at once, and the record must not be left with some of them
    // applied.
    add_elements_qv_time(t.time, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX);
    EXPECT_EQ(fields_of(t.time), before);
    // This many seconds would lead to a year that does not fit in an int.
    set_seconds_since_the_epoch_qv_time(t.time, INT64_MAX);
    EXPECT_EQ(fields_of(t.time), before);
    // The last year that fits is fine; a month carrying past it is not.
    set_year_qv_time(t.time, INT32_MAX);
    const Fields last = fields_of(t.time);
    EXPECT_EQ(last.year, INT32_MAX);
    EXPECT_EQ(last.month, 8);
    // Twelve months on from August of year INT32_MAX would be the year INT32_MAX + 1.
    add_elements_qv_time(t.time, 0, 12, 0, 0, 0, 0);
    EXPECT_EQ(fields_of(t.time), last);
    // One error for each refused call: the sum, the seconds and the twelve months. Setting the
    // last year that fits raises none.
    ASSERT_EQ(errors.count(), 3u);
    for (const qv_test::RaisedError &e : qv_test::ErrorRecorder::raised()) {
        EXPECT_EQ(e.code, QV_ERR_WARNING);
        // rfind with position 0 can only match at the start, so this tests for a prefix; the rest
        // of the message is free to vary.
        EXPECT_EQ(e.text.rfind("Time out of range", 0), 0u) << e.text;
    }
    // A constructor keeps its zeroed record.
    Time zeroed(init_qv_time(INT64_MIN, "GMT"));
    // Month 0 and day 0 cannot come from a real instant, so this state is distinct from that of
    // any valid time. The record is built after the count was checked, so an error it raises does
    // not disturb that check.
    EXPECT_EQ(fields_of(zeroed.time), (Fields{0, 0, 0, 0, 0, 0, 0, 0}));
}

// ---------------------------------------------------------------- deltas

TEST(QvTime, SubtractingTimesGivesFieldDifferencesWithoutBorrowing)
{
    Time a(gmt(2014, 3, 1));
    Time b(gmt(2014, 2, 28, 23));
    qv_time_delta *delta = init_qv_time_delta();
    // Each field is subtracted on its own: month 3 - 2 = 1, day 1 - 28 = -27, hour 0 - 23 = -23.
    // The two times are really one hour apart, so a delta must not be read as a normalised
    // duration.
    subtract_times_qv_time_delta(delta, a.time, b.time);
    EXPECT_EQ(get_years_qv_time_delta(delta), 0);
    EXPECT_EQ(get_months_qv_time_delta(delta), 1);
    EXPECT_EQ(get_days_qv_time_delta(delta), -27);
    EXPECT_EQ(get_hours_qv_time_delta(delta), -23);
    EXPECT_EQ(get_minutes_qv_time_delta(delta), 0);
    EXPECT_EQ(get_seconds_qv_time_delta(delta), 0);
    d_string *out = init_d_string(10);
    EXPECT_STREQ(repr_qv_time_delta(delta, out),
                 "<QV_TIME_DELTA years=0 months=1 days=-27 hours=-23 minutes=0 seconds=0>");
    // The setters store what they are given: 48 hours do not become two days, and minutes may be
    // negative beside positive seconds. The month is not set here and keeps its 1 from the
    // subtraction.
    set_years_qv_time_delta(delta, -1);
    set_hours_qv_time_delta(delta, 48);
    set_minutes_qv_time_delta(delta, -5);
    set_seconds_qv_time_delta(delta, 7);
    set_days_qv_time_delta(delta, 2);
    EXPECT_STREQ(repr_qv_time_delta(delta, out),
                 "<QV_TIME_DELTA years=-1 months=1 days=2 hours=48 minutes=-5 seconds=7>");
    clear_qv_time_delta(delta);
    EXPECT_STREQ(repr_qv_time_delta(delta, out), "<QV_TIME_DELTA years=0 months=0 days=0 hours=0 minutes=0 seconds=0>");
    free_d_string(out);
    free_qv_time_delta(delta);
}

// ---------------------------------------------------------------- formatting and parsing

TEST(QvTime, FormatsTheFieldsWithStrftime)
{
    Time t(gmt(2014, 8, 11));
    // Starts with little room, so the longer results below make the string grow. Each call
    // replaces the text of the one before.
    d_string *out = init_d_string(1);
    // strftime returns 0 both for an empty result and for too little room, so an empty format is
    // an edge case for code that retries with a larger buffer.
    EXPECT_STREQ(strftime_qv_time(t.time, "", out), "");
    EXPECT_STREQ(strftime_qv_time(t.time, "%Y-%m-%d", out), "2014-08-11");
    // For this text the value equals its length, 10 characters without the terminator.
    EXPECT_EQ(last_c_d_string(out), 10u);
    // 24 bytes from a 2-byte format: the room is doubled twice.
    EXPECT_STREQ(strftime_qv_time(t.time, "%c", out), "Mon Aug 11 00:00:00 2014");
    // Day and month names follow the process locale; the English ones expected here are those of
    // the C locale.
    EXPECT_STREQ(strftime_qv_time(t.time, "%A %j", out), "Monday 223");
    // 1000 bytes do not fit in 4 doublings of 25: nothing.
    EXPECT_STREQ(strftime_qv_time(t.time, "%1000Y", out), "");
    // Four doublings of 25 reach 400, well short of 1000. The length must go back to 0 as well, or
    // the string would keep the one from the previous call.
    EXPECT_EQ(last_c_d_string(out), 0u);
    EXPECT_STREQ(repr_qv_time(t.time, out),
                 "<QV_TIME year=2014 month=8 day=11 hour=0 minute=0 second=0 weekday=0 julian_day=223>");
    free_d_string(out);
}

TEST(QvTime, ParsesWithStrptimeWithoutRenormalising)
{
    Time t(init_strptime_qv_time("%Y-%m-%d", "2014-08-11", "GMT"));
    ASSERT_NE(t.time, nullptr);
    // The format gives only the date, yet weekday 0 and julian day 223 are filled in too.
    EXPECT_EQ(fields_of(t.time), (Fields{2014, 8, 11, 0, 0, 0, 0, 223}));
    EXPECT_EQ(init_strptime_qv_time("%Y-%m-%d", "abc", "GMT"), nullptr);
    // The cookie formats, read in GMT.
    Time cookie(init_strptime_qv_time("%a, %d %b %Y %T GMT", "Wed, 13 Aug 2014 10:00:00 GMT", "GMT"));
    ASSERT_NE(cookie.time, nullptr);
    // The "GMT" inside the format is literal text that has to match; the zone comes from the last
    // argument.
    EXPECT_EQ(get_seconds_since_the_epoch_qv_time(cookie.time), 1407924000);
    // A failed parse leaves the record as it was.
    EXPECT_EQ(set_strptime_qv_time(cookie.time, "%Y", "year"), -1);
    EXPECT_EQ(get_year_qv_time(cookie.time), 2014);
    // Fields the format does not give are the cleared ones: the hour stays 0.
    ASSERT_EQ(set_strptime_qv_time(cookie.time, "%H:%M", "17:45"), 0);
    EXPECT_EQ(get_hour_qv_time(cookie.time), 17);
    // The C library counts years from 1900, so a cleared year field reads as 1900.
    EXPECT_EQ(get_year_qv_time(cookie.time), 1900);
}

TEST(QvTime, CurrentTimeFollowsTheClock)
{
    // The clock is read before and after the call and the record must lie between the two. Both
    // ends are inclusive, since all of it may happen within one second.
    const int64_t before = time(nullptr);
    Time t(init_current_qv_time("GMT"));
    const int64_t instant = get_seconds_since_the_epoch_qv_time(t.time);
    EXPECT_GE(instant, before);
    EXPECT_LE(instant, time(nullptr));
    // Moves the record far into the past, so the last check can pass only if set_current_qv_time
    // really updates it.
    set_seconds_since_the_epoch_qv_time(t.time, 0);
    set_current_qv_time(t.time);
    EXPECT_GE(get_seconds_since_the_epoch_qv_time(t.time), before);
}

// ---------------------------------------------------------------- pool

TEST(QvTime, PoolReusesRecordsAndDeltas)
{
    qv_time_engine *engine = init_qv_time_engine();
    qv_time *now = get_current_time_qv_time_engine(engine, "GMT");
    ASSERT_NE(now, nullptr);
    // Relies on the machine's clock being set correctly.
    EXPECT_GE(get_year_qv_time(now), 2024);
    d_string *out = init_d_string(10);
    EXPECT_GT(strlen(strftime_qv_time(now, "%c", out)), 0u);
    // From here on the pool may hand the record out again. The old pointer is kept only to compare
    // addresses.
    release_time_qv_time_engine(engine, now);

    // The released record comes back, its zone re-read from the new name.
    qv_time *paris = get_elements_qv_time_engine(engine, 2014, 7, 14, 12, 0, 0, "Europe/Paris");
    EXPECT_EQ(paris, now);
    EXPECT_EQ(get_seconds_since_the_epoch_qv_time(paris), 1405332000);
    qv_time *other = get_time_qv_time_engine(engine, 0, "");
    // The first record is still handed out, so the pool has to supply a different one.
    EXPECT_NE(other, paris);
    EXPECT_EQ(fields_of(other), (Fields{1970, 1, 1, 0, 0, 0, 3, 1}));
    release_time_qv_time_engine(engine, paris);

    // A failed parse keeps the record in the pool.
    EXPECT_EQ(get_strptime_qv_time_engine(engine, "%Y-%m-%d", "abc", "GMT"), nullptr);
    qv_time *parsed = get_strptime_qv_time_engine(engine, "%Y-%m-%d", "2014-08-11", "GMT");
    // Getting the same address again shows that the failed parse neither lost the released record
    // nor left it marked as in use.
    EXPECT_EQ(parsed, paris);
    EXPECT_EQ(fields_of(parsed), (Fields{2014, 8, 11, 0, 0, 0, 0, 223}));

    qv_time_delta *delta = get_time_delta_qv_time_engine(engine);
    set_days_qv_time_delta(delta, 5);
    release_time_delta_qv_time_engine(engine, delta);
    qv_time_delta *again = get_time_delta_qv_time_engine(engine);
    EXPECT_EQ(again, delta);
    // The delta was released with 5 days in it, so reuse has to clear the old values.
    EXPECT_EQ(get_days_qv_time_delta(again), 0);

    free_d_string(out);
    free_qv_time_engine(engine);   // frees every record, handed out or not
}

TEST(QvTime, AllocationFailuresGiveNull)
{
    // Each call pairs a way of making an object with the function that gives it back.
    qv_test::run_fault_loop([] { return init_qv_time(0, "Europe/Paris"); }, free_qv_time);
    qv_test::run_fault_loop([] { return init_strptime_qv_time("%Y", "2014", "GMT"); }, free_qv_time);
    qv_test::run_fault_loop([] { return init_qv_time_delta(); }, free_qv_time_delta);
    qv_test::run_fault_loop([] { return init_qv_time_engine(); }, free_qv_time_engine);
    // Created outside the loops, so that the failures below concern the getters and not the
    // creation of the pool.
    qv_time_engine *engine = init_qv_time_engine();
    // Records from the pool go back to it rather than to free_qv_time, since the engine frees them
    // itself at the end.
    qv_test::run_fault_loop([engine] { return get_current_time_qv_time_engine(engine, "GMT"); },
                            [engine](qv_time *t) { release_time_qv_time_engine(engine, t); });
    qv_test::run_fault_loop([engine] { return get_time_delta_qv_time_engine(engine); },
                            [engine](qv_time_delta *d) { release_time_delta_qv_time_engine(engine, d); });
    // Comes last because the lambdas above hold this pointer.
    free_qv_time_engine(engine);
}

}  // namespace
