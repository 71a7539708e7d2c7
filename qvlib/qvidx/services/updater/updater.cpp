// updater.cpp — the configuration, the counter file, the lock and the cycle. Each answer
// (a page of events) is collected whole before anything of it is written, so a dropped
// connection writes nothing of that page and the next request asks again from the same event.
#include "qvidx/services/updater/updater.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include "qvidx/services/lock_file/lock_file.h"
#include "qvidx/services/settings/number_setting.h"
#include "qvidx/services/updater/updater_events.h"
#include "qvskt/skt.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

using steady = std::chrono::steady_clock;

// The updater's line in its lock file (see lock_file.h for the rule both sides keep).
const char updater_lock_text[] = "locked by updater\n";

int32_t leading_number(const char *text)
{
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        if (value > INT32_MAX)
            return INT32_MAX;
    }
    return static_cast<int32_t>(value);
}

// A configuration value: the rest of the line without its line end.
std::string rest_of_line(const char *text)
{
    std::string value(text);
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r'))
        value.pop_back();
    return value;
}

// false at a numeric value that is not a number (raised).
bool read_config(updater *u, const char *config_path)
{
    FILE *in = config_path == nullptr ? nullptr : fopen(config_path, "rb");
    if (in == nullptr)
        return true;
    const struct {
        const char *key;
        int32_t updater::*field;
    } numbers[] = {
        {"PORT=", &updater::port},
        {"CLOSE_SOCKET=", &updater::close_socket},
        {"CYCLE_INTERVAL=", &updater::cycle_interval},
    };
    char *line = nullptr;
    size_t capacity = 0;
    bool ok = true;
    while (ok && getline(&line, &capacity, in) >= 0) {
        if (strncmp(line, "HOST=", 5) == 0)
            u->host = rest_of_line(line + 5);
        else if (strncmp(line, "DB_PREFIX=", 10) == 0)
            u->db_prefix = rest_of_line(line + 10);
        for (const auto &k : numbers)
            if (strncmp(line, k.key, strlen(k.key)) == 0)
                ok = read_number_setting("updater", k.key, line + strlen(k.key), &(u->*k.field)) != 0;
    }
    free(line);
    fclose(in);
    return ok;
}

void read_next_event(updater *u)
{
    FILE *in = fopen((u->db_prefix + ".evt").c_str(), "rb");
    if (in == nullptr)
        return;
    char line[32] = {0};
    if (fgets(line, sizeof line, in) != nullptr)
        u->next_event = leading_number(line);
    fclose(in);
}

void close_connection(updater *u)
{
    if (u->socket >= 0)
        skt_close(u->socket);
    u->socket = -1;
}

uint32_t remaining_us(steady::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - steady::now()).count();
    return left <= 0 ? 0u : static_cast<uint32_t>(left);
}

// Reads the answer's lines until the whole line "IPDB_EVENTS_END", keeping the lines after
// the last "IPDB_EVENTS_START", each with its line feed. false when the connection ended,
// failed or ran out of time first, the database answered with an error line, or the answer
// grew past the limit.
bool read_answer(int socket, std::string &collected, steady::time_point deadline)
{
    std::string pending;
    char chunk[65536];
    collected.clear();
    while (true) {
        // Lines are taken from an offset and the consumed bytes dropped once per read, so a
        // chunk of many short lines is not moved once per line.
        size_t start = 0, end;
        while ((end = pending.find('\n', start)) != std::string::npos) {
            const std::string_view line(pending.data() + start, end - start);
            if (line == "IPDB_EVENTS_START")
                collected.clear();
            else if (line == "IPDB_EVENTS_END")
                return true;
            else if (line.substr(0, 10) == "IPDB_ERROR")
                return false;   // the database's error reply; text lines of that shape are escaped
            else
                collected.append(line).push_back('\n');
            start = end + 1;
        }
        pending.erase(0, start);
        if (collected.size() + pending.size() > UPDATER_ANSWER_LIMIT)
            return false;
        const uint32_t left = remaining_us(deadline);
        if (left == 0 || skt_is_ready_to_read(socket, left) == 0)
            return false;
        const ssize_t n = recv(socket, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        pending.append(chunk, static_cast<size_t>(n));
    }
}

bool open_connection(updater *u)
{
    const int socket = skt_open_with_timeout(u->host.c_str(), u->port, u->io_timeout);
    u->socket = socket < 0 ? -1 : socket;
    return u->socket >= 0;
}

// One GET_EVE from next_event on, its answer collected within io_timeout: false when the
// request could not be sent or the answer did not come whole.
bool ask_events(updater *u, std::string &answer)
{
    const auto deadline = steady::now() + std::chrono::microseconds(u->io_timeout);
    char request[128];
    snprintf(request, sizeof request, "IPDB_START\nDB_CMD=GET_EVE\nDB_STA_EVE=%d\nDB_MAX_EVE=%d\nIPDB_END\n",
             u->next_event, u->max_events);
    return skt_write_with_timeout(u->socket, request, remaining_us(deadline)) == 1 &&
           read_answer(u->socket, answer, deadline);
}

struct written_context {
    updater *u;
};

int advance_next_event(void *context)
{
    updater *u = static_cast<written_context *>(context)->u;
    ++u->next_event;
    return save_next_event_updater(u) ? 0 : 1;
}

}   // namespace

