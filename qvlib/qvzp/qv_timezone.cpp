// Zone objects: where names are looked up (with the refusal of unsafe names from scripts
// and requests), the fallbacks to "GMT", the conversions between instants and broken-down
// time (binary search over the transitions, 400-year cycles beyond them, leap seconds; the
// normalising inverse by binary search over instants), the zone list and the pool.
#include "qvzp/qv_timezone.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/d_strings.h"
#include "qvzp/qv_timezone_load.h"

namespace {

constexpr int64_t SECONDS_PER_DAY = 86400;
constexpr int64_t YEARS_PER_REPEAT = 400;
constexpr int TM_YEAR_BASE = 1900;
constexpr int EPOCH_YEAR = 1970;
constexpr const char GMT[] = "GMT";
constexpr const char RULES_FILE[] = "posixrules";
constexpr size_t ZONE_LIST_LINE_ROOM = 1024;   // lines up to 1,023 bytes

const qv_timezone_source default_source = {QV_ZONE_DIRECTORY, QV_LOCAL_ZONE_FILE, 0};
const qv_timezone_source trusted_source = {QV_ZONE_DIRECTORY, QV_LOCAL_ZONE_FILE, 1};

// ---------------------------------------------------------------- look-up

// Zone-file names from untrusted callers: relative, of letters, digits, '_', '+', '-' and
// '/'. Without '.', neither ".." nor any other way out of the zone directory is possible.
bool is_safe_zone_name(const char *name)
{
    if (name[0] == '/')
        return false;
    for (const char *p = name; *p != '\0'; p++) {
        const char c = *p;
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                             c == '_' || c == '+' || c == '-' || c == '/';
        if (!allowed)
            return false;
    }
    return true;
}

// directory + "/" + name into path; false when it would not be shorter than the room.
bool join_zone_path(char (&path)[QV_TZ_PATH_ROOM], const char *directory, const char *name)
{
    const size_t directory_length = strlen(directory);
    const size_t name_length = strlen(name);
    if (directory_length + name_length + 1 >= sizeof path)
        return false;
    memcpy(path, directory, directory_length);
    path[directory_length] = '/';
    memcpy(path + directory_length + 1, name, name_length + 1);
    return true;
}

// Loads the zone file a name designates; false when it is refused or cannot be loaded.
bool load_named_zone(qv_timezone *zone, const char *name, const qv_timezone_source &source)
{
    if (name[0] == ':')
        name++;
    if (source.trusted == 0 && !is_safe_zone_name(name))
        return false;
    if (name[0] == '/')
        return load_file_qv_timezone(zone, name, true, true);
    char path[QV_TZ_PATH_ROOM];
    if (source.directory == nullptr || !join_zone_path(path, source.directory, name))
        return false;
    // A '.' may lead out of the directory: such a name must be readable by the real user.
    return load_file_qv_timezone(zone, path, strchr(name, '.') != nullptr, true);
}

void set_universal_time(qv_timezone *zone)
{
    zone->leap_count = 0;
    zone->time_count = 0;
    zone->type_count = 0;
    zone->types[0] = {0, 0, 0, 0, 0};
    memset(zone->chars, 0, sizeof zone->chars);
    memcpy(zone->chars, GMT, sizeof GMT);
    zone->char_count = sizeof GMT;
    zone->go_back = 0;
    zone->go_ahead = 0;
}

// ---------------------------------------------------------------- instant to local time

// The type of instants before the first transition: the first standard-time type.
int32_t default_type(const qv_timezone *zone)
{
    int32_t i = 0;
    while (i < zone->type_count && zone->types[i].is_dst != 0)
        i++;
    return i < zone->type_count ? i : 0;
}

// Breaks the instant down with the offset, minus the leap seconds before it; a leap second
// itself reads as second 60. False when the year does not fit tm_year.
bool break_down(const qv_timezone *zone, int64_t instant, int64_t offset, struct tm *tm)
{
    int64_t correction = 0;
    int hit = 0;
    for (int32_t i = zone->leap_count - 1; i >= 0; i--) {
        const qv_timezone_leap &leap = zone->leaps[i];
        if (instant < leap.transition)
            continue;
        if (instant == leap.transition) {
            hit = (i == 0 ? leap.correction > 0 : leap.correction > zone->leaps[i - 1].correction) ? 1 : 0;
            if (hit != 0) {
                // Consecutive leap seconds all read as part of the same minute.
                for (int32_t k = i; k > 0; k--) {
                    int64_t gap = 0;
                    if (__builtin_sub_overflow(zone->leaps[k].transition, zone->leaps[k - 1].transition, &gap) ||
                        gap != 1 || zone->leaps[k].correction != zone->leaps[k - 1].correction + 1)
                        break;
                    hit++;
                }
            }
        }
        correction = leap.correction;
        break;
    }
    int64_t local = 0;
    if (__builtin_sub_overflow(instant, correction, &local) || __builtin_add_overflow(local, offset, &local))
        return false;
    const int64_t days = floor_div_qv_timezone(local, SECONDS_PER_DAY);
    const int64_t seconds_of_day = local - days * SECONDS_PER_DAY;
    int64_t year = 0;
    int month = 0;
    int day = 0;
    civil_from_days_qv_timezone(days, &year, &month, &day);
    const int64_t tm_year = year - TM_YEAR_BASE;
    if (tm_year < INT_MIN || tm_year > INT_MAX)
        return false;
    tm->tm_year = static_cast<int>(tm_year);
    tm->tm_mon = month - 1;
    tm->tm_mday = day;
    tm->tm_hour = static_cast<int>(seconds_of_day / 3600);
    tm->tm_min = static_cast<int>(seconds_of_day / 60 % 60);
    tm->tm_sec = static_cast<int>(seconds_of_day % 60) + hit;
    tm->tm_wday = static_cast<int>(((days + 4) % 7 + 7) % 7);   // 1970-01-01 was a Thursday
    tm->tm_yday = static_cast<int>(days - days_from_civil_qv_timezone(year, 1, 1));
    return true;
}

// The type in force at an instant inside (or without) the transition table.
int32_t type_in_table(const qv_timezone *zone, int64_t instant)
{
    if (zone->time_count == 0 || instant < zone->transitions[0])
        return default_type(zone);
    int32_t low = 1;
    int32_t high = zone->time_count;
    while (low < high) {
        const int32_t middle = (low + high) / 2;
        if (instant < zone->transitions[middle])
            high = middle;
        else
            low = middle + 1;
    }
    return zone->transition_types[low - 1];
}

// Where a zone repeats every 400 years beyond its table, moves the instant into the table by
// whole cycles; *cycles tells how many (positive: moved back from the future). False when
// the instant is too far out to move.
bool fold_into_table(const qv_timezone *zone, int64_t instant, int64_t *folded, int64_t *cycles)
{
    *folded = instant;
    *cycles = 0;
    if (zone->time_count == 0)
        return true;
    const int64_t first = zone->transitions[0];
    const int64_t last = zone->transitions[zone->time_count - 1];
    const bool before = zone->go_back != 0 && instant < first;
    const bool after = zone->go_ahead != 0 && instant > last;
    if (!before && !after)
        return true;
    const uint64_t distance = before ? static_cast<uint64_t>(first) - static_cast<uint64_t>(instant)
                                     : static_cast<uint64_t>(instant) - static_cast<uint64_t>(last);
    const int64_t count = static_cast<int64_t>((distance - 1) / QV_TZ_SECONDS_PER_REPEAT + 1);
    int64_t shift = 0;
    if (__builtin_mul_overflow(count, QV_TZ_SECONDS_PER_REPEAT, &shift))
        return false;
    if (before ? __builtin_add_overflow(instant, shift, folded) : __builtin_sub_overflow(instant, shift, folded))
        return false;
    if (*folded < first || *folded > last)
        return false;
    *cycles = before ? -count : count;
    return true;
}

// The local time of an instant and the index of its type; false when it cannot be given.
bool local_time(const qv_timezone *zone, int64_t instant, struct tm *tm, int32_t *type_index)
{
    int64_t folded = 0;
    int64_t cycles = 0;
    if (!fold_into_table(zone, instant, &folded, &cycles))
        return false;
    const int32_t type = type_in_table(zone, folded);
    if (!break_down(zone, folded, zone->types[type].ut_offset, tm))
        return false;
    if (cycles != 0) {
        int64_t year = 0;
        if (__builtin_mul_overflow(cycles, YEARS_PER_REPEAT, &year) || __builtin_add_overflow(year, tm->tm_year, &year) ||
            year < INT_MIN || year > INT_MAX)
            return false;
        tm->tm_year = static_cast<int>(year);
    }
    tm->tm_isdst = zone->types[type].is_dst;
    if (type_index != nullptr)
        *type_index = type;
    return true;
}

// ---------------------------------------------------------------- local time to instant

int compare_fields(const struct tm &a, const struct tm &b)
{
    const int pairs[6][2] = {{a.tm_year, b.tm_year}, {a.tm_mon, b.tm_mon},   {a.tm_mday, b.tm_mday},
                             {a.tm_hour, b.tm_hour}, {a.tm_min, b.tm_min}, {a.tm_sec, b.tm_sec}};
    for (const auto &pair : pairs)
        if (pair[0] != pair[1])
            return pair[0] < pair[1] ? -1 : 1;
    return 0;
}

// The instant whose local time is *tm, with the seconds normalised into the minutes or not;
// rewrites *tm on success.
bool search_instant(const qv_timezone *zone, struct tm *tm, bool normalise_seconds, int64_t *result)
{
    // Every member is an int: in 64 bits the carries below cannot overflow.
    int64_t second = tm->tm_sec;
    int64_t minute = tm->tm_min;
    int64_t hour = tm->tm_hour;
    int64_t month = tm->tm_mon;
    int64_t year = tm->tm_year;
    if (normalise_seconds) {
        minute += floor_div_qv_timezone(second, 60);
        second -= floor_div_qv_timezone(second, 60) * 60;
    }
    hour += floor_div_qv_timezone(minute, 60);
    minute -= floor_div_qv_timezone(minute, 60) * 60;
    const int64_t day_carry = floor_div_qv_timezone(hour, 24);
    hour -= day_carry * 24;
    year += floor_div_qv_timezone(month, 12);
    month -= floor_div_qv_timezone(month, 12) * 12;
    const int64_t days = days_from_civil_qv_timezone(year + TM_YEAR_BASE, static_cast<int>(month) + 1, 1) +
                         (static_cast<int64_t>(tm->tm_mday) - 1) + day_carry;
    int64_t full_year = 0;
    int month_number = 0;
    int day = 0;
    civil_from_days_qv_timezone(days, &full_year, &month_number, &day);
    if (full_year - TM_YEAR_BASE < INT_MIN || full_year - TM_YEAR_BASE > INT_MAX)
        return false;

    struct tm wanted {};
    wanted.tm_year = static_cast<int>(full_year - TM_YEAR_BASE);
    wanted.tm_mon = month_number - 1;
    wanted.tm_mday = day;
    wanted.tm_hour = static_cast<int>(hour);
    wanted.tm_min = static_cast<int>(minute);
    wanted.tm_isdst = tm->tm_isdst;
    // Search with seconds in range and add the rest afterwards; before the epoch with 59,
    // so that the search does not fall below the smallest instant.
    int64_t saved_seconds = 0;
    if (second >= 0 && second < 60) {
        wanted.tm_sec = static_cast<int>(second);
    } else if (full_year < EPOCH_YEAR) {
        saved_seconds = second - 59;
        wanted.tm_sec = 59;
    } else {
        saved_seconds = second;
        wanted.tm_sec = 0;
    }

    int64_t low = INT64_MIN;
    int64_t high = INT64_MAX;
    int64_t instant = 0;
    struct tm mine {};
    for (;;) {
        instant = low / 2 + high / 2;
        if (instant < low)
            instant = low;
        else if (instant > high)
            instant = high;
        const int direction =
            local_time(zone, instant, &mine, nullptr) ? compare_fields(mine, wanted) : (instant > 0 ? 1 : -1);
        if (direction != 0) {
            if (instant == low) {
                if (instant == INT64_MAX)
                    return false;
                ++instant;
                ++low;
            } else if (instant == high) {
                if (instant == INT64_MIN)
                    return false;
                --instant;
                --high;
            }
            if (low > high)
                return false;
            if (direction > 0)
                high = instant;
            else
                low = instant;
            continue;
        }
        if (wanted.tm_isdst < 0 || mine.tm_isdst == wanted.tm_isdst)
            break;
        // The right time with the wrong daylight flag: try the other types' offsets.
        bool found = false;
        for (int32_t i = zone->type_count - 1; i >= 0 && !found; i--) {
            if (zone->types[i].is_dst != wanted.tm_isdst)
                continue;
            for (int32_t j = zone->type_count - 1; j >= 0; j--) {
                if (zone->types[j].is_dst == wanted.tm_isdst)
                    continue;
                int64_t candidate = 0;
                if (__builtin_add_overflow(instant, zone->types[j].ut_offset - zone->types[i].ut_offset, &candidate))
                    continue;
                if (!local_time(zone, candidate, &mine, nullptr) || compare_fields(mine, wanted) != 0 ||
                    mine.tm_isdst != wanted.tm_isdst)
                    continue;
                instant = candidate;
                found = true;
                break;
            }
        }
        if (!found)
            return false;
        break;
    }
    if (__builtin_add_overflow(instant, saved_seconds, &instant))
        return false;
    struct tm normalised = *tm;
    if (!local_time(zone, instant, &normalised, nullptr))
        return false;
    *tm = normalised;
    *result = instant;
    return true;
}

bool search_instant_any_seconds(const qv_timezone *zone, struct tm *tm, int64_t *result)
{
    // A second of 60 is first tried as it stands: it may be a leap second.
    return search_instant(zone, tm, false, result) || search_instant(zone, tm, true, result);
}

}  // namespace

