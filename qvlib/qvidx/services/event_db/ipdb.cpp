/*
 * Keeps an append-only log of numbered events and a store of current documents, and serves both
 * over sockets. Each change is first written as a DB_CMD record; a document change then also
 * updates the documents bundle. Workers share one listening socket, take turns accepting and stay
 * with a connection until it ends, collecting the lines of a frame and answering at IPDB_END. Each
 * bundle has its own lock, and no function here holds both at once. Waits are cut into short
 * slices so that the stopping flag is noticed.
 */
#include "qvidx/services/event_db/ipdb.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string_view>
#include <thread>

#include <sys/socket.h>
#include <sys/time.h>

#include "qvidx/bundle_collection/doc_bundle.h"
#include "qvidx/services/event_db/db_cmd_record.h"
#include "qvidx/services/settings/number_setting.h"
#include "qvix/serve/rux_peer_access.h"
#include "qvskt/bsockin.h"
#include "qvskt/skt.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvthread/qvpthread_lock.h"

namespace {

constexpr uint32_t WAIT_SLICE_US = 100000;   // how often a waiting worker looks at stopping

// A held lock of either kind, released at the end of the scope; held() is false when
// taking it failed.
class lock_hold {
  public:
    // Takes the write side even where the caller only reads, so holders of the same lock exclude
    // one another. Callers must test held() before touching what the lock guards; the destructor
    // unlocks only what was really taken.
    explicit lock_hold(qvpthread_lock *l) : lock_(l), ok_(qvpthread_lock_wrlock(l) == 0) {}
    ~lock_hold() {
        if (ok_) qvpthread_lock_unlock(lock_);
    }
    lock_hold(const lock_hold &) = delete;
    lock_hold &operator=(const lock_hold &) = delete;
    bool held() const { return ok_; }