updater *init_updater(const char *config_path)
{
    updater *u = new (std::nothrow) updater;
    if (u == nullptr) {
        QV_RAISE(QV_ERR_MEMORY, "no memory for the updater");
        return nullptr;
    }
    try {
        if (!read_config(u, config_path)) {
            delete u;
            return nullptr;
        }
        read_next_event(u);
    } catch (const std::bad_alloc &) {
        delete u;
        QV_RAISE(QV_ERR_MEMORY, "no memory for the updater");
        return nullptr;
    }
    skt_init();
    return u;
}

void free_updater(updater *u)
{
    if (u == nullptr)
        return;
    close_connection(u);
    if (u->lock_fd >= 0)
        unlock_db_updater(u);
    delete u;
}

int save_next_event_updater(const updater *u)
{
    // Written beside and renamed over, so a crash never leaves a cut number.
    const std::string path = u->db_prefix + ".evt";
    const std::string temporary = path + ".tmp";
    FILE *out = fopen(temporary.c_str(), "wb");
    bool ok = out != nullptr && fprintf(out, "%d\n", u->next_event) > 0;
    if (out != nullptr && fclose(out) != 0)
        ok = false;
    if (ok && rename(temporary.c_str(), path.c_str()) != 0)
        ok = false;
    if (!ok) {
        remove(temporary.c_str());
        QV_RAISE(QV_ERR_ERROR, "can't write %s", path.c_str());
        return 0;
    }
    return 1;
}

int lock_db_updater(updater *u, int32_t wait_ms)
{
    const std::string scheduler_lock = u->db_prefix + ".slock";
    const std::string own_lock = u->db_prefix + ".ulock";
    const auto deadline = steady::now() + std::chrono::milliseconds(wait_ms < 0 ? 0 : wait_ms);
    if (u->lock_fd >= 0)
        return 1;
    while (true) {
        if (!held_lock_file(scheduler_lock)) {
            const int fd = create_lock_file(own_lock, updater_lock_text);
            if (fd == -2) {
                QV_RAISE(QV_ERR_ERROR, "can't create %s", own_lock.c_str());
                return -1;
            }
            if (fd >= 0) {
                // The scheduler may have taken its lock between the look and the creation:
                // then this side gives way.
                if (!held_lock_file(scheduler_lock)) {
                    u->lock_fd = fd;
                    return 1;
                }
                unlink(own_lock.c_str());
                close(fd);
            }
        }
        if (wait_ms >= 0 && steady::now() >= deadline)
            return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

int unlock_db_updater(updater *u)
{
    // Removed before its descriptor closes, so nobody sees it unlocked while present.
    const int removed = unlink((u->db_prefix + ".ulock").c_str()) == 0 ? 1 : 0;
    if (u->lock_fd >= 0)
        close(u->lock_fd);
    u->lock_fd = -1;
    return removed;
}

int64_t cycle_updater(updater *u, int32_t wait_ms)
{
    const int locked = lock_db_updater(u, wait_ms);
    if (locked <= 0)
        return locked < 0 ? -1 : 0;
    FILE *events = fopen((u->db_prefix + ".db").c_str(), "ab");
    if (events == nullptr) {
        unlock_db_updater(u);
        QV_RAISE(QV_ERR_ERROR, "can't open db file");
        return -1;
    }
    int64_t copied = 0;
    try {
        if (u->socket < 0)
            open_connection(u);
        if (u->socket >= 0 && skt_is_connected(u->socket) == 0)
            close_connection(u);
        // The database answers a page of events at a time: asked again from the next event
        // until a page brings none.
        for (int64_t pages = 0; u->socket >= 0; ++pages) {
            std::string answer;
            if (!ask_events(u, answer)) {
                close_connection(u);
                // After a page, a database that closes every connection it answered is asked
                // once more on a new one; a first request that fails costs the cycle.
                if (pages == 0 || !open_connection(u) || !ask_events(u, answer)) {
                    close_connection(u);
                    break;
                }
            }
            written_context context = {u};
            const int64_t page = append_answer_updater(events, answer.data(), answer.size(), advance_next_event, &context);
            if (page < 0) {
                copied = -1;
                break;
            }
            copied += page;
            if (page == 0)
                break;
        }
        if (u->close_socket == 1)
            close_connection(u);
    } catch (const std::bad_alloc &) {
        QV_RAISE(QV_ERR_MEMORY, "no memory for the updater");
        copied = -1;
    }
    if (fclose(events) != 0 && copied >= 0) {
        QV_RAISE(QV_ERR_ERROR, "can't write db file");
        copied = -1;
    }
    unlock_db_updater(u);
    return copied;
}

int32_t lock_wait_updater(const updater *u)
{
    return u->cycle_interval < 1 ? 1000 : u->cycle_interval > INT32_MAX / 1000 ? INT32_MAX : u->cycle_interval * 1000;
}

int start_server_updater(updater *u, const volatile int *stop)
{
    while (stop == nullptr || *stop == 0) {
        if (cycle_updater(u, lock_wait_updater(u)) < 0)
            return 0;
        // The pause is cut short once stop is set, a second at most later.
        for (int32_t s = 0; s < u->cycle_interval && (stop == nullptr || *stop == 0); ++s)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    return 1;
}
