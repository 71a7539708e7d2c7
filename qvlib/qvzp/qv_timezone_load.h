// Filling a qv_timezone from its two sources: the TZif bytes of a compiled zone file and
// POSIX TZ strings. Used by qv_timezone.cpp only, which resolves names to paths; also the
// proleptic Gregorian calendar arithmetic both files share. Nothing here is reported: a
// source that cannot be used gives false and the caller falls back.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qvzp/qv_timezone.h"

// Largest zone file read: anything longer is cut there (and then fails validation).
constexpr size_t QV_TZ_FILE_READ_MAX = 41448;
// Room for a joined path, its NUL included.
constexpr size_t QV_TZ_PATH_ROOM = 4097;

// Reads the zone file at path into zone. check_access asks for a read-access check first;
// extend applies the file's trailing TZ string beyond its last transition. False when the
// file cannot be read or is not a valid zone file (the zone's content is then undefined).
bool load_file_qv_timezone(qv_timezone *zone, const char *path, bool check_access, bool extend);
// The same over bytes already in memory.
bool parse_tzif_qv_timezone(qv_timezone *zone, const unsigned char *bytes, size_t length, bool extend);

// Parses a TZ string into zone. rules_path names the file whose transitions serve a
// daylight-saving name without a rule (null: the built-in default rule); last_ditch takes
// the whole text as the name of UT (never fails). False when the text is not a TZ string.
bool parse_tz_string_qv_timezone(qv_timezone *zone, const char *text, const char *rules_path, bool last_ditch);

// Sets go_back and go_ahead from the transition table.
void set_repeats_qv_timezone(qv_timezone *zone);

// Calendar arithmetic on the proleptic Gregorian calendar, months 1-12.
inline bool is_leap_year_qv_timezone(int64_t year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}
inline int days_in_month_qv_timezone(int64_t year, int month)
{
    static constexpr int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap_year_qv_timezone(year) ? 29 : lengths[month - 1];
}
// Days from 1970-01-01 to the date (any year that keeps the result in range).
inline int64_t days_from_civil_qv_timezone(int64_t year, int month, int day)
{
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t year_of_era = year - era * 400;
    const int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}
// The date of a day counted from 1970-01-01.
inline void civil_from_days_qv_timezone(int64_t days, int64_t *year, int *month, int *day)
{
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t day_of_era = days - era * 146097;
    const int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const int64_t shifted_month = (5 * day_of_year + 2) / 153;
    *day = static_cast<int>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
    *month = static_cast<int>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
    *year = year_of_era + era * 400 + (*month <= 2 ? 1 : 0);
}
// Floor division and its non-negative remainder.
inline int64_t floor_div_qv_timezone(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