  private:
    qvpthread_lock *lock_;
    bool ok_;
};

struct scratch {
    // May be null when memory ran out, so each user tests s before writing to it.
    d_string *s = init_d_string(256);
    ~scratch() { free_d_string(s); }
    scratch() = default;
    scratch(const scratch &) = delete;
    scratch &operator=(const scratch &) = delete;
};

ipdb *make_ipdb(const char *prefix, int32_t max_file_size, bool load) {
    if (prefix == nullptr) {
        QV_RAISE(0, "event database: no prefix\n");
        return nullptr;
    }
    auto *db = new (std::nothrow) ipdb{};
    if (db == nullptr) return nullptr;
    // Set before anything can fail: 0 is a valid descriptor, and free_ipdb closes any socket that
    // is not negative.
    db->listen_socket = -1;
    std::string events = std::string(prefix) + ".env", docs = std::string(prefix) + ".doc";
    db->events = load ? load_doc_bundle(events.c_str(), max_file_size) : init_doc_bundle(events.c_str(), max_file_size);
    db->documents = load ? load_doc_bundle(docs.c_str(), max_file_size) : init_doc_bundle(docs.c_str(), max_file_size);
    db->events_lock = init_qvpthread_lock();
    db->documents_lock = init_qvpthread_lock();
    db->config = init_ipdb_config();
    if (db->events == nullptr || db->documents == nullptr || db->events_lock == nullptr ||
        db->documents_lock == nullptr || db->config == nullptr) {
        if (db->events == nullptr || db->documents == nullptr) QV_RAISE(0, "can't open db file\n");
        free_ipdb(db);
        return nullptr;
    }
    // Events are keyed by consecutive decimal numbers from 0, so the count of stored records is
    // also the next free number: with "0", "1" and "2" stored, the next event is "3".
    db->next_event = db->events->nb_docs;
    return db;
}

// Stores a record built by the caller under the next event number.
int32_t store_event(ipdb *db, const d_string *record) {
    // The number is chosen, used as the key and advanced under one lock, so two clients can't get
    // the same one. It advances only after the record is stored; a failed store leaves no gap,
    // which get_events_bounded_ipdb would report as corrupt data.
    lock_hold hold(db->events_lock);
    if (!hold.held()) return IPDB_LOCK_FAILED;
    char key[16];
    snprintf(key, sizeof key, "%d", db->next_event);
    if (!add_doc_doc_bundle(db->events, key, get_buff_d_string(record))) {
        QV_RAISE(0, "database corrupt!!!\n");
        return IPDB_REFUSED;
    }
    return db->next_event++;
}

// A document's URL is its key in the documents bundle: an empty one, or one that begins
// with the bundle's deleted mark, would be stored and then never found again.
bool storable_url(const char *url) {
    if (url != nullptr && *url != '\0' && *url != DOC_BUNDLE_DELETED_MARK) return true;
    QV_RAISE(0, "event database: the document URL is empty or cannot be stored\n");
    return false;
}

// A DEL_DOC that names no stored document is refused before anything is stored, so the
// event log never holds a delete the documents never saw.
bool document_known(ipdb *db, const char *url, bool *lock_failed) {
    // The lock is released again on return, so the answer can be out of date by the time the
    // caller acts on it. del_doc_ipdb therefore also checks the result of the delete itself.
    lock_hold hold(db->documents_lock);
    *lock_failed = !hold.held();
    if (*lock_failed) return false;
    return db->documents->keys.count(url) != 0;
}

// ---------------------------------------------------------------- serving one connection

struct connection {
    // serve_connection fills this struct by position, so the order of the fields must match its
    // initializer.
    ipdb *db;
    int socket;
    // Decided once, when the connection is opened, and valid for all its commands.
    bool may_write;
    bsockin *reader;
    d_string *line;
    // The lines of the current frame, each ended by "\n"; IPDB_START empties it.
    d_string *collected;
    ipdb_command *command;
    d_string *reply;
};

constexpr int LINE_TOO_LONG = 2;

// Waits for the next line within the idle deadline, looking at stopping in between. 1 with
// a line, LINE_TOO_LONG once it outgrows room (a sender that never ends a line must not
// grow it without bound), 0 when the client closed, went silent or the server stops.
// CRs are dropped, as the shared line reader does.
int next_line(connection &c, uint64_t room) {
    clear_d_string(c.line);
    // The deadline is in microseconds and counted in whole slices: with an idle timeout of 250 ms
    // the limit is 250000, and the third empty slice, at 300000, ends the wait. The count starts
    // afresh with each line.
    const uint64_t limit = static_cast<uint64_t>(c.db->config->idle_timeout_ms) * 1000;
    uint64_t waited = 0;
    bool took = false;
    for (;;) {
        bsockin *r = c.reader;
        if (r->position >= r->length) {
            while (!skt_is_ready_to_read(c.socket, WAIT_SLICE_US)) {
                if (c.db->stopping.load()) return 0;
                waited += WAIT_SLICE_US;
                if (waited >= limit) return 0;
            }
            if (c.db->stopping.load()) return 0;
            // The read refills the buffer and takes one byte. If it fails after part of a line has
            // arrived, that part is returned as a line; with nothing taken, the result is 0.
            if (read_char_with_timeout_bsockin(r, WAIT_SLICE_US) < 0) return took ? 1 : 0;
            --r->position;   // the byte stays in the buffer: take it with the rest below
        }
        const unsigned char *start = r->buffer + r->position;
        const size_t available = static_cast<size_t>(r->length - r->position);
        const auto *lf = static_cast<const unsigned char *>(memchr(start, '\n', available));
        const size_t run = lf == nullptr ? available : static_cast<size_t>(lf - start);
        took = true;
        // The line feed is consumed too, but not counted in run, so it never reaches c.line. Bytes
        // behind it stay in the buffer for the next call, which lets a client send several lines
        // at once.
        r->position += static_cast<int32_t>(run + (lf != nullptr ? 1 : 0));
        // Copies the stretches between "\r" bytes in whole pieces: "ab\rc" is appended as "ab" and
        // then "c".
        for (size_t i = 0; i < run;) {
            const auto *cr = static_cast<const unsigned char *>(memchr(start + i, '\r', run - i));
            const size_t span = cr == nullptr ? run - i : static_cast<size_t>(cr - (start + i));
            if (span > 0 && !memcat_d_string(c.line, start + i, span)) return 0;
            i += span + (cr != nullptr ? 1 : 0);
        }
        // Tested after each buffered piece, not only at the line feed, so a line can pass room by
        // no more than one buffer before it is refused.
        if (last_c_d_string(c.line) > room) return LINE_TOO_LONG;
        if (lf != nullptr) return 1;
    }
}

void append_error(d_string *reply, const char *text) {
    fast_strcat_d_string(reply, "IPDB_ERROR ");
    // Error texts raised here end in "\n". Line ends are left out so that the reply is exactly one
    // line, ended by the one added below.
    for (const char *p = text; *p; ++p)
        if (*p != '\n' && *p != '\r') d_string_add_char(reply, *p);
    d_string_add_char(reply, '\n');
}

// The reply to one collected command in c.reply; false when no answer is due.
bool answer(connection &c) {
    clear_d_string(c.reply);
    const char *text = get_buff_d_string(c.collected);
    uint64_t length = last_c_d_string(c.collected);
    // While the trap is set, errors raised by the calls below are gathered in it. That is how a
    // refusal deep in a bundle or a record writer becomes the client's reply. It must be unset
    // before the function returns, since it lives on this stack frame.
    qv_error_trap trap{};
    set_qv_error_trap(&trap);
    bool due = true;
    if (!parse_n_command_ipdb(c.command, text, length)) {
        QV_RAISE(0, "event database: out of memory reading a command\n");
    } else if (c.command->type == IPDB_CMD_NONE) {
        // A frame without a known DB_CMD word gets no reply at all, not even an error.
        due = false;
    } else if (memchr(text, 0, length) != nullptr) {
        QV_RAISE(0, "event database: a command holds a NUL byte\n");
    } else if (c.command->type == IPDB_CMD_GET_EVE) {
        // A client asking from 0 must not have the whole store gathered for one reply: it
        // gets a page and asks again from where the page ended.
        const ipdb_config *config = c.db->config;
        const uint32_t cap = static_cast<uint32_t>(config->max_reply_events);
        const uint32_t asked = c.command->max_events;
        std::vector<std::string> events;
        // Asking for 0 means no limit, which here becomes the cap. With a cap of 100, asking for 0
        // or 500 gives at most 100 events, and asking for 20 at most 20. The byte limit counts the
        // records only, not the frame lines around them.
        int32_t n = get_events_bounded_ipdb(&events, c.db, c.command->start_event, asked == 0 || asked > cap ? cap : asked,
                                            static_cast<uint64_t>(config->max_reply_bytes));
        if (n == IPDB_LOCK_FAILED) QV_RAISE(0, "event database: the events lock could not be taken\n");
        if (n >= 0 && n != IPDB_LOCK_FAILED) {
            fast_strcat_d_string(c.reply, "IPDB_EVENTS_START\n");
            for (const std::string &e : events) {
                fast_strcat_d_string(c.reply, "IPDB_START\n");
                memcat_d_string(c.reply, e.data(), e.size());
                fast_strcat_d_string(c.reply, "IPDB_END\n");
            }
            fast_strcat_d_string(c.reply, "IPDB_EVENTS_END\n");
        }
    } else if (!c.may_write) {
        QV_RAISE(0, "event database: this peer may not change the database\n");
    } else {
        ipdb_command *k = c.command;
        const char *url = get_buff_d_string(k->url);
        int32_t n = IPDB_REFUSED;
        switch (k->type) {
        case IPDB_CMD_ADD_DOC: n = add_doc_ipdb(c.db, url, get_buff_d_string(k->text), get_buff_d_string(k->doc_type)); break;
        case IPDB_CMD_DEL_DOC: n = del_doc_ipdb(c.db, url); break;
        case IPDB_CMD_ADD_BOOL:
            n = add_bool_ipdb(c.db, url, get_buff_d_string(k->bool_field), get_buff_d_string(k->bool_term));
            break;
        // Only DEL_BOOL can arrive here, as the types without a case were dealt with above. A new
        // command type needs its own case, or it would delete a Boolean term.
        default: n = del_bool_ipdb(c.db, url, get_buff_d_string(k->bool_field), get_buff_d_string(k->bool_term)); break;
        }
        // A successful change is answered with its event number on a line of its own. For a
        // refusal nothing is appended; the trapped error supplies the reply.
        if (n != IPDB_REFUSED) append_int_d_string(c.reply, n), d_string_add_char(c.reply, '\n');
    }
    unset_qv_error_trap(&trap);
    // Any error replaces whatever was built so far, so a client never gets half an event list.
    // Only the first error is sent.
    if (trap.nb_errors > 0) {
        clear_d_string(c.reply);
        append_error(c.reply, trap.first);
    }
    return due;
}

void serve_connection(ipdb *db, bsockin_engine *pool, int socket) {
    connection c{db, socket, is_allowed_socket_rux_peer_access(db->access, socket) == 1, init_bsockin(pool, socket),
                 init_d_string(256), init_d_string(1024), init_ipdb_command(), init_d_string(256)};
    // The product is formed in 64 bits and capped to fit the 32-bit timeout: 5000000 ms would be
    // 5000000000 us, more than 32 bits hold.
    const uint32_t write_timeout = static_cast<uint32_t>(std::min<int64_t>(db->config->idle_timeout_ms * int64_t{1000}, 0xFFFFFFF0));
    // A client that stops reading a long reply must not hold the worker past the deadline.
    timeval send_limit{db->config->idle_timeout_ms / 1000, (db->config->idle_timeout_ms % 1000) * 1000};
    setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &send_limit, sizeof send_limit);
    // If any piece could not be allocated, the loop is skipped and control goes straight to the
    // clean-up, which also closes the socket.
    bool open = c.reader != nullptr && c.line != nullptr && c.collected != nullptr && c.command != nullptr && c.reply != nullptr;
    const uint64_t max_bytes = static_cast<uint64_t>(db->config->max_command_bytes);
    while (open) {
        const uint64_t held = last_c_d_string(c.collected);
        // Room enough for the frame lines even when the command is nearly full.
        const int got = next_line(c, std::max<uint64_t>(held + 1 < max_bytes ? max_bytes - held - 1 : 0, 64));
        if (got == 0) break;
        std::string_view line(get_buff_d_string(c.line), last_c_d_string(c.line));
        // Frame lines are recognised by their beginning alone. Document text can't be mistaken for
        // one, because its writer puts a backslash before a line that starts with "IPDB_".
        if (got != LINE_TOO_LONG && line.starts_with("IPDB_START")) {
            clear_d_string(c.collected);
        } else if (got != LINE_TOO_LONG && line.starts_with("IPDB_END")) {
            if (!answer(c)) continue;
            const uint64_t n = last_c_d_string(c.reply);
            // An empty reply counts as sent. A write that fails or times out ends the connection,
            // as the client could no longer tell where the next reply begins.
            open = n == 0 || skt_write_n_with_timeout(socket, get_buff_d_string(c.reply), static_cast<int32_t>(n), write_timeout);
            clear_d_string(c.collected);
            // With CLOSE_SOCKET=1 a connection serves a single answered command.
            if (db->config->close_socket == 1) open = false;
        } else if (got == LINE_TOO_LONG || held + line.size() + 1 > max_bytes) {
            skt_write_with_timeout(socket, "IPDB_ERROR command too long\n", write_timeout);
            open = false;
        } else if (!memcat_d_string(c.collected, line.data(), line.size()) || !d_string_add_char(c.collected, '\n')) {
            skt_write_with_timeout(socket, "IPDB_ERROR event database: out of memory reading a command\n", write_timeout);
            open = false;
        }
    }
    free_d_string(c.reply);
    free_ipdb_command(c.command);
    free_d_string(c.collected);
    free_d_string(c.line);
    if (c.reader != nullptr) free_bsockin(c.reader);
    skt_close(socket);
}

