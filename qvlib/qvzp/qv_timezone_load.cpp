// The two sources of a zone object: compiled TZif zone files (a 32-bit block, then in
// version 2 and later a 64-bit block that replaces it and a footer TZ string that extends
// the transitions) and POSIX TZ strings (names, offsets, and rules Jn, n and Mm.w.d with an
// optional /time). Every count, index and size read from a file is checked before use.
#include "qvzp/qv_timezone_load.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int64_t SECONDS_PER_HOUR = 3600;
constexpr int64_t SECONDS_PER_DAY = 86400;
constexpr int EPOCH_YEAR = 1970;
// A daylight-saving name without a rule and without a rules file: from 02:00 on the first
// Sunday of April to 02:00 on the last Sunday of October.
constexpr const char DEFAULT_RULE[] = ",M4.1.0,M10.5.0";
// Hours of a TZ-string offset or rule time: less than a week.
constexpr int MAX_RULE_HOURS = 24 * 7 - 1;
// Longest footer TZ string tried: two names of 255 bytes and the rules fit easily.
constexpr size_t FOOTER_ROOM = 1024;

// ---------------------------------------------------------------- TZif files

// File layout (big-endian, as the database writes it):
//   char[4]  "TZif"
//   char     version: 0, '2', '3' or '4'
//   char[15] reserved
//   int32    isutcnt, isstdcnt, leapcnt, timecnt, typecnt, charcnt
//   then the data block, with times of 4 bytes (first block) or 8 bytes (second block):
//   timecnt × time       transition instants
//   timecnt × uint8      type of each transition
//   typecnt × (int32 UT offset, uint8 daylight flag, uint8 abbreviation index)
//   charcnt × char       abbreviations
//   leapcnt × (time, int32 correction)
//   isstdcnt × uint8     standard/wall indicators
//   isutcnt × uint8      UT/local indicators
// Version 2 and later repeat header and block with 8-byte times, then "\n" TZ string "\n".
constexpr size_t TZIF_HEADER_SIZE = 44;

struct tzif_header {
    unsigned char version;
    int32_t ut_count;
    int32_t std_count;
    int32_t leap_count;
    int32_t time_count;
    int32_t type_count;
    int32_t char_count;
};

int32_t read_be32(const unsigned char *p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
                                static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]));
}

int64_t read_be64(const unsigned char *p)
{
    const uint64_t high = static_cast<uint32_t>(read_be32(p));
    const uint64_t low = static_cast<uint32_t>(read_be32(p + 4));
    return static_cast<int64_t>(high << 32 | low);
}

bool read_tzif_header(const unsigned char *p, const unsigned char *end, tzif_header *header)
{
    if (static_cast<size_t>(end - p) < TZIF_HEADER_SIZE || memcmp(p, "TZif", 4) != 0)
        return false;
    header->version = p[4];
    header->ut_count = read_be32(p + 20);
    header->std_count = read_be32(p + 24);
    header->leap_count = read_be32(p + 28);
    header->time_count = read_be32(p + 32);
    header->type_count = read_be32(p + 36);
    header->char_count = read_be32(p + 40);
    return true;
}

