// Calendar time records, deltas and their pool. Renormalisation converts the fields to an
// instant in the record's own zone and back; nothing here touches the C library's zone
// state (strftime is given no zone and no daylight flag, so it never consults it).
#include "qvzp/qv_time.h"

#include <climits>
#include <cstring>
#include <ctime>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"

namespace {

// struct tm counts years from 1900. The 64-bit type makes subtracting it from a year a 64-bit
// operation, so even the smallest int32 year gives a correct result that fits_int can then reject.
constexpr int64_t TM_YEAR_BASE = 1900;
// Each attempt doubles the buffer. For the two-character format "%c" the capacities are 9, 18, 36
// and 72 bytes, so the usual 24-character C-locale date and time first fits on the third attempt.
constexpr int STRFTIME_ATTEMPTS = 4;

// The six settable fields, wide enough to hold any sum of two int32 values.
struct wanted_fields {
    int64_t year;
    int64_t month;
    int64_t day;
    int64_t hour;
    int64_t minute;
    int64_t second;
};

wanted_fields fields_of(const qv_time *time)
{
    return {time->year, time->month, time->day, time->hour, time->minute, time->second};
}

bool fits_int(int64_t value)
{
    return value >= INT_MIN && value <= INT_MAX;
}

// The broken-down record of the fields, the zone to decide the daylight flag; false when a
// member does not fit an int.
bool fill_tm(const wanted_fields &wanted, struct tm *tm)
{
    // The order here must match the indexes used below. Month is the only field besides year with
    // a different origin in struct tm: January is 1 in the record and 0 in tm_mon.
    const int64_t values[6] = {wanted.year - TM_YEAR_BASE, wanted.month - 1, wanted.day,
                               wanted.hour, wanted.minute, wanted.second};
    // All six values are tested before the output is touched, so a failed call leaves *tm as it
    // was.
    for (int64_t value : values)
        if (!fits_int(value))
            return false;
    *tm = {};
    tm->tm_year = static_cast<int>(values[0]);
    tm->tm_mon = static_cast<int>(values[1]);
    tm->tm_mday = static_cast<int>(values[2]);
    tm->tm_hour = static_cast<int>(values[3]);
    tm->tm_min = static_cast<int>(values[4]);
    tm->tm_sec = static_cast<int>(values[5]);
    tm->tm_isdst = -1;
    return true;
}

// Copies a broken-down record into the fields; false (nothing copied) when the year does not
// fit 32 bits.
bool copy_from_tm(qv_time *time, const struct tm &tm)
{
    // The sum is made in 64 bits because tm_year near INT_MAX plus 1900 exceeds an int. Only the
    // upper bound needs a test: INT_MIN + 1900 still fits 32 bits.
    const int64_t year = tm.tm_year + TM_YEAR_BASE;
    if (year > INT32_MAX)
        return false;
    time->year = static_cast<int32_t>(year);
    time->month = tm.tm_mon + 1;
    time->day = tm.tm_mday;
    time->hour = tm.tm_hour;
    time->minute = tm.tm_min;
    time->second = tm.tm_sec;
    // struct tm numbers Sunday as 0, while the record numbers Monday as 0: Thursday 4 becomes 10 %
    // 7 = 3 and Sunday 0 becomes 6. The second remainder keeps the result in 0 to 6 even for a
    // negative tm_wday, as -8 gives -2 and then 5.
    time->weekday = ((tm.tm_wday + 6) % 7 + 7) % 7;
    time->julian_day = tm.tm_yday + 1;
    return true;
}

void warn_out_of_range(const wanted_fields &wanted)
{
    QV_RAISE(QV_ERR_WARNING, "Time out of range: %lld-%lld-%lld %lld:%lld:%lld", static_cast<long long>(wanted.year),
             static_cast<long long>(wanted.month), static_cast<long long>(wanted.day),
             static_cast<long long>(wanted.hour), static_cast<long long>(wanted.minute),
             static_cast<long long>(wanted.second));
}

// Sets the fields from an instant in the record's zone; false (record unchanged) when the
// zone cannot represent it.
bool set_from_instant(qv_time *time, int64_t instant)
{
    struct tm tm {};
    // The conversion must succeed before the copy, and copy_from_tm checks the year before its
    // first store, so the record changes completely or not at all.
    return localtime_qv_timezone(time->zone, &instant, &tm) != nullptr && copy_from_tm(time, tm);
}

// Stores the wanted fields renormalised through the zone. A wall-clock time the zone skips
// is read as standard time, which lands after the gap. Fields that no instant can carry
// raise a warning and leave the record unchanged.
bool instant_of(const qv_timezone *zone, const wanted_fields &wanted, int64_t *instant)
{
    struct tm tm {};
    if (!fill_tm(wanted, &tm))
        return false;
    // The first attempt runs with the daylight flag at -1, which leaves the choice between
    // standard and daylight time to the zone.
    if (mktime_checked_qv_timezone(zone, &tm, instant) != 0)
        return true;
    // The first attempt received tm as a writable record, so the fields are laid out afresh. The
    // result needs no test because the same fields passed fill_tm above.
    fill_tm(wanted, &tm);
    // With clocks jumping from 02:00 to 03:00, 02:30 read as standard time is the instant that the
    // zone shows as 03:30 daylight time.
    tm.tm_isdst = 0;
    return mktime_checked_qv_timezone(zone, &tm, instant) != 0;
}

void renormalise(qv_time *time, const wanted_fields &wanted)
{
    // Going to an instant and back is what carries excess fields and refreshes weekday and
    // julian_day, which wanted_fields does not hold. Both steps share one warning, and the record
    // is written only in the second.
    int64_t instant = 0;
    if (!instant_of(time->zone, wanted, &instant) || !set_from_instant(time, instant))
        warn_out_of_range(wanted);
}

void set_seconds(qv_time *time, int64_t seconds)
{
    if (!set_from_instant(time, seconds))
        QV_RAISE(QV_ERR_WARNING, "Time out of range: %lld seconds since the epoch", static_cast<long long>(seconds));
}

// A zeroed record with its zone, or null.
qv_time *alloc_qv_time(const char *zone_name)
{
    auto *time = static_cast<qv_time *>(qv_alloc0(sizeof(qv_time)));
    if (time == nullptr)
        return nullptr;
    time->zone = init_qv_timezone(zone_name);
    // Without a zone the record is unusable, so it is released here. A caller that gets a non-null
    // record can rely on time->zone being set.
    if (time->zone == nullptr) {
        qv_free(time);
        return nullptr;
    }
    return time;
}

}  // namespace