// 0 when line is not key's, 1 when it is and its value was read, -1 when the value is not
// a number (raised).
int read_config_number(std::string_view line, const char *key, int32_t *out) {
    if (!line.starts_with(key)) return 0;
    const std::string value(line.substr(strlen(key)));
    return read_number_setting("event database", key, value.c_str(), out) ? 1 : -1;
}

}  // namespace

ipdb_config *init_ipdb_config() {
    auto *c = new (std::nothrow) ipdb_config{};
    if (c == nullptr) return nullptr;
    c->idle_timeout_ms = IPDB_DEFAULT_IDLE_TIMEOUT_MS;
    c->max_command_bytes = IPDB_DEFAULT_MAX_COMMAND_BYTES;
    c->max_reply_events = IPDB_DEFAULT_MAX_REPLY_EVENTS;
    c->max_reply_bytes = IPDB_DEFAULT_MAX_REPLY_BYTES;
    return c;
}

void free_ipdb_config(ipdb_config *config) { delete config; }

// A null path or a file that can't be opened gives the defaults. Null is returned when memory ran
// out or a numeric setting could not be read, so a bad number is not silently replaced.
ipdb_config *load_config_ipdb(const char *path) {
    ipdb_config *c = init_ipdb_config();
    if (c == nullptr || path == nullptr) return c;
    FILE *f = fopen(path, "r");
    if (f == nullptr) return c;
    const struct {
        const char *key;
        int32_t ipdb_config::*field;
    } numbers[] = {
        {"PORT=", &ipdb_config::port},
        {"NB_THREADS=", &ipdb_config::nb_threads},
        {"CLOSE_SOCKET=", &ipdb_config::close_socket},
        {"IDLE_TIMEOUT_MS=", &ipdb_config::idle_timeout_ms},
        {"MAX_COMMAND_BYTES=", &ipdb_config::max_command_bytes},
        {"MAX_REPLY_EVENTS=", &ipdb_config::max_reply_events},
        {"MAX_REPLY_BYTES=", &ipdb_config::max_reply_bytes},
    };
    char buf[4096];
    bool ok = true;
    while (ok && fgets(buf, sizeof buf, f) != nullptr) {
        std::string_view line(buf);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
        // Holds the result of the first key that matched; once it is not 0 the remaining keys are
        // not tried.
        int got = 0;
        for (const auto &k : numbers)
            if (got == 0) got = read_config_number(line, k.key, &(c->*k.field));
        if (got < 0) ok = false;
        if (got != 0) continue;
        if (line.starts_with("BIND_ADDRESS=")) c->bind_address = line.substr(13);
        else if (line.starts_with("ALLOWED_PEERS=")) c->allowed_peers = line.substr(14);
    }
    fclose(f);
    if (!ok) {
        free_ipdb_config(c);
        return nullptr;
    }
    // A limit of 0 or below would not work as one: the idle wait would end at its first empty
    // slice, and a negative byte count would turn into a huge unsigned one. nb_threads is left
    // alone, as 0 or less has a meaning in start_server_ipdb.
    if (c->idle_timeout_ms <= 0) c->idle_timeout_ms = IPDB_DEFAULT_IDLE_TIMEOUT_MS;
    if (c->max_command_bytes <= 0) c->max_command_bytes = IPDB_DEFAULT_MAX_COMMAND_BYTES;
    if (c->max_reply_events <= 0) c->max_reply_events = IPDB_DEFAULT_MAX_REPLY_EVENTS;
    if (c->max_reply_bytes <= 0) c->max_reply_bytes = IPDB_DEFAULT_MAX_REPLY_BYTES;
    return c;
}