// Reads the data block at p into zone; the position after it, or null when the header's
// counts are out of bounds, the block is longer than what is left, or a value is invalid.
const unsigned char *read_tzif_block(qv_timezone *zone, const tzif_header &header, const unsigned char *p,
                                     const unsigned char *end, size_t time_size)
{
    const tzif_header &h = header;
    if (h.leap_count < 0 || h.leap_count > QV_TZ_MAX_LEAPS || h.type_count <= 0 || h.type_count > QV_TZ_MAX_TYPES ||
        h.time_count < 0 || h.time_count > QV_TZ_MAX_TIMES || h.char_count < 0 ||
        h.char_count > QV_TZ_MAX_FILE_CHARS || (h.std_count != h.type_count && h.std_count != 0) ||
        (h.ut_count != h.type_count && h.ut_count != 0))
        return nullptr;
    // The counts are bounded above, so this sum cannot overflow.
    const size_t needed = static_cast<size_t>(h.time_count) * (time_size + 1) + static_cast<size_t>(h.type_count) * 6 +
                          static_cast<size_t>(h.char_count) + static_cast<size_t>(h.leap_count) * (time_size + 4) +
                          static_cast<size_t>(h.std_count) + static_cast<size_t>(h.ut_count);
    if (static_cast<size_t>(end - p) < needed)
        return nullptr;

    zone->leap_count = h.leap_count;
    zone->time_count = h.time_count;
    zone->type_count = h.type_count;
    zone->char_count = h.char_count;
    for (int32_t i = 0; i < h.time_count; i++, p += time_size)
        zone->transitions[i] = time_size == 4 ? read_be32(p) : read_be64(p);
    for (int32_t i = 0; i < h.time_count; i++) {
        zone->transition_types[i] = *p++;
        if (zone->transition_types[i] >= h.type_count)
            return nullptr;
    }
    for (int32_t i = 0; i < h.type_count; i++) {
        qv_timezone_type &type = zone->types[i];
        type.ut_offset = read_be32(p);
        type.is_dst = p[4];
        type.abbr_index = p[5];
        p += 6;
        // An index equal to the count names the NUL placed after the text: an empty name.
        if (type.is_dst > 1 || type.abbr_index > h.char_count)
            return nullptr;
    }
    memcpy(zone->chars, p, static_cast<size_t>(h.char_count));
    zone->chars[h.char_count] = '\0';
    p += h.char_count;
    for (int32_t i = 0; i < h.leap_count; i++, p += time_size + 4) {
        zone->leaps[i].transition = time_size == 4 ? read_be32(p) : read_be64(p);
        zone->leaps[i].correction = read_be32(p + time_size);
    }
    for (int32_t i = 0; i < h.type_count; i++) {
        zone->types[i].is_std = h.std_count == 0 ? 0 : *p++;
        if (zone->types[i].is_std > 1)
            return nullptr;
    }
    for (int32_t i = 0; i < h.type_count; i++) {
        zone->types[i].is_ut = h.ut_count == 0 ? 0 : *p++;
        if (zone->types[i].is_ut > 1)
            return nullptr;
    }
    // The conversions search the transitions: keep them only as far as they ascend.
    for (int32_t i = 0; i + 1 < zone->time_count; i++)
        if (zone->transitions[i] > zone->transitions[i + 1]) {
            zone->time_count = i + 1;
            break;
        }
    return p;
}

// Index of the abbreviation in zone's text, appending it when absent; -1 when it does not fit
// the room a zone file may use. *count is the text's length so far.
int32_t find_or_add_abbreviation(qv_timezone *zone, int32_t *count, const char *abbreviation)
{
    for (int32_t j = 0; j < *count; j++)
        if (strcmp(zone->chars + j, abbreviation) == 0)
            return j;
    const size_t length = strlen(abbreviation);
    if (static_cast<size_t>(*count) + length + 1 > static_cast<size_t>(QV_TZ_MAX_FILE_CHARS))
        return -1;
    const int32_t at = *count;
    memcpy(zone->chars + at, abbreviation, length + 1);
    *count += static_cast<int32_t>(length) + 1;
    return at;
}