// ---------------------------------------------------------------- creation

qv_time *init_qv_time(int64_t seconds, const char *zone_name)
{
    qv_time *time = alloc_qv_time(zone_name);
    // Null means that the record or its zone could not be made. An instant the zone cannot
    // represent still yields a record, with its fields left at zero after the warning.
    if (time != nullptr)
        set_seconds(time, seconds);
    return time;
}

qv_time *init_current_qv_time(const char *zone_name)
{
    return init_qv_time(static_cast<int64_t>(::time(nullptr)), zone_name);
}

qv_time *init_elements_qv_time(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                               const char *zone_name)
{
    qv_time *time = alloc_qv_time(zone_name);
    if (time != nullptr)
        renormalise(time, {year, month, day, hour, minute, second});
    return time;
}

qv_time *init_strptime_qv_time(const char *format, const char *text, const char *zone_name)
{
    qv_time *time = alloc_qv_time(zone_name);
    // Unlike an out-of-range instant, text that does not match the format gives no record at all,
    // and the zone is freed along with it.
    if (time != nullptr && set_strptime_qv_time(time, format, text) != 0) {
        free_qv_time(time);
        return nullptr;
    }
    return time;
}

void free_qv_time(qv_time *time)
{
    if (time == nullptr)
        return;
    // The zone belongs to the record and is reached through it, so it goes first.
    free_qv_timezone(time->zone);
    qv_free(time);
}

qv_time_delta *init_qv_time_delta()
{
    return static_cast<qv_time_delta *>(qv_alloc0(sizeof(qv_time_delta)));
}

