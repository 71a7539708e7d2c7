// rux_server_reader: the accepting thread's epoll loop over the listening socket, the
// waiting connections and a wake-up descriptor, with a sweep of deadlines every tenth of a
// second.
#include "qvix/serve/rux_server_reader.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "qvix/serve/rux_peer_access.h"
#include "qvix/serve/rux_server.h"
#include "qvskt/skt.h"
#include "qvstd/d_string.h"
#include "qvthread/int_queue.h"
#include "qvthread/qvlock.h"

namespace {

constexpr uint64_t kListenTag = ~uint64_t{0};
constexpr uint64_t kWakeTag = ~uint64_t{0} - 1;
constexpr int kEventsPerWait = 64;
constexpr int kAcceptsPerEvent = 64;              // then the other descriptors get their turn
constexpr size_t kBytesPerEvent = 256 * 1024;     // one connection's share of one round
constexpr uint64_t kSweepUs = 100000;             // deadlines are looked at this often
constexpr uint64_t kLingerUs = 1000000;           // the longest a refused peer is drained
constexpr size_t kMaxLingering = 256;             // past it, a refused connection is closed at once
constexpr uint64_t kAcceptPauseUs = 100000;       // out of descriptors: the listener rests this long
constexpr uint32_t kFinalReplyWaitUs = 100000;    // a reply of our own never waits longer on a peer
constexpr uint32_t kLineRoom = 128;
constexpr uint64_t kLineKeep = 65536;             // a slot's texts past it go back to kLineRoom when it is freed

const char kPeerRefused[] = "ERROR peer not allowed\n";
const char kLineTooLong[] = "ERROR request line too long\n";
const char kLineTooSlow[] = "ERROR request line not complete in time\n";

uint64_t now_us()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

struct lingering_socket {
    int socket;
    uint64_t deadline;
};

}  // namespace

struct rux_server_reader {
    int epoll = -1;
    int wake = -1;                                     // eventfd
    uint32_t nb_slots = 0;
    rux_server_connection *slots = nullptr;
    std::vector<int32_t> free_slots;                   // reserved to nb_slots: never allocates later
    qvlock *lock = nullptr;                            // guards given_back
    std::vector<std::pair<int32_t, int32_t>> given_back;   // (slot, how), reserved to nb_slots
    std::vector<std::pair<int32_t, int32_t>> taking;       // the loop's copy, same room
    std::vector<lingering_socket> lingering;           // reserved to kMaxLingering
    bool listener_paused = false;
    uint64_t listener_resumes = 0;
};

