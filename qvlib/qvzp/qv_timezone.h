// qv_timezone: a time zone as an object, loaded from a compiled zone file of the installed
// time zone database (TZif, versions 1 to 4) or from a POSIX TZ string, converting between
// seconds since the epoch and broken-down time. Every calendar time (qv_time.h) owns one.
// Nothing here is process-wide: the TZ variable is never read and the C library's own zone
// state is neither read nor changed. No locks: a zone object belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <ctime>

#include "qvstd/object_pools.h"

struct d_strings;

// Limits of one zone object (the sizes of its tables).
constexpr int32_t QV_TZ_MAX_LEAPS = 50;        // leap-second records
constexpr int32_t QV_TZ_MAX_TIMES = 1200;      // transitions
constexpr int32_t QV_TZ_MAX_TYPES = 256;       // local time types
constexpr int32_t QV_TZ_MAX_FILE_CHARS = 50;   // abbreviation bytes a zone file may hold
constexpr int32_t QV_TZ_CHARS_ROOM = 512;      // two TZ-string names of up to 255 bytes, NULs included

// The installed database.
constexpr const char QV_ZONE_DIRECTORY[] = "/usr/share/zoneinfo";
constexpr const char QV_LOCAL_ZONE_FILE[] = "/etc/localtime";
constexpr const char QV_ZONE_LIST_FILE[] = "/usr/share/zoneinfo/zone.tab";

// 400 Gregorian years, the period after which the calendar repeats exactly (400 × 31,556,952).
constexpr int64_t QV_TZ_SECONDS_PER_REPEAT = 12622780800;

struct qv_timezone_type {
    int64_t ut_offset;    // seconds east of UT
    int32_t is_dst;       // 1 for daylight-saving time
    int32_t abbr_index;   // offset of its abbreviation in chars
    int32_t is_std;       // transition times given in standard time (1) or wall time (0)
    int32_t is_ut;        // transition times given in UT (1) or local time (0)
};

struct qv_timezone_leap {
    int64_t transition;   // instant of the leap second
    int64_t correction;   // total correction from then on
};

struct qv_timezone {
    int32_t leap_count;                        // 0 to QV_TZ_MAX_LEAPS
    int32_t time_count;                        // 0 to QV_TZ_MAX_TIMES
    int32_t type_count;                        // 0 to QV_TZ_MAX_TYPES (0 only for the UT fast path)
    int32_t char_count;                        // bytes of chars in use
    int32_t go_back;                           // repeats every 400 years before the first transition
    int32_t go_ahead;                          // repeats every 400 years after the last transition
    int64_t transitions[QV_TZ_MAX_TIMES];      // ascending instants
    uint8_t transition_types[QV_TZ_MAX_TIMES]; // type that starts at each transition
    qv_timezone_type types[QV_TZ_MAX_TYPES];
    char chars[QV_TZ_CHARS_ROOM];              // NUL-separated abbreviations
    qv_timezone_leap leaps[QV_TZ_MAX_LEAPS];
};

// Where names are looked up. Names from scripts and requests only ever reach the database
// through the untrusted entries, which accept a zone-file name only when it is relative and
// made of letters, digits, '_', '+', '-' and '/'; anything else is not opened (it may still
// be a TZ string). Trusted callers (the program's own configuration) may also give
// absolute paths and names with '.' (which must pass a read-access check).
struct qv_timezone_source {
    const char *directory;    // compiled zone files, "posixrules" and "GMT" among them
    const char *local_zone;   // the file of the system's local zone, used for a null name
    int32_t trusted;          // 1: absolute paths and any relative name are accepted
};

// Life cycle. A null name is the system's local zone, "" is UT, anything else a zone-file
// name or a TZ string; a name that gives nothing usable gives "GMT". Constructors return a
// new zone, or null when memory ran out.
qv_timezone *init_qv_timezone(const char *name);
qv_timezone *init_trusted_qv_timezone(const char *name);   // absolute paths accepted
void free_qv_timezone(qv_timezone *zone);                   // null passes
// (Re)initialises the zone from the name, reading its source again; always usable afterwards.
void tzset_qv_timezone(qv_timezone *zone, const char *name);
void tzset_trusted_qv_timezone(qv_timezone *zone, const char *name);
// The same with the directory, local zone file and trust given by the caller.
void tzset_from_source_qv_timezone(qv_timezone *zone, const char *name, const qv_timezone_source *source);

// Conversions. The zone is only read.
// Fills tm from the instant (tm_gmtoff and tm_zone untouched); tm, or null when the year
// does not fit tm_year.
struct tm *localtime_qv_timezone(const qv_timezone *zone, const int64_t *instant, struct tm *tm);
// The instant whose local time matches tm after normalising its members; rewrites tm with the
// normalised time. tm_isdst > 1 counts as 1, < 0 lets the zone decide. -1 when no instant
// matches (a skipped wall-clock time, an overflow); tm is then unchanged.
int64_t mktime_qv_timezone(const qv_timezone *zone, struct tm *tm);
// The same, telling a failure from the instant -1: 1 with *instant set, or 0.
int mktime_checked_qv_timezone(const qv_timezone *zone, struct tm *tm, int64_t *instant);
// The local time type in force at the instant: its abbreviation (borrowed from the zone),
// with its offset east of UT and daylight flag when the pointers are not null; null when
// the instant cannot be converted.
const char *get_local_type_qv_timezone(const qv_timezone *zone, int64_t instant, int64_t *ut_offset,
                                       int32_t *is_dst);

// Zone list: empties list, then appends the third tab-separated field of every line of the
// database's zone.tab not starting with '#', in file order; empty when it cannot be read.
void list_timezones_qv_timezone(d_strings *list);
void list_timezones_from_file_qv_timezone(d_strings *list, const char *path);

// Pool of zone objects for one thread. Handed-out zones belong to the caller until released.
using qv_timezone_engine = object_engine;
qv_timezone_engine *init_qv_timezone_engine();           // null when memory ran out
// A free zone re-initialised from the name (tzset_qv_timezone), or a new one; null when none
// could be made.
qv_timezone *get_timezone_qv_timezone_engine(qv_timezone_engine *engine, const char *name);
void release_timezone_qv_timezone_engine(qv_timezone_engine *engine, qv_timezone *zone);
// Frees the engine and every zone it made.
void free_qv_timezone_engine(qv_timezone_engine *engine);