void clear_qv_time_delta(qv_time_delta *delta)
{
    *delta = {};
}

void free_qv_time_delta(qv_time_delta *delta)
{
    qv_free(delta);
}

// ---------------------------------------------------------------- reading

int32_t get_year_qv_time(const qv_time *time) { return time->year; }
int32_t get_month_qv_time(const qv_time *time) { return time->month; }
int32_t get_day_qv_time(const qv_time *time) { return time->day; }
int32_t get_hour_qv_time(const qv_time *time) { return time->hour; }
int32_t get_minute_qv_time(const qv_time *time) { return time->minute; }
int32_t get_second_qv_time(const qv_time *time) { return time->second; }
int32_t get_weekday_qv_time(const qv_time *time) { return time->weekday; }
int32_t get_julian_day_qv_time(const qv_time *time) { return time->julian_day; }

int64_t get_seconds_since_the_epoch_qv_time(const qv_time *time)
{
    struct tm tm {};
    int64_t instant = 0;
    // There is no second attempt as standard time here, unlike in instant_of. As with mktime, -1
    // reports failure but is also the value of the last second before the epoch. Since
    // copy_from_tm stores no daylight flag, an hour that occurs twice when clocks go back is
    // resolved by the zone, not by the instant the record was set from.
    if (!fill_tm(fields_of(time), &tm) || mktime_checked_qv_timezone(time->zone, &tm, &instant) == 0)
        return -1;
    return instant;
}

int32_t get_years_qv_time_delta(const qv_time_delta *delta) { return delta->years; }
int32_t get_months_qv_time_delta(const qv_time_delta *delta) { return delta->months; }
int32_t get_days_qv_time_delta(const qv_time_delta *delta) { return delta->days; }
int32_t get_hours_qv_time_delta(const qv_time_delta *delta) { return delta->hours; }
int32_t get_minutes_qv_time_delta(const qv_time_delta *delta) { return delta->minutes; }
int32_t get_seconds_qv_time_delta(const qv_time_delta *delta) { return delta->seconds; }
void set_years_qv_time_delta(qv_time_delta *delta, int32_t years) { delta->years = years; }
void set_months_qv_time_delta(qv_time_delta *delta, int32_t months) { delta->months = months; }
void set_days_qv_time_delta(qv_time_delta *delta, int32_t days) { delta->days = days; }
void set_hours_qv_time_delta(qv_time_delta *delta, int32_t hours) { delta->hours = hours; }
void set_minutes_qv_time_delta(qv_time_delta *delta, int32_t minutes) { delta->minutes = minutes; }
void set_seconds_qv_time_delta(qv_time_delta *delta, int32_t seconds) { delta->seconds = seconds; }

// ---------------------------------------------------------------- setting

void set_seconds_since_the_epoch_qv_time(qv_time *time, int64_t seconds)
{
    set_seconds(time, seconds);
}

void set_current_qv_time(qv_time *time)
{
    // The parameter named time hides the C library function, so the call needs the global
    // qualifier.
    set_seconds(time, static_cast<int64_t>(::time(nullptr)));
}

void set_year_qv_time(qv_time *time, int32_t year)
{
    wanted_fields wanted = fields_of(time);
    // The other fields are kept and the date then carries: 29 February 2024 set to 2023 becomes 1
    // March 2023.
    wanted.year = year;
    renormalise(time, wanted);
}

void set_month_qv_time(qv_time *time, int32_t month)
{
    wanted_fields wanted = fields_of(time);
    // The day is not clamped to the new month: 31 January 2023 set to month 2 becomes 3 March
    // 2023. When changing several fields, set_elements_qv_time avoids such carries between
    // separate calls.
    wanted.month = month;
    renormalise(time, wanted);
}

void set_day_qv_time(qv_time *time, int32_t day)
{
    wanted_fields wanted = fields_of(time);
    // Values outside the month are usable, so day 0 gives the last day of the previous month.
    wanted.day = day;
    renormalise(time, wanted);
}

void set_hour_qv_time(qv_time *time, int32_t hour)
{
    wanted_fields wanted = fields_of(time);
    wanted.hour = hour;
    renormalise(time, wanted);
}