// Extends the file's transitions with those of its footer TZ string, when that string has
// exactly two types (a daylight-saving rule) and their abbreviations fit.
void extend_with_footer(qv_timezone *zone, const char *text)
{
    qv_timezone rules;   // on the stack: about 18 KB
    if (!parse_tz_string_qv_timezone(&rules, text, nullptr, false) || rules.type_count != 2 ||
        zone->type_count + 2 > QV_TZ_MAX_TYPES)
        return;
    // Settle both abbreviations before writing any, so a failure leaves the text as it was.
    const char *first = rules.chars + rules.types[0].abbr_index;
    const char *second = rules.chars + rules.types[1].abbr_index;
    char saved[QV_TZ_MAX_FILE_CHARS + 1];
    memcpy(saved, zone->chars, sizeof saved);
    int32_t count = zone->char_count;
    const int32_t first_index = find_or_add_abbreviation(zone, &count, first);
    const int32_t second_index = first_index < 0 ? -1 : find_or_add_abbreviation(zone, &count, second);
    if (second_index < 0) {
        memcpy(zone->chars, saved, sizeof saved);
        return;
    }
    zone->char_count = count;
    zone->chars[count] = '\0';

    const int32_t base = zone->type_count;
    zone->types[base] = rules.types[0];
    zone->types[base].abbr_index = first_index;
    zone->types[base + 1] = rules.types[1];
    zone->types[base + 1].abbr_index = second_index;
    zone->type_count += 2;

    int32_t i = 0;
    if (zone->time_count > 0)
        while (i < rules.time_count && rules.transitions[i] <= zone->transitions[zone->time_count - 1])
            i++;
    for (; i < rules.time_count && zone->time_count < QV_TZ_MAX_TIMES; i++) {
        zone->transitions[zone->time_count] = rules.transitions[i];
        zone->transition_types[zone->time_count] = static_cast<uint8_t>(base + rules.transition_types[i]);
        zone->time_count++;
    }
}

// ---------------------------------------------------------------- TZ strings

enum class rule_kind { julian_day, day_of_year, month_nth_day_of_week };

struct tz_rule {
    rule_kind kind;
    int day;        // Jn: 1-365; n: 0-365; Mm.w.d: weekday 0-6 (Sunday 0)
    int week;       // Mm.w.d: 1-5, 5 meaning the last
    int month;      // Mm.w.d: 1-12
    int64_t time;   // seconds after local midnight, possibly negative or beyond a day
};

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// A name runs until a digit, a sign, a comma or the end.
const char *skip_zone_name(const char *p)
{
    while (*p != '\0' && !is_digit(*p) && *p != ',' && *p != '-' && *p != '+')
        p++;
    return p;
}

const char *skip_quoted_zone_name(const char *p, char delimiter)
{
    while (*p != '\0' && *p != delimiter)
        p++;
    return p;
}

const char *read_number(const char *p, int *number, int minimum, int maximum)
{
    if (!is_digit(*p))
        return nullptr;
    int value = 0;
    do {
        value = value * 10 + (*p++ - '0');
        if (value > maximum)
            return nullptr;
    } while (is_digit(*p));
    if (value < minimum)
        return nullptr;
    *number = value;
    return p;
}

// hh[:mm[:ss]], hours below a week, seconds up to 60 (a leap second).
const char *read_seconds(const char *p, int64_t *seconds)
{
    int hours = 0;
    p = read_number(p, &hours, 0, MAX_RULE_HOURS);
    if (p == nullptr)
        return nullptr;
    *seconds = hours * SECONDS_PER_HOUR;
    if (*p == ':') {
        int minutes = 0;
        p = read_number(p + 1, &minutes, 0, 59);
        if (p == nullptr)
            return nullptr;
        *seconds += minutes * 60;
        if (*p == ':') {
            int extra = 0;
            p = read_number(p + 1, &extra, 0, 60);
            if (p == nullptr)
                return nullptr;
            *seconds += extra;
        }
    }
    return p;
}

// [+|-]hh[:mm[:ss]]; the offsets of TZ strings count west of UT.
const char *read_offset(const char *p, int64_t *offset)
{
    bool negative = false;
    if (*p == '-') {
        negative = true;
        p++;
    } else if (*p == '+') {
        p++;
    }
    p = read_seconds(p, offset);
    if (p != nullptr && negative)
        *offset = -*offset;
    return p;
}