ipdb *init_ipdb(const char *prefix, int32_t max_file_size) { return make_ipdb(prefix, max_file_size, false); }
ipdb *load_ipdb(const char *prefix, int32_t max_file_size) { return make_ipdb(prefix, max_file_size, true); }

// Also called by make_ipdb on a database that is only partly built. Workers must have ended before
// this runs, since they use the socket, the locks and the bundles without holding any reference.
void free_ipdb(ipdb *db) {
    if (db == nullptr) return;
    if (db->listen_socket >= 0) skt_close(db->listen_socket);
    free_rux_peer_access(db->access);
    free_doc_bundle(db->events);
    free_doc_bundle(db->documents);
    if (db->events_lock != nullptr) free_qvpthread_lock(db->events_lock);
    if (db->documents_lock != nullptr) free_qvpthread_lock(db->documents_lock);
    free_ipdb_config(db->config);
    delete db;
}

int32_t add_doc_ipdb(ipdb *db, const char *url, const char *text, const char *type) {
    // The record is built and all checks are made before anything is stored, so refused input
    // leaves no event behind. The record writer runs first because it turns down a null url or
    // text.
    scratch record;
    if (db == nullptr || record.s == nullptr || !write_add_doc_db_cmd(record.s, url, text, type) || !storable_url(url))
        return IPDB_REFUSED;
    int32_t n = store_event(db, record.s);
    // IPDB_LOCK_FAILED is tested by name besides the negative values, since it must not pass for
    // an event number.
    if (n < 0 || n == IPDB_LOCK_FAILED) return n;
    lock_hold hold(db->documents_lock);
    if (!hold.held()) return IPDB_LOCK_FAILED;   // the event is stored, as with any later failure
    if (!add_doc_doc_bundle(db->documents, url, text)) {
        QV_RAISE(0, "database corrupt!!!\n");
        return IPDB_REFUSED;
    }
    return n;
}