namespace {

void free_slot(rux_server_reader *r, int32_t slot)
{
    rux_server_connection &c = r->slots[slot];
    clear_d_string(c.pending);
    // A long line (one refused as too long among them) does not stay with the slot.
    shrink_d_string(c.line, kLineKeep, kLineRoom);
    shrink_d_string(c.pending, kLineKeep, kLineRoom);
    c.socket = -1;
    c.state = RUX_CONNECTION_FREE;
    c.line_deadline = 0;
    c.idle_deadline = 0;
    r->free_slots.push_back(slot);
}

void unwatch(rux_server_reader *r, int socket)
{
    epoll_ctl(r->epoll, EPOLL_CTL_DEL, socket, nullptr);
}

bool watch(rux_server_reader *r, int socket, uint64_t tag)
{
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP;
    event.data.u64 = tag;
    return epoll_ctl(r->epoll, EPOLL_CTL_ADD, socket, &event) == 0;
}

// A connection we answered ourselves: kept until its peer has read and closed, so the reply
// is not lost to the reset a close over unread bytes sends.
void linger(rux_server_reader *r, int socket)
{
    if (r->lingering.size() < kMaxLingering)
        r->lingering.push_back({socket, now_us() + kLingerUs});
    else
        skt_close(socket);
}

void drop(rux_server_reader *r, int32_t slot)
{
    rux_server_connection &c = r->slots[slot];
    unwatch(r, c.socket);
    skt_close(c.socket);
    free_slot(r, slot);
}

void refuse(rux_server_reader *r, int32_t slot, const char *reply)
{
    rux_server_connection &c = r->slots[slot];
    unwatch(r, c.socket);
    write_final_reply_rux_server_reader(c.socket, reply);
    linger(r, c.socket);
    free_slot(r, slot);
}

void hand_out(rux_server *server, int32_t slot)
{
    rux_server_reader *r = server->reader;
    rux_server_connection &c = r->slots[slot];
    unwatch(r, c.socket);
    c.state = RUX_CONNECTION_TAKEN;
    // The queue has room for every slot, so this fails only on a broken queue.
    if (en_int_queue(server->queue, slot) == 0) {
        write_final_reply_rux_server_reader(c.socket, RUX_SERVER_BUSY_REPLY);
        linger(r, c.socket);
        free_slot(r, slot);
    }
}

uint64_t idle_deadline_of(const rux_server *server, uint64_t now)
{
    return server->close_socket != 0 ? now + server->timeout : 0;
}

void begin_waiting(rux_server *server, int32_t slot, int socket, uint64_t now)
{
    rux_server_reader *r = server->reader;
    rux_server_connection &c = r->slots[slot];
    c.socket = socket;
    c.state = RUX_CONNECTION_WAITING;
    c.idle_deadline = idle_deadline_of(server, now);
    c.line_deadline = 0;
    clear_d_string(c.line);
    if (!watch(r, socket, static_cast<uint64_t>(slot))) {
        clear_d_string(c.pending);
        skt_close(socket);
        free_slot(r, slot);
    }
}

void accept_clients(rux_server *server)
{
    rux_server_reader *r = server->reader;
    for (int i = 0; i < kAcceptsPerEvent; i++) {
        int family = SKT_FAMILY_OTHER;
        unsigned char address[16] = {};
        int error = 0;
        const int socket = skt_accept_waiting_client(server->listen_socket, &family, address, &error);
        if (socket < 0) {
            if (skt_accept_shortage(error)) {
                // The client stays in the kernel's queue; retrying at once would only spin.
                unwatch(r, server->listen_socket);
                r->listener_paused = true;
                r->listener_resumes = now_us() + kAcceptPauseUs;
            }
            return;
        }
        if (!is_allowed_rux_peer_access(server->access, family, address)) {
            write_final_reply_rux_server_reader(socket, kPeerRefused);
            linger(r, socket);
        } else if (r->free_slots.empty()) {
            write_final_reply_rux_server_reader(socket, RUX_SERVER_BUSY_REPLY);
            linger(r, socket);
        } else {
            const int32_t slot = r->free_slots.back();
            r->free_slots.pop_back();
            begin_waiting(server, slot, socket, now_us());
        }
    }
}

// Takes what has come on a waiting connection, never past the end of the current line: a
// request the client sent behind it stays in the kernel for the worker or the next round.
void read_connection(rux_server *server, int32_t slot)
{
    rux_server_reader *r = server->reader;
    rux_server_connection &c = r->slots[slot];
    if (c.state != RUX_CONNECTION_WAITING)
        return;
    char piece[16384];
    size_t taken = 0;
    while (taken < kBytesPerEvent) {
        const ssize_t seen = recv(c.socket, piece, sizeof piece, MSG_PEEK | MSG_DONTWAIT);
        if (seen < 0 && errno == EINTR)
            continue;
        if (seen < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (seen <= 0) {
            drop(r, slot);   // the peer has gone: nobody to answer
            return;
        }
        const auto *lf = static_cast<const char *>(std::memchr(piece, '\n', static_cast<size_t>(seen)));
        const size_t take = lf != nullptr ? static_cast<size_t>(lf - piece) + 1 : static_cast<size_t>(seen);
        if (recv(c.socket, piece, take, MSG_DONTWAIT) != static_cast<ssize_t>(take)) {
            drop(r, slot);
            return;
        }
        taken += take;
        const size_t kept = lf != nullptr ? take - 1 : take;
        if (static_cast<size_t>(get_last_char_pos_d_string(c.line)) + kept > RUX_SERVER_MAX_REQUEST_LINE) {
            refuse(r, slot, kLineTooLong);
            return;
        }
        if (memcat_d_string(c.line, piece, static_cast<uint32_t>(kept)) == 0) {
            drop(r, slot);
            return;
        }
        if (c.line_deadline == 0)
            c.line_deadline = now_us() + server->request_timeout;
        if (lf != nullptr) {
            uint32_t n = get_last_char_pos_d_string(c.line);
            while (n > 0 && get_buff_d_string(c.line)[n - 1] == '\r')
                n--;
            set_last_char_pos_d_string(c.line, n);
            hand_out(server, slot);
            return;
        }
    }
}

void take_given_back(rux_server *server, bool closing)
{
    rux_server_reader *r = server->reader;
    r->taking.clear();
    lock_qvlock(r->lock);
    std::swap(r->taking, r->given_back);
    unlock_qvlock(r->lock);
    const uint64_t now = now_us();
    for (const auto &[slot, how] : r->taking) {
        rux_server_connection &c = r->slots[slot];
        if (how == RUX_GIVE_BACK_KEEP && !closing) {
            begin_waiting(server, slot, c.socket, now);
            continue;
        }
        if (how == RUX_GIVE_BACK_DRAIN && !closing)
            linger(r, c.socket);
        else if (how != RUX_GIVE_BACK_CLOSED)
            skt_close(c.socket);
        free_slot(r, slot);
    }
    r->taking.clear();
}

void sweep(rux_server *server, uint64_t now)
{
    rux_server_reader *r = server->reader;
    for (uint32_t slot = 0; slot < r->nb_slots; slot++) {
        const rux_server_connection &c = r->slots[slot];
        if (c.state != RUX_CONNECTION_WAITING)
            continue;
        const bool begun = c.line_deadline != 0;
        if (begun && (now >= c.line_deadline || (c.idle_deadline != 0 && now >= c.idle_deadline)))
            refuse(r, static_cast<int32_t>(slot), kLineTooSlow);
        else if (!begun && c.idle_deadline != 0 && now >= c.idle_deadline)
            drop(r, static_cast<int32_t>(slot));   // nothing was asked: nothing to answer
    }
    // Refused peers: what they still send is read and thrown away until they close.
    size_t kept = 0;
    for (const lingering_socket &l : r->lingering) {
        char piece[4096];
        ssize_t got = 0;
        size_t drained = 0;
        do {
            got = recv(l.socket, piece, sizeof piece, MSG_DONTWAIT);
            drained += got > 0 ? static_cast<size_t>(got) : 0;
        } while ((got > 0 && drained < kBytesPerEvent) || (got < 0 && errno == EINTR));
        const bool waiting = got > 0 || (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
        if (waiting && now < l.deadline)
            r->lingering[kept++] = l;
        else
            skt_close(l.socket);
    }
    r->lingering.resize(kept);
    if (r->listener_paused && now >= r->listener_resumes && watch(r, server->listen_socket, kListenTag))
        r->listener_paused = false;
}

}  // namespace

rux_server_reader *init_rux_server_reader(uint32_t nb_slots)
{
    if (nb_slots == 0)
        return nullptr;
    auto *r = new (std::nothrow) rux_server_reader;
    if (r == nullptr)
        return nullptr;
    try {
        r->free_slots.reserve(nb_slots);
        r->given_back.reserve(nb_slots);
        r->taking.reserve(nb_slots);
        r->lingering.reserve(kMaxLingering);
    } catch (const std::bad_alloc &) {
        delete r;
        return nullptr;
    }
    r->slots = new (std::nothrow) rux_server_connection[nb_slots]();
    r->lock = init_qvlock();
    r->epoll = epoll_create1(EPOLL_CLOEXEC);
    r->wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    bool ok = r->slots != nullptr && r->lock != nullptr && r->epoll >= 0 && r->wake >= 0;
    if (ok)
        r->nb_slots = nb_slots;
    for (uint32_t i = 0; ok && i < nb_slots; i++) {
        r->slots[i].socket = -1;
        r->slots[i].line = init_d_string(kLineRoom);
        r->slots[i].pending = init_d_string(kLineRoom);
        ok = r->slots[i].line != nullptr && r->slots[i].pending != nullptr;
    }
    if (!ok) {
        free_rux_server_reader(r);
        return nullptr;
    }
    // Taken from the end: the lowest slots first.
    for (uint32_t i = nb_slots; i > 0; i--)
        r->free_slots.push_back(static_cast<int32_t>(i - 1));
    return r;
}

void free_rux_server_reader(rux_server_reader *reader)
{
    if (reader == nullptr)
        return;
    for (uint32_t i = 0; reader->slots != nullptr && i < reader->nb_slots; i++) {
        if (reader->slots[i].socket >= 0)
            skt_close(reader->slots[i].socket);
        free_d_string(reader->slots[i].line);
        free_d_string(reader->slots[i].pending);
    }
    for (const lingering_socket &l : reader->lingering)
        skt_close(l.socket);
    delete[] reader->slots;
    if (reader->lock != nullptr)
        rm_qvlock(reader->lock);
    if (reader->epoll >= 0)
        close(reader->epoll);
    if (reader->wake >= 0)
        close(reader->wake);
    delete reader;
}

void run_rux_server_reader(rux_server *server)
{
    rux_server_reader *r = server->reader;
    if (r == nullptr || server->listen_socket < 0 || skt_set_nonblocking(server->listen_socket, 1) == 0 ||
        !watch(r, server->listen_socket, kListenTag) || !watch(r, r->wake, kWakeTag))
        return;
    epoll_event events[kEventsPerWait];
    uint64_t next_sweep = now_us() + kSweepUs;
    while (!is_stopping_rux_server(server)) {
        uint64_t now = now_us();
        const int wait_ms = next_sweep > now ? static_cast<int>((next_sweep - now + 999) / 1000) : 0;
        const int n = epoll_wait(r->epoll, events, kEventsPerWait, wait_ms);
        if (n < 0 && errno != EINTR)
            break;   // the set itself is broken: nothing more can be served
        for (int i = 0; i < n; i++) {
            const uint64_t tag = events[i].data.u64;
            if (tag == kListenTag) {
                if (!r->listener_paused)
                    accept_clients(server);
            } else if (tag == kWakeTag) {
                uint64_t count = 0;
                while (read(r->wake, &count, sizeof count) > 0) {
                }
                take_given_back(server, false);
            } else if (tag < r->nb_slots) {
                read_connection(server, static_cast<int32_t>(tag));
            }
        }
        now = now_us();
        if (now >= next_sweep) {
            sweep(server, now);
            next_sweep = now + kSweepUs;
        }
    }
}

void close_rux_server_reader(rux_server *server)
{
    rux_server_reader *r = server->reader;
    if (r == nullptr)
        return;
    // Requests that came but were never started are refused, as a full server refuses them.
    int32_t slot = -1;
    while (de_int_queue(server->queue, &slot)) {
        if (slot < 0 || static_cast<uint32_t>(slot) >= r->nb_slots || r->slots[slot].state != RUX_CONNECTION_TAKEN)
            continue;
        write_final_reply_rux_server_reader(r->slots[slot].socket, RUX_SERVER_BUSY_REPLY);
        skt_close(r->slots[slot].socket);
        free_slot(r, slot);
    }
    take_given_back(server, true);
    for (uint32_t i = 0; i < r->nb_slots; i++)
        if (r->slots[i].state == RUX_CONNECTION_WAITING)
            drop(r, static_cast<int32_t>(i));
    for (const lingering_socket &l : r->lingering)
        skt_close(l.socket);
    r->lingering.clear();
}

rux_server_connection *get_connection_rux_server_reader(rux_server_reader *reader, int32_t slot)
{
    if (reader == nullptr || slot < 0 || static_cast<uint32_t>(slot) >= reader->nb_slots)
        return nullptr;
    return &reader->slots[slot];
}

void give_back_rux_server_reader(rux_server_reader *reader, int32_t slot, int32_t how)
{
    lock_qvlock(reader->lock);
    // A list that was not empty has a wake-up on its way already: the loop empties it on each.
    const bool first = reader->given_back.empty();
    reader->given_back.push_back({slot, how});   // within its reserved room: a slot is given back once
    unlock_qvlock(reader->lock);
    if (first)
        wake_rux_server_reader(reader);
}

void wake_rux_server_reader(rux_server_reader *reader)
{
    if (reader == nullptr || reader->wake < 0)
        return;
    const uint64_t one = 1;
    ssize_t written;
    do
        written = write(reader->wake, &one, sizeof one);
    while (written < 0 && errno == EINTR);
}

int write_final_reply_rux_server_reader(int socket, const char *text)
{
    const size_t n = std::strlen(text);
    size_t done = 0;
    uint32_t budget = kFinalReplyWaitUs;
    while (done < n) {
        const ssize_t sent = send(socket, text + done, n - done, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent > 0) {
            done += static_cast<size_t>(sent);
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (skt_wait(socket, POLLOUT, &budget) != 1)
                break;
        } else {
            break;
        }
    }
    skt_shutdown(socket, SHUT_WR);
    return done == n ? 1 : 0;
}
