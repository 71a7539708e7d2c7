// Zone objects: name look-up and its refusals, fallbacks, TZif reading (versions, footer,
// leap seconds, truncation and corruption), TZ strings, conversions both ways, the zone
// list and the pool. The comparison with the C library is in qv_timezone_glibc_test.cpp.
#include "qvzp/qv_timezone.h"

#include <climits>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "qvstd/d_strings.h"
#include "qvtest/qv_test_support.h"

namespace {

constexpr int64_t DAY = 86400;

// Seconds since the epoch of a UT date and time (independent of the code under test).
int64_t ut(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    // Whole years are added one by one, so only one of the two loops runs for a given year and
    // neither runs for 1970. ut(2000, 4, 2, 6) counts 10957 days for the 30 years, 91 for January
    // to March and 1 for the day: 11049 days and 6 hours, 954655200 seconds.
    int64_t days = 0;
    for (int y = 1970; y < year; y++)
        days += (y % 4 == 0 && (y % 100 != 0 || y % 400 == 0)) ? 366 : 365;
    // Years before 1970 make the count negative and the month and day then add to it: 31 December
    // 1969 is -365 + 334 + 30 = -1 day.
    for (int y = year; y < 1970; y++)
        days -= (y % 4 == 0 && (y % 100 != 0 || y % 400 == 0)) ? 366 : 365;
    static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The leap day is added with February, so it counts only from March on. Callers pass real
    // months, 1 to 12; nothing here carries a larger month into the next year.
    for (int m = 1; m < month; m++)
        days += lengths[m - 1] + (m == 2 && year % 4 == 0 && (year % 100 != 0 || year % 400 == 0) ? 1 : 0);
    days += day - 1;
    return days * DAY + hour * 3600 + minute * 60 + second;
}

struct ZoneType {
    int64_t offset;
    int32_t dst;
    std::string abbreviation;
};

// Gathers the three answers of one look-up so that they can be compared together. A null
// abbreviation, the sign of a refused instant, becomes the text "(null)" because a std::string
// must not be built from a null pointer.
ZoneType type_at(const qv_timezone *zone, int64_t instant)
{
    ZoneType type{};
    const char *abbreviation = get_local_type_qv_timezone(zone, instant, &type.offset, &type.dst);
    type.abbreviation = abbreviation == nullptr ? "(null)" : abbreviation;
    return type;
}

// The three parts are checked separately and without stopping the test, so one run shows whether
// the offset, the flag or the name is wrong, and at which instant.
void expect_type(const qv_timezone *zone, int64_t instant, int64_t offset, int32_t dst, const char *abbreviation)
{
    const ZoneType type = type_at(zone, instant);
    EXPECT_EQ(type.offset, offset) << "at " << instant;
    EXPECT_EQ(type.dst, dst) << "at " << instant;
    EXPECT_EQ(type.abbreviation, abbreviation) << "at " << instant;
}

// The fallback zone: UT named "GMT" whatever the instant.
bool is_gmt(const qv_timezone *zone)
{
    // Winter and summer of 2014 catch a daylight rule, 1950 and 2100 a zone that differs only far
    // from today. The name counts too: a zone at offset 0 called "UTC" is not accepted as the
    // fallback.
    for (int64_t instant : {ut(1950, 6, 1), ut(2014, 1, 15), ut(2014, 7, 15), ut(2100, 7, 1)}) {
        const ZoneType type = type_at(zone, instant);
        if (type.offset != 0 || type.dst != 0 || type.abbreviation != "GMT")
            return false;
    }
    return true;
}

// Calendar fields as people write them, with the full year and months from 1, so that expected
// values in the tests read like dates.
struct Fields {
    int year, month, day, hour, minute, second;
};

// Takes back the shifts of struct tm, whose years count from 1900 and months from 0. Nothing is
// brought into range, so it can also print a time that has not been normalised yet.
Fields fields_of(const struct tm &tm)
{
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

// EXPECT_EQ needs this operator to compare Fields and the stream operator below to print both
// sides when they differ.
bool operator==(const Fields &a, const Fields &b)
{
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
           a.second == b.second;
}

std::ostream &operator<<(std::ostream &out, const Fields &f)
{
    return out << f.year << "-" << f.month << "-" << f.day << " " << f.hour << ":" << f.minute << ":" << f.second;
}

// A refused instant is reported here without ending the test, so the caller's own comparison still
// runs.
Fields local_fields(const qv_timezone *zone, int64_t instant)
{
    struct tm tm {};
    EXPECT_NE(localtime_qv_timezone(zone, &instant, &tm), nullptr);
    return fields_of(tm);
}

// The inverse of fields_of, also without range checks: month 13 becomes tm_mon 12 and month -11
// becomes -12, which the normalisation test relies on. The default flag -1 leaves it to the zone
// to decide whether daylight time holds.
struct tm tm_of(int year, int month, int day, int hour, int minute, int second, int is_dst = -1)
{
    struct tm tm {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = is_dst;
    return tm;
}

// ---------------------------------------------------------------- TZif fixtures

std::string be32(int64_t value)
{
    // Most significant byte first, as TZif stores its numbers. The unsigned cast gives negative
    // values their two's complement bytes: -14400, the offset of AST, is written FF FF C7 C0. Bits
    // above the lowest 32 are dropped.
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; i++)
        bytes[i] = static_cast<char>((static_cast<uint64_t>(value) >> (24 - 8 * i)) & 0xFF);
    return bytes;
}

std::string be64(int64_t value)
{
    // The high half goes first. Shifting the unsigned value keeps the sign bits in that half, so
    // -1 comes out as eight FF bytes.
    return be32(static_cast<int64_t>(static_cast<uint64_t>(value) >> 32)) + be32(value & 0xFFFFFFFF);
}

// One local time type as the file holds it: the offset in seconds east of UT, the daylight flag,
// and the byte position in the abbreviation text where the type's name starts, not the number of
// the name.
struct TzifType {
    int32_t offset;
    uint8_t dst;
    uint8_t abbreviation;
};

// What a test wants in a file, before it is turned into bytes. times and time_types run in
// parallel, and each entry of time_types is an index into types. None of this is checked, which
// lets the corruption test write files that break these rules.
struct TzifContent {
    // '\0' stands for a version 1 file, for which tzif_file writes neither the 64-bit block nor a
    // footer.
    char version = '2';
    std::vector<int64_t> times;
    std::vector<uint8_t> time_types;
    std::vector<TzifType> types;
    std::string chars;
    // Instant of each leap second and the total correction from then on, so a second inserted leap
    // would carry 2, not 1.
    std::vector<std::pair<int64_t, int32_t>> leaps;
    bool indicators = false;     // write the standard/wall and UT/local indicators (all 0)
    std::string footer;          // the TZ string, without its newlines
};

std::string tzif_block(const TzifContent &content, int time_size)
{
    // Transition times and leap second instants are the only values whose width depends on the
    // block; counts, offsets and corrections take four bytes in both.
    auto time = [time_size](int64_t value) { return time_size == 4 ? be32(value) : be64(value); };
    const int64_t indicator_count = content.indicators ? static_cast<int64_t>(content.types.size()) : 0;
    std::string out = "TZif";
    out += content.version;
    // Filler that brings the magic and the version to 20 bytes. Six counts of four bytes follow,
    // so the header is 44 bytes long and the transition count starts at byte 32. The corruption
    // test patches bytes by these positions.
    out += std::string(15, '\0');
    // The order of the counts is fixed by the format: UT/local indicators, standard/wall
    // indicators, leap seconds, transitions, types, abbreviation bytes. The data after the header
    // comes in another order, with the leap seconds behind the abbreviations.
    out += be32(indicator_count) + be32(indicator_count) + be32(static_cast<int64_t>(content.leaps.size())) +
           be32(static_cast<int64_t>(content.times.size())) + be32(static_cast<int64_t>(content.types.size())) +
           be32(static_cast<int64_t>(content.chars.size()));
    for (int64_t t : content.times)
        out += time(t);
    for (uint8_t type : content.time_types)
        out += static_cast<char>(type);
    // Written member by member, six bytes per type, because the struct in memory may be padded and
    // has the machine's own byte order.
    for (const TzifType &type : content.types) {
        out += be32(type.offset);
        out += static_cast<char>(type.dst);
        out += static_cast<char>(type.abbreviation);
    }
    out += content.chars;
    for (const auto &[t, correction] : content.leaps)
        out += time(t) + be32(correction);
    // Two lists of one byte per type, all zero; nothing is written when indicators is false, which
    // matches the zero counts in the header.
    out += std::string(static_cast<size_t>(2 * indicator_count), '\0');
    return out;
}

std::string tzif_file(const TzifContent &content)
{
    std::string out = tzif_block(content, 4);
    // The same content is written twice, first with 32-bit and then with 64-bit times, and the
    // footer stands between two newlines. For small_zone that is 74 + 82 bytes, then 24 for the
    // 22-character footer and its newlines: 180 in all.
    if (content.version != '\0')
        out += tzif_block(content, 8) + "\n" + content.footer + "\n";
    return out;
}

// A small zone: standard "AST" -4h, daylight "ADT" -3h, daylight from 2000-04-02 06:00 UT to
// 2000-10-29 05:00 UT; its footer keeps the same rule going.
TzifContent small_zone()
{
    TzifContent content;
    // Both are 02:00 local time: 02:00 at -4h is 06:00 UT, 02:00 at -3h is 05:00 UT. They are also
    // what the footer's rule gives for 2000, so table and rule agree where one takes over from the
    // other.
    content.times = {ut(2000, 4, 2, 6), ut(2000, 10, 29, 5)};
    content.time_types = {1, 0};
    content.types = {{-4 * 3600, 0, 0}, {-3 * 3600, 1, 4}};
    // The explicit length keeps the NUL bytes; without it the string would end after "AST". "ADT"
    // starts at byte 4, the index used by the second type above.
    content.chars = std::string("AST\0ADT\0", 8);
    content.footer = "AST4ADT,M4.1.0,M10.5.0";
    return content;
}

qv_timezone *load_bytes(const qv_test::ScratchDir &dir, const std::string &bytes)
{
    // The ':' keeps a path that fails to load from being read as a TZ string.
    const std::string path = ":" + dir.write("zone", bytes);
    // The caller owns the zone and frees it. Each call uses the same file name, so a second load
    // in one directory replaces the bytes of the first.
    return init_trusted_qv_timezone(path.c_str());
}

// ---------------------------------------------------------------- names

struct NameCase {
    // Offsets are seconds east of UT, the opposite sign of a TZ string: "XYZ3" is three hours west
    // and gives -10800, "<+0530>-5:30" gives +19800.
    const char *name;
    int64_t instant;
    int64_t offset;
    int32_t dst;
    const char *abbreviation;
};

// A name is tried as a zone file and, unless it starts with ':', as a TZ string; what is neither
// ends as GMT, not as a null zone. Rows in January and July tell standard from daylight time.
const NameCase kNames[] = {
    {"", 0, 0, 0, "GMT"},
    {"Europe/Paris", ut(2014, 1, 15), 3600, 0, "CET"},
    {"Europe/Paris", ut(2014, 7, 15), 7200, 1, "CEST"},
    {":Europe/Paris", ut(2014, 7, 15), 7200, 1, "CEST"},
    {":NoSuchZone", ut(2014, 7, 15), 0, 0, "GMT"},
    {"NoSuchZone", ut(2014, 7, 15), 0, 0, "GMT"},
    {"XYZ3", ut(2014, 7, 15), -3 * 3600, 0, "XYZ"},
    {"<+0530>-5:30", ut(2014, 7, 15), 5 * 3600 + 1800, 0, "+0530"},
    {"EST5EDT", ut(2014, 1, 15), -5 * 3600, 0, "EST"},
    {"CET-1CEST,M3.5.0,M10.5.0/3", ut(2014, 7, 15), 7200, 1, "CEST"},
    {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", ut(2014, 7, 15), -3600, 1, "-01"},
    // Refused as zone files when they come from a script or a request; no TZ string either.
    {"/usr/share/zoneinfo/Europe/Paris", ut(2014, 7, 15), 0, 0, "GMT"},
    {"Europe/../Europe/Paris", ut(2014, 7, 15), 0, 0, "GMT"},
    {"Europe/Paris\n", ut(2014, 7, 15), 0, 0, "GMT"},
    {"../zoneinfo/Europe/Paris", ut(2014, 7, 15), 0, 0, "GMT"},
};

TEST(QvTimezone, NamesResolveToFilesStringsOrGmt)
{
    for (const NameCase &c : kNames) {
        SCOPED_TRACE(c.name);
        qv_timezone *zone = init_qv_timezone(c.name);
        // Stops here on a null zone, since the look-up that follows needs one.
        ASSERT_NE(zone, nullptr);
        expect_type(zone, c.instant, c.offset, c.dst, c.abbreviation);
        free_qv_timezone(zone);
    }
}

TEST(QvTimezone, EmptyNameIsUniversalTime)
{
    qv_timezone *zone = init_qv_timezone("");
    int64_t instant = 0;
    struct tm tm {};
    ASSERT_NE(localtime_qv_timezone(zone, &instant, &tm), nullptr);
    EXPECT_EQ(fields_of(tm), (Fields{1970, 1, 1, 0, 0, 0}));
    EXPECT_EQ(tm.tm_isdst, 0);
    // 1 January 1970 was a Thursday, and tm_wday counts from Sunday as 0. tm_yday counts from 0 as
    // well.
    EXPECT_EQ(tm.tm_wday, 4);
    EXPECT_EQ(tm.tm_yday, 0);
    free_qv_timezone(zone);
}

TEST(QvTimezone, TrustedCallersMayNameAbsolutePathsAndDots)
{
    // kNames holds the first two of these names with GMT as the answer from init_qv_timezone. The
    // files exist and load here, so the difference lies in the call alone.
    for (const char *name : {"/usr/share/zoneinfo/Europe/Paris", "Europe/../Europe/Paris", ":/usr/share/zoneinfo/Europe/Paris"}) {
        SCOPED_TRACE(name);
        qv_timezone *zone = init_trusted_qv_timezone(name);
        expect_type(zone, ut(2014, 7, 15), 7200, 1, "CEST");
        free_qv_timezone(zone);
    }
}

// A zone directory of our own: "Zone" inside, "outside" next to it, no "GMT" and no
// "posixrules".
class ZoneDirectory : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // The directory has to exist before files can be written into it. A failed assertion in
        // SetUp keeps the test body from running on a half-built tree.
        directory_ = scratch_.at("zoneinfo");
        ASSERT_EQ(mkdir(directory_.c_str(), 0700), 0);
        // "Sub" lets the path "Sub/../../outside" resolve, and serves as a name that is a
        // directory and not a file.
        ASSERT_EQ(mkdir((directory_ + "/Sub").c_str(), 0700), 0);
        // Two different zones, so the offset shows which file was read: in July the Paris copy
        // inside gives +2h, the Tokyo copy outside +9h.
        scratch_.write("zoneinfo/Zone", qv_test::bytes_of_file("/usr/share/zoneinfo/Europe/Paris"));
        outside_ = scratch_.write("outside", qv_test::bytes_of_file("/usr/share/zoneinfo/Asia/Tokyo"));
    }

    // Starts from a universal-time zone and sets it again from a source that points at the
    // fixture's directory instead of the installed one. local_zone matters only for a null name.
    // The result of the second call is not looked at because the tests judge the zone itself,
    // which the caller frees.
    qv_timezone *load(const char *name, bool trusted, const char *local_zone = nullptr)
    {
        const qv_timezone_source source = {directory_.c_str(), local_zone, trusted ? 1 : 0};
        qv_timezone *zone = init_qv_timezone("");
        tzset_from_source_qv_timezone(zone, name, &source);
        return zone;
    }

    // Each test gets its own fixture object, hence its own tree; the two strings below are paths
    // inside it.
    qv_test::ScratchDir scratch_;
    std::string directory_;
    std::string outside_;
};

TEST_F(ZoneDirectory, UntrustedNamesStayInsideTheDirectory)
{
    struct Case {
        std::string name;
        bool untrusted_loads;   // what an untrusted caller gets; a trusted one always loads
    };
    // Each name is loaded twice with only the flag changed. The refused ones cover the ways out of
    // the directory: a leading "..", an absolute path, the same path behind ':', and ".." after a
    // real subdirectory.
    const Case cases[] = {
        {"Zone", true},
        {":Zone", true},
        {"../outside", false},
        {outside_, false},
        {":" + outside_, false},
        {"Sub/../../outside", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qv_timezone *untrusted = load(c.name.c_str(), false);
        qv_timezone *trusted = load(c.name.c_str(), true);
        // Names with "Zone" in them lead to the Paris copy, the others to the Tokyo one.
        const bool paris = c.name.find("Zone") != std::string::npos;
        const int64_t offset = paris ? 7200 : 9 * 3600;
        // A refused name may still read as some TZ string, never as the file outside.
        if (c.untrusted_loads)
            EXPECT_EQ(type_at(untrusted, ut(2014, 7, 15)).offset, offset);
        else
            EXPECT_NE(type_at(untrusted, ut(2014, 7, 15)).abbreviation, "JST");
        // Also shows that the path leads to a readable zone, so when the other load does not give
        // Tokyo it was refused and not merely unable to find the file.
        EXPECT_EQ(type_at(trusted, ut(2014, 7, 15)).offset, offset);
        free_qv_timezone(untrusted);
        free_qv_timezone(trusted);
    }
}

TEST_F(ZoneDirectory, WhatIsNoZoneFileGivesGmt)
{
    // A plain open of a FIFO for reading waits for a writer. None ever comes here, so a loader
    // that opened it that way would hang this test instead of failing it.
    ASSERT_EQ(mkfifo((directory_ + "/Fifo").c_str(), 0600), 0);
    // Letters without an offset are no TZ string, so this name can only fail, as can the three
    // short ones. With "3" appended it has the form of "XYZ3", and there GMT has to come from its
    // length.
    const std::string too_long(4077, 'A');
    for (const std::string &name : {std::string("Fifo"), std::string("Sub"), std::string("Missing"), too_long,
                                    std::string(":") + too_long, too_long + "3"}) {
        SCOPED_TRACE(name.substr(0, 20));
        // Loaded with the flag set, so that no name is turned away by the directory rules and each
        // reaches the checks on length and kind of file.
        qv_timezone *zone = load(name.c_str(), true);
        EXPECT_TRUE(is_gmt(zone));
        free_qv_timezone(zone);
    }
}

TEST_F(ZoneDirectory, NullNameIsTheLocalZoneFile)
{
    // The local zone file lies outside the directory and is still read with the flag at 0: its
    // path comes from the source, not from the name being looked up.
    qv_timezone *local = load(nullptr, false, outside_.c_str());
    EXPECT_EQ(type_at(local, ut(2014, 7, 15)).offset, 9 * 3600);
    free_qv_timezone(local);
    // Without a local zone file the result is GMT again, not a failure.
    const std::string missing = scratch_.at("no-localtime");
    qv_timezone *fallback = load(nullptr, false, missing.c_str());
    EXPECT_TRUE(is_gmt(fallback));
    free_qv_timezone(fallback);
}

TEST_F(ZoneDirectory, DaylightNameWithoutRuleUsesDefaultRuleWithoutRulesFile)
{
    // First Sunday of April to last Sunday of October, 02:00 local standard/daylight time.
    qv_timezone *zone = load("CET-1CEST", false);
    // 02:00 CET on 6 April is 01:00 UT, and 02:00 CEST on 26 October is 00:00 UT. Each change is
    // checked at its last second before and at the instant itself, so a shift of one second either
    // way shows.
    expect_type(zone, ut(2014, 4, 6, 0, 59, 59), 3600, 0, "CET");
    expect_type(zone, ut(2014, 4, 6, 1), 7200, 1, "CEST");
    expect_type(zone, ut(2014, 10, 25, 23, 59, 59), 7200, 1, "CEST");
    expect_type(zone, ut(2014, 10, 26, 0), 3600, 0, "CET");
    free_qv_timezone(zone);
}

TEST(QvTimezone, DaylightNameWithoutRuleFollowsPosixrules)
{
    // The installed posixrules are those of New York: daylight time from the second Sunday
    // of March in 2014, moved to this string's offsets.
    qv_timezone *zone = init_qv_timezone("CET-1CEST");
    // New York changed on 9 March 2014, so these are the days before and after. On 10 March the
    // built-in April rule would still give CET, which makes the second check the one that tells
    // the two rules apart.
    expect_type(zone, ut(2014, 3, 8, 12), 3600, 0, "CET");
    expect_type(zone, ut(2014, 3, 10, 12), 7200, 1, "CEST");
    free_qv_timezone(zone);
}

// ---------------------------------------------------------------- TZ strings

struct RuleCase {
    // Only the daylight flag is expected here; the position of the change is what these rows test,
    // not the offsets.
    const char *text;
    int64_t instant;
    int32_t dst;
};

// Most rows are pairs around a change. M3.2.0 is 9 March 2014, where 02:00 at -5h is 07:00 UT.
// M3.4.4/26 is Thursday 27 March plus 26 hours, so 02:00 on the 28th at +2h, which is 00:00 UT.
// M3.5.0/-1 is one hour before Sunday 30 March, so 23:00 on the 29th at -2h, which is 01:00 UT on
// the 30th.
const RuleCase kRules[] = {
    // Mm.w.d: week 5 is the last; the time defaults to 02:00 local.
    {"EST5EDT,M3.2.0,M11.1.0", ut(2014, 3, 9, 6, 59, 59), 0},
    {"EST5EDT,M3.2.0,M11.1.0", ut(2014, 3, 9, 7), 1},
    {"EST5EDT,M3.2.0,M11.1.0", ut(2014, 11, 2, 5, 59, 59), 1},
    {"EST5EDT,M3.2.0,M11.1.0", ut(2014, 11, 2, 6), 0},
    // Jn never counts 29 February: J60 is 1 March, also in 2012.
    {"EST5EDT,J60/2,J300/2", ut(2012, 3, 1, 6, 59, 59), 0},
    {"EST5EDT,J60/2,J300/2", ut(2012, 3, 1, 7), 1},
    // n counts from 0 and does count 29 February: 59 is 29 February 2012.
    {"EST5EDT,59,299", ut(2012, 2, 29, 6, 59, 59), 0},
    {"EST5EDT,59,299", ut(2012, 2, 29, 7), 1},
    // Rule times beyond a day and negative.
    {"IST-2IDT,M3.4.4/26,M10.5.0", ut(2014, 3, 28, 0, 0, 0), 1},
    {"IST-2IDT,M3.4.4/26,M10.5.0", ut(2014, 3, 27, 23, 59, 59), 0},
    {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", ut(2014, 3, 30, 0, 59, 59), 0},
    {"<-02>2<-01>,M3.5.0/-1,M10.5.0/0", ut(2014, 3, 30, 1), 1},
    // Southern hemisphere: daylight time across the new year; before 1970 by 400-year cycles.
    {"NZST-12NZDT,M9.5.0,M4.1.0/3", ut(2014, 1, 15), 1},
    {"NZST-12NZDT,M9.5.0,M4.1.0/3", ut(2014, 7, 15), 0},
    {"NZST-12NZDT,M9.5.0,M4.1.0/3", ut(1920, 1, 15), 1},
    // Daylight time all year: it ends at 25:00 on 31 December, when it starts again.
    {"EST5EDT,0/0,J365/25", ut(2014, 1, 1, 4, 59, 59), 1},
    {"EST5EDT,0/0,J365/25", ut(2014, 1, 1, 5), 1},
    {"EST5EDT,0/0,J365/25", ut(2014, 7, 1), 1},
};

TEST(QvTimezone, TzStringRulesPlaceTheTransitions)
{
    for (const RuleCase &c : kRules) {
        SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.instant));
        qv_timezone *zone = init_qv_timezone(c.text);
        EXPECT_EQ(type_at(zone, c.instant).dst, c.dst);
        free_qv_timezone(zone);
    }
}

TEST(QvTimezone, MalformedTzStringsGiveGmt)
{
    // One wrong part discards the whole string: "EST5EDT,M3.2.0" lacks its second rule and gives
    // GMT, not EST. Others have a value just out of range, such as month 13, week 6, weekday 7,
    // J0, day 366 or minute 60, or leave a '<' open, or go on after a complete string.
    for (const char *text : {"ESTX", "EST5EDT,M3.2.0", "EST5EDT,M13.1.0,M11.1.0", "EST5EDT,M3.6.0,M11.1.0",
                             "EST5EDT,M3.2.7,M11.1.0", "EST5EDT,J0,J300", "EST5EDT,366,20", "EST168", "EST5:60",
                             "<EST5", "EST5<EDT", "EST5EDT4x", "EST5EDT,M3.2.0,M11.1.0x", "EST5EDT,X3,M11.1.0"}) {
        SCOPED_TRACE(text);
        qv_timezone *zone = init_qv_timezone(text);
        EXPECT_TRUE(is_gmt(zone));
        free_qv_timezone(zone);
    }
}

// ---------------------------------------------------------------- TZif files

TEST(QvTimezone, CutZoneFileGivesGmtAtEveryLength)
{
    const std::string bytes = qv_test::bytes_of_file("/usr/share/zoneinfo/Europe/Paris");
    ASSERT_GT(bytes.size(), 1000u);
    qv_test::ScratchDir dir;
    // One object is set again for every length, so the test also covers reusing a zone after a
    // failed load.
    qv_timezone *zone = init_qv_timezone("");
    // The bound includes the full size: the last pass loads the whole file, and the check after
    // the loop looks at that result.
    for (size_t length = 0; length <= bytes.size(); length++) {
        // A new file each time: rewriting one file in place makes some file systems flush.
        const std::string name = "cut" + std::to_string(length);
        const std::string path = ":" + dir.write(name, bytes.substr(0, length));
        tzset_trusted_qv_timezone(zone, path.c_str());
        // Removed at once, or the directory would collect one file per byte of the original.
        remove(dir.at(name).c_str());
        if (length < bytes.size()) {
            // Asserts, so that the first bad length ends the test instead of repeating the failure
            // for all that follow. The longest cut lacks just the newline that closes the footer,
            // and that alone must refuse the file.
            ASSERT_TRUE(is_gmt(zone)) << "cut at " << length;
        }
    }
    expect_type(zone, ut(2014, 7, 15), 7200, 1, "CEST");
    free_qv_timezone(zone);
}

TEST(QvTimezone, CorruptHeadersAndValuesGiveGmt)
{
    // A corruption works at one of two stages: change edits the content before it is written, so
    // it reaches both blocks, while patch edits finished bytes. The other pointer is null. Lambdas
    // without captures convert to these plain function pointers.
    struct Corruption {
        const char *what;
        void (*change)(TzifContent &);
        bool (*patch)(std::string &);
    };
    // Byte positions count from the start of the file, so patches at 0, 23 and 32 hit the 32-bit
    // block, which must be valid even though the 64-bit one supplies the data. Byte 23 is the low
    // byte of the first count. For "no footer" the search starts before the closing newline, finds
    // the one that opens the footer and cuts there: 180 bytes become 156, just the two blocks.
    const Corruption corruptions[] = {
        {"magic", nullptr, [](std::string &b) { b[0] = 'X'; return true; }},
        {"no types", [](TzifContent &s) { s.types.clear(); s.time_types = {}; s.times = {}; }, nullptr},
        {"257 types", [](TzifContent &s) { s.types.assign(257, {0, 0, 0}); }, nullptr},
        {"1201 transitions", [](TzifContent &s) { s.times.assign(1201, 0); s.time_types.assign(1201, 0); }, nullptr},
        {"51 abbreviation bytes", [](TzifContent &s) { s.chars = std::string(51, 'A'); }, nullptr},
        {"51 leap seconds", [](TzifContent &s) { s.leaps.assign(51, {0, 1}); }, nullptr},
        {"transition type out of range", [](TzifContent &s) { s.time_types[0] = 2; }, nullptr},
        {"daylight flag 2", [](TzifContent &s) { s.types[1].dst = 2; }, nullptr},
        {"abbreviation index past the text", [](TzifContent &s) { s.types[1].abbreviation = 9; }, nullptr},
        {"indicator count differs from type count", nullptr,
         [](std::string &b) { b[23] = 1; return true; }},   // isutcnt 1 with 2 types
        {"footer without closing newline", nullptr, [](std::string &b) { b.pop_back(); return true; }},
        {"no footer", nullptr, [](std::string &b) { b.resize(b.rfind('\n', b.size() - 2)); return true; }},
        {"negative transition count", nullptr,
         [](std::string &b) { b.replace(32, 4, be32(-1)); return true; }},
    };
    qv_test::ScratchDir dir;
    for (const Corruption &c : corruptions) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each row, so that no damage carries over to the next.
        TzifContent content = small_zone();
        if (c.change != nullptr)
            c.change(content);
        std::string bytes = tzif_file(content);
        if (c.patch != nullptr)
            c.patch(bytes);
        qv_timezone *zone = load_bytes(dir, bytes);
        EXPECT_TRUE(is_gmt(zone));
        free_qv_timezone(zone);
    }
    // The untouched fixture does load.
    qv_timezone *zone = load_bytes(dir, tzif_file(small_zone()));
    // The control: without it, a fixture that never loads would let every row above succeed.
    expect_type(zone, ut(2000, 7, 1), -3 * 3600, 1, "ADT");
    free_qv_timezone(zone);
}