int32_t del_doc_ipdb(ipdb *db, const char *url) {
    scratch record;
    if (db == nullptr || record.s == nullptr || !write_del_doc_db_cmd(record.s, url) || !storable_url(url))
        return IPDB_REFUSED;
    bool lock_failed = false;
    if (!document_known(db, url, &lock_failed)) {
        if (lock_failed) return IPDB_LOCK_FAILED;
        QV_RAISE(0, "unknown document %s\n", url);
        return IPDB_REFUSED;
    }
    // The event is logged before the document is removed. If another client deletes the same
    // document between the check above and the delete below, this event stays in the log although
    // the call is refused.
    int32_t n = store_event(db, record.s);
    if (n < 0 || n == IPDB_LOCK_FAILED) return n;
    lock_hold hold(db->documents_lock);
    if (!hold.held()) return IPDB_LOCK_FAILED;
    if (!delete_doc_doc_bundle(db->documents, url)) {   // deleted by another client meanwhile
        QV_RAISE(0, "unknown document %s\n", url);
        return IPDB_REFUSED;
    }
    return n;
}

int32_t add_bool_ipdb(ipdb *db, const char *url, const char *field, const char *term) {
    scratch record;
    if (db == nullptr || record.s == nullptr || !write_add_bool_db_cmd(record.s, url, field, term)) return IPDB_REFUSED;
    // Boolean terms exist only as events: the documents bundle is neither changed nor asked
    // whether the URL is known.
    return store_event(db, record.s);
}

