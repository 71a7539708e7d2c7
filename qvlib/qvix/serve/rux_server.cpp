// rux_server: the shared record, the ring of recent queries, per-thread logs and the stop.
#include "qvix/serve/rux_server.h"

#include <sys/socket.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "qvix/index/rux_error_log.h"
#include "qvix/serve/rux_peer_access.h"
#include "qvix/serve/rux_protocol.h"
#include "qvix/serve/rux_server_reader.h"
#include "qvmemd/mem.h"
#include "qvskt/skt.h"
#include "qvstd/d2_strings.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_fatal.h"
#include "qvstd/temp_files.h"
#include "qvthread/int_queue.h"
#include "qvthread/qvlock.h"
#include "qvthread/qvrwlock.h"
#include "qvthread/qvthread.h"

// Builds and frees the record that the accepting thread, workers and administration share, keeps a
// ring of recent requests, opens query logs and carries out the stop. The stop hangs on the
// stopping flag and stop_lock: a worker registers its connection under the same lock under which
// the flag is set, so the connection is either shut down by the stop or refused.
// request_stop_rux_server only sets the flag and wakes the reader, so stop_rux_server must still
// follow. The record may be freed only after the workers have ended, since they use its locks and
// reader.
rux_server *init_rux_server()
{
    auto *server = static_cast<rux_server *>(qv_alloc0(sizeof(rux_server)));
    if (server == nullptr)
        return nullptr;
    // The record is raw zeroed memory, so the atomics have to be constructed in place;
    // rm_rux_server destroys them by hand.
    new (&server->stopping) std::atomic<int32_t>(0);
    new (&server->running) std::atomic<int32_t>(0);
    new (&server->shutdown_asked) std::atomic<int32_t>(0);
    server->log_prefix = init_d_string(RUX_SERVER_LOG_PREFIX_SIZE);
    if (server->log_prefix == nullptr) {
        qv_free(server);
        return nullptr;
    }
    // Zero is a valid descriptor. Left at zero, these fields would make stop_rux_server shut down
    // descriptor 0.
    server->listen_socket = -1;
    server->admin_socket = -1;
    server->use_concordance = RUX_SERVER_USE_CONCORDANCE;
    server->max_wildcard_expansions = RUX_SERVER_MAX_WILDCARD_EXPANSIONS;
    server->request_timeout = RUX_SERVER_REQUEST_TIMEOUT;
    server->limits = {RUX_REQUEST_MAX_DEPTH, RUX_REQUEST_MAX_TERMS, RUX_REQUEST_MAX_VALUES, RUX_REQUEST_MAX_EXPANSIONS};
    return server;
}

void rm_rux_server(rux_server *server, int32_t owner)
{
    (void)owner;
    if (server == nullptr)
        return;
    free_d_string(server->log_prefix);
    free_rux_server_statistics(server->statistics);
    // The parts below may be absent, so a server that was only partly set up can be freed here
    // too.
    if (server->queue != nullptr)
        rm_int_queue(server->queue, server->queue->owner);
    if (server->loaded_lock != nullptr)
        free_qvnlock(server->loaded_lock);
    if (server->index_lock != nullptr)
        free_qvrwlock(server->index_lock);
    if (server->stop_lock != nullptr)
        rm_qvlock(server->stop_lock);
    for (int32_t i = 0; server->workers != nullptr && i < server->nb_workers; i++)
        free_qvthread(server->workers[i]);
    qv_free(server->workers);
    qv_free(server->serving);
    // Closes any connection still held in the reader's slots, another reason for the workers to
    // have ended.
    free_rux_server_reader(server->reader);
    free_rux_peer_access(server->access);
    free_rux_peer_access(server->admin_access);
    free_qvthread(server->admin_thread);
    // qv_free runs no destructors.
    server->stopping.~atomic();
    server->shutdown_asked.~atomic();
    server->running.~atomic();
    qv_free(server);
}