TEST(QvTimezone, VersionOneFilesUseTheirThirtyTwoBitBlock)
{
    TzifContent content = small_zone();
    // The file is now the 32-bit block alone, 74 bytes plus 4 for the indicators. This is also
    // where a file with indicators is shown to load, their counts being equal to the number of
    // types.
    content.version = '\0';
    content.indicators = true;
    qv_test::ScratchDir dir;
    qv_timezone *zone = load_bytes(dir, tzif_file(content));
    expect_type(zone, ut(2000, 4, 2, 5, 59, 59), -4 * 3600, 0, "AST");
    expect_type(zone, ut(2000, 4, 2, 6), -3 * 3600, 1, "ADT");
    expect_type(zone, ut(2000, 10, 29, 5), -4 * 3600, 0, "AST");
    // No footer: the last type stays in force.
    expect_type(zone, ut(2010, 7, 1), -4 * 3600, 0, "AST");
    free_qv_timezone(zone);
}

TEST(QvTimezone, SixtyFourBitBlockReplacesTheFirst)
{
    // The 32-bit block says +1h throughout; the 64-bit block, which counts, says +2h.
    TzifContent narrow;
    // With no transitions, the single type holds at every instant, so one check is enough to see
    // which block was used.
    narrow.types = {{3600, 0, 0}};
    narrow.chars = std::string("ONE\0", 4);
    TzifContent wide;
    wide.types = {{7200, 0, 0}};
    wide.chars = std::string("TWO\0", 4);
    // Put together by hand because tzif_file writes the same content into both blocks. The two
    // newlines enclose an empty footer.
    const std::string bytes = tzif_block(narrow, 4) + tzif_block(wide, 8) + "\n\n";
    qv_test::ScratchDir dir;
    qv_timezone *zone = load_bytes(dir, bytes);
    expect_type(zone, ut(2014, 7, 15), 7200, 0, "TWO");
    free_qv_timezone(zone);
}