void set_minute_qv_time(qv_time *time, int32_t minute)
{
    wanted_fields wanted = fields_of(time);
    wanted.minute = minute;
    renormalise(time, wanted);
}

void set_second_qv_time(qv_time *time, int32_t second)
{
    wanted_fields wanted = fields_of(time);
    wanted.second = second;
    renormalise(time, wanted);
}

void set_weekday_qv_time(qv_time *time, int32_t weekday)
{
    wanted_fields wanted = fields_of(time);
    // Moves within the same Monday-to-Sunday week: from Wednesday (2) the 15th, weekday 6 gives
    // day 15 + 4 = 19. The shift is relative to the stored weekday, so that must agree with the
    // date. Widening before the subtraction prevents 32-bit overflow.
    wanted.day += static_cast<int64_t>(weekday) - time->weekday;
    renormalise(time, wanted);
}

void set_julian_day_qv_time(qv_time *time, int32_t julian_day)
{
    wanted_fields wanted = fields_of(time);
    // Shifts the day of the month by the distance in days and lets the carry find the month. From
    // 10 February 2023, day 41 of the year, a request for 100 gives February 69, which is 10
    // April.
    wanted.day += static_cast<int64_t>(julian_day) - time->julian_day;
    renormalise(time, wanted);
}

void set_elements_qv_time(qv_time *time, int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                          int32_t second)
{
    renormalise(time, {year, month, day, hour, minute, second});
}

void set_timezone_qv_time(qv_time *time, const char *zone_name)
{
    int64_t instant = 0;
    // The instant must be taken before the zone is replaced, because afterwards the same fields
    // would mean another moment. The instant is what is preserved: noon UTC becomes 13:00 in a
    // zone one hour ahead.
    const bool known = instant_of(time->zone, fields_of(time), &instant);
    tzset_qv_timezone(time->zone, zone_name);
    if (known)
        set_seconds(time, instant);
    else
        renormalise(time, fields_of(time));   // fields no instant carries: read them in the new zone
}

int set_strptime_qv_time(qv_time *time, const char *format, const char *text)
{
    // Starting from zeros decides what a partial format yields: "%H:%M" leaves year 1900, month 1
    // and day 0. The fields are stored as parsed, without renormalising through the zone.
    struct tm tm {};
    // The year test is the same bound that copy_from_tm applies, so the copy below cannot fail and
    // -1 always means an unchanged record. Text remaining after the format has matched is
    // accepted, as only a null result from strptime counts as failure.
    if (strptime(text, format, &tm) == nullptr || tm.tm_year > INT32_MAX - TM_YEAR_BASE)
        return -1;
    copy_from_tm(time, tm);
    return 0;
}

// ---------------------------------------------------------------- arithmetic

void add_elements_qv_time(qv_time *time, int32_t years, int32_t months, int32_t days, int32_t hours, int32_t minutes,
                          int32_t seconds)
{
    const wanted_fields now = fields_of(time);
    // All six sums are renormalised once, together, not unit by unit: 31 January 2023 plus one
    // month and one day is February 32, hence 4 March.
    renormalise(time, {now.year + years, now.month + months, now.day + days, now.hour + hours, now.minute + minutes,
                       now.second + seconds});
}

void subtract_elements_qv_time(qv_time *time, int32_t years, int32_t months, int32_t days, int32_t hours,
                               int32_t minutes, int32_t seconds)
{
    const wanted_fields now = fields_of(time);
    // Subtracting in 64 bits, not adding negated arguments, keeps INT32_MIN valid. This does not
    // always undo an addition: 31 March 2023 minus one month is 3 March, and a month later is 3
    // April.
    renormalise(time, {now.year - years, now.month - months, now.day - days, now.hour - hours, now.minute - minutes,
                       now.second - seconds});
}

void add_delta_qv_time(qv_time *time, const qv_time_delta *delta)
{
    add_elements_qv_time(time, delta->years, delta->months, delta->days, delta->hours, delta->minutes,
                         delta->seconds);
}