// Jn, n or Mm.w.d, then an optional /time (02:00 by default).
const char *read_rule(const char *p, tz_rule *rule)
{
    if (*p == 'J') {
        rule->kind = rule_kind::julian_day;
        p = read_number(p + 1, &rule->day, 1, 365);
    } else if (*p == 'M') {
        rule->kind = rule_kind::month_nth_day_of_week;
        p = read_number(p + 1, &rule->month, 1, 12);
        if (p == nullptr || *p++ != '.')
            return nullptr;
        p = read_number(p, &rule->week, 1, 5);
        if (p == nullptr || *p++ != '.')
            return nullptr;
        p = read_number(p, &rule->day, 0, 6);
    } else if (is_digit(*p)) {
        rule->kind = rule_kind::day_of_year;
        p = read_number(p, &rule->day, 0, 365);
    } else {
        return nullptr;
    }
    if (p == nullptr)
        return nullptr;
    rule->time = 2 * SECONDS_PER_HOUR;
    if (*p == '/')
        p = read_offset(p + 1, &rule->time);
    return p;
}

// The instant at which the rule fires in the year that starts at jan_first (UT midnight),
// for a local time offset seconds west of UT.
int64_t transition_time(int64_t jan_first, int64_t year, const tz_rule &rule, int64_t offset)
{
    const bool leap = is_leap_year_qv_timezone(year);
    int64_t value = jan_first;
    switch (rule.kind) {
    case rule_kind::julian_day:
        // 60 is 1 March even in leap years: 29 February cannot be named.
        value += (rule.day - 1) * SECONDS_PER_DAY;
        if (leap && rule.day >= 60)
            value += SECONDS_PER_DAY;
        break;
    case rule_kind::day_of_year:
        value += rule.day * SECONDS_PER_DAY;
        break;
    case rule_kind::month_nth_day_of_week: {
        const int64_t first_of_month = days_from_civil_qv_timezone(year, rule.month, 1);
        value = first_of_month * SECONDS_PER_DAY;
        // Weekday of the 1st (Sunday 0); 1970-01-01 was a Thursday.
        const int64_t weekday = ((first_of_month + 4) % 7 + 7) % 7;
        int64_t day = rule.day - weekday;
        if (day < 0)
            day += 7;
        const int length = days_in_month_qv_timezone(year, rule.month);
        for (int i = 1; i < rule.week; i++) {
            if (day + 7 >= length)
                break;
            day += 7;
        }
        value += day * SECONDS_PER_DAY;
        break;
    }
    }
    return value + rule.time + offset;
}

// Rewrites the transitions loaded from the rules file for the string's own offsets: types
// become 0 (standard) and 1 (daylight), transition times move by the difference of the
// offsets. False when a moved time overflows.
bool adapt_rules_file(qv_timezone *zone, int64_t std_offset, int64_t dst_offset, size_t std_length)
{
    int64_t their_std_offset = 0;
    for (int32_t i = 0; i < zone->time_count; i++) {
        const qv_timezone_type &type = zone->types[zone->transition_types[i]];
        if (type.is_dst == 0) {
            their_std_offset = -type.ut_offset;
            break;
        }
    }
    // Every transition not given in UT moves by the difference between this string's
    // standard offset and the file's standard offset in force, daylight transitions
    // included; a transition from daylight time to a double daylight time disappears.
    for (int32_t i = 0; i < zone->time_count; i++) {
        const qv_timezone_type type = zone->types[zone->transition_types[i]];
        zone->transition_types[i] = static_cast<uint8_t>(type.is_dst);
        if (type.is_ut == 0 &&
            __builtin_add_overflow(zone->transitions[i], std_offset - their_std_offset, &zone->transitions[i]))
            return false;
        if (type.is_dst == 0)
            their_std_offset = -type.ut_offset;
    }
    zone->types[0] = {-std_offset, 0, 0, 0, 0};
    zone->types[1] = {-dst_offset, 1, static_cast<int32_t>(std_length + 1), 0, 0};
    zone->type_count = 2;
    return true;
}