TEST(QvTimezone, FooterExtendsTheTransitionsWithItsRule)
{
    qv_test::ScratchDir dir;
    // The table of this fixture ends in October 2000, so each change checked in 2014 can come only
    // from the footer.
    qv_timezone *zone = load_bytes(dir, tzif_file(small_zone()));
    // 2014: first Sunday of April (6th) 02:00 AST = 06:00 UT; last Sunday of October (26th)
    // 02:00 ADT = 05:00 UT.
    expect_type(zone, ut(2014, 4, 6, 5, 59, 59), -4 * 3600, 0, "AST");
    expect_type(zone, ut(2014, 4, 6, 6), -3 * 3600, 1, "ADT");
    expect_type(zone, ut(2014, 10, 26, 4, 59, 59), -3 * 3600, 1, "ADT");
    expect_type(zone, ut(2014, 10, 26, 5), -4 * 3600, 0, "AST");
    // A footer with only standard time extends nothing: the last type stays.
    TzifContent plain = small_zone();
    // 1 July tells the cases apart: the rule would make it ADT, while the last transition of 2000
    // leaves AST in force. AST also shows that the file loaded, as a refused one would give GMT.
    plain.footer = "AST4";
    qv_timezone *standard = load_bytes(dir, tzif_file(plain));
    expect_type(standard, ut(2014, 7, 1), -4 * 3600, 0, "AST");
    // A footer that is no TZ string is ignored, the file still loads.
    plain.footer = "not a rule";
    qv_timezone *ignored = load_bytes(dir, tzif_file(plain));
    expect_type(ignored, ut(2014, 7, 1), -4 * 3600, 0, "AST");
    free_qv_timezone(zone);
    free_qv_timezone(standard);
    free_qv_timezone(ignored);
}