void set_protocol_rux_server(rux_server *server, rux_protocol_o *protocol) { server->protocol = protocol; }
void set_rux_router_rux_server(rux_server *server, rux_router *router) { server->router = router; }
void set_tis_router_rux_server(rux_server *server, tis_router *router) { server->question_router = router; }

int set_log_prefix_rux_server(rux_server *server, const char *prefix)
{
    // A null prefix is stored as an empty one, which makes open_log_rux_server open no log.
    return strncpy_d_string(server->log_prefix, prefix == nullptr ? "" : prefix, RUX_SERVER_LOG_PREFIX_SIZE - 1);
}

// ---------------------------------------------------------------------------------------------- statistics

rux_server_statistics *init_rux_server_statistics(int32_t size)
{
    // add_entry_rux_server_statistics writes slot 0 before it compares with the size, so a ring
    // needs at least one slot.
    if (size < 1) {
        QV_RAISE(QV_ERR_ERROR, "Statistics ring of %d entries", size);
        return nullptr;
    }
    auto *ring = static_cast<rux_server_statistics *>(qv_alloc0(sizeof(rux_server_statistics)));
    if (ring == nullptr)
        return nullptr;
    ring->size = size;
    ring->lock = init_qvnlock();
    ring->times = static_cast<int32_t *>(qv_alloc0(sizeof(int32_t) * static_cast<uint64_t>(size)));
    ring->nb_docs = static_cast<int32_t *>(qv_alloc0(sizeof(int32_t) * static_cast<uint64_t>(size)));
    ring->requests = init_dd_string(static_cast<uint32_t>(size));
    // The zeroed ring lets free_rux_server_statistics release whichever parts were made.
    if (ring->lock == nullptr || ring->times == nullptr || ring->nb_docs == nullptr || ring->requests == nullptr) {
        free_rux_server_statistics(ring);
        return nullptr;
    }
    return ring;
}

void free_rux_server_statistics(rux_server_statistics *ring)
{
    if (ring == nullptr)
        return;
    if (ring->lock != nullptr)
        free_qvnlock(ring->lock);
    qv_free(ring->times);
    qv_free(ring->nb_docs);
    if (ring->requests != nullptr)
        rm_dd_string(ring->requests, ring->requests->owner);
    qv_free(ring);
}