// Two transitions a year from 1970 for as long as the table has room.
void generate_rule_transitions(qv_timezone *zone, const tz_rule &start, const tz_rule &end, int64_t std_offset,
                               int64_t dst_offset, size_t std_length)
{
    zone->type_count = 2;
    zone->types[0] = {-dst_offset, 1, static_cast<int32_t>(std_length + 1), 0, 0};
    zone->types[1] = {-std_offset, 0, 0, 0, 0};
    zone->time_count = 0;
    int64_t jan_first = 0;
    for (int64_t year = EPOCH_YEAR; zone->time_count + 2 <= QV_TZ_MAX_TIMES; year++) {
        const int64_t start_time = transition_time(jan_first, year, start, std_offset);
        const int64_t end_time = transition_time(jan_first, year, end, dst_offset);
        int32_t &n = zone->time_count;
        if (start_time > end_time) {
            zone->transitions[n] = end_time;
            zone->transition_types[n++] = 1;
            zone->transitions[n] = start_time;
            zone->transition_types[n++] = 0;
        } else {
            zone->transitions[n] = start_time;
            zone->transition_types[n++] = 0;
            zone->transitions[n] = end_time;
            zone->transition_types[n++] = 1;
        }
        jan_first += (is_leap_year_qv_timezone(year) ? 366 : 365) * SECONDS_PER_DAY;
    }
}

}  // namespace

// ---------------------------------------------------------------- entry points

bool parse_tzif_qv_timezone(qv_timezone *zone, const unsigned char *bytes, size_t length, bool extend)
{
    const unsigned char *p = bytes;
    const unsigned char *end = bytes + length;
    tzif_header header{};
    if (!read_tzif_header(p, end, &header))
        return false;
    p = read_tzif_block(zone, header, p + TZIF_HEADER_SIZE, end, 4);
    if (p == nullptr)
        return false;
    if (header.version != 0) {
        // The 64-bit block replaces the 32-bit one; then the footer, which must be whole.
        if (!read_tzif_header(p, end, &header))
            return false;
        p = read_tzif_block(zone, header, p + TZIF_HEADER_SIZE, end, 8);
        if (p == nullptr || p == end || *p != '\n')
            return false;
        const auto *close =
            static_cast<const unsigned char *>(memchr(p + 1, '\n', static_cast<size_t>(end - p - 1)));
        if (close == nullptr)
            return false;
        const size_t footer_length = static_cast<size_t>(close - p - 1);
        if (extend && footer_length > 0 && footer_length < FOOTER_ROOM &&
            zone->type_count + 2 <= QV_TZ_MAX_TYPES) {
            char footer[FOOTER_ROOM];
            memcpy(footer, p + 1, footer_length);
            footer[footer_length] = '\0';
            if (memchr(footer, '\0', footer_length) == nullptr)
                extend_with_footer(zone, footer);
        }
    }
    set_repeats_qv_timezone(zone);
    return true;
}

bool load_file_qv_timezone(qv_timezone *zone, const char *path, bool check_access, bool extend)
{
    if (check_access && access(path, R_OK) != 0)
        return false;
    // Non-blocking, so that a FIFO given as a zone cannot hang the open; only regular
    // files are read.
    const int descriptor = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return false;
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(descriptor);
        return false;
    }
    unsigned char buffer[QV_TZ_FILE_READ_MAX];   // on the stack, as each load reads anew
    size_t total = 0;
    while (total < sizeof buffer) {
        const ssize_t got = read(descriptor, buffer + total, sizeof buffer - total);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        total += static_cast<size_t>(got);
    }
    if (close(descriptor) != 0 || total == 0)
        return false;
    return parse_tzif_qv_timezone(zone, buffer, total, extend);
}

