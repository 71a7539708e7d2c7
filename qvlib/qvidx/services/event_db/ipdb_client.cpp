/*
 * Frames one record between marker lines, writes it to the socket behind a bsockin and takes the
 * answer apart. A command to store is answered by one line holding its event number. A request for
 * events is answered by a list of framed records, which a small state machine checks line by line
 * while it collects them. Requests and answers are matched by their order alone, so one reader
 * serves one call at a time. The timeout is given anew to each write and each line read, so it
 * does not bound a whole reply.
 */
#include "qvidx/services/event_db/ipdb_client.h"

#include <cstring>
#include <string_view>

#include "qvidx/services/event_db/db_cmd_record.h"
#include "qvidx/services/event_db/ipdb.h"
#include "qvskt/bsockin.h"
#include "qvskt/skt.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"

namespace {

// The state is made -1 first, so lines fed afterwards are refused without raising a second error.
int bad_reply(ipdb_events_reader *r, const char *why) {
    r->state = -1;
    QV_RAISE(0, "event database reply: %s\n", why);
    return -1;
}

// A line feed is added only when the record lacks one, so that IPDB_END stands on a line of its
// own: "A=1" and "A=1\n" are sent alike.
bool send_framed(bsockin *reader, std::string_view record, uint32_t timeout_us) {
    std::string framed = "IPDB_START\n";
    framed.append(record);
    if (!framed.empty() && framed.back() != '\n') framed += '\n';
    framed += "IPDB_END\n";
    return skt_write_n_with_timeout(get_skt_bsockin(reader), framed.data(), static_cast<int32_t>(framed.size()),
                                    timeout_us) == 1;
}

// Frees the string on every return path; a copy would free it twice.
struct line_buffer {
    d_string *s = init_d_string(128);
    ~line_buffer() { free_d_string(s); }
    line_buffer() = default;
    line_buffer(const line_buffer &) = delete;
    line_buffer &operator=(const line_buffer &) = delete;
};

}  // namespace

void init_ipdb_events_reader(ipdb_events_reader *r, std::vector<std::string> *events, uint64_t max_bytes) {
    r->state = 0;
    r->current.clear();
    r->events = events;
    r->bytes = 0;
    r->max_bytes = max_bytes;
}

int feed_line_ipdb_events_reader(ipdb_events_reader *r, const char *text, uint64_t length) {
    if (r->state == 3) return 0;
    if (r->state < 0) return -1;
    std::string_view line(text, length);
    // The 1 stands for the line feed taken off. Marker lines count too: an empty list takes 18 +
    // 16 = 34 bytes.
    r->bytes += length + 1;
    if (r->bytes > r->max_bytes) return bad_reply(r, "longer than allowed");
    switch (r->state) {
    case 0:
        if (line.starts_with("IPDB_ERROR")) return bad_reply(r, std::string(line).c_str());
        if (line != "IPDB_EVENTS_START") return bad_reply(r, "no IPDB_EVENTS_START");
        r->state = 1;
        return 1;
    case 1:
        if (line == "IPDB_EVENTS_END") {
            r->state = 3;
            return 0;
        }
        if (line != "IPDB_START") return bad_reply(r, "text outside an event");
        r->current.clear();
        r->state = 2;
        return 1;
    default:
        if (line == "IPDB_END") {
            if (r->events != nullptr) r->events->push_back(r->current);
            r->state = 1;
            return 1;
        }
        // A marker here means the event's end was lost; going on would merge two events into one
        // record.
        if (line == "IPDB_START" || line == "IPDB_EVENTS_END") return bad_reply(r, "an event without IPDB_END");
        r->current.append(line);
        r->current += '\n';
        return 1;
    }
}

int32_t send_command_ipdb_client(bsockin *reader, const char *record, uint32_t timeout_us) {
    line_buffer line;
    if (reader == nullptr || record == nullptr || line.s == nullptr) return -1;
    if (!send_framed(reader, record, timeout_us)) {
        QV_RAISE(0, "event database: the command could not be sent\n");
        return -1;
    }
    if (read_line_with_timeout_bsockin(reader, line.s, timeout_us) != 0) {
        QV_RAISE(0, "event database: no answer\n");
        return -1;
    }
    const char *answer = get_buff_d_string(line.s);
    char *end = nullptr;
    long n = strtol(answer, &end, 10);
    // The whole line must be a number: "12x" stops at x, and an error text has no digits at all,
    // so the line itself is raised. The upper bound also keeps the cast below in range.
    if (end == answer || *end != '\0' || n < 0 || n >= IPDB_LOCK_FAILED) {
        QV_RAISE(0, "event database: %s\n", n == IPDB_LOCK_FAILED ? "a lock could not be taken" : answer);
        return -1;
    }
    return static_cast<int32_t>(n);
}

int32_t get_events_ipdb_client(std::vector<std::string> *events, bsockin *reader, uint32_t start, uint32_t max,
                               uint32_t timeout_us, uint64_t max_bytes) {
    line_buffer line, request;
    if (events == nullptr || reader == nullptr || line.s == nullptr || request.s == nullptr ||
        !write_get_events_db_cmd(request.s, start, max))
        return -1;
    if (!send_framed(reader, std::string_view(get_buff_d_string(request.s), last_c_d_string(request.s)), timeout_us)) {
        QV_RAISE(0, "event database: the command could not be sent\n");
        return -1;
    }
    const size_t before = events->size();
    ipdb_events_reader r;
    init_ipdb_events_reader(&r, events, max_bytes);
    int more = 1;
    while (more == 1) {
        if (read_line_with_timeout_bsockin(reader, line.s, timeout_us) != 0) {
            QV_RAISE(0, "event database reply: cut short\n");
            more = -1;
            break;
        }
        more = feed_line_ipdb_events_reader(&r, get_buff_d_string(line.s), last_c_d_string(line.s));
    }
    if (more < 0) {
        // Events taken before the failure are dropped, so the caller's list is as it was.
        events->resize(before);
        return -1;
    }
    return static_cast<int32_t>(events->size() - before);
}
