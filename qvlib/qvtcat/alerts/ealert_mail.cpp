// The mailing side of e-mail alerts.
#include "qvtcat/alerts/ealert_mail.h"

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

constexpr const char *send_tags[7] = {"user", "email", "ltime", "subject", "path", "status", "format"};
constexpr const char *week_days[7] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};

ealert_clock_time system_clock_time()
{
    const time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    return {local.tm_wday, local.tm_hour, local.tm_min};
}

ealert_clock_time now_ealert(ealert_clock clock) { return clock != nullptr ? clock() : system_clock_time(); }

// The week day after an optional '-': 1 (Sunday) to 7, 0 when none; *end past it.
int week_day_ealert(const char *p, const char **end)
{
    if (*p == '-')
        p++;
    for (int d = 0; d < 7; d++)
        if (std::strncmp(p, week_days[d], 3) == 0) {
            *end = p + 3;
            return d + 1;
        }
    *end = p;
    return 0;
}

// The text between "<tag>" at line's start and the next "</tag>": the whole rest when the
// closing tag is missing. False when the line does not begin with "<tag>".
bool tag_value_ealert(const char *line, const char *tag, std::string *out)
{
    const size_t n = std::strlen(tag);
    if (line[0] != '<' || std::strncmp(line + 1, tag, n) != 0 || line[n + 1] != '>')
        return false;
    const char *start = line + n + 2;
    std::string close = std::string("</") + tag + ">";
    const char *end = std::strstr(start, close.c_str());
    out->assign(start, end != nullptr ? static_cast<size_t>(end - start) : std::strlen(start));
    return true;
}

std::string *field_ealert(ealert_send_fields &f, int i)
{
    std::string *fields[7] = {&f.user, &f.email, &f.ltime, &f.subject, &f.path, &f.status, &f.format};
    return fields[i];
}

// Parses a due record line in its own field order; false when a field is missing.
bool parse_due_record_ealert(const char *line, ealert_send_fields *f)
{
    static const int order[7] = {0, 4, 1, 2, 3, 5, 6};   // user, path, email, ltime, subject, status, format
    const char *p = line;
    for (int k = 0; k < 7; k++) {
        const char *tag = send_tags[order[k]];
        std::string close = std::string("</") + tag + ">";
        if (!tag_value_ealert(p, tag, field_ealert(*f, order[k])))
            return false;
        const char *end = std::strstr(p, close.c_str());
        if (end == nullptr)
            return false;
        p = end + close.size();
    }
    return true;
}

}  // namespace

int decode_rule_data_ealert(const char *data, std::string *status, std::string *format, std::string *ltime)
{
    status->clear();
    format->clear();
    ltime->clear();
    const char *p = data;
    while (p[0] >= '0' && p[0] <= '9' && p[1] >= '0' && p[1] <= '9') {
        status->append(p[0] == '0' ? "INACTIVE" : "ACTIVE");
        format->append(p[1] == '1' ? "HTML" : "TEXT");
        p += 2;
    }
    const char *close = *p == '"' ? std::strchr(p + 1, '"') : nullptr;
    if (p == data || close == nullptr) {
        status->clear();
        format->clear();
        return 0;
    }
    ltime->assign(p + 1, static_cast<size_t>(close - p - 1));
    return 1;
}

int check_delivery_time_ealert(const char *ltime)
{
    if (std::strcmp(ltime, "IMMEDIATE") == 0)
        return 1;
    if (std::strncmp(ltime, "WEEK", 4) == 0) {
        const char *end = nullptr;
        return week_day_ealert(ltime + 4, &end) != 0 && *end == '\0';
    }
    if (std::strncmp(ltime, "DAY", 3) == 0) {
        const char *p = ltime + 3 + (ltime[3] == '-');
        if (std::strlen(p) != 4)
            return 0;
        for (int i = 0; i < 4; i++)
            if (p[i] < '0' || p[i] > '9')
                return 0;
        const int hour = (p[0] - '0') * 10 + (p[1] - '0');
        const int minute = (p[2] - '0') * 10 + (p[3] - '0');
        return hour < 24 && minute < 60;
    }
    return 0;
}

int get_daily_time(ealert_clock clock)
{
    const ealert_clock_time t = now_ealert(clock);
    return t.hour * 100 + t.minute;
}

int get_weekly_time(ealert_clock clock)
{
    const ealert_clock_time t = now_ealert(clock);
    return (t.weekday + 1) * 10000 + t.hour * 100 + t.minute;
}

