// The mailing side of e-mail alerts.
#include "qvtcat/alerts/ealert_mail.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/file_closer.h"
#include "qvstd/line_reader.h"
#include "qvstd/qv_diag.h"
#include "qvstd/temp_files.h"
#include "zade/tsort.h"

namespace {

// This order is the layout of a send record and the index shared with field_ealert, so the two
// lists must change together. Index 0 opens a record in select_emails and index 6 closes it.
constexpr const char *send_tags[7] = {"user", "email", "ltime", "subject", "path", "status", "format"};
// Ordered like tm_wday, so a name's index plus 1 is the day digit of a weekly time.
constexpr const char *week_days[7] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};

ealert_clock_time system_clock_time()
{
    const time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    // Adding the zone offset makes multiples of 1440 minutes fall on local midnight, and keeps
    // local days 1440 minutes long when the clocks change.
    const int64_t local_seconds = static_cast<int64_t>(now) + local.tm_gmtoff;
    // Rounds down before 1970 too, where plain division would round towards zero: -1 second gives
    // -((1 + 59) / 60) = -1, not minute 0.
    return {local.tm_wday, local.tm_hour, local.tm_min,
            local_seconds >= 0 ? local_seconds / 60 : -((-local_seconds + 59) / 60)};
}

ealert_clock_time now_ealert(ealert_clock clock) { return clock != nullptr ? clock() : system_clock_time(); }

// The week day after an optional '-': 1 (Sunday) to 7, 0 when none; *end past it.
int week_day_ealert(const char *p, const char **end)
{
    if (*p == '-')
        p++;
    // Compares three letters, case included, and leaves what follows to the caller, which can test
    // *end for trailing text.
    for (int d = 0; d < 7; d++)
        if (std::strncmp(p, week_days[d], 3) == 0) {
            *end = p + 3;
            return d + 1;
        }
    *end = p;
    return 0;
}

// The number t of a "DAY[-]t" time, read as the window reads it. Held within a bound that no
// time of day comes near, so that the minute arithmetic cannot overflow: any number beyond it
// is never due either way.
long day_time_ealert(const char *ltime)
{
    // The hyphen is skipped so that "DAY-0830" gives 830 and not a negative number, and base 10
    // keeps the leading zero from meaning octal. Text without digits gives 0, which is midnight.
    // The caller must have matched "DAY" already.
    const long t = std::strtol(ltime + 3 + (ltime[3] == '-'), nullptr, 10);
    return t < -100000 ? -100000 : t > 100000 ? 100000 : t;
}

// The text between "<tag>" at line's start and the next "</tag>": the whole rest when the
// closing tag is missing. False when the line does not begin with "<tag>".
bool tag_value_ealert(const char *line, const char *tag, std::string *out)
{
    const size_t n = std::strlen(tag);
    // The order of the tests matters: line[n + 1] is read once the n tag characters have matched,
    // so a shorter line is never read past its end.
    if (line[0] != '<' || std::strncmp(line + 1, tag, n) != 0 || line[n + 1] != '>')
        return false;
    const char *start = line + n + 2;
    std::string close = std::string("</") + tag + ">";
    const char *end = std::strstr(start, close.c_str());
    out->assign(start, end != nullptr ? static_cast<size_t>(end - start) : std::strlen(start));
    return true;
}

// The stored next-due time: decimal digits only, else none.
int64_t parse_next_due_ealert(const std::string &value)
{
    // Eighteen digits stay below 10^18 and fit an int64_t, so the loop below needs no overflow
    // check.
    if (value.empty() || value.size() > 18)
        return EALERT_NO_DUE;
    int64_t v = 0;
    for (char c : value) {
        if (c < '0' || c > '9')
            return EALERT_NO_DUE;
        v = v * 10 + (c - '0');
    }
    return v;
}

// A record's stored time is one this step could have written: not more than a week and a
// day ahead. Others (a clock set back, a damaged list) fall back to the window.
bool plausible_due_ealert(int64_t next_due, const ealert_clock_time &now)
{
    // A weekly time lies at most 7 days ahead, and the extra day leaves some slack. There is no
    // lower limit: a moment long past is still plausible and makes the record due.
    return next_due != EALERT_NO_DUE && next_due <= now.local_minute + 8 * 1440;
}