// ---------------------------------------------------------------- life cycle

qv_timezone *init_qv_timezone(const char *name)
{
    auto *zone = static_cast<qv_timezone *>(qv_alloc0(sizeof(qv_timezone)));
    if (zone != nullptr)
        tzset_qv_timezone(zone, name);
    return zone;
}

qv_timezone *init_trusted_qv_timezone(const char *name)
{
    auto *zone = static_cast<qv_timezone *>(qv_alloc0(sizeof(qv_timezone)));
    if (zone != nullptr)
        tzset_trusted_qv_timezone(zone, name);
    return zone;
}

void free_qv_timezone(qv_timezone *zone)
{
    qv_free(zone);
}

void tzset_qv_timezone(qv_timezone *zone, const char *name)
{
    tzset_from_source_qv_timezone(zone, name, &default_source);
}

void tzset_trusted_qv_timezone(qv_timezone *zone, const char *name)
{
    tzset_from_source_qv_timezone(zone, name, &trusted_source);
}

void tzset_from_source_qv_timezone(qv_timezone *zone, const char *name, const qv_timezone_source *source)
{
    char rules_path[QV_TZ_PATH_ROOM];
    const char *rules = source->directory != nullptr && join_zone_path(rules_path, source->directory, RULES_FILE)
                            ? rules_path
                            : nullptr;
    if (name == nullptr) {
        if (source->local_zone != nullptr && load_file_qv_timezone(zone, source->local_zone, true, true))
            return;
    } else if (name[0] == '\0') {
        set_universal_time(zone);
        return;
    } else {
        if (load_named_zone(zone, name, *source))
            return;
        if (name[0] != ':' && parse_tz_string_qv_timezone(zone, name, rules, false))
            return;
    }
    // Nothing usable: "GMT" from the directory, else built here (which cannot fail).
    const qv_timezone_source fallback = {source->directory, nullptr, 1};
    if (load_named_zone(zone, GMT, fallback))
        return;
    parse_tz_string_qv_timezone(zone, GMT, rules, true);
}

