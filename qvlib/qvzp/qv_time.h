// qv_time: broken-down calendar time bound to a zone object of its own (qv_timezone.h).
// Every setter renormalises the whole record through its zone, so out-of-range values carry
// into larger units and the weekday and day of the year are recomputed. qv_time_delta is a
// plain, never-normalised difference of six fields; qv_time_engine is a per-thread pool of
// both. Formatting and parsing are the platform's strftime and strptime. No locks.
#pragma once

#include <cstdint>

#include "qvstd/object_pools.h"
#include "qvzp/qv_timezone.h"

struct d_string;

struct qv_time {
    qv_timezone *zone;    // owned: the zone in which the fields are read
    int32_t year;         // full year (2014)
    int32_t month;        // 1 to 12
    int32_t day;          // 1 to 31
    int32_t hour;         // 0 to 23
    int32_t minute;       // 0 to 59
    int32_t second;       // 0 to 59 (60 only in zones with leap seconds)
    int32_t weekday;      // 0 = Monday ... 6 = Sunday
    int32_t julian_day;   // day of the year, 1 = 1 January
};

struct qv_time_delta {
    int32_t years;
    int32_t months;
    int32_t days;
    int32_t hours;
    int32_t minutes;
    int32_t seconds;
};

struct qv_time_engine {
    object_engine *times;    // pooled qv_time records, each with its zone
    object_engine *deltas;   // pooled qv_time_delta records
};

// Creation. A zone name may be null (the system's local zone) or anything
// tzset_qv_timezone accepts; names that give nothing usable give "GMT". Each returns a new
// record, or null when memory ran out. When fields cannot be represented (a year beyond
// 32 bits) a warning is raised and the record stays zeroed.
qv_time *init_qv_time(int64_t seconds, const char *zone_name);      // from seconds since the epoch
qv_time *init_current_qv_time(const char *zone_name);               // the system clock's time
qv_time *init_elements_qv_time(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                               int32_t second, const char *zone_name);   // renormalised
// Parsed with strptime; null (nothing left allocated) when the text does not match.
qv_time *init_strptime_qv_time(const char *format, const char *text, const char *zone_name);
void free_qv_time(qv_time *time);                                    // the zone and the record; null passes

qv_time_delta *init_qv_time_delta();                                 // zeroed; null when memory ran out
void clear_qv_time_delta(qv_time_delta *delta);
void free_qv_time_delta(qv_time_delta *delta);                       // null passes

// Reading.
int32_t get_year_qv_time(const qv_time *time);
int32_t get_month_qv_time(const qv_time *time);
int32_t get_day_qv_time(const qv_time *time);
int32_t get_hour_qv_time(const qv_time *time);
int32_t get_minute_qv_time(const qv_time *time);
int32_t get_second_qv_time(const qv_time *time);
int32_t get_weekday_qv_time(const qv_time *time);
int32_t get_julian_day_qv_time(const qv_time *time);
// The instant the fields denote in the record's zone, or -1 where the zone cannot convert
// them (a skipped wall-clock time); the record is not changed.
int64_t get_seconds_since_the_epoch_qv_time(const qv_time *time);

int32_t get_years_qv_time_delta(const qv_time_delta *delta);
int32_t get_months_qv_time_delta(const qv_time_delta *delta);
int32_t get_days_qv_time_delta(const qv_time_delta *delta);
int32_t get_hours_qv_time_delta(const qv_time_delta *delta);
int32_t get_minutes_qv_time_delta(const qv_time_delta *delta);
int32_t get_seconds_qv_time_delta(const qv_time_delta *delta);
void set_years_qv_time_delta(qv_time_delta *delta, int32_t years);
void set_months_qv_time_delta(qv_time_delta *delta, int32_t months);
void set_days_qv_time_delta(qv_time_delta *delta, int32_t days);
void set_hours_qv_time_delta(qv_time_delta *delta, int32_t hours);
void set_minutes_qv_time_delta(qv_time_delta *delta, int32_t minutes);
void set_seconds_qv_time_delta(qv_time_delta *delta, int32_t seconds);