// Empties a record's values, keeping their room: records are filled once per hit or line.
void clear_send_fields_ealert(ealert_send_fields *f)
{
    for (std::string *v : {&f->user, &f->email, &f->ltime, &f->subject, &f->path, &f->status, &f->format})
        v->clear();
    f->next_due = EALERT_NO_DUE;
}

std::string *field_ealert(ealert_send_fields &f, int i)
{
    // Must list the members in the order of send_tags. The index has to be 0 to 6, and the pointer
    // returned leads into f itself.
    std::string *fields[7] = {&f.user, &f.email, &f.ltime, &f.subject, &f.path, &f.status, &f.format};
    return fields[i];
}

// Parses a due record line in its own field order; false when a field is missing.
bool parse_due_record_ealert(const char *line, ealert_send_fields *f)
{
    // Holds indexes into send_tags. User and path come first in the line, so sorting whole lines
    // brings a user's records together and, within them, the hits on one document.
    static const int order[7] = {0, 4, 1, 2, 3, 5, 6};   // user, path, email, ltime, subject, status, format
    const char *p = line;
    for (int k = 0; k < 7; k++) {
        const char *tag = send_tags[order[k]];
        std::string close = std::string("</") + tag + ">";
        // Each tag has to start exactly where the previous closing tag ended. When this fails, f
        // may already hold some of the new values.
        if (!tag_value_ealert(p, tag, field_ealert(*f, order[k])))
            return false;
        // tag_value_ealert accepts a value without its closing tag, so that case is refused here.
        // Escaped values contain no '<', which is why the first match is the real end of the
        // value.
        const char *end = std::strstr(p, close.c_str());
        if (end == nullptr)
            return false;
        p = end + close.size();
    }
    return true;
}

}  // namespace

// For the data 1011"DAY0830"cats the pairs are 10 and 11, *time_quote points at the first quote
// and the result at "cats".
const char *rule_text_after_time_ealert(const char *data, const char **time_quote)
{
    const char *p = data;
    // Digits are taken two at a time, so an odd count stops on a digit; the quote test below then
    // fails and the result is null.
    while (p[0] >= '0' && p[0] <= '9' && p[1] >= '0' && p[1] <= '9')
        p += 2;
    const char *close = p != data && *p == '"' ? std::strchr(p + 1, '"') : nullptr;
    if (close == nullptr)
        return nullptr;
    if (time_quote != nullptr)
        *time_quote = p;
    return close + 1;
}

// The words are joined without a separator: pairs 10 and 01 give status "ACTIVEINACTIVE" and
// format "TEXTHTML". Later steps look at the start of these strings, so the first pair decides
// there.
int decode_rule_data_ealert(const char *data, std::string *status, std::string *format, std::string *ltime)
{
    status->clear();
    format->clear();
    ltime->clear();
    const char *quote = nullptr;
    const char *text = rule_text_after_time_ealert(data, &quote);
    if (text == nullptr)
        return 0;
    for (const char *p = data; p < quote; p += 2) {
        status->append(p[0] == '0' ? "INACTIVE" : "ACTIVE");
        format->append(p[1] == '1' ? "HTML" : "TEXT");
    }
    // The result of rule_text_after_time_ealert is one past the closing quote, so 2 comes off for
    // the two quotes. With the opening quote at offset 4 and the rule text at 13, the time has 13
    // - 4 - 2 = 7 characters, as in DAY0830.
    ltime->assign(quote + 1, static_cast<size_t>(text - quote - 2));
    return 1;
}