TEST(QvTimezone, FooterNeedingNewAbbreviationsBeyondTheFileRoomIsNotApplied)
{
    // 46 bytes of abbreviations leave no room for "XST" and "XDT": the footer is dropped.
    TzifContent content = small_zone();
    // 8 + 37 + 1 = 46 bytes, which the reader accepts. "XST" and "XDT" with their NULs would make
    // it 54, and the corruption test shows that 51 is already too many. The last NUL ends the run
    // of Qs.
    content.chars = std::string("AST\0ADT\0", 8) + std::string(37, 'Q') + std::string(1, '\0');
    content.footer = "XST4XDT,M4.1.0,M10.5.0";
    qv_test::ScratchDir dir;
    qv_timezone *zone = load_bytes(dir, tzif_file(content));
    // AST, not GMT: only the footer is dropped and the rest of the file stays in use.
    expect_type(zone, ut(2014, 7, 1), -4 * 3600, 0, "AST");
    // Abbreviations the file already has are reused, so the same footer with AST/ADT fits.
    content.footer = "AST4ADT,M4.1.0,M10.5.0";
    qv_timezone *reused = load_bytes(dir, tzif_file(content));
    expect_type(reused, ut(2014, 7, 1), -3 * 3600, 1, "ADT");
    free_qv_timezone(zone);
    free_qv_timezone(reused);
}

