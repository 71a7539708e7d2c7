/*
 * Turns a predicate name and its argument texts into changes on a qv_time that the caller
 * supplies. A day predicate moves or replaces the date and keeps the clock fields it passes on; a
 * time predicate keeps the date of value and takes the present hour and minute from a separate
 * now. Argument texts become numbers through a classifier, looked up under a prefix plus the text.
 * The look-ups share the key and info strings of nl_time_norm, so an answer must be used before
 * the next look-up overwrites it.
 */
#include "qvtcat/nl_time/nl_time_calendar.h"

#include <cstdlib>
#include <cstring>

#include "qvcl/classifier.h"
#include "qvstd/d_string.h"
#include "qvzp/qv_time.h"

namespace {

// Whole decimal text (an optional sign, then digits) into *value.
bool read_decimal(int32_t *value, const char *text)
{
    *value = 0;
    if (text == nullptr || *text == '\0')
        return false;
    char *end = nullptr;
    const long n = std::strtol(text, &end, 10);
    // Text left over after the digits is refused, so "12th" fails. The limit of one million also
    // rejects what strtol clamps on overflow, makes the cast to 32 bits exact and keeps sums such
    // as 7 * weeks far from overflow.
    if (end == text || *end != '\0' || n < -1000000 || n > 1000000)
        return false;
    *value = static_cast<int32_t>(n);
    return true;
}

// "M/D/Y" or "M-D-Y" (either separator at each cut) into three numbers.
bool read_written_date(int32_t *month, int32_t *day, int32_t *year, const char *text)
{
    int32_t *parts[3] = {month, day, year};
    char piece[16];
    const char *at = text;
    for (int k = 0; k < 3; k++) {
        const size_t n = std::strcspn(at, "/-");
        // The first two pieces must end at a separator and the third at the end of the text.
        // "3/4/2024" gives 3, 4 and 2024; "3/4" fails at the second piece and "1/2/3/4" at the
        // third. A leading or doubled separator gives an empty piece, which fails as well.
        if (n == 0 || n >= sizeof piece || (k < 2) != (at[n] != '\0'))
            return false;
        std::memcpy(piece, at, n);
        piece[n] = '\0';
        if (!read_decimal(parts[k], piece))
            return false;
        // The last piece has no separator to skip, so the step stays on the terminator and not
        // past it.
        at += n + (at[n] != '\0' ? 1 : 0);
    }
    return true;
}

void set_date(qv_time *value, int32_t year, int32_t month, int32_t day)
{
    set_elements_qv_time(value, year, month, day, value->hour, value->minute, value->second);
}

void add_days(qv_time *value, qv_time_engine *times, int32_t days)
{
    // The delta is borrowed from the engine and given back below; without one, the days are added
    // through the elements instead.
    qv_time_delta *delta = get_time_delta_qv_time_engine(times);
    if (delta == nullptr) {
        add_elements_qv_time(value, 0, 0, days, 0, 0, 0);
        return;
    }
    set_days_qv_time_delta(delta, days);
    add_delta_qv_time(value, delta);
    release_time_delta_qv_time_engine(times, delta);
}

}  // namespace

int lookup_nl_time_norm(const nl_time_norm &norm, const char *prefix, const char *text)
{
    // The key is complete before info is cleared, so prefix or text may point into norm.info. Text
    // must not point into norm.key, which the first copy overwrites.
    if (strcpy_d_string(norm.key, prefix) != 1 || strcat_d_string(norm.key, text) != 1)
        return 0;
    strcpy_d_string(norm.info, "");
    return lookup_string_entry_classifier(norm.info, get_buff_d_string(norm.key), '\0', norm.cl, norm.engine) == 1
               ? 1
               : 0;
}

int lookup_number_nl_time_norm(int32_t *value, const nl_time_norm &norm, const char *prefix, const char *text)
{
    *value = 0;
    return lookup_nl_time_norm(norm, prefix, text) == 1 && read_decimal(value, get_buff_d_string(norm.info)) ? 1 : 0;
}