int check_delivery_time_ealert(const char *ltime)
{
    if (std::strncmp(ltime, "WEEK", 4) == 0) {
        const char *end = nullptr;
        return week_day_ealert(ltime + 4, &end) != 0 && *end == '\0';
    }
    if (std::strncmp(ltime, "DAY", 3) == 0) {
        const char *p = ltime + 3 + (ltime[3] == '-');
        // The exact length is checked first, so the four digits below can be indexed without
        // reading past the text.
        if (std::strlen(p) != 4)
            return 0;
        for (int i = 0; i < 4; i++)
            if (p[i] < '0' || p[i] > '9')
                return 0;
        const int hour = (p[0] - '0') * 10 + (p[1] - '0');
        const int minute = (p[2] - '0') * 10 + (p[3] - '0');
        return hour < 24 && minute < 60;
    }
    return 1;
}

static int daily_time_at_ealert(const ealert_clock_time &t) { return t.hour * 100 + t.minute; }

// Puts the day in front of the time of day, Sunday being 1: Monday 08:05 is 20805.
static int weekly_time_at_ealert(const ealert_clock_time &t) { return (t.weekday + 1) * 10000 + daily_time_at_ealert(t); }

int get_daily_time(ealert_clock clock) { return daily_time_at_ealert(now_ealert(clock)); }

int get_weekly_time(ealert_clock clock) { return weekly_time_at_ealert(now_ealert(clock)); }

// Both arguments are clock readings like 905 for 09:05, so a plain subtraction counts 100 for an
// hour. When the two lie on either side of a full hour, the surplus 40 is taken out again: 905 -
// 855 = 50 exceeds the 5 minutes of 905 and becomes 10, and the reverse, -50, becomes -10.
int get_time_difference(int a, int b)
{
    const int d = a - b;
    if (d > 0 && d > a % 100)
        return d - 40;
    if (d <= 0 && b % 100 + d < 0)
        return d + 40;
    return d;
}

// The delivery-time tests at one reading t of the clock, so that the tests a record goes
// through all see the same moment even when the minute turns meanwhile.
static int in_time_zone_at_ealert(const char *ltime, const ealert_clock_time &t)
{
    int difference = 0;
    if (std::strncmp(ltime, "IMMEDIATE", 9) == 0)
        return 1;
    if (std::strncmp(ltime, "WEEK", 4) == 0) {
        const char *end = nullptr;
        const int d = week_day_ealert(ltime + 4, &end);
        // Weekly mail has its moment at 04:00, hence 400. An unknown day name gives d = 0, and
        // since weekly readings start at 10000 the difference then stays far above 19, so such a
        // record is not due.
        difference = get_time_difference(weekly_time_at_ealert(t), d * 10000 + 400);
    } else if (std::strncmp(ltime, "DAY", 3) == 0) {
        difference = get_time_difference(daily_time_at_ealert(t), static_cast<int>(day_time_ealert(ltime)));
    } else {
        return 1;
    }
    // Both ends count, which gives 20 minutes: 0830 is due from 08:30 to 08:49.
    return difference >= 0 && difference <= 19;
}

static int64_t next_due_at_ealert(const char *ltime, const ealert_clock_time &t)
{
    // The local minute of today's midnight, from which the moments below are counted.
    const int64_t day_start = t.local_minute - t.hour * 60 - t.minute;
    int64_t at = EALERT_NO_DUE, period = 0;
    if (std::strncmp(ltime, "IMMEDIATE", 9) == 0)
        return EALERT_NO_DUE;
    if (std::strncmp(ltime, "WEEK", 4) == 0) {
        const char *end = nullptr;
        const int d = week_day_ealert(ltime + 4, &end);
        if (d == 0)
            return EALERT_NO_DUE;
        // Adding 7 keeps the remainder from going negative. On a Thursday (weekday 4), WEEKMON has
        // d = 2 and gives (2 - 1 - 4 + 7) % 7 = 4 days. The 4 * 60 is the same 04:00 that the
        // window test uses, and both must change together.
        at = day_start + static_cast<int64_t>((d - 1 - t.weekday + 7) % 7) * 1440 + 4 * 60;
        period = 7 * 1440;
    } else if (std::strncmp(ltime, "DAY", 3) == 0) {
        // Read as the window reads it, so both name the same moment.
        const long hhmm = day_time_ealert(ltime);
        // Minutes are checked apart from hours because 860 is below 2400 and still no time of day.
        if (hhmm < 0 || hhmm / 100 > 23 || hhmm % 100 > 59)
            return EALERT_NO_DUE;
        at = day_start + hhmm / 100 * 60 + hhmm % 100;
        period = 1440;
    } else {
        return EALERT_NO_DUE;
    }
    // The result is strictly later than t: DAY0830 asked at 08:30 gives tomorrow's 08:30, and at
    // 08:29 today's.
    return at > t.local_minute ? at : at + period;
}