void subtract_delta_qv_time(qv_time *time, const qv_time_delta *delta)
{
    subtract_elements_qv_time(time, delta->years, delta->months, delta->days, delta->hours, delta->minutes,
                              delta->seconds);
}

void subtract_times_qv_time_delta(qv_time_delta *delta, const qv_time *time_a, const qv_time *time_b)
{
    // Wrapping differences: fields far apart must not be undefined behaviour.
    auto difference = [](int32_t a, int32_t b) {
        return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
    };
    // Each field is subtracted on its own, with no borrowing, so signs can differ: 1 March minus
    // 28 February gives one month and -27 days.
    delta->years = difference(time_a->year, time_b->year);
    delta->months = difference(time_a->month, time_b->month);
    delta->days = difference(time_a->day, time_b->day);
    delta->hours = difference(time_a->hour, time_b->hour);
    delta->minutes = difference(time_a->minute, time_b->minute);
    delta->seconds = difference(time_a->second, time_b->second);
}

// ---------------------------------------------------------------- formatting

char *strftime_qv_time(const qv_time *time, const char *format, d_string *out)
{
    struct tm tm {};
    tm.tm_year = static_cast<int>(time->year - TM_YEAR_BASE);
    tm.tm_mon = time->month - 1;
    tm.tm_mday = time->day;
    tm.tm_hour = time->hour;
    tm.tm_min = time->minute;
    tm.tm_sec = time->second;
    // Reverses the mapping in copy_from_tm: Monday 0 becomes 1 and Sunday 6 becomes 0. strftime
    // prints weekday and day of year from these members and does not work them out from the date.
    tm.tm_wday = ((time->weekday + 1) % 7 + 7) % 7;   // Sunday 0
    tm.tm_yday = time->julian_day - 1;
    tm.tm_isdst = -1;   // with no daylight flag, %Z does not reach for the process's zone
    // Allows four bytes of output per format character, plus the terminator, which also keeps the
    // capacity above zero for an empty format.
    uint64_t capacity = 4 * static_cast<uint64_t>(strlen(format)) + 1;
    for (int attempt = 0; attempt < STRFTIME_ATTEMPTS; attempt++, capacity *= 2) {
        clear_d_string(out);
        if (d_string_adjust_size(out, capacity) == 0)
            break;   // the allocator has reported it
        const size_t written = strftime(get_buff_d_string(out), capacity, format, &tm);
        // strftime returns 0 both when the buffer is too small and when the result is empty, so an
        // empty result runs through every attempt and ends at the clear below.
        if (written > 0) {
            // strftime wrote straight into the buffer, so the string has to be told its new
            // length.
            set_last_char_pos_d_string(out, written);
            return get_buff_d_string(out);
        }
    }
    // After a return of 0 the buffer contents are unspecified, so they are discarded and the
    // caller gets an empty string.
    clear_d_string(out);
    return get_buff_d_string(out);
}

char *repr_qv_time(const qv_time *time, d_string *out)
{
    sprintf_d_string(out, "<QV_TIME year=%d month=%d day=%d hour=%d minute=%d second=%d weekday=%d julian_day=%d>",
                     time->year, time->month, time->day, time->hour, time->minute, time->second, time->weekday,
                     time->julian_day);
    return get_buff_d_string(out);
}

char *repr_qv_time_delta(const qv_time_delta *delta, d_string *out)
{
    sprintf_d_string(out, "<QV_TIME_DELTA years=%d months=%d days=%d hours=%d minutes=%d seconds=%d>", delta->years,
                     delta->months, delta->days, delta->hours, delta->minutes, delta->seconds);
    return get_buff_d_string(out);
}

// ---------------------------------------------------------------- pool