TEST(QvTimezone, LeapSecondsReadAsSecondSixty)
{
    // One leap second inserted at the end of 1972-06-30 (instants count it).
    TzifContent content;
    content.types = {{0, 0, 0}};
    content.chars = std::string("UTC\0", 4);
    // Instants in such a zone count the leap second, so the value that would otherwise be midnight
    // on 1 July is 23:59:60, and midnight comes one second later.
    const int64_t leap = ut(1972, 7, 1);   // the 61st second of the last minute of June
    content.leaps = {{leap, 1}};
    content.footer = "UTC0";
    qv_test::ScratchDir dir;
    qv_timezone *zone = load_bytes(dir, tzif_file(content));
    EXPECT_EQ(local_fields(zone, leap - 1), (Fields{1972, 6, 30, 23, 59, 59}));
    EXPECT_EQ(local_fields(zone, leap), (Fields{1972, 6, 30, 23, 59, 60}));
    EXPECT_EQ(local_fields(zone, leap + 1), (Fields{1972, 7, 1, 0, 0, 0}));
    // And back: second 60 is that instant.
    struct tm tm = tm_of(1972, 6, 30, 23, 59, 60);
    // Without leap seconds in the zone, second 60 is carried into the next minute, as the
    // normalisation test expects. Here that would give leap + 1, the wrong instant.
    EXPECT_EQ(mktime_qv_timezone(zone, &tm), leap);
    free_qv_timezone(zone);
}