// ---------------------------------------------------------------- conversions

struct tm *localtime_qv_timezone(const qv_timezone *zone, const int64_t *instant, struct tm *tm)
{
    struct tm result = *tm;
    if (!local_time(zone, *instant, &result, nullptr))
        return nullptr;
    *tm = result;
    return tm;
}

int mktime_checked_qv_timezone(const qv_timezone *zone, struct tm *tm, int64_t *instant)
{
    if (tm->tm_isdst > 1)
        tm->tm_isdst = 1;
    if (search_instant_any_seconds(zone, tm, instant))
        return 1;
    if (tm->tm_isdst < 0)
        return 0;
    // The fields may come from a time of the other kind plus some arithmetic: try them as
    // such, shifted by the difference between each pair of offsets the zone has used.
    bool seen[QV_TZ_MAX_TYPES] = {};
    int32_t used[QV_TZ_MAX_TYPES];
    int32_t used_count = 0;
    for (int32_t i = zone->time_count - 1; i >= 0; i--) {
        const int32_t type = zone->transition_types[i];
        if (!seen[type]) {
            seen[type] = true;
            used[used_count++] = type;
        }
    }
    for (int32_t same = 0; same < used_count; same++) {
        const qv_timezone_type &same_type = zone->types[used[same]];
        if (same_type.is_dst != tm->tm_isdst)
            continue;
        for (int32_t other = 0; other < used_count; other++) {
            const qv_timezone_type &other_type = zone->types[used[other]];
            if (other_type.is_dst == tm->tm_isdst)
                continue;
            const int64_t shifted = static_cast<int64_t>(tm->tm_sec) + other_type.ut_offset - same_type.ut_offset;
            if (shifted < INT_MIN || shifted > INT_MAX)
                continue;
            struct tm attempt = *tm;
            attempt.tm_sec = static_cast<int>(shifted);
            attempt.tm_isdst = tm->tm_isdst == 0 ? 1 : 0;
            if (search_instant_any_seconds(zone, &attempt, instant)) {
                *tm = attempt;
                return 1;
            }
        }
    }
    return 0;
}