nl_time_day_outcome apply_day_predicate_nl_time(qv_time *value, const char *predicate, const char *const *args,
                                                uint32_t nb_args, const nl_time_norm &norm, qv_time_engine *times)
{
    const auto arg = [&](uint32_t k) { return k < nb_args && args[k] != nullptr ? args[k] : ""; };
    const auto is = [&](const char *name) { return std::strcmp(predicate, name) == 0; };
    // Every look-up must succeed: a date built from a missing number is not the one named.
    bool found = true;
    const auto number = [&](const char *prefix, uint32_t k) {
        int32_t n = 0;
        // The look-up stands before found in the test, so it runs even after an earlier failure,
        // and one failure keeps found false for the rest of the call.
        found = lookup_number_nl_time_norm(&n, norm, prefix, arg(k)) == 1 && found;
        return n;
    };
    if (is("today"))
        return NL_TIME_DAY_SET;
    if (is("tomorrow") || is("yesterday")) {
        add_days(value, times, is("tomorrow") ? 1 : -1);
        return NL_TIME_DAY_SET;
    }
    if (is("this_weekday") || is("next_weekday") || is("last_weekday") || is("in_weeks")) {
        const int32_t weekday = number("WEEKDAY|", 0);
        if (!found)
            return NL_TIME_DAY_FAILED;
        int32_t weeks = is("next_weekday") ? 1 : is("last_weekday") ? -1 : 0;
        if (is("in_weeks")) {
            weeks = number("NUMBER|", 1);
            if (!found)
                return NL_TIME_DAY_FAILED;
        }
        if (weeks != 0)
            add_days(value, times, 7 * weeks);
        // The whole weeks are added first and the weekday is set from the shifted date. For
        // "in_weeks" with a count of 2 that is 14 days on, then the weekday.
        set_weekday_qv_time(value, weekday);
        return NL_TIME_DAY_SET;
    }
    if (is("exact_date")) {
        int32_t month = 0, day = 0, year = 0;
        if (!read_written_date(&month, &day, &year, arg(0)))
            return NL_TIME_DAY_FAILED;
        set_date(value, year, month, day);
        return NL_TIME_DAY_SET;
    }
    if (is("exact_dateMonth")) {
        const int32_t month = number("MONTH|", 0);
        const int32_t day = number("NUMDAY|", 1);
        int32_t year = 0;
        // The year is read as plain digits, without the classifier that month and day go through.
        if (!found || !read_decimal(&year, arg(2)))
            return NL_TIME_DAY_FAILED;
        set_date(value, year, month, day);
        return NL_TIME_DAY_SET;
    }
    if (is("next_Year") || is("last_Year")) {
        const int32_t day = number("NUMDAY|", 1);
        const int32_t month = number("MONTH|", 2);
        if (!found)
            return NL_TIME_DAY_FAILED;
        set_date(value, value->year + (is("next_Year") ? 1 : -1), month, day);
        return NL_TIME_DAY_SET;
    }
    if (is("next_Month") || is("last_Month") || is("exact_Month") || is("exact_Day")) {
        const int32_t day = number("NUMDAY|", 0);
        // No carry is done here: from December "next_Month" hands on month 13, and from January
        // "last_Month" hands on 0.
        int32_t month = value->month + (is("next_Month") ? 1 : is("last_Month") ? -1 : 0);
        if (is("exact_Month"))
            month = number("MONTH|", 1);
        if (!found)
            return NL_TIME_DAY_FAILED;
        set_date(value, value->year, month, day);
        return NL_TIME_DAY_SET;
    }
    return NL_TIME_DAY_UNKNOWN;
}

int parse_clock_nl_time(int32_t *hour, int32_t *minute, const char *text)
{
    *hour = *minute = 0;
    const char *colon = text != nullptr ? std::strchr(text, ':') : nullptr;
    char piece[16];
    const size_t n = colon != nullptr ? static_cast<size_t>(colon - text) : 0;
    if (n == 0 || n >= sizeof piece)
        return 0;
    std::memcpy(piece, text, n);
    piece[n] = '\0';
    // The minutes must run to the end of the text, so "4:30" gives 4 and 30 but "4:30 pm" is
    // refused. The hour may already be stored when the minutes fail, so both count only after a 1.
    return read_decimal(hour, piece) && read_decimal(minute, colon + 1) && *hour >= 0 && *minute >= 0 ? 1 : 0;
}

int apply_time_predicate_nl_time(qv_time *value, const qv_time *now, const char *predicate, const char *arg,
                                 int relative_time, const nl_time_norm &norm)
{
    int32_t hour = 0, minute = 0;
    if (lookup_nl_time_norm(norm, "", arg) != 1 || parse_clock_nl_time(&hour, &minute, get_buff_d_string(norm.info)) != 1)
        return 0;
    if (std::strcmp(predicate, "on_the_hour") == 0) {
        set_elements_qv_time(value, value->year, value->month, value->day, hour, minute, 0);
        return 1;
    }
    if (std::strcmp(predicate, "add_hour") == 0) {
        // The sum starts from now but lands on the date of value. With now at 23:50 and "1:30" it
        // passes hour 24 and minute 80, uncarried.
        if (relative_time)
            set_elements_qv_time(value, value->year, value->month, value->day, now->hour + hour, now->minute + minute,
                                 0);
        return 1;
    }
    if (std::strcmp(predicate, "on_the_hour_half_day") != 0 || !relative_time)
        return 1;
    // The next time the 12-hour clock shows hour:minute.
    const int32_t h = now->hour, m = now->minute;
    bool pm = false;
    int32_t days = 0;
    if (h < 12) {
        // At 9:30, "4:00" has passed this morning and becomes pm, as does "9:15"; "10:00" is still
        // ahead and stays am.
        pm = hour == 12 || hour < h || (hour == h && minute < m);
    } else if (hour == 12) {
        days = 1;   // midnight: today's has passed
    } else if (hour > h - 12) {
        // At 14:30, "4:00" compares 4 with 2, so it is still to come this afternoon.
        pm = true;
    } else if (hour < h - 12) {
        // At 17:00, "4:00" compares 4 with 5, so it becomes 4 am one day on.
        days = 1;
    } else {
        // In the same hour the minutes decide: at 16:10, "4:30" is pm today and "4:05" is am one
        // day on. An equal minute counts as today.
        pm = minute >= m;
        days = pm ? 0 : 1;
    }
    // The key is built from the information text before the look-up overwrites it.
    if (lookup_nl_time_norm(norm, get_buff_d_string(norm.info), pm ? "pm" : "am") != 1 || parse_clock_nl_time(&hour, &minute, get_buff_d_string(norm.info)) != 1)
        return 0;
    set_elements_qv_time(value, value->year, value->month, value->day + days, hour, minute, 0);
    return 1;
}