TEST(QvTimezone, ZoneFilesWithLeapSecondsMatchTheirTable)
{
    // right/UTC counts the 27 leap seconds up to 2017.
    qv_timezone *zone = init_qv_timezone("right/UTC");
    // The 26 earlier leap seconds have already moved the count by 26, so this instant is the 27th
    // itself, and the next one starts the new year.
    EXPECT_EQ(local_fields(zone, ut(2017, 1, 1) + 26), (Fields{2016, 12, 31, 23, 59, 60}));
    EXPECT_EQ(local_fields(zone, ut(2017, 1, 1) + 27), (Fields{2017, 1, 1, 0, 0, 0}));
    free_qv_timezone(zone);
}

// ---------------------------------------------------------------- 400-year cycles

TEST(QvTimezone, FarInstantsRepeatEveryFourHundredYears)
{
    for (const char *name : {"America/New_York", "EST5EDT,M3.2.0,M11.1.0", "Australia/Sydney"}) {
        SCOPED_TRACE(name);
        qv_timezone *zone = init_qv_timezone(name);
        // The third base is the last second before New York's change in March 2014, where a cycle
        // length wrong by one second would show in the hour.
        for (int64_t base : {ut(2014, 7, 1, 12), ut(2014, 1, 1, 12), ut(2014, 3, 9, 6, 59, 59)})
            for (int64_t cycles : {1, 2, 5, 1000}) {
                // 400 Gregorian years are 146097 days, which is exactly 20871 weeks, so dates,
                // weekdays and with them rules such as "second Sunday" repeat. One cycle after
                // 2014 is 2414, with all other fields equal.
                const int64_t far = base + cycles * QV_TZ_SECONDS_PER_REPEAT;
                Fields near = local_fields(zone, base);
                near.year += static_cast<int>(cycles * 400);
                EXPECT_EQ(local_fields(zone, far), near) << cycles;
                EXPECT_EQ(type_at(zone, far).offset, type_at(zone, base).offset);
            }
        free_qv_timezone(zone);
    }
}