int get_time_difference(int a, int b)
{
    const int d = a - b;
    if (d > 0 && d > a % 100)
        return d - 40;
    if (d <= 0 && b % 100 + d < 0)
        return d + 40;
    return d;
}

int is_in_time_zone(const char *ltime, ealert_clock clock)
{
    int difference = 0;
    if (std::strncmp(ltime, "IMMEDIATE", 9) == 0)
        return 1;
    if (std::strncmp(ltime, "WEEK", 4) == 0) {
        const char *end = nullptr;
        const int d = week_day_ealert(ltime + 4, &end);
        difference = get_time_difference(get_weekly_time(clock), d * 10000 + 400);
    } else if (std::strncmp(ltime, "DAY", 3) == 0) {
        const char *p = ltime + 3 + (ltime[3] == '-');
        difference = get_time_difference(get_daily_time(clock), static_cast<int>(std::strtol(p, nullptr, 10)));
    } else {
        return 1;
    }
    return difference >= 0 && difference <= 19;
}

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

void write_send_record_ealert(FILE *out, const ealert_send_fields &f)
{
    std::fprintf(out, "<user>%s</user>\n<email>%s</email>\n<ltime>%s</ltime>\n<subject>%s</subject>\n"
                      "<path>%s</path>\n<status>%s</status>\n<format>%s</format>\n\n",
                 f.user.c_str(), f.email.c_str(), f.ltime.c_str(), f.subject.c_str(), f.path.c_str(),
                 f.status.c_str(), f.format.c_str());
}

void write_due_record_ealert(FILE *out, const ealert_send_fields &f)
{
    std::fprintf(out, "<user>%s</user><path>%s</path><email>%s</email><ltime>%s</ltime><subject>%s</subject>"
                      "<status>%s</status><format>%s</format>\n",
                 f.user.c_str(), f.path.c_str(), f.email.c_str(), f.ltime.c_str(), f.subject.c_str(),
                 f.status.c_str(), f.format.c_str());
}

int make_send_fields_ealert(const char *user, const char *email, const char *rule_name, const char *rule_data,
                            const char *path, ealert_send_fields *f)
{
    std::string status, format, ltime;
    if (decode_rule_data_ealert(rule_data, &status, &format, &ltime) == 0)
        return 0;
    *f = ealert_send_fields();
    escape_value_ealert(user, &f->user);
    escape_value_ealert(email, &f->email);
    escape_value_ealert(ltime.c_str(), &f->ltime);
    escape_value_ealert(rule_name, &f->subject);
    escape_value_ealert(path, &f->path);
    f->status = status;
    f->format = format;
    return 1;
}

void select_emails(FILE *deferred, FILE *due, FILE *send_list, ealert_clock clock)
{
    line_reader lines(send_list);
    ealert_send_fields f;
    while (lines.next()) {
        const char *line = lines.text();
        for (int i = 0; i < 7; i++) {
            std::string value;
            if (!tag_value_ealert(line, send_tags[i], &value))
                continue;
            if (i == 0)
                f = ealert_send_fields();
            *field_ealert(f, i) = value;
            if (i == 6 && f.status.compare(0, 6, "ACTIVE") == 0) {
                if (is_in_time_zone(f.ltime.c_str(), clock) == 1)
                    write_due_record_ealert(due, f);
                else
                    write_send_record_ealert(deferred, f);
            }
            break;
        }
    }
}

void process_previous_email(FILE *mail, const std::string &email, const std::string *subjects,
                            const std::string *paths, const std::string *formats, size_t count)
{
    if (count == 0)
        return;
    std::fprintf(mail, "<ealert>\n<address>%s</address>\n", email.c_str());
    std::vector<const std::string *> written;
    for (size_t i = 0; i < count; i++) {
        // Only the same document twice (two rules hitting it) is folded; a path that merely
        // begins with another is a different document.
        bool seen = false;
        for (const std::string *w : written)
            seen = seen || *w == paths[i];
        if (seen)
            continue;
        written.push_back(&paths[i]);
        std::fprintf(mail, "<subject>%s</subject>\n", subjects[i].c_str());
        if (formats[i].compare(0, 4, "TEXT") == 0)
            std::fprintf(mail, "<text>\n%s\n</text>\n", paths[i].c_str());
        else if (formats[i].compare(0, 4, "HTML") == 0)
            std::fprintf(mail, "<raw>\n%s\n</raw>\n", paths[i].c_str());
    }
    std::fputs("</ealert>\n\n", mail);
}