// A plausible stored time decides alone, without the window. That is how a record whose 20 minutes
// passed between two steps still becomes due.
static int is_due_at_ealert(const ealert_send_fields &f, const ealert_clock_time &now)
{
    if (plausible_due_ealert(f.next_due, now))
        return now.local_minute >= f.next_due ? 1 : 0;
    return in_time_zone_at_ealert(f.ltime.c_str(), now);
}

int is_in_time_zone(const char *ltime, ealert_clock clock) { return in_time_zone_at_ealert(ltime, now_ealert(clock)); }

int64_t next_due_time_ealert(const char *ltime, ealert_clock clock) { return next_due_at_ealert(ltime, now_ealert(clock)); }

int is_due_ealert(const ealert_send_fields &f, ealert_clock clock) { return is_due_at_ealert(f, now_ealert(clock)); }

// Escapes whatever it is given, so text that is already escaped would change again: "&lt;" would
// turn into "&amp;lt;". Values read back from a list therefore have to be written as they are.
void escape_value_ealert(const char *text, std::string *out)
{
    for (const char *p = text; *p != '\0'; p++)
        switch (*p) {
        case '&': out->append("&amp;"); break;
        case '<': out->append("&lt;"); break;
        case '>': out->append("&gt;"); break;
        case '\r': out->append("&#13;"); break;
        case '\n': out->append("&#10;"); break;
        default: out->push_back(*p);
        }
}

int write_send_record_ealert(FILE *out, const ealert_send_fields &f)
{
    if (std::fprintf(out, "<user>%s</user>\n<email>%s</email>\n<ltime>%s</ltime>\n<subject>%s</subject>\n"
                          "<path>%s</path>\n<status>%s</status>\n",
                     f.user.c_str(), f.email.c_str(), f.ltime.c_str(), f.subject.c_str(), f.path.c_str(),
                     f.status.c_str()) < 0)
        return EALERT_MAIL_FAILED;
    // Has to come before the format line, since select_emails settles the record as soon as it
    // reads that line.
    if (f.next_due != EALERT_NO_DUE && std::fprintf(out, "<next_due>%lld</next_due>\n", static_cast<long long>(f.next_due)) < 0)
        return EALERT_MAIL_FAILED;
    return std::fprintf(out, "<format>%s</format>\n\n", f.format.c_str()) < 0 ? EALERT_MAIL_FAILED : EALERT_MAIL_OK;
}

// The whole record goes on one line, because the sort works on lines, and in the field order that
// parse_due_record_ealert expects.
int write_due_record_ealert(FILE *out, const ealert_send_fields &f)
{
    return std::fprintf(out, "<user>%s</user><path>%s</path><email>%s</email><ltime>%s</ltime><subject>%s</subject>"
                             "<status>%s</status><format>%s</format>\n",
                        f.user.c_str(), f.path.c_str(), f.email.c_str(), f.ltime.c_str(), f.subject.c_str(),
                        f.status.c_str(), f.format.c_str()) < 0
               ? EALERT_MAIL_FAILED
               : EALERT_MAIL_OK;
}

int make_send_fields_ealert(const char *user, const char *email, const char *rule_name, const char *rule_data,
                            const char *path, ealert_send_fields *f)
{
    // Decoded into locals, so a rule string that does not decode leaves f untouched.
    std::string status, format, ltime;
    if (decode_rule_data_ealert(rule_data, &status, &format, &ltime) == 0)
        return 0;
    // Needed because escape_value_ealert appends. It also drops a next-due time left from an
    // earlier use of f.
    clear_send_fields_ealert(f);
    escape_value_ealert(user, &f->user);
    escape_value_ealert(email, &f->email);
    escape_value_ealert(ltime.c_str(), &f->ltime);
    escape_value_ealert(rule_name, &f->subject);
    escape_value_ealert(path, &f->path);
    // Status and format consist of the fixed words the decoder writes and need no escaping.
    f->status = status;
    f->format = format;
    return 1;
}