namespace {

// Pooled records come with a blank zone: every hand-out initialises it from its name.
void *make_pooled_time()
{
    auto *time = static_cast<qv_time *>(qv_alloc0(sizeof(qv_time)));
    if (time == nullptr)
        return nullptr;
    time->zone = static_cast<qv_timezone *>(qv_alloc0(sizeof(qv_timezone)));
    if (time->zone == nullptr) {
        qv_free(time);
        return nullptr;
    }
    return time;
}

void free_pooled_time(void *time)
{
    free_qv_time(static_cast<qv_time *>(time));
}

void *make_pooled_delta()
{
    return init_qv_time_delta();
}

void free_pooled_delta(void *delta)
{
    free_qv_time_delta(static_cast<qv_time_delta *>(delta));
}

// A record from the pool with its zone re-read and its fields zeroed, or null.
qv_time *take_time(qv_time_engine *engine, const char *zone_name)
{
    auto *time = static_cast<qv_time *>(get_object_object_engine(engine->times, make_pooled_time, free_pooled_time));
    if (time == nullptr)
        return nullptr;
    // A recycled record may still carry the zone of its previous user, so the name is applied at
    // every hand-out.
    tzset_qv_timezone(time->zone, zone_name);
    // The zone pointer is saved across the reset, which would otherwise null it and lose the
    // allocation.
    qv_timezone *zone = time->zone;
    *time = {};
    time->zone = zone;
    return time;
}

}  // namespace

qv_time_engine *init_qv_time_engine()
{
    auto *engine = static_cast<qv_time_engine *>(qv_alloc0(sizeof(qv_time_engine)));
    if (engine == nullptr)
        return nullptr;
    engine->times = init_object_engine();
    // The second pool is tried only if the first was made, so the single null test below covers
    // both failures.
    engine->deltas = engine->times == nullptr ? nullptr : init_object_engine();
    if (engine->deltas == nullptr) {
        free_qv_time_engine(engine);
        return nullptr;
    }
    return engine;
}

void free_qv_time_engine(qv_time_engine *engine)
{
    if (engine == nullptr)
        return;
    // Each pool is tested separately because init_qv_time_engine also calls this on a half-built
    // engine, whose missing members are null from the zeroed allocation.
    if (engine->times != nullptr)
        rm_object_engine(engine->times, engine->times->owner, free_pooled_time);
    if (engine->deltas != nullptr)
        rm_object_engine(engine->deltas, engine->deltas->owner, free_pooled_delta);
    qv_free(engine);
}

qv_time *get_time_qv_time_engine(qv_time_engine *engine, int64_t seconds, const char *zone_name)
{
    qv_time *time = take_time(engine, zone_name);
    // As with init_qv_time, an instant out of range still gives a record, with zero fields.
    if (time != nullptr)
        set_seconds(time, seconds);
    return time;
}

qv_time *get_current_time_qv_time_engine(qv_time_engine *engine, const char *zone_name)
{
    return get_time_qv_time_engine(engine, static_cast<int64_t>(::time(nullptr)), zone_name);
}

qv_time *get_elements_qv_time_engine(qv_time_engine *engine, int32_t year, int32_t month, int32_t day, int32_t hour,
                                     int32_t minute, int32_t second, const char *zone_name)
{
    qv_time *time = take_time(engine, zone_name);
    if (time != nullptr)
        renormalise(time, {year, month, day, hour, minute, second});
    return time;
}

qv_time *get_strptime_qv_time_engine(qv_time_engine *engine, const char *format, const char *text,
                                     const char *zone_name)
{
    qv_time *time = take_time(engine, zone_name);
    if (time != nullptr && set_strptime_qv_time(time, format, text) != 0) {
        // The record came from the pool, so after a failed parse it goes back there and is not
        // freed.
        release_time_qv_time_engine(engine, time);
        return nullptr;
    }
    return time;
}

void release_time_qv_time_engine(qv_time_engine *engine, qv_time *time)
{
    // Nothing is reset on release; take_time does that when the record is next handed out.
    release_object_object_engine(engine->times, time);
}

qv_time_delta *get_time_delta_qv_time_engine(qv_time_engine *engine)
{
    auto *delta = static_cast<qv_time_delta *>(
        get_object_object_engine(engine->deltas, make_pooled_delta, free_pooled_delta));
    // A recycled delta still holds its last values, so it is zeroed at hand-out.
    if (delta != nullptr)
        clear_qv_time_delta(delta);
    return delta;
}

void release_time_delta_qv_time_engine(qv_time_engine *engine, qv_time_delta *delta)
{
    release_object_object_engine(engine->deltas, delta);
}