void prepare_emails(FILE *mail, FILE *sorted_due)
{
    line_reader lines(sorted_due);
    std::vector<std::string> subjects, paths, formats;
    std::string user, email;
    auto flush = [&]() {
        process_previous_email(mail, email, subjects.data(), paths.data(), formats.data(), subjects.size());
        subjects.clear();
        paths.clear();
        formats.clear();
    };
    ealert_send_fields f;
    while (lines.next()) {
        if (!parse_due_record_ealert(lines.text(), &f))
            continue;
        // Each user's mail goes to the address of that user's own records.
        if (!subjects.empty() && f.user != user)
            flush();
        user = f.user;
        email = f.email;
        subjects.push_back(f.subject);
        paths.push_back(f.path);
        formats.push_back(f.format);
    }
    flush();
}

static bool copy_stream_ealert(FILE *to, FILE *from)
{
    char buffer[8192];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, from)) > 0)
        if (std::fwrite(buffer, 1, n, to) != n)
            return false;
    return std::ferror(from) == 0;
}

int merge_select_prepare(const char *mail_path, const char *new_send_list_path, const char *deferred_send_list_path,
                         ealert_clock clock)
{
    file_ptr new_list(std::fopen(new_send_list_path, "rb"));
    file_ptr deferred_list(std::fopen(deferred_send_list_path, "rb"));
    if (!new_list || !deferred_list) {
        qv_diag(QV_DIAG_ERROR, "Input file does not exist: %s\n", !new_list ? new_send_list_path : deferred_send_list_path);
        return EALERT_MAIL_NO_INPUT;
    }
    d_string *dir_name = init_d_string(256);
    const char *dir = qv_tempdir(dir_name);
    int rc = EALERT_MAIL_FAILED;
    if (dir != nullptr && *dir != '\0') {
        d_string *later_path = init_d_string(256), *now_path = init_d_string(256), *sorted_path = init_d_string(256);
        file_ptr later(qv_fopen_in(dir, "send_later", later_path, "w+b"));
        file_ptr now(qv_fopen_in(dir, "send_now", now_path, "wb"));
        if (later && now) {
            select_emails(later.get(), now.get(), new_list.get(), clock);
            select_emails(later.get(), now.get(), deferred_list.get(), clock);
            deferred_list.reset();
            const bool now_ok = std::fclose(now.release()) == 0;
            file_ptr rewritten(std::fopen(deferred_send_list_path, "wb"));
            const bool later_ok = rewritten && std::fseek(later.get(), 0, SEEK_SET) == 0 && copy_stream_ealert(rewritten.get(), later.get()) &&
                                  std::fclose(rewritten.release()) == 0;
            file_ptr sorted_touch(qv_fopen_in(dir, "sorted_by_user", sorted_path, "wb"));
            const bool sorted_ok = sorted_touch && std::fclose(sorted_touch.release()) == 0 &&
                                   t_sort_in(dir, get_buff_d_string(now_path), get_buff_d_string(sorted_path),
                                             TSORT_MODE_BYTES, 0, 0, 64u << 20) == 0;
            file_ptr sorted(sorted_ok ? std::fopen(get_buff_d_string(sorted_path), "rb") : nullptr);
            file_ptr mail(std::fopen(mail_path, "wb"));
            if (now_ok && later_ok && sorted && mail) {
                prepare_emails(mail.get(), sorted.get());
                if (std::fclose(mail.release()) == 0)
                    rc = EALERT_MAIL_OK;
            }
        }
        free_d_string(later_path);
        free_d_string(now_path);
        free_d_string(sorted_path);
        later.reset();
        now.reset();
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
    while (lines.next()) {
        const char *line = lines.text();
        if (!in_body) {
            if (std::strstr(line, "<body>") != nullptr)
                in_body = seen = true;
            continue;
        }
        if (std::strstr(line, "</body>") != nullptr || taken == 2)
            break;
        out->append(line, lines.size());
        out->push_back('\n');
        taken++;
    }
    return seen ? 1 : 0;
}

const char *remove_concept_comma_escaping(const char *text, std::string *out)
{
    out->clear();
    for (const char *p = text; *p != '\0'; p++) {
        if (p[0] == '\\' && p[1] == 'c') {
            out->push_back(',');
            p++;
        } else {
            out->push_back(*p);
        }
    }
    return out->c_str();
}