// Gathers a record line by line in f and settles it at its format line, so status, ltime and
// next_due must have been read by then. Values are already escaped and are passed on as read.
// Lines that match no tag, such as the blank ones between records, are passed over.
int select_emails(FILE *deferred, FILE *due, FILE *send_list, ealert_clock clock)
{
    line_reader lines(send_list);
    ealert_send_fields f;
    std::string value;
    while (lines.next()) {
        const char *line = lines.text();
        if (tag_value_ealert(line, "next_due", &value)) {
            f.next_due = parse_next_due_ealert(value);
            continue;
        }
        for (int i = 0; i < 7; i++) {
            if (!tag_value_ealert(line, send_tags[i], &value))
                continue;
            // A user line starts a new record, so values a damaged earlier record left behind, its
            // next-due time included, cannot slip into this one.
            if (i == 0)
                clear_send_fields_ealert(&f);
            *field_ealert(f, i) = value;
            // Compares the start of the status, so "ACTIVEINACTIVE" passes and "INACTIVE" does
            // not.
            if (i == 6 && f.status.compare(0, 6, "ACTIVE") == 0) {
                int rc;
                // One reading serves the due test and the new next-due time, so a minute turning
                // in between cannot make the two disagree.
                const ealert_clock_time now = now_ealert(clock);
                if (is_due_at_ealert(f, now) == 1) {
                    rc = write_due_record_ealert(due, f);
                } else {
                    // A time already stored is kept. Computing it afresh at each step would push
                    // it ahead again and again, and a record missed by its window would never
                    // become due.
                    if (!plausible_due_ealert(f.next_due, now))
                        f.next_due = next_due_at_ealert(f.ltime.c_str(), now);
                    rc = write_send_record_ealert(deferred, f);
                }
                if (rc != EALERT_MAIL_OK)
                    return rc;
            }
            break;
        }
    }
    // A read error must not pass for the end of the list, or the caller would replace the deferred
    // list with a shortened one.
    return std::ferror(send_list) != 0 ? EALERT_MAIL_FAILED : EALERT_MAIL_OK;
}

int process_previous_email(FILE *mail, const std::string &email, const std::string *subjects,
                           const std::string *paths, const std::string *formats, size_t count)
{
    // prepare_emails flushes at its end even when it found no records; this keeps an empty alert
    // out of the mail file.
    if (count == 0)
        return EALERT_MAIL_OK;
    if (std::fprintf(mail, "<ealert>\n<address>%s</address>\n", email.c_str()) < 0)
        return EALERT_MAIL_FAILED;
    // Points at the path last written, not at the previous entry, and stays valid because the
    // arrays do not change during the loop.
    const std::string *written = nullptr;
    for (size_t i = 0; i < count; i++) {
        // Only the same document again (two rules hitting it, adjacent once sorted) is folded
        // into the entry just written; a path that merely begins with another is a different
        // document.
        if (written != nullptr && *written == paths[i])
            continue;
        written = &paths[i];
        if (std::fprintf(mail, "<subject>%s</subject>\n", subjects[i].c_str()) < 0)
            return EALERT_MAIL_FAILED;
        int n = 0;
        // The first format word decides. With neither word at the start, the entry has its subject
        // alone, and n stays 0, which does not count as a failure.
        if (formats[i].compare(0, 4, "TEXT") == 0)
            n = std::fprintf(mail, "<text>\n%s\n</text>\n", paths[i].c_str());
        else if (formats[i].compare(0, 4, "HTML") == 0)
            n = std::fprintf(mail, "<raw>\n%s\n</raw>\n", paths[i].c_str());
        if (n < 0)
            return EALERT_MAIL_FAILED;
    }
    return std::fputs("</ealert>\n\n", mail) < 0 ? EALERT_MAIL_FAILED : EALERT_MAIL_OK;
}