TEST(QvTimezone, YearsBeyondThirtyTwoBitsAreRefused)
{
    qv_timezone *zone = init_qv_timezone("America/New_York");
    struct tm tm {};
    // Even half of the 64-bit range is about 146 thousand million years, far beyond what the int
    // tm_year can hold. Both look-ups must refuse, also when no offset or flag is asked for.
    for (int64_t instant : {INT64_MAX, INT64_MIN, INT64_MAX / 2, INT64_MIN / 2}) {
        SCOPED_TRACE(instant);
        EXPECT_EQ(localtime_qv_timezone(zone, &instant, &tm), nullptr);
        EXPECT_EQ(get_local_type_qv_timezone(zone, instant, nullptr, nullptr), nullptr);
    }
    // Two thousand million years from now still fit.
    const int64_t far = 2000000000LL * 31556952;
    // 31556952 is the mean length of a Gregorian year in seconds. The product, about 6.3e16, fits
    // in 64 bits, and tm_year comes to roughly 2000000070, still below INT_MAX.
    ASSERT_NE(localtime_qv_timezone(zone, &far, &tm), nullptr);
    EXPECT_GT(tm.tm_year, 2000000000 - 1900);
    free_qv_timezone(zone);
}

// ---------------------------------------------------------------- local time to instant

struct NormaliseCase {
    // Holds a struct tm, not Fields, because the input is meant to be out of range and needs the
    // daylight flag.
    struct tm in;
    Fields want;
};

TEST(QvTimezone, MktimeNormalisesOutOfRangeMembers)
{
    // Months carry into years, and day 0 is the last day of the month before, 28 or 29 February by
    // the year. In the last row 1000000000 seconds are 11574 days and 6400 seconds, which from 1
    // January 1900 leads to 10 September 1931, 01:46:40.
    const NormaliseCase cases[] = {
        {tm_of(2014, 13, 10, 0, 0, 0), {2015, 1, 10, 0, 0, 0}},
        {tm_of(2014, 3, 0, 0, 0, 0), {2014, 2, 28, 0, 0, 0}},
        {tm_of(2012, 3, 0, 0, 0, 0), {2012, 2, 29, 0, 0, 0}},
        {tm_of(2014, 4, 31, 0, 0, 0), {2014, 5, 1, 0, 0, 0}},
        {tm_of(2014, 12, 31, 24, 0, 0), {2015, 1, 1, 0, 0, 0}},
        {tm_of(2014, 1, 1, 0, 0, -1), {2013, 12, 31, 23, 59, 59}},
        {tm_of(2014, 1, 1, 0, 0, 60), {2014, 1, 1, 0, 1, 0}},
        {tm_of(2014, 1, 1, 0, -90, 0), {2013, 12, 31, 22, 30, 0}},
        {tm_of(2014, -11, 1, 0, 0, 0), {2013, 1, 1, 0, 0, 0}},
        {tm_of(1900, 1, 1, 0, 0, 1000000000), {1931, 9, 10, 1, 46, 40}},
    };
    qv_timezone *zone = init_qv_timezone("");
    for (const NormaliseCase &c : cases) {
        // A copy, because the conversion writes the normalised time back into its argument.
        struct tm tm = c.in;
        SCOPED_TRACE(testing::Message() << fields_of(tm));
        const int64_t instant = mktime_qv_timezone(zone, &tm);
        EXPECT_EQ(fields_of(tm), c.want);
        // Checks the returned instant as well as the rewritten fields: the two could disagree if
        // only one of them were normalised.
        EXPECT_EQ(local_fields(zone, instant), c.want);
    }
    free_qv_timezone(zone);
}

TEST(QvTimezone, MktimeInvertsLocaltimeAroundTransitions)
{
    qv_timezone *zone = init_qv_timezone("Europe/Paris");
    // Three hours either side of each base cover both kinds of change, and 2300 one that comes
    // from the repeating rule. The step of 599 seconds does not divide an hour, so the samples
    // fall at different minutes.
    for (int64_t base : {ut(2014, 3, 30, 1), ut(2014, 10, 26, 1), ut(1976, 3, 28, 1), ut(2300, 3, 25, 1)})
        for (int64_t instant = base - 3 * 3600; instant <= base + 3 * 3600; instant += 599) {
            struct tm tm {};
            localtime_qv_timezone(zone, &instant, &tm);
            // tm still carries the daylight flag set by the first conversion. That makes the way
            // back exact in October, when 02:30 occurs twice and the fields alone would fit two
            // instants.
            EXPECT_EQ(mktime_qv_timezone(zone, &tm), instant) << instant;
        }
    free_qv_timezone(zone);
}