int32_t del_bool_ipdb(ipdb *db, const char *url, const char *field, const char *term) {
    scratch record;
    if (db == nullptr || record.s == nullptr || !write_del_bool_db_cmd(record.s, url, field, term)) return IPDB_REFUSED;
    return store_event(db, record.s);
}

int32_t get_events_ipdb(std::vector<std::string> *list, ipdb *db, uint32_t start, uint32_t max) {
    // The largest byte limit means none, so only max and the end of the log bound the result.
    return get_events_bounded_ipdb(list, db, start, max, UINT64_MAX);
}

int32_t get_events_bounded_ipdb(std::vector<std::string> *list, ipdb *db, uint32_t start, uint32_t max,
                                uint64_t max_bytes) {
    if (list == nullptr || db == nullptr) return IPDB_REFUSED;
    scratch text;
    if (text.s == nullptr) return IPDB_REFUSED;
    lock_hold hold(db->events_lock);
    if (!hold.held()) return IPDB_LOCK_FAILED;
    uint64_t end = static_cast<uint64_t>(db->next_event);
    // Added in 64 bits, so a start near the 32-bit maximum can't wrap. With 10 events stored,
    // start 7 and max 5 give events 7 to 9, while start 2 and max 3 give 2 to 4. A start at or
    // past the end gives 0 events, which is no error.
    if (max != 0 && static_cast<uint64_t>(start) + max < end) end = static_cast<uint64_t>(start) + max;
    int32_t n = 0;
    uint64_t bytes = 0;
    for (uint64_t e = start; e < end; ++e) {
        char key[24];
        snprintf(key, sizeof key, "%llu", static_cast<unsigned long long>(e));
        const char *record = get_doc_doc_bundle(text.s, db->events, key);
        if (record == nullptr) {
            QV_RAISE(0, "db data corrupt\n");
            return IPDB_REFUSED;
        }
        const uint64_t size = last_c_d_string(text.s);
        // The first record is taken whatever its size, or a client could never get past a large
        // one. With a limit of 100 and sizes 60, 30 and 20, the third is left out because only 10
        // remain. The min keeps the subtraction from wrapping once an oversized first record has
        // passed the limit.
        if (n > 0 && size > max_bytes - std::min(bytes, max_bytes)) break;
        bytes += size;
        // The string copies the bytes, as the scratch buffer is reused for the next record.
        // Records are added behind what the list already holds, and those added before an error
        // stay in it.
        list->emplace_back(record, size);
        ++n;
    }
    return n;
}