// Relies on the input being sorted, so that a user's records form one run; a user coming up again
// later would get a second mail.
int prepare_emails(FILE *mail, FILE *sorted_due)
{
    line_reader lines(sorted_due);
    std::vector<std::string> subjects, paths, formats;
    std::string user, email;
    // Writes the collected run under the current email and empties the arrays for the next user,
    // so it has to run before email is overwritten.
    auto flush = [&]() {
        const int rc = process_previous_email(mail, email, subjects.data(), paths.data(), formats.data(), subjects.size());
        subjects.clear();
        paths.clear();
        formats.clear();
        return rc;
    };
    ealert_send_fields f;
    while (lines.next()) {
        // A line that lacks a field is passed over and does not stop the other mails.
        if (!parse_due_record_ealert(lines.text(), &f))
            continue;
        // Each user's mail goes to the address of that user's own records.
        if (!subjects.empty() && f.user != user && flush() != EALERT_MAIL_OK)
            return EALERT_MAIL_FAILED;
        user = f.user;
        // If a user's records carry different addresses, the last one of the run is used for the
        // whole mail.
        email = f.email;
        subjects.push_back(f.subject);
        paths.push_back(f.path);
        formats.push_back(f.format);
    }
    // The last user has no following record to trigger the flush in the loop.
    if (flush() != EALERT_MAIL_OK)
        return EALERT_MAIL_FAILED;
    return std::ferror(sorted_due) != 0 ? EALERT_MAIL_FAILED : EALERT_MAIL_OK;
}

static bool copy_stream_ealert(FILE *to, FILE *from)
{
    char buffer[8192];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, from)) > 0)
        if (std::fwrite(buffer, 1, n, to) != n)
            return false;
    // fread gives 0 at the end and on an error alike, and ferror tells them apart.
    return std::ferror(from) == 0;
}

// Puts the records of later in place of the deferred list: a complete sibling file renamed
// over it, so that a failure leaves the list as it was.
static bool replace_deferred_ealert(const char *deferred_path, FILE *later)
{
    d_string *sibling = init_d_string(256);
    // Starting from the list's own path keeps the new file beside it, as rename cannot move a file
    // to another file system.
    const std::string prefix = std::string(deferred_path) + ".";
    const char *name = qv_tempfile_prefix(prefix.c_str(), sibling);
    bool ok = false;
    if (name != nullptr && *name != '\0') {
        file_ptr out(std::fopen(name, "wb"));
        // The stream stands at its end after the records were written, so it is rewound before
        // copying. The new file is closed and the close checked before the rename, because
        // buffered data may fail to reach the disk as late as that. release() hands over the
        // pointer, so it is not closed a second time.
        ok = out && std::fseek(later, 0, SEEK_SET) == 0 && copy_stream_ealert(out.get(), later) &&
             std::fclose(out.release()) == 0 && std::rename(name, deferred_path) == 0;
        if (!ok)
            std::remove(name);
    }
    free_d_string(sibling);
    return ok;
}