// Setting. Each leaves the record renormalised. A wall-clock time the zone skips is read as
// standard time (02:30 on a spring-forward night becomes 03:30 daylight time). Fields that
// cannot be represented raise a warning and leave the record unchanged.
void set_seconds_since_the_epoch_qv_time(qv_time *time, int64_t seconds);
void set_current_qv_time(qv_time *time);
void set_year_qv_time(qv_time *time, int32_t year);
void set_month_qv_time(qv_time *time, int32_t month);
void set_day_qv_time(qv_time *time, int32_t day);
void set_hour_qv_time(qv_time *time, int32_t hour);
void set_minute_qv_time(qv_time *time, int32_t minute);
void set_second_qv_time(qv_time *time, int32_t second);
void set_weekday_qv_time(qv_time *time, int32_t weekday);         // moves within the Monday-Sunday week
void set_julian_day_qv_time(qv_time *time, int32_t julian_day);   // moves by the difference in days
void set_elements_qv_time(qv_time *time, int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                          int32_t second);
// Keeps the instant, changes the zone (re-read from the name) and the fields with it.
void set_timezone_qv_time(qv_time *time, const char *zone_name);
// 0 with the fields taken as parsed (no renormalisation), or -1 (record unchanged) when the
// text does not match the format.
int set_strptime_qv_time(qv_time *time, const char *format, const char *text);

// Arithmetic: each field added (or subtracted), then one renormalisation.
void add_elements_qv_time(qv_time *time, int32_t years, int32_t months, int32_t days, int32_t hours,
                          int32_t minutes, int32_t seconds);
void subtract_elements_qv_time(qv_time *time, int32_t years, int32_t months, int32_t days, int32_t hours,
                               int32_t minutes, int32_t seconds);
void add_delta_qv_time(qv_time *time, const qv_time_delta *delta);
void subtract_delta_qv_time(qv_time *time, const qv_time_delta *delta);
// delta = time_a - time_b field by field, no borrowing, zones ignored.
void subtract_times_qv_time_delta(qv_time_delta *delta, const qv_time *time_a, const qv_time *time_b);

// Formatting into out; each returns out's buffer (borrowed).
// strftime of the fields (no zone: %Z and %z see none); "" when the output is empty or does
// not fit after four doublings of 4 × strlen(format) + 1 bytes.
char *strftime_qv_time(const qv_time *time, const char *format, d_string *out);
char *repr_qv_time(const qv_time *time, d_string *out);
char *repr_qv_time_delta(const qv_time_delta *delta, d_string *out);

// Pool for one thread. Records handed out belong to the caller until released.
qv_time_engine *init_qv_time_engine();                     // empty; null when memory ran out
// Frees the engine and every record it made.
void free_qv_time_engine(qv_time_engine *engine);
// A pooled (or new) record whose zone is re-read from the name, set as the matching
// constructor does; null when none could be made. get_strptime gives null, keeping the
// record in the pool, when the text does not match.
qv_time *get_time_qv_time_engine(qv_time_engine *engine, int64_t seconds, const char *zone_name);
qv_time *get_current_time_qv_time_engine(qv_time_engine *engine, const char *zone_name);
qv_time *get_elements_qv_time_engine(qv_time_engine *engine, int32_t year, int32_t month, int32_t day,
                                     int32_t hour, int32_t minute, int32_t second, const char *zone_name);
qv_time *get_strptime_qv_time_engine(qv_time_engine *engine, const char *format, const char *text,
                                     const char *zone_name);
void release_time_qv_time_engine(qv_time_engine *engine, qv_time *time);
// A pooled delta, cleared, or a new zeroed one; null when none could be made.
qv_time_delta *get_time_delta_qv_time_engine(qv_time_engine *engine);
void release_time_delta_qv_time_engine(qv_time_engine *engine, qv_time_delta *delta);
