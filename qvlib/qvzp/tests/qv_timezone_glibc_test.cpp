// Zone objects against the C library: local times, offsets and daylight flags for every
// zone of the installed database and a set of TZ strings, from 1900 to 2500 and around
// every transition (so across every gap and overlap), and the inverse conversion. The C
// library runs in a child process that sets TZ for itself only; results come back through
// a pipe, so the test process's own zone is never touched.
#include "qvzp/qv_timezone.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "qvstd/d_strings.h"

namespace {

constexpr int64_t DAY = 86400;
constexpr int64_t YEAR_1900 = -2208988800;   // 1900-01-01 00:00:00 UT
constexpr int64_t YEAR_2100 = 4102444800;    // 2100-01-01 00:00:00 UT
constexpr int64_t YEAR_2500 = 16725225600;   // 2500-01-01 00:00:00 UT

struct Local {
    int32_t ok;
    int32_t year, month, day, hour, minute, second, weekday, year_day, is_dst;
    int64_t offset;
};

bool same_fields(const Local &a, const Local &b)
{
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
           a.second == b.second;
}

bool operator==(const Local &a, const Local &b)
{
    return a.ok == b.ok && same_fields(a, b) && a.weekday == b.weekday && a.year_day == b.year_day &&
           a.is_dst == b.is_dst && a.offset == b.offset;
}

std::string show(const Local &l)
{
    char text[160];
    snprintf(text, sizeof text, "ok=%d %d-%02d-%02d %02d:%02d:%02d wday=%d yday=%d dst=%d off=%lld", l.ok, l.year,
             l.month, l.day, l.hour, l.minute, l.second, l.weekday, l.year_day, l.is_dst,
             static_cast<long long>(l.offset));
    return text;
}

Local local_of(const struct tm &tm, int64_t offset)
{
    return {1, tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_wday,
            tm.tm_yday, tm.tm_isdst, offset};
}

struct tm tm_of(const Local &l, int is_dst)
{
    struct tm tm {};
    tm.tm_year = l.year - 1900;
    tm.tm_mon = l.month - 1;
    tm.tm_mday = l.day;
    tm.tm_hour = l.hour;
    tm.tm_min = l.minute;
    tm.tm_sec = l.second;
    tm.tm_isdst = is_dst;
    return tm;
}

Local ours(const qv_timezone *zone, int64_t instant)
{
    struct tm tm {};
    int64_t offset = 0;
    if (localtime_qv_timezone(zone, &instant, &tm) == nullptr ||
        get_local_type_qv_timezone(zone, instant, &offset, nullptr) == nullptr)
        return Local{};
    return local_of(tm, offset);
}

struct Query {
    Local fields;
    int32_t is_dst;
    bool in_gap;       // a wall-clock time the zone skips
};

struct Batch {
    std::string name;
    std::vector<int64_t> instants;
    std::vector<Query> queries;
};

struct Inverse {
    int64_t instant;
    int32_t failed;
    Local normalised;
};

// ---------------------------------------------------------------- the child

class ChildWriter {
  public:
    explicit ChildWriter(int descriptor) : descriptor_(descriptor) {}
    void put(const void *bytes, size_t n)
    {
        if (used_ + n > sizeof buffer_)
            flush();
        memcpy(buffer_ + used_, bytes, n);
        used_ += n;
    }
    void flush()
    {
        size_t done = 0;
        while (done < used_) {
            const ssize_t n = write(descriptor_, buffer_ + done, used_ - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                _exit(3);
            done += static_cast<size_t>(n);
        }
        used_ = 0;
    }

  private:
    int descriptor_;
    char buffer_[1 << 16];
    size_t used_ = 0;
};

[[noreturn]] void run_child(const std::vector<Batch> &batches, int descriptor)
{
    static ChildWriter out(descriptor);
    for (const Batch &batch : batches) {
        setenv("TZ", batch.name.c_str(), 1);
        tzset();
        for (int64_t instant : batch.instants) {
            const time_t t = static_cast<time_t>(instant);
            struct tm tm {};
            Local result{};
            if (localtime_r(&t, &tm) != nullptr)
                result = local_of(tm, tm.tm_gmtoff);
            out.put(&result, sizeof result);
        }
        for (const Query &query : batch.queries) {
            struct tm tm = tm_of(query.fields, query.is_dst);
            errno = 0;
            const time_t t = mktime(&tm);
            Inverse result{};
            result.instant = t;
            result.failed = t == static_cast<time_t>(-1) && errno != 0;
            result.normalised = local_of(tm, tm.tm_gmtoff);
            out.put(&result, sizeof result);
        }
    }
    out.flush();
    _exit(0);
}

// Runs the batches through the C library in a child process; the bytes it sent back.
std::vector<char> run_glibc(const std::vector<Batch> &batches)
{
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        close(pipe_ends[0]);
        run_child(batches, pipe_ends[1]);
    }
    close(pipe_ends[1]);
    std::vector<char> bytes;
    char chunk[1 << 16];
    for (;;) {
        const ssize_t n = read(pipe_ends[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    close(pipe_ends[0]);
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    return bytes;
}

// ---------------------------------------------------------------- the batches

const char *const kExtraFiles[] = {
    "EST5EDT", "CST6CDT", "MST7MDT", "PST8PDT", "CET", "MET", "EET", "WET", "EST", "HST", "UTC", "Etc/GMT+5",
    "Etc/GMT-14", "right/UTC", "right/Europe/Paris", "right/America/New_York", "posix/Europe/Paris", ":Europe/Paris",
};

// TZ strings: no file of these names exists. The C library computes their rules for years
// before 1970 from 1970 itself (so it never shows daylight time there); the comparison
// starts in 1970 for them.
const char *const kTzStrings[] = {
    "XYZ3", "<+0530>-5:30", "<-0330>3:30", "CET-1CEST,M3.5.0,M10.5.0/3", "EST5EDT,M3.2.0,M11.1.0",
    "NZST-12NZDT,M9.5.0,M4.1.0/3", "AAA5BBB,J60/2,J300/2", "AAA5BBB,59,299", "IST-2IDT,M3.4.4/26,M10.5.0",
    "<-02>2<-01>,M3.5.0/-1,M10.5.0/0", "AAA-10BBB-11:30,M10.1.0,M4.1.0",
    // Not "EST5EDT,0/0,J365/25" (daylight time all year): the C library picks each year's
    // rule by the UT year, so the hours between UT midnight and the local new year read as
    // standard time there.
};

// Zones whose skipped wall-clock times are compared with an explicit daylight flag too: the
// answer there depends on which offsets are tried, so only plain two-type zones are used.
const char *const kGapNames[] = {"Europe/Paris", "America/New_York", "Australia/Sydney",
                                 "CET-1CEST,M3.5.0,M10.5.0/3", "NZST-12NZDT,M9.5.0,M4.1.0/3"};

bool is_gap_zone(const std::string &name)
{
    for (const char *gap : kGapNames)
        if (name == gap)
            return true;
    return false;
}

Batch make_batch(const std::string &name, const qv_timezone *zone, const qv_timezone *universal, int64_t start)
{
    Batch batch;
    batch.name = name;
    for (int64_t t = start + 12345; t < YEAR_2500; t += 367 * DAY + 3 * 3600 + 7 * 60 + 11)
        batch.instants.push_back(t);
    // Beyond the table: the 400-year cycles against the rule applied directly.
    for (int64_t t : {int64_t{20000000000}, int64_t{25000000000}, int64_t{32503680000}, int64_t{95617584000}})
        batch.instants.push_back(t);
    for (int32_t i = 0; i < zone->time_count; i++) {
        const int64_t t = zone->transitions[i];
        if (t < start || t >= YEAR_2500 || (t >= YEAR_2100 && i % 8 != 0))
            continue;
        batch.instants.push_back(t - 1);
        batch.instants.push_back(t);
        // The wall-clock time at the transition read with the old offset: skipped when the
        // offset grows.
        const Local before = ours(zone, t - 1);
        const Local after = ours(zone, t);
        if (after.offset > before.offset) {
            const Local gap = ours(universal, t + before.offset + (after.offset - before.offset) / 2);
            batch.queries.push_back({gap, -1, true});
            if (is_gap_zone(name) && before.is_dst == 0 && after.is_dst == 1) {
                batch.queries.push_back({gap, 0, true});
                batch.queries.push_back({gap, 1, true});
            }
        }
    }
    for (size_t k = 0; k < batch.instants.size(); k += 3) {
        const Local local = ours(zone, batch.instants[k]);
        if (local.ok == 0)
            continue;
        batch.queries.push_back({local, -1, false});
        batch.queries.push_back({local, local.is_dst, false});
    }
    return batch;
}

TEST(QvTimezoneGlibc, LocalTimesOffsetsAndFlagsMatchTheCLibrary)
{
    d_strings *list = init_d_strings(500);
    list_timezones_qv_timezone(list);
    std::vector<std::string> names;
    for (uint32_t i = 0; i < get_nb_strings_d_strings(list); i++)
        names.emplace_back(get_at_d_strings(nullptr, list, i));
    rm_d_strings(list, 0);
    ASSERT_GT(names.size(), 300u);
    for (const char *extra : kExtraFiles)
        names.emplace_back(extra);
    const size_t file_count = names.size();
    for (const char *extra : kTzStrings)
        names.emplace_back(extra);

    qv_timezone *universal = init_qv_timezone("");
    std::vector<Batch> batches;
    std::vector<qv_timezone *> zones;
    for (size_t i = 0; i < names.size(); i++) {
        zones.push_back(init_trusted_qv_timezone(names[i].c_str()));
        batches.push_back(make_batch(names[i], zones.back(), universal, i < file_count ? YEAR_1900 : 0));
    }
    const std::vector<char> bytes = run_glibc(batches);

    size_t at = 0;
    auto next = [&bytes, &at](auto *value) {
        if (at + sizeof *value > bytes.size())
            return false;
        memcpy(value, bytes.data() + at, sizeof *value);
        at += sizeof *value;
        return true;
    };
    size_t compared = 0;
    size_t mismatches = 0;
    auto report = [&mismatches](const std::string &what) {
        if (++mismatches <= 60)
            ADD_FAILURE() << what;
    };
    for (size_t b = 0; b < batches.size(); b++) {
        const Batch &batch = batches[b];
        const qv_timezone *zone = zones[b];
        for (int64_t instant : batch.instants) {
            Local theirs{};
            ASSERT_TRUE(next(&theirs)) << "short reply";
            const Local mine = ours(zone, instant);
            compared++;
            if (!(mine == theirs))
                report(batch.name + " at " + std::to_string(instant) + ": ours " + show(mine) + ", C library " +
                       show(theirs));
        }
        for (const Query &query : batch.queries) {
            Inverse theirs{};
            ASSERT_TRUE(next(&theirs)) << "short reply";
            struct tm tm = tm_of(query.fields, query.is_dst);
            int64_t instant = 0;
            const bool found = mktime_checked_qv_timezone(zone, &tm, &instant) != 0;
            const std::string where = batch.name + " mktime " + show(query.fields) + " flag " +
                                      std::to_string(query.is_dst);
            compared++;
            if (query.in_gap && query.is_dst < 0) {
                if (found)
                    report(where + ": a skipped time gave " + std::to_string(instant));
                continue;
            }
            if (query.in_gap) {
                if (!found || instant != theirs.instant)
                    report(where + ": ours " + (found ? std::to_string(instant) : "none") + ", C library " +
                           std::to_string(theirs.instant));
                continue;
            }
            // An existing local time: ours must find an instant that shows it (with the flag
            // asked for); where the C library found one too, it is ours or another showing
            // the same (a repeated wall-clock time).
            const Local shown = ours(zone, instant);
            if (!found || !same_fields(shown, query.fields) || (query.is_dst >= 0 && shown.is_dst != query.is_dst)) {
                report(where + ": ours " + (found ? show(shown) : "none"));
                continue;
            }
            const bool theirs_exact = theirs.failed == 0 && same_fields(theirs.normalised, query.fields) &&
                                      (query.is_dst < 0 || theirs.normalised.is_dst == query.is_dst);
            if (theirs_exact && theirs.instant != instant) {
                const Local other = ours(zone, theirs.instant);
                if (!same_fields(other, query.fields) || (query.is_dst >= 0 && other.is_dst != query.is_dst))
                    report(where + ": ours " + std::to_string(instant) + ", C library " +
                           std::to_string(theirs.instant));
            }
        }
    }
    EXPECT_EQ(at, bytes.size());
    EXPECT_EQ(mismatches, 0u) << "of " << compared << " comparisons";
    for (qv_timezone *zone : zones)
        free_qv_timezone(zone);
    free_qv_timezone(universal);
}

TEST(QvTimezoneGlibc, TheTestProcessKeepsItsOwnZone)
{
    const char *before = getenv("TZ");
    const std::string saved = before == nullptr ? "(unset)" : before;
    Batch batch;
    batch.name = "Asia/Tokyo";
    batch.instants = {0};
    EXPECT_EQ(run_glibc({batch}).size(), sizeof(Local));
    const char *after = getenv("TZ");
    EXPECT_EQ(after == nullptr ? "(unset)" : after, saved);
}

}  // namespace