// The step inside its private working directory; the inputs are open.
static int select_prepare_in_ealert(const char *dir, const char *mail_path, FILE *new_list, FILE *deferred_list,
                                    const char *deferred_send_list_path, ealert_clock clock)
{
    d_string *now_path = init_d_string(256), *sorted_path = init_d_string(256);
    // Opened for reading as well, since replace_deferred_ealert copies from this same stream; its
    // path is not needed.
    file_ptr later(qv_fopen_in(dir, "send_later", nullptr, "w+b"));
    file_ptr now(qv_fopen_in(dir, "send_now", now_path, "wb"));
    // Both lists go through the same two streams, so the due and deferred records of the two end
    // up together. The file of due records is closed here because the sort opens it by name.
    bool ok = later && now && select_emails(later.get(), now.get(), new_list, clock) == EALERT_MAIL_OK &&
              select_emails(later.get(), now.get(), deferred_list, clock) == EALERT_MAIL_OK &&
              std::fflush(later.get()) == 0 && std::fclose(now.release()) == 0;
    if (ok) {
        // Creates the output file inside the directory to obtain its path, then closes it before
        // the sort is given that name.
        file_ptr sorted_touch(qv_fopen_in(dir, "sorted_by_user", sorted_path, "wb"));
        ok = sorted_touch && std::fclose(sorted_touch.release()) == 0 &&
             t_sort_in(dir, get_buff_d_string(now_path), get_buff_d_string(sorted_path), TSORT_MODE_BYTES, 0, 0,
                       64u << 20) == 0;
    }
    // The mail first: until it is complete the deferred list still holds every record.
    if (ok) {
        file_ptr sorted(std::fopen(get_buff_d_string(sorted_path), "rb"));
        // Opened after the sorted file, so a failure to open that one does not truncate an
        // existing mail file.
        file_ptr mail(sorted ? std::fopen(mail_path, "wb") : nullptr);
        ok = mail && prepare_emails(mail.get(), sorted.get()) == EALERT_MAIL_OK && std::fclose(mail.release()) == 0;
    }
    // If this fails, the mail file is already complete while the old list still holds its records,
    // so a failed result does not mean that no mail was written.
    ok = ok && replace_deferred_ealert(deferred_send_list_path, later.get());
    free_d_string(now_path);
    free_d_string(sorted_path);
    return ok ? EALERT_MAIL_OK : EALERT_MAIL_FAILED;
}

int merge_select_prepare(const char *mail_path, const char *new_send_list_path, const char *deferred_send_list_path,
                         ealert_clock clock)
{
    file_ptr new_list(std::fopen(new_send_list_path, "rb"));
    file_ptr deferred_list(std::fopen(deferred_send_list_path, "rb"));
    // Both lists must exist, though either may be empty. They are opened before any work starts,
    // so a missing one leaves everything as it was.
    if (!new_list || !deferred_list) {
        qv_diag(QV_DIAG_ERROR, "Input file does not exist: %s\n", !new_list ? new_send_list_path : deferred_send_list_path);
        return EALERT_MAIL_NO_INPUT;
    }
    d_string *dir_name = init_d_string(256);
    const char *dir = qv_tempdir(dir_name);
    int rc = EALERT_MAIL_FAILED;
    if (dir != nullptr && *dir != '\0') {
        rc = select_prepare_in_ealert(dir, mail_path, new_list.get(), deferred_list.get(), deferred_send_list_path,
                                      clock);
        // By now the step has closed the work files it opened, as their owners are local to
        // select_prepare_in_ealert.
        qv_remove_tempdir(dir);
    }
    free_d_string(dir_name);
    return rc;
}

int get_text_from_document(std::string *out, const char *path)
{
    file_ptr in(std::fopen(path, "rb"));
    if (!in)
        return 0;
    line_reader lines(in.get());
    bool in_body = false, seen = false;
    int taken = 0;
    // The count is tested first, so no further line is read once two have been taken.
    while (taken < 2 && lines.next()) {
        const char *line = lines.text();
        // The line that holds "<body>" only switches the state; text on that same line is not
        // taken.
        if (!in_body) {
            if (std::strstr(line, "<body>") != nullptr)
                in_body = seen = true;
        } else if (std::strstr(line, "</body>") != nullptr) {
            in_body = false;   // a later body still gives lines, up to two in all
        } else {
            out->append(line, lines.size());
            out->push_back('\n');
            taken++;
        }
    }
    // An empty body still gives 1, with nothing appended to out.
    return seen ? 1 : 0;
}

// The result points into out and holds until out changes. Because out is cleared first, text must
// not point into it.
const char *remove_concept_comma_escaping(const char *text, std::string *out)
{
    out->clear();
    for (const char *p = text; *p != '\0'; p++) {
        // Reading p[1] is fine because p[0] is not the terminator. "red\cblue" becomes "red,blue",
        // and a backslash before any other character is kept.
        if (p[0] == '\\' && p[1] == 'c') {
            out->push_back(',');
            p++;
        } else {
            out->push_back(*p);
        }
    }
    return out->c_str();
}
