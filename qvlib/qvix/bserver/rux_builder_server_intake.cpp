// rux_builder_server_intake: one poll loop over the listening socket, a wake pipe and every
// connection whose command is still arriving, and the queue of complete commands workers
// take from.
#include "qvix/bserver/rux_builder_server_intake.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <vector>

#include "qvix/build/rux_builder_server_command.h"
#include "qvix/bserver/rux_builder_server_command_reader.h"
#include "qvmemd/mem.h"
#include "qvskt/skt.h"

namespace {

constexpr uint64_t kNever = UINT64_MAX;
constexpr uint64_t kAcceptWaitUs = 1000000;      // the longest poll: the stop flag is looked at this often
constexpr uint64_t kLongestDrainUs = 10000000;
constexpr int kAcceptsPerTurn = 64;              // then the connections get their turn
constexpr size_t kReadChunk = 65536;

enum class State { reading, draining, queued, working };

struct Connection {
    rux_bs_connection shown;   // first: what a worker is given is this member
    rux_bsc_reader *reader = nullptr;
    State state = State::reading;
    uint64_t deadline = kNever;        // the whole command (or the drain)
    uint64_t unit_deadline = kNever;   // the current line, or the current wait inside a body
    uint64_t lines = 0;
    uint64_t held = 0;                 // counted in the intake's total while reading
    uint64_t drained = 0;
};

uint64_t now_us()
{
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

uint64_t after(uint64_t now, uint64_t microseconds)
{
    return microseconds == kNever || now > kNever - microseconds ? kNever : now + microseconds;
}

void set_blocking(int socket, bool blocking)
{
    const int flags = fcntl(socket, F_GETFL);
    if (flags >= 0)
        fcntl(socket, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
}

// A reply word to a connection we have not written to yet: it fits the empty send buffer,
// so it never waits.
void send_word(int socket, const char *word)
{
    if (word != nullptr)
        (void)send(socket, word, std::strlen(word), MSG_DONTWAIT | MSG_NOSIGNAL);
}

}  // namespace

struct rux_bs_intake {
    rux_bs_intake_settings settings{};
    int wake[2] = {-1, -1};
    std::mutex mutex;                  // guards ready, ended and, with the serve thread, count
    std::condition_variable ready_cv;
    std::deque<Connection *> ready;
    bool ended = false;
    uint32_t count = 0;                // every connection not yet freed
    std::vector<Connection *> open;    // reading and draining: the serve thread's alone
    uint64_t held_total = 0;
    uint64_t listener_resumes = 0;     // left out of the poll until then after a shortage
};

namespace {

void free_connection(rux_bs_intake *intake, Connection *c)
{
    if (c->shown.socket >= 0)
        skt_close(c->shown.socket);
    free_rux_bsc_reader(c->reader);
    free_rux_builder_server_command(c->shown.command);
    c->~Connection();
    qv_free(c);
    std::lock_guard<std::mutex> hold(intake->mutex);
    intake->count--;
}

// Until when an answered connection is read from before it is closed.
uint64_t drain_deadline(const rux_bs_intake *intake, uint64_t now)
{
    const uint32_t timeout = intake->settings.timeout;
    return after(now, timeout == SKT_NO_TIMEOUT ? kLongestDrainUs : std::min<uint64_t>(timeout, kLongestDrainUs));
}

void stop_reading(rux_bs_intake *intake, Connection *c)
{
    intake->held_total -= c->held;
    c->held = 0;
}

// Closing over input not read resets the connection, and a peer told of the reset may lose
// the reply it has not read yet: a connection answered is read from (see RUX_BS_DRAIN_BYTES)
// until its peer closes or the drain's time is up.
void answer_then_drain(rux_bs_intake *intake, Connection *c, const char *word)
{
    c->state = State::draining;
    send_word(c->shown.socket, word);
    skt_shutdown(c->shown.socket, SHUT_WR);
    c->deadline = drain_deadline(intake, now_us());
    c->unit_deadline = kNever;
    c->drained = 0;
}

// At the stop there is no time to wait for the peer: what has already arrived is read, so
// the close does not reset the connection under the reply.
void close_answered(rux_bs_intake *intake, Connection *c)
{
    if (c->shown.socket >= 0)
        skt_shutdown(c->shown.socket, SHUT_WR);
    char chunk[kReadChunk];
    for (uint64_t drained = 0; c->shown.socket >= 0 && drained < RUX_BS_DRAIN_BYTES;) {
        const ssize_t got = recv(c->shown.socket, chunk, sizeof chunk, MSG_DONTWAIT);
        if (got <= 0)
            break;
        drained += static_cast<uint64_t>(got);
    }
    free_connection(intake, c);
}

void answer_and_close(rux_bs_intake *intake, Connection *c, const char *word)
{
    send_word(c->shown.socket, word);
    close_answered(intake, c);
}

// Answers a command that did not arrive, then drains.
void fail_connection(rux_bs_intake *intake, Connection *c)
{
    const rux_bs_intake_settings &s = intake->settings;
    stop_reading(intake, c);
    const int begun = has_begun_rux_bsc_reader(c->reader);
    if (s.failed != nullptr)
        s.failed(s.owner, c->shown.command, begun);
    if (s.quiet_when_nothing != 0 && begun == 0) {
        c->state = State::draining;
        c->deadline = 0;   // closed at the next look
        return;
    }
    answer_then_drain(intake, c, s.failed_reply);
}

// A complete command: handed to the workers once the turn is over (hand_over).
void queue_connection(rux_bs_intake *intake, Connection *c)
{
    stop_reading(intake, c);
    set_blocking(c->shown.socket, true);
    c->state = State::queued;
}

// The complete commands of this turn leave the list for the queue; with the queue full one
// gets the reply of a command left unrun, so its peer knows nothing of it was applied. A
// worker may free a connection as soon as it is queued, so the list lets go of it first.
void hand_over(rux_bs_intake *intake)
{
    std::vector<Connection *> complete;
    std::erase_if(intake->open, [&](Connection *c) {
        if (c->state != State::queued)
            return false;
        complete.push_back(c);
        return true;
    });
    for (Connection *c : complete) {
        bool queued = false;
        {
            std::lock_guard<std::mutex> hold(intake->mutex);
            if (intake->ready.size() < intake->settings.queue_size) {
                intake->ready.push_back(c);
                queued = true;
            }
        }
        if (queued) {
            intake->ready_cv.notify_one();
        } else {
            set_blocking(c->shown.socket, false);
            answer_then_drain(intake, c, intake->settings.stop_reply);
            intake->open.push_back(c);
        }
    }
}

void restart_unit(rux_bs_intake *intake, Connection *c, uint64_t now)
{
    const uint32_t timeout = intake->settings.timeout;
    c->unit_deadline = timeout == SKT_NO_TIMEOUT ? kNever : after(now, timeout);
}

void read_connection(rux_bs_intake *intake, Connection *c)
{
    char chunk[kReadChunk];
    if (c->state == State::draining) {
        const ssize_t got = read(c->shown.socket, chunk, sizeof chunk);
        if (got > 0)
            c->drained += static_cast<uint64_t>(got);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR) || c->drained >= RUX_BS_DRAIN_BYTES)
            c->deadline = 0;
        return;
    }
    const ssize_t got = read(c->shown.socket, chunk, sizeof chunk);
    if (got < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    int32_t status;
    if (got <= 0) {
        status = got == 0 ? end_rux_bsc_reader(c->reader) : RUX_BSC_READ_FAILED;
    } else {
        const bool was_in_body = in_body_rux_bsc_reader(c->reader) != 0;
        uint64_t taken = 0;
        status = feed_rux_bsc_reader(c->reader, chunk, static_cast<uint64_t>(got), &taken);
        c->held += taken;
        intake->held_total += taken;
        const uint64_t lines = lines_rux_bsc_reader(c->reader);
        if (was_in_body || in_body_rux_bsc_reader(c->reader) != 0 || lines != c->lines) {
            c->lines = lines;
            restart_unit(intake, c, now_us());
        }
        // All commands being read together stay within the budget: the one that would
        // pass it fails rather than the server running out of memory.
        if (status == RUX_BSC_READ_MORE && intake->held_total > intake->settings.max_held_bytes)
            status = RUX_BSC_READ_FAILED;
    }
    if (status == RUX_BSC_READ_DONE)
        queue_connection(intake, c);
    else if (status == RUX_BSC_READ_FAILED)
        fail_connection(intake, c);
}

// The pending client cannot be taken and the listener stays ready: polling it again at once
// would spin the thread that serves every connection, so it sits out a rest.
void rest_listener(rux_bs_intake *intake)
{
    const skt_accept_rest &rest = intake->settings.accept_rest;
    const uint32_t pause = rest.pause != 0 ? rest.pause : SKT_ACCEPT_REST;
    if (rest.rest != nullptr) {
        rest.rest(rest.context, pause);
        return;
    }
    intake->listener_resumes = after(now_us(), pause);
}

void accept_connections(rux_bs_intake *intake, int listen_socket)
{
    const rux_bs_intake_settings &s = intake->settings;
    for (int i = 0; i < kAcceptsPerTurn && skt_is_ready_to_read(listen_socket, 0) != 0; i++) {
        int family = SKT_FAMILY_OTHER;
        unsigned char address[16] = {};
        int error = 0;
        const int socket = skt_accept_waiting_client(listen_socket, &family, address, &error);
        if (socket < 0) {
            if (skt_accept_shortage(error))
                rest_listener(intake);
            return;
        }
        bool room;
        {
            std::lock_guard<std::mutex> hold(intake->mutex);
            room = intake->count < s.max_connections;
            if (room)
                intake->count++;
        }
        void *memory = room ? qv_alloc(sizeof(Connection)) : nullptr;
        if (memory == nullptr) {
            skt_close(socket);   // as a full queue: closed without a reply
            if (room) {
                std::lock_guard<std::mutex> hold(intake->mutex);
                intake->count--;
            }
            continue;
        }
        auto *c = new (memory) Connection();
        c->shown.socket = socket;
        c->shown.command = init_rux_builder_server_command();
        if (c->shown.command != nullptr)
            set_limits_rux_builder_server_command(c->shown.command, s.max_doc_len, s.max_nb_docs, s.max_command_bytes);
        c->reader = c->shown.command != nullptr ? init_rux_bsc_reader(c->shown.command, RUX_BSC_FROM_SOCKET) : nullptr;
        if (c->reader == nullptr) {
            free_connection(intake, c);
            continue;
        }
        set_blocking(socket, false);
        const uint64_t now = now_us();
        c->deadline = s.deadline_ms == 0 ? kNever : after(now, uint64_t{s.deadline_ms} * 1000);
        restart_unit(intake, c, now);
        c->shown.tag = s.accepted != nullptr ? s.accepted(s.owner, socket, family, address) : 0;
        if (c->shown.tag < 0) {
            // The hook has answered it.
            skt_shutdown(socket, SHUT_WR);
            c->state = State::draining;
            c->deadline = drain_deadline(intake, now);
        }
        intake->open.push_back(c);
    }
}

// Connections whose time is up fail (or, drained, close); the closed ones leave the list.
// The earliest deadline left.
uint64_t look_at_deadlines(rux_bs_intake *intake, uint64_t now)
{
    uint64_t earliest = kNever;
    std::vector<Connection *> kept;
    kept.reserve(intake->open.size());
    for (Connection *c : intake->open) {
        if (c->state == State::reading && now >= std::min(c->deadline, c->unit_deadline))
            fail_connection(intake, c);
        if (c->state == State::draining && now >= c->deadline) {
            free_connection(intake, c);
            continue;
        }
        earliest = std::min(earliest, c->state == State::reading ? std::min(c->deadline, c->unit_deadline) : c->deadline);
        kept.push_back(c);
    }
    intake->open.swap(kept);
    return earliest;
}

bool stopping(const rux_bs_intake *intake)
{
    return intake->settings.stop != nullptr && intake->settings.stop->load() != 0;
}

// The stop: what is still arriving gets the failure word, what waits for a worker the stop
// word, both closed at once; workers are told that nothing more comes.
void end_serving(rux_bs_intake *intake)
{
    const rux_bs_intake_settings &s = intake->settings;
    for (Connection *c : intake->open) {
        if (c->state == State::reading) {
            stop_reading(intake, c);
            const int begun = has_begun_rux_bsc_reader(c->reader);
            if (s.failed != nullptr)
                s.failed(s.owner, c->shown.command, begun);
            if (s.quiet_when_nothing == 0 || begun != 0) {
                answer_and_close(intake, c, s.failed_reply);
                continue;
            }
        }
        free_connection(intake, c);
    }
    intake->open.clear();
    std::deque<Connection *> waiting;
    {
        std::lock_guard<std::mutex> hold(intake->mutex);
        waiting.swap(intake->ready);
    }
    end_rux_bs_intake(intake);
    for (Connection *c : waiting)
        answer_and_close(intake, c, s.stop_reply);
}

}  // namespace

rux_bs_intake *init_rux_bs_intake(const rux_bs_intake_settings *settings)
{
    if (settings == nullptr)
        return nullptr;
    void *memory = qv_alloc(sizeof(rux_bs_intake));
    if (memory == nullptr)
        return nullptr;
    auto *intake = new (memory) rux_bs_intake();
    intake->settings = *settings;
    rux_bs_intake_settings &s = intake->settings;
    if (s.max_connections == 0)
        s.max_connections = RUX_BS_MAX_CONNECTIONS;
    if (s.queue_size == 0)
        s.queue_size = 1;
    if (s.max_held_bytes == 0)
        s.max_held_bytes = 4 * (s.max_command_bytes != 0 ? s.max_command_bytes : RUX_BSC_DEFAULT_MAX_COMMAND_BYTES);
    if (pipe2(intake->wake, O_NONBLOCK | O_CLOEXEC) != 0) {
        intake->~rux_bs_intake();
        qv_free(intake);
        return nullptr;
    }
    return intake;
}

void free_rux_bs_intake(rux_bs_intake *intake)
{
    if (intake == nullptr)
        return;
    for (Connection *c : intake->open)
        free_connection(intake, c);
    intake->open.clear();
    while (!intake->ready.empty()) {
        Connection *c = intake->ready.front();
        intake->ready.pop_front();
        free_connection(intake, c);
    }
    for (int fd : intake->wake)
        if (fd >= 0)
            close(fd);
    intake->~rux_bs_intake();
    qv_free(intake);
}

void serve_rux_bs_intake(rux_bs_intake *intake, int listen_socket)
{
    if (intake == nullptr)
        return;
    std::vector<pollfd> watched;
    while (!stopping(intake) && listen_socket >= 0) {
        const uint64_t now = now_us();
        const uint64_t earliest = look_at_deadlines(intake, now);
        uint64_t wait = std::min<uint64_t>(earliest <= now ? 0 : earliest - now, kAcceptWaitUs);
        const bool listening = now >= intake->listener_resumes;
        if (!listening)
            wait = std::min(wait, intake->listener_resumes - now);
        watched.clear();
        watched.push_back({intake->wake[0], POLLIN, 0});
        watched.push_back({listening ? listen_socket : -1, POLLIN, 0});   // poll skips a negative one
        for (Connection *c : intake->open)
            watched.push_back({c->shown.socket, POLLIN, 0});
        const int ready = poll(watched.data(), watched.size(), static_cast<int>((wait + 999) / 1000));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        if (watched[0].revents != 0) {
            char drop[64];
            while (read(intake->wake[0], drop, sizeof drop) > 0) {
            }
        }
        if (stopping(intake))
            break;
        // Connections first: the list grows below.
        const size_t nb_open = watched.size() - 2;
        for (size_t i = 0; i < nb_open; i++)
            if (watched[i + 2].revents != 0)
                read_connection(intake, intake->open[i]);
        hand_over(intake);
        if ((watched[1].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
            break;   // the socket failed, or a stop shut it down
        if ((watched[1].revents & POLLIN) != 0)
            accept_connections(intake, listen_socket);
    }
    end_serving(intake);
}

void end_rux_bs_intake(rux_bs_intake *intake)
{
    if (intake == nullptr)
        return;
    {
        std::lock_guard<std::mutex> hold(intake->mutex);
        intake->ended = true;
    }
    intake->ready_cv.notify_all();
}

void wake_rux_bs_intake(rux_bs_intake *intake)
{
    if (intake != nullptr)
        (void)write(intake->wake[1], "w", 1);
}

int wake_descriptor_rux_bs_intake(const rux_bs_intake *intake)
{
    return intake != nullptr ? intake->wake[1] : -1;
}

rux_bs_connection *take_rux_bs_intake(rux_bs_intake *intake, int32_t wait_ms)
{
    std::unique_lock<std::mutex> hold(intake->mutex);
    intake->ready_cv.wait_for(hold, std::chrono::milliseconds(std::max<int32_t>(wait_ms, 1)),
                              [intake] { return intake->ended || !intake->ready.empty(); });
    if (intake->ended || intake->ready.empty())
        return nullptr;
    Connection *c = intake->ready.front();
    intake->ready.pop_front();
    c->state = State::working;
    return &c->shown;
}

void done_rux_bs_intake(rux_bs_intake *intake, rux_bs_connection *connection)
{
    if (connection != nullptr)
        close_answered(intake, reinterpret_cast<Connection *>(connection));
}

uint32_t nb_connections_rux_bs_intake(rux_bs_intake *intake)
{
    std::lock_guard<std::mutex> hold(intake->mutex);
    return intake->count;
}

uint32_t nb_waiting_rux_bs_intake(rux_bs_intake *intake)
{
    std::lock_guard<std::mutex> hold(intake->mutex);
    return static_cast<uint32_t>(intake->ready.size());
}