int add_entry_rux_server_statistics(rux_server_statistics *ring, const char *text, int32_t count)
{
    // Redacted before the lock: the ring is read by the administration pages, which must
    // never show a credential.
    d_string *kept = init_d_string(100);
    // When redaction fails the entry is dropped; the raw text is never stored in its place.
    if (kept == nullptr || !redact_request_rux_protocol(kept, text == nullptr ? "" : text)) {
        free_d_string(kept);
        return 0;
    }
    const auto now = static_cast<int32_t>(time(nullptr));
    lock_qvnlock(ring->lock);
    const int32_t slot = ring->next;
    // The text goes first because it is the one step that can fail. On failure next does not move,
    // so the following entry tries the same slot.
    const int stored = set_at_dd_string(ring->requests, static_cast<uint32_t>(slot), get_buff_d_string(kept));
    if (stored) {
        ring->times[slot] = now;
        ring->nb_docs[slot] = count;
        // With 10 slots, the entry written to slot 9 sets next to 0 and wrapped to 1. From then on
        // next points at the oldest entry, the one to be overwritten.
        if (slot + 1 >= ring->size) {
            ring->next = 0;
            ring->wrapped = 1;
        } else {
            ring->next = slot + 1;
        }
    }
    unlock_qvnlock(ring->lock);
    free_d_string(kept);
    return stored ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------- logs

FILE *open_log_rux_server(const rux_server *server)
{
    // Both are needed: a log level above 0 without a prefix still keeps no log.
    if (server->log_level <= 0 || last_c_d_string(server->log_prefix) == 0)
        return nullptr;
    d_string *prefix = init_sprintf_d_string("%s.log.", get_buff_d_string(server->log_prefix));
    d_string *name = init_d_string(200);
    FILE *log = nullptr;
    if (prefix != nullptr && name != nullptr) {
        // The name is made with the file, owner-only, so no one else can open or replace it
        // between its creation and ours.
        const char *made = qv_tempfile_prefix(get_buff_d_string(prefix), name);
        if (made != nullptr && made[0] != '\0')
            log = fopen(made, "a");
    }
    free_d_string(prefix);
    free_d_string(name);
    // Reached for any failure above, a lack of memory included, so it is not confused with the
    // null of a server that keeps no logs.
    if (log == nullptr) {
        qv_fatal("can't open error log\n");
    }
    return log;
}

// ---------------------------------------------------------------------------------------------- stop

void stop_rux_server(rux_server *server)
{
    // While this is held no worker can change its entry in serving[], so each descriptor shut down
    // below is still the one its worker registered.
    if (server->stop_lock != nullptr)
        lock_qvlock(server->stop_lock);
    // Set under the lock: a worker that registers later sees the flag and refuses its connection,
    // and one that registered earlier is found by the loop below.
    server->stopping.store(1);
    // Shut down, never close: the descriptor stays the worker's until it lets it go, so it
    // cannot be reused under it. Reading only: a worker waiting for a line returns at once,
    // and the reply of the request it is answering still goes out.
    for (int32_t i = 0; server->serving != nullptr && i < server->nb_workers; i++)
        if (server->serving[i] >= 0)
            skt_shutdown(server->serving[i], SHUT_RD);
    if (server->listen_socket >= 0)
        skt_shutdown(server->listen_socket, SHUT_RDWR);   // wakes a waiting accept
    if (server->admin_socket >= 0)
        skt_shutdown(server->admin_socket, SHUT_RDWR);    // and the administration thread's
    if (server->stop_lock != nullptr)
        unlock_qvlock(server->stop_lock);
    // The accepting thread may be asleep in epoll_wait; woken, it tests the flag and leaves its
    // loop. The flag must already be set by then.
    wake_rux_server_reader(server->reader);
    // Workers waiting for an unloaded index look at the flag once woken.
    if (server->loaded_lock != nullptr) {
        // Notifying under the lock closes a gap: a worker that tested the flag just before it was
        // set, but does not wait yet, would otherwise miss the wake-up.
        lock_qvnlock(server->loaded_lock);
        notify_all_qvnlock(server->loaded_lock);
        unlock_qvnlock(server->loaded_lock);
    }
}

void request_stop_rux_server(rux_server *server)
{
    if (server == nullptr)
        return;
    // No lock is taken, since the signal may have interrupted the very thread that holds it. The
    // flag goes before the wake-up, or the loop could wake, find it clear and sleep again.
    server->stopping.store(1);
    wake_rux_server_reader(server->reader);
    // Without workers the accepting thread waits in accept, which the signal itself
    // interrupts; the listening socket is shut by the orderly stop that follows.
}

int is_stopping_rux_server(const rux_server *server) { return server->stopping.load() != 0; }

int serve_socket_rux_server(rux_server *server, int32_t worker, int32_t socket)
{
    // Without a table of workers there is nothing to register, and the caller goes on as if the
    // connection had been taken.
    if (server->serving == nullptr || worker < 0 || worker >= server->nb_workers)
        return 1;
    lock_qvlock(server->stop_lock);
    int taken = 1;
    // Letting go with -1 must work during a stop as well, so only a real socket is refused.
    if (socket >= 0 && server->stopping.load() != 0) {
        // Closed here, so after a 0 the caller must neither use nor close the socket.
        skt_close(socket);
        taken = 0;
    } else {
        server->serving[worker] = socket;
    }
    unlock_qvlock(server->stop_lock);
    return taken;
}