int64_t mktime_qv_timezone(const qv_timezone *zone, struct tm *tm)
{
    int64_t instant = 0;
    return mktime_checked_qv_timezone(zone, tm, &instant) ? instant : -1;
}

const char *get_local_type_qv_timezone(const qv_timezone *zone, int64_t instant, int64_t *ut_offset, int32_t *is_dst)
{
    struct tm ignored {};
    int32_t type = 0;
    if (!local_time(zone, instant, &ignored, &type))
        return nullptr;
    if (ut_offset != nullptr)
        *ut_offset = zone->types[type].ut_offset;
    if (is_dst != nullptr)
        *is_dst = zone->types[type].is_dst;
    return zone->chars + zone->types[type].abbr_index;
}

// ---------------------------------------------------------------- zone list

void list_timezones_qv_timezone(d_strings *list)
{
    list_timezones_from_file_qv_timezone(list, QV_ZONE_LIST_FILE);
}

void list_timezones_from_file_qv_timezone(d_strings *list, const char *path)
{
    clear_d_strings(list);
    FILE *file = fopen(path, "re");
    if (file == nullptr)
        return;
    char line[ZONE_LIST_LINE_ROOM];
    char name[ZONE_LIST_LINE_ROOM];
    while (fgets(line, sizeof line, file) != nullptr) {
        if (line[0] == '#')
            continue;
        if (sscanf(line, "%*[^\t\n]\t%*[^\t\n]\t%1023[^\t\n]", name) == 1 && name[0] != '\0')
            d_strings_add_str(list, name);
    }
    fclose(file);
}

// ---------------------------------------------------------------- pool

namespace {

// Pooled zones are made blank: every hand-out initialises them from its name.
void *make_pooled_zone()
{
    return qv_alloc0(sizeof(qv_timezone));
}

void free_pooled_zone(void *zone)
{
    free_qv_timezone(static_cast<qv_timezone *>(zone));
}

}  // namespace

qv_timezone_engine *init_qv_timezone_engine()
{
    return init_object_engine();
}

qv_timezone *get_timezone_qv_timezone_engine(qv_timezone_engine *engine, const char *name)
{
    auto *zone = static_cast<qv_timezone *>(get_object_object_engine(engine, make_pooled_zone, free_pooled_zone));
    if (zone != nullptr)
        tzset_qv_timezone(zone, name);
    return zone;
}

void release_timezone_qv_timezone_engine(qv_timezone_engine *engine, qv_timezone *zone)
{
    release_object_object_engine(engine, zone);
}

void free_qv_timezone_engine(qv_timezone_engine *engine)
{
    rm_object_engine(engine, engine == nullptr ? 0 : engine->owner, free_pooled_zone);
}
