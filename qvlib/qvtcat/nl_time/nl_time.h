// nl_time: a day expression ("tomorrow", "next month on the 5th") and a time expression
// ("at 4") turned into one calendar time. The language is data: a fact engine per kind of
// expression names it by a predicate with arguments, and two classifiers turn argument
// texts into numbers; this module fixes what each predicate means (nl_time_calendar.h).
//
// File record (little-endian int32): 30298392, 1, then the day fact engine, the day
// classifier, the time fact engine and the time classifier, each as its marker (39832789 for
// a fact engine, 20398493 for a classifier) and its record, or 100000000 alone when absent.
#pragma once

#include <cstdint>
#include <cstdio>

struct classifier;
struct classifier_engine;
struct d_string;
struct lei;
struct lei_context;
struct lei_engine;
struct lei_result;
struct qv_time;
struct qv_time_engine;

constexpr int32_t NL_TIME_TYPE = 30298392;
constexpr int32_t NL_TIME_VERSION = 1;

// Read-only once built or read; shared between threads through its count.
struct nl_time {
    int32_t owner;
    uint32_t count;
    lei *day_lei;              // each object below holds one use, or is null
    classifier *day_norm;      // "NUMDAY|", "MONTH|", "WEEKDAY|", "NUMBER|" + text -> decimal
    lei *time_lei;
    classifier *time_norm;     // text -> "H:MM"; "H:MM" + "am"/"pm" -> 24-hour "H:MM"
};

struct nl_time_query {
    int32_t owner;
    uint32_t count;
    int32_t relative_time;     // 1 from creation: "add_hour" and half-day hours read the clock
    int32_t has_day;
    d_string *day;
    int32_t has_time;
    d_string *time;
    lei_context *context;
    // The clock: without a set one, the system's; zone null or empty is the local zone.
    int32_t has_clock;
    int64_t clock_seconds;
    d_string *zone;
};

// Per thread.
struct nl_time_engine {
    lei_engine *scratch;
    lei_result *facts;
    qv_time_engine *times;
    classifier_engine *lookup;
};

struct nl_time_result {
    int32_t owner;
    uint32_t count;
    qv_time *time;             // null until a call gives one; belongs to engine below
    qv_time_engine *engine;
};

// ---------------------------------------------------------------- object
nl_time *init_nl_time();   // everything absent; null when memory ran out
// Nothing for another owner; at a count of 0 or 1 the four objects are released with that
// owner and the record freed; else one use fewer. Null passes.
void rm_nl_time(nl_time *object, int32_t owner);
// Lines "DAY_LEI:", "TIME_LEI:" (load_lei), "NORM_DAY:", "NORM_TIME:" (load_classifier)
// followed by a path; other lines are ignored. Null after "Unable to open %s.".
nl_time *build_from_conf_nl_time(const char *path);

int write_nl_time(FILE *file, const nl_time *object);   // 1, or 0 on a write error
// Null after "Incorrect file type", "Unknown version" or the error of a part.
nl_time *read_nl_time(FILE *file);
int save_nl_time(const char *path, const nl_time *object);   // file header, then the record
// Null, without a message, when the file does not open or its header names another type.
nl_time *load_nl_time(const char *path);

// ---------------------------------------------------------------- engine, query, result
nl_time_engine *init_nl_time_engine();   // null when memory ran out
void free_nl_time_engine(nl_time_engine *engine);   // null passes

nl_time_query *init_nl_time_query();
void rm_nl_time_query(nl_time_query *query, int32_t owner);
void clear_nl_time_query(nl_time_query *query);   // both strings unset; the clock stays
int set_day_string_nl_time_query(nl_time_query *query, const char *text);    // 1
int set_time_string_nl_time_query(nl_time_query *query, const char *text);   // 1
void set_relative_time_nl_time_query(nl_time_query *query, int flag);
// Fixes "now" at seconds since the epoch, read in zone (null: local).
void set_clock_nl_time_query(nl_time_query *query, int64_t seconds, const char *zone_name);
void clear_clock_nl_time_query(nl_time_query *query);

nl_time_result *init_nl_time_result();
// Gives its time value back to the engine it came from (which must still be alive).
void rm_nl_time_result(nl_time_result *result, int32_t owner);
qv_time *get_qv_time_nl_time_result(const nl_time_result *result);   // borrowed; null before a value

// 1 with the time in result; 0 when an expression was not recognised or a normalisation
// failed (the caller reports "Unsupported time/date format").
int get_time_nl_time(nl_time_result *result, nl_time_query *query, const nl_time *object, nl_time_engine *engine);