bool parse_tz_string_qv_timezone(qv_timezone *zone, const char *text, const char *rules_path, bool last_ditch)
{
    const char *p = text;
    const char *std_name = text;
    size_t std_length = 0;
    int64_t std_offset = 0;   // seconds west of UT
    if (last_ditch) {
        std_length = strlen(text);
        p = text + std_length;
        if (std_length >= sizeof zone->chars)
            std_length = sizeof zone->chars - 1;
    } else {
        if (*p == '<') {
            std_name = ++p;
            p = skip_quoted_zone_name(p, '>');
            if (*p != '>')
                return false;
            std_length = static_cast<size_t>(p - std_name);
            p++;
        } else {
            p = skip_zone_name(p);
            std_length = static_cast<size_t>(p - std_name);
        }
        if (*p == '\0')
            return false;
        p = read_offset(p, &std_offset);
        if (p == nullptr)
            return false;
    }

    // The rules file also lends its leap seconds to every TZ string.
    const bool rules_loaded = rules_path != nullptr && load_file_qv_timezone(zone, rules_path, false, false);
    if (!rules_loaded)
        zone->leap_count = 0;

    const char *dst_name = nullptr;
    size_t dst_length = 0;
    if (*p != '\0') {
        if (*p == '<') {
            dst_name = ++p;
            p = skip_quoted_zone_name(p, '>');
            if (*p != '>')
                return false;
            dst_length = static_cast<size_t>(p - dst_name);
            p++;
        } else {
            dst_name = p;
            p = skip_zone_name(p);
            dst_length = static_cast<size_t>(p - dst_name);
        }
        int64_t dst_offset = std_offset - SECONDS_PER_HOUR;
        if (*p != '\0' && *p != ',' && *p != ';') {
            p = read_offset(p, &dst_offset);
            if (p == nullptr)
                return false;
        }
        if (*p == '\0' && !rules_loaded)
            p = DEFAULT_RULE;
        if (*p == ',' || *p == ';') {
            tz_rule start{};
            tz_rule end{};
            p = read_rule(p + 1, &start);
            if (p == nullptr || *p++ != ',')
                return false;
            p = read_rule(p, &end);
            if (p == nullptr || *p != '\0')
                return false;
            generate_rule_transitions(zone, start, end, std_offset, dst_offset, std_length);
        } else {
            if (*p != '\0')
                return false;
            if (!adapt_rules_file(zone, std_offset, dst_offset, std_length))
                return false;
        }
    } else {
        zone->type_count = 1;
        zone->time_count = 0;
        zone->types[0] = {-std_offset, 0, 0, 0, 0};
    }

    size_t char_count = std_length + 1;
    if (dst_length != 0)
        char_count += dst_length + 1;
    if (char_count > sizeof zone->chars)
        return false;
    memset(zone->chars, 0, sizeof zone->chars);
    memcpy(zone->chars, std_name, std_length);
    if (dst_length != 0)
        memcpy(zone->chars + std_length + 1, dst_name, dst_length);
    zone->char_count = static_cast<int32_t>(char_count);
    set_repeats_qv_timezone(zone);
    return true;
}

void set_repeats_qv_timezone(qv_timezone *zone)
{
    auto equivalent = [zone](int a, int b) {
        const qv_timezone_type &x = zone->types[a];
        const qv_timezone_type &y = zone->types[b];
        return x.ut_offset == y.ut_offset && x.is_dst == y.is_dst && x.is_std == y.is_std && x.is_ut == y.is_ut &&
               strcmp(zone->chars + x.abbr_index, zone->chars + y.abbr_index) == 0;
    };
    auto differ_by_repeat = [](int64_t later, int64_t earlier) {
        int64_t difference = 0;
        return !__builtin_sub_overflow(later, earlier, &difference) && difference == QV_TZ_SECONDS_PER_REPEAT;
    };
    zone->go_back = 0;
    zone->go_ahead = 0;
    const int32_t n = zone->time_count;
    if (n < 2)
        return;
    for (int32_t i = 1; i < n; i++)
        if (equivalent(zone->transition_types[i], zone->transition_types[0]) &&
            differ_by_repeat(zone->transitions[i], zone->transitions[0])) {
            zone->go_back = 1;
            break;
        }
    for (int32_t i = n - 2; i >= 0; i--)
        if (equivalent(zone->transition_types[n - 1], zone->transition_types[i]) &&
            differ_by_repeat(zone->transitions[n - 1], zone->transitions[i])) {
            zone->go_ahead = 1;
            break;
        }
}