TEST(QvTimezone, SkippedWallClockTimesHaveNoInstantUnlessTheFlagIsGiven)
{
    qv_timezone *zone = init_qv_timezone("Europe/Paris");
    // 2014-03-30: 02:00 CET jumps to 03:00 CEST.
    struct tm tm = tm_of(2014, 3, 30, 2, 30, 0, -1);
    // With flag -1 no offset of the zone gives an instant that shows 02:30, so the checked call
    // returns 0 and the plain one -1. The third check requires that a failed call leaves the
    // caller's fields as they were.
    int64_t instant = 0;
    EXPECT_EQ(mktime_checked_qv_timezone(zone, &tm, &instant), 0);
    EXPECT_EQ(mktime_qv_timezone(zone, &tm), -1);
    EXPECT_EQ(fields_of(tm), (Fields{2014, 3, 30, 2, 30, 0}));
    // Read as standard time it is 01:30 UT, shown as 03:30 CEST; as daylight time 00:30 UT.
    tm = tm_of(2014, 3, 30, 2, 30, 0, 0);
    // 02:30 at +1h is 01:30 UT, which is past the change, so the fields and the flag are rewritten
    // to what the clock showed: 03:30 with daylight time on, although 0 was passed in.
    EXPECT_EQ(mktime_qv_timezone(zone, &tm), ut(2014, 3, 30, 1, 30));
    EXPECT_EQ(fields_of(tm), (Fields{2014, 3, 30, 3, 30, 0}));
    EXPECT_EQ(tm.tm_isdst, 1);
    tm = tm_of(2014, 3, 30, 2, 30, 0, 5);   // above 1 counts as 1
    // 02:30 at +2h is 00:30 UT, before the change, so the clock showed 01:30. tm is built anew for
    // each call because the one before may have rewritten it.
    EXPECT_EQ(mktime_qv_timezone(zone, &tm), ut(2014, 3, 30, 0, 30));
    EXPECT_EQ(fields_of(tm), (Fields{2014, 3, 30, 1, 30, 0}));
    // Repeated times: the flag chooses.
    tm = tm_of(2014, 10, 26, 2, 30, 0, 1);
    // The first pass through 02:30 is at +2h and gives 00:30 UT, the second at +1h and gives 01:30
    // UT.
    EXPECT_EQ(mktime_qv_timezone(zone, &tm), ut(2014, 10, 26, 0, 30));
    tm = tm_of(2014, 10, 26, 2, 30, 0, 0);
    EXPECT_EQ(mktime_qv_timezone(zone, &tm), ut(2014, 10, 26, 1, 30));
    free_qv_timezone(zone);
}

TEST(QvTimezone, MktimeTellsTheInstantMinusOneFromFailure)
{
    qv_timezone *zone = init_qv_timezone("");
    // One second before the epoch, so the right answer equals the value mktime_qv_timezone returns
    // on failure. Only the separate result of the checked call tells them apart.
    struct tm tm = tm_of(1969, 12, 31, 23, 59, 59);
    int64_t instant = 0;
    EXPECT_EQ(mktime_checked_qv_timezone(zone, &tm, &instant), 1);
    EXPECT_EQ(instant, -1);
    tm = tm_of(2014, 1, 1, 0, 0, 0);
    // This year alone still fits in tm_year; it is the carry from the month that does not.
    tm.tm_year = INT_MAX;
    tm.tm_mon = 12;   // carries the year past INT_MAX
    EXPECT_EQ(mktime_checked_qv_timezone(zone, &tm, &instant), 0);
    free_qv_timezone(zone);
}

// ---------------------------------------------------------------- zone list

TEST(QvTimezone, ZoneListTakesTheThirdFieldOfEveryLine)
{
    qv_test::ScratchDir dir;
    // The comment line has a third field too, so a count of 2 proves that it is skipped. The JP
    // line has no third field and adds nothing, the text after the New York name is left out, and
    // the empty line is harmless.
    const std::string path = dir.write("zone.tab", "# comment\tFR\tEurope/Paris\n"
                                                   "FR\t+4852+00220\tEurope/Paris\n"
                                                   "JP\t+353916+1394441\n"
                                                   "US\t+404251-0740023\tAmerica/New_York\tEastern (most areas)\n"
                                                   "\n");
    d_strings *list = init_d_strings(10);
    // Must be gone afterwards: filling the list replaces what it held.
    d_strings_add_str(list, "stale");
    list_timezones_from_file_qv_timezone(list, path.c_str());
    ASSERT_EQ(get_nb_strings_d_strings(list), 2u);
    EXPECT_STREQ(get_at_d_strings(nullptr, list, 0), "Europe/Paris");
    EXPECT_STREQ(get_at_d_strings(nullptr, list, 1), "America/New_York");

    // A file that cannot be opened leaves an empty list, not the names of the previous call.
    list_timezones_from_file_qv_timezone(list, dir.at("missing").c_str());
    EXPECT_EQ(get_nb_strings_d_strings(list), 0u);

    list_timezones_qv_timezone(list);
    EXPECT_GT(get_nb_strings_d_strings(list), 300u);
    EXPECT_NE(findstr_d_strings(list, "Europe/Paris"), QV_NONE);
    rm_d_strings(list, 0);
}

// ---------------------------------------------------------------- pool and memory

TEST(QvTimezone, PoolHandsBackReleasedZonesReinitialised)
{
    qv_timezone_engine *engine = init_qv_timezone_engine();
    qv_timezone *paris = get_timezone_qv_timezone_engine(engine, "Europe/Paris");
    qv_timezone *tokyo = get_timezone_qv_timezone_engine(engine, "Asia/Tokyo");
    ASSERT_NE(paris, tokyo);
    expect_type(paris, ut(2014, 7, 15), 7200, 1, "CEST");
    release_timezone_qv_timezone_engine(engine, paris);
    // The released object is handed out again at the same address, so a pointer kept after its
    // release would now see another zone.
    qv_timezone *again = get_timezone_qv_timezone_engine(engine, "XYZ3");
    EXPECT_EQ(again, paris);
    // XYZ in July shows that none of the Paris rules survive the reuse, and the next check that a
    // zone still in use is not touched by it.
    expect_type(again, ut(2014, 7, 15), -3 * 3600, 0, "XYZ");
    expect_type(tokyo, ut(2014, 7, 15), 9 * 3600, 0, "JST");
    free_qv_timezone_engine(engine);   // frees both, the one still handed out included
}

TEST(QvTimezone, AllocationFailuresGiveNull)
{
    qv_test::run_fault_loop([] { return init_qv_timezone("Europe/Paris"); }, free_qv_timezone);
    qv_test::run_fault_loop([] { return init_qv_timezone_engine(); }, free_qv_timezone_engine);
    // Created outside the loop, so that only the request for a zone meets the failures. The zones
    // go back by release and not by free because the engine owns them and frees them itself.
    qv_timezone_engine *engine = init_qv_timezone_engine();
    qv_test::run_fault_loop([engine] { return get_timezone_qv_timezone_engine(engine, "Europe/Paris"); },
                            [engine](qv_timezone *zone) { release_timezone_qv_timezone_engine(engine, zone); });
    free_qv_timezone_engine(engine);
}

}  // namespace