int listen_ipdb(ipdb *db) {
    if (db == nullptr || db->config == nullptr) return -1;
    // A second call is harmless, so a caller may listen first to learn the port and then call
    // start_server_ipdb, which listens itself.
    if (db->listen_socket >= 0) return 0;
    if (db->access == nullptr) {
        const std::string &peers = db->config->allowed_peers;
        db->access = init_rux_peer_access(peers.empty() ? nullptr : peers.c_str());
        if (db->access == nullptr) return -1;
    }
    const std::string &bind = db->config->bind_address;
    int s = listen_rux_peer_access(bind.empty() ? nullptr : bind.c_str(), db->config->port);
    if (s < 0) {
        QV_RAISE(0, "event database: cannot listen on port %d\n", db->config->port);
        return -1;
    }
    db->listen_socket = s;
    // Read back from the socket rather than copied from the config, so it shows the port really in
    // use.
    db->port.store(skt_local_port(s));
    return 0;
}

void thread_main_ipdb(ipdb *db) {
    // Each worker has its own buffer engine, used for one connection after another.
    bsockin_engine *pool = init_bsockin_engine(SKT_BUFFER_SIZE);
    if (pool == nullptr) return;
    while (!db->stopping.load()) {
        int client;
        {
            // Only one worker waits in accept at a time, and the lock also guards accept_rest,
            // which they share. It is released before the client is served, so a long connection
            // does not keep the others from accepting.
            std::lock_guard<std::mutex> hold(db->accept_lock);
            client = skt_accept_resting(db->listen_socket, WAIT_SLICE_US, &db->accept_rest, nullptr, nullptr, nullptr);
        }
        if (client >= 0) serve_connection(db, pool, client);
    }
    free_bsockin_engine(pool);
}

// Blocks until the server stops. With nb_threads at 0 or less the calling thread is the only
// worker, so one connection is served at a time.
int start_server_ipdb(ipdb *db) {
    if (listen_ipdb(db) != 0) return -1;
    if (db->config->nb_threads <= 0) {
        thread_main_ipdb(db);
        return 0;
    }
    std::vector<std::thread> workers;
    int rc = 0;
    try {
        for (int32_t i = 0; i < db->config->nb_threads; ++i) workers.emplace_back(thread_main_ipdb, db);
    } catch (const std::exception &) {
        // The system refused a thread: end the ones started rather than let the error end
        // the process.
        QV_RAISE(0, "event database: cannot start %d worker threads\n", db->config->nb_threads);
        // Without this the workers already running would go on serving and the join below would
        // never return.
        stop_server_ipdb(db);
        rc = -1;
    }
    // Needed on both paths: destroying a std::thread that is still joinable terminates the
    // process.
    for (std::thread &t : workers) t.join();
    return rc;
}

void stop_server_ipdb(ipdb *db) {
    // Only sets the flag and returns at once; workers see it at their next slice. Nothing here
    // resets it, so a later start on the same database ends without serving.
    if (db != nullptr) db->stopping.store(1);
}
