#include "qvidx/services/update_server/idx_pdb.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "qvidx/services/settings/number_setting.h"
#include "qvix/client/timed_wire.h"
#include "qvix/serve/rux_peer_access.h"
#include "qvskt/skt.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_diag.h"

namespace {

constexpr uint32_t ACCEPT_POLL_US = 100000;   // how often the accept loop looks at the stop flag
constexpr int32_t QUEUE_POLL_MS = 100;        // and the workers

int32_t number_after(const std::string &line, size_t k) {
    int64_t v = 0;
    for (size_t i = k; i < line.size() && line[i] >= '0' && line[i] <= '9'; i++) {
        v = v * 10 + (line[i] - '0');
        if (v > INT32_MAX) return INT32_MAX;
    }
    return int32_t(v);
}

bool key(const std::string &line, const char *name) { return line.compare(0, strlen(name), name) == 0; }

// false at the first numeric value that is not a number (raised); the lines before it are kept.
bool config_lines(FILE *file, idx_config *c, bool all) {
    struct number_key {
        const char *name;
        int32_t *field;
        bool any;   // read by parse_config_file_idx_pdb too
    };
    int32_t forward_interval = -1;
    const number_key numbers[] = {
        {"updater_port=", &c->updater_port, true},
        {"pdb_debug=", &c->debug, false},
        {"pdb_update_port=", &c->update_port, false},
        {"pdb_server_port=", &c->server_port, false},
        {"pdb_nb_update_thread=", &c->nb_update_thread, false},
        {"pdb_nb_server_thread=", &c->nb_server_thread, false},
        {"pdb_sz_update_skt_queue=", &c->sz_update_skt_queue, false},
        {"pdb_forward_interval_ms=", &forward_interval, false},
    };
    bool ok = true;
    std::string line;
    for (int ch; ok;) {
        line.clear();
        while ((ch = fgetc(file)) != EOF && ch != '\n') line.push_back(char(ch));
        if (line.empty() && ch == EOF) break;
        while (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] != '#') {
            auto rest = [&](const char *name) { return line.c_str() + strlen(name); };
            bool number = false;
            for (const number_key &k : numbers) {
                if (number || (!all && !k.any) || !key(line, k.name)) continue;
                number = true;
                ok = read_number_setting("update server", k.name, rest(k.name), k.field) != 0;
            }
            if (number) {
            } else if (key(line, "updater_prefix=")) strcpy_d_string(c->updater_prefix, rest("updater_prefix="));
            else if (key(line, "updater_homedir=")) strcpy_d_string(c->updater_homedir, rest("updater_homedir="));
            else if (!all) {
            } else if (key(line, "pdb_prefix=")) strcpy_d_string(c->prefix, rest("pdb_prefix="));
            else if (key(line, "pdb_home=")) strcpy_d_string(c->home, rest("pdb_home="));
            else if (key(line, "pdb_mode=")) strcpy_d_string(c->mode, rest("pdb_mode="));
            else if (key(line, "pdb_bind_address=")) strcpy_d_string(c->bind_address, rest("pdb_bind_address="));
            else if (key(line, "pdb_allow=")) strcpy_d_string(c->allow, rest("pdb_allow="));
            else if (key(line, "pdb_update_servers=")) {
                std::string list = rest("pdb_update_servers=");
                size_t at = 0;
                while (at <= list.size()) {
                    size_t comma = list.find(',', at);
                    if (comma == std::string::npos) comma = list.size();
                    std::string host = list.substr(at, comma - at);
                    while (!host.empty() && host.front() == ' ') host.erase(0, 1);
                    while (!host.empty() && host.back() == ' ') host.pop_back();
                    if (!host.empty() && d_strings_add_str(c->update_servers, host.c_str())) c->nb_update_servers++;
                    at = comma + 1;
                }
            }
        }
        if (ch == EOF) break;
    }
    if (forward_interval >= 0) c->forward_interval_ms = uint32_t(forward_interval);
    return ok;
}

// One reply line within timeout microseconds (line feed not kept): false on time-out or end.
bool read_reply_line(int socket, std::string *line, uint32_t timeout) {
    line->clear();
    uint32_t budget = timeout;
    char ch;
    while (line->size() < 4096) {
        if (skt_wait(socket, SKT_READABLE, &budget) <= 0) return false;
        if (skt_read_some(socket, &ch, 1) != 1) return false;
        if (ch == '\n') return true;
        line->push_back(ch);
    }
    return false;
}

// Sends text to host:port and reads one reply line. Every wait of the write is bounded, so
// a downstream server that stops reading cannot hold its forwarding thread.
bool exchange(const char *host, int port, const char *text, size_t n, std::string *reply, uint32_t timeout) {
    int s = skt_open_with_timeout(host, port, timeout);
    if (s < 0) return false;
    bool ok = set_timed_wire(s) == 1 && write_bytes_timed_wire(s, text, n, timeout) == int64_t(n) &&
              read_reply_line(s, reply, timeout);
    skt_close(s);
    return ok;
}

void forwarding_thread(idx_pdb *pdb, size_t index) {
    const char *host = get_at_d_strings(nullptr, pdb->config->update_servers, uint32_t(index));
    std::string name = host;
    // A host listed twice is one server: only its first entry forwards, or two threads
    // would send it the same events side by side.
    bool repeated = false;
    for (size_t i = 0; i < index; i++)
        repeated = repeated || name == get_at_d_strings(nullptr, pdb->config->update_servers, uint32_t(i));
    uint64_t last_wake;
    {
        // From the mark the server set before starting the thread: a cycle asked for while
        // the thread was still starting is run, not taken as already done.
        std::lock_guard<std::mutex> hold(pdb->mutex);
        last_wake = pdb->seen[index];
    }
    for (;;) {
        uint64_t wake;
        {
            std::unique_lock<std::mutex> hold(pdb->mutex);
            pdb->changed.wait_for(hold, std::chrono::milliseconds(pdb->config->forward_interval_ms),
                                  [&] { return pdb->stop.load() || pdb->wake != last_wake; });
            if (pdb->stop.load()) return;
            wake = last_wake = pdb->wake;
        }
        if (!repeated) forward_once_idx_pdb(pdb, name.c_str());
        std::lock_guard<std::mutex> hold(pdb->mutex);
        pdb->seen[index] = wake;
        pdb->changed.notify_all();
    }
}

void worker_thread(idx_pdb *pdb) {
    while (!pdb->stop.load()) {
        int32_t s;
        if (!de_int_queue_with_timeout(pdb->queue, &s, QUEUE_POLL_MS)) continue;
        int may_write = is_allowed_socket_rux_peer_access(pdb->access, s);
        handle_connection_idx_pdb(pdb, s, 1, may_write);
        skt_close(s);
    }
}

int listen_for(idx_pdb *pdb) {
    if (!pdb->access) pdb->access = init_rux_peer_access(get_buff_d_string(pdb->config->allow));
    if (!pdb->access) return -1;
    pdb->listener = listen_rux_peer_access(get_buff_d_string(pdb->config->bind_address), pdb->config->update_port);
    if (pdb->listener < 0) return -1;
    {
        std::lock_guard<std::mutex> hold(pdb->mutex);
        pdb->port = skt_local_port(pdb->listener);
    }
    pdb->changed.notify_all();
    return 0;
}

void close_listener(idx_pdb *pdb) {
    if (pdb->listener >= 0) skt_close(pdb->listener);
    pdb->listener = -1;
    pdb->port = 0;
}

}  // namespace

idx_config *init_idx_config() {
    auto *c = new idx_config{};
    c->prefix = init_d_string(100);
    c->home = init_d_string(100);
    c->mode = init_d_string(100);
    c->update_servers = init_d_strings(16);
    c->updater_prefix = init_d_string(100);
    c->updater_homedir = init_d_string(100);
    c->bind_address = init_d_string(100);
    c->allow = init_d_string(100);
    c->forward_interval_ms = IDX_PDB_FORWARD_INTERVAL_MS;
    return c;
}

void free_idx_config(idx_config *c) {
    if (!c) return;
    for (d_string *s : {c->prefix, c->home, c->mode, c->updater_prefix, c->updater_homedir, c->bind_address, c->allow})
        free_d_string(s);
    rm_d_strings(c->update_servers, 0);
    delete c;
}

int parse_config_idx_pdb(FILE *file, idx_config *c) {
    if (!config_lines(file, c, true)) return 0;
    if (c->debug != 1) return 1;
    qv_diag(QV_DIAG_PROGRESS, "home=%s prefix=%s mode=%s\n", get_buff_d_string(c->home), get_buff_d_string(c->prefix),
            get_buff_d_string(c->mode));
    qv_diag(QV_DIAG_PROGRESS, "update_port=%d server_port=%d updater_port=%d\n", c->update_port, c->server_port,
            c->updater_port);
    qv_diag(QV_DIAG_PROGRESS, "nb_update_thread=%d nb_server_thread=%d nb_update_server=%d\n", c->nb_update_thread,
            c->nb_server_thread, c->nb_update_servers);
    qv_diag(QV_DIAG_PROGRESS, "sz_update_skt_queue=%d\n", c->sz_update_skt_queue);
    for (int32_t i = 0; i < c->nb_update_servers; i++)
        qv_diag(QV_DIAG_PROGRESS, "update_server %d: %s\n", i, get_at_d_strings(nullptr, c->update_servers, uint32_t(i)));
    return 1;
}

int parse_config_file_idx_pdb(FILE *file, idx_config *c) {
    if (!config_lines(file, c, false)) return 0;
    if (c->debug != 1) return 1;
    qv_diag(QV_DIAG_PROGRESS, "updater_prefix=%s\n", get_buff_d_string(c->updater_prefix));
    qv_diag(QV_DIAG_PROGRESS, "updater_homedir=%s\n", get_buff_d_string(c->updater_homedir));
    qv_diag(QV_DIAG_PROGRESS, "updater_port=%d\n", c->updater_port);
    return 1;
}

idx_pdb *init_idx_pdb() {
    auto *p = new idx_pdb{};
    p->config = init_idx_config();
    p->listener = -1;
    p->net_timeout = IDX_PDB_NET_TIMEOUT;
    return p;
}

idx_pdb *load_idx_pdb(const char *config_path) {
    FILE *f = fopen(config_path, "r");
    if (!f) return nullptr;
    idx_pdb *p = init_idx_pdb();
    const int read = parse_config_idx_pdb(f, p->config);
    fclose(f);
    if (!read) {
        free_idx_pdb(p);
        return nullptr;
    }
    p->data = load_idx_pdb_data(get_buff_d_string(p->config->home), get_buff_d_string(p->config->prefix));
    if (!p->data) {
        free_idx_pdb(p);
        return nullptr;
    }
    return p;
}

void free_idx_pdb(idx_pdb *p) {
    if (!p) return;
    close_listener(p);
    if (p->queue) rm_int_queue(p->queue, 0);
    free_rux_peer_access(p->access);
    free_idx_pdb_data(p->data);
    free_idx_config(p->config);
    delete p;
}

void handle_connection_idx_pdb(idx_pdb *pdb, int socket, int lock, int may_write) {
    // An error raised while answering (reading, storing) is this command's "ERR", never
    // the end of the server; the reply has no room for its text, so the log gets it.
    qv_error_trap trap{};
    set_qv_error_trap(&trap);
    uint32_t id = IDX_PDB_NONE;
    idx_command *c = nullptr;
    try {
        c = init_idx_command();
        const bool complete = parse_skt_idx_update_command(c, socket, nullptr) != 0;
        if (complete && !may_write && c->type == IDX_CMD_ADD_DOC)
            QV_RAISE(QV_ERR_ERROR, "update server: this peer may not add events\n");
        else if (complete)
            id = add_command_idx_pdb_data(pdb->data, c, lock);
    } catch (const std::exception &) {
        QV_RAISE(QV_ERR_ERROR, "update server: out of memory answering a command\n");
        id = IDX_PDB_NONE;
    }
    free_idx_command(c);
    unset_qv_error_trap(&trap);
    if (trap.nb_errors > 0) {
        qv_diag(QV_DIAG_WARNING, "update server: command failed: %s", trap.first);
        id = IDX_PDB_NONE;
    }
    const char *refused = "ERR\n";
    char reply[32];
    if (id != IDX_PDB_NONE) snprintf(reply, sizeof reply, "OK EVENTID=%u\n", id);
    const char *text = id == IDX_PDB_NONE ? refused : reply;
    skt_write_n_with_timeout(socket, text, int32_t(strlen(text)), IDX_PDB_NET_TIMEOUT);
}

uint32_t forward_once_idx_pdb(idx_pdb *pdb, const char *host) {
    static const char ask[] = "IDX_CMD=GET_LAST_EVENTID\nEND_IDX_CMD\n";
    int port = pdb->config->updater_port;
    bool debug = pdb->config->debug == 1;
    std::string reply;
    if (!exchange(host, port, ask, sizeof ask - 1, &reply, pdb->net_timeout) || reply.compare(0, 11, "OK EVENTID=") != 0) return 0;
    uint32_t last = uint32_t(number_after(reply, 11));
    if (debug) qv_diag(QV_DIAG_PROGRESS, "last=%u\n", last);
    d_strings *events = init_d_strings(IDX_PDB_FORWARD_BATCH);
    uint32_t n = get_events_idx_pdb_data(events, last + 1, IDX_PDB_FORWARD_BATCH, pdb->data);
    if (debug) qv_diag(QV_DIAG_PROGRESS, "nb_events=%u\n", n);
    uint32_t sent = 0;
    for (; sent < n && !pdb->stop.load(); sent++) {
        const char *text = get_at_d_strings(nullptr, events, sent);
        if (debug) qv_diag(QV_DIAG_PROGRESS, "event=%s\n", text);
        if (!exchange(host, port, text, strlen(text), &reply, pdb->net_timeout) || reply.compare(0, 2, "OK") != 0) break;
    }
    rm_d_strings(events, 0);
    return sent;
}

int start_server_idx_pdb(idx_pdb *pdb) {
    if (skt_init() != 0) return -1;
    if (strcmp(get_buff_d_string(pdb->config->mode), "master") != 0) return 0;
    uint32_t size = pdb->config->sz_update_skt_queue > 0 ? uint32_t(pdb->config->sz_update_skt_queue) : 1;
    if (!pdb->queue) pdb->queue = init_int_queue(size);
    size_t nb_forward = size_t(pdb->config->nb_update_servers);
    {
        std::lock_guard<std::mutex> hold(pdb->mutex);
        pdb->seen.assign(nb_forward, pdb->wake);
    }
    if (!pdb->queue || listen_for(pdb) != 0) return -1;
    std::vector<std::thread> threads;
    int32_t nb_workers = pdb->config->nb_update_thread > 0 ? pdb->config->nb_update_thread : 1;
    for (int32_t i = 0; i < nb_workers; i++) threads.emplace_back(worker_thread, pdb);
    for (size_t i = 0; i < nb_forward; i++) threads.emplace_back(forwarding_thread, pdb, i);
    while (!pdb->stop.load()) {
        int s = skt_accept_resting(pdb->listener, ACCEPT_POLL_US, &pdb->accept_rest, nullptr, nullptr, nullptr);
        if (s < 0) continue;   // a time-out or a rest: look at the stop flag again
        if (!en_int_queue(pdb->queue, s)) skt_close(s);   // full: dropped without a reply
    }
    {
        std::lock_guard<std::mutex> hold(pdb->mutex);
        pdb->changed.notify_all();
    }
    for (auto &t : threads) t.join();
    {
        std::lock_guard<std::mutex> hold(pdb->mutex);
        pdb->seen.clear();
    }
    int32_t s;
    while (de_int_queue(pdb->queue, &s)) skt_close(s);
    close_listener(pdb);
    return 0;
}

int start_update_idx_pdb(idx_pdb *pdb) {
    if (skt_init() != 0 || listen_for(pdb) != 0) return -1;
    while (!pdb->stop.load()) {
        int s = skt_accept_resting(pdb->listener, ACCEPT_POLL_US, &pdb->accept_rest, nullptr, nullptr, nullptr);
        if (s < 0) continue;
        handle_connection_idx_pdb(pdb, s, 0, is_allowed_socket_rux_peer_access(pdb->access, s));
        skt_close(s);
    }
    close_listener(pdb);
    return 0;
}

void stop_server_idx_pdb(idx_pdb *pdb) {
    std::lock_guard<std::mutex> hold(pdb->mutex);
    pdb->stop = 1;
    pdb->changed.notify_all();
}

int wait_port_idx_pdb(idx_pdb *pdb, uint32_t timeout_ms) {
    std::unique_lock<std::mutex> hold(pdb->mutex);
    pdb->changed.wait_for(hold, std::chrono::milliseconds(timeout_ms), [&] { return pdb->port.load() != 0 || pdb->stop.load(); });
    return pdb->port.load();
}

int run_forwarding_cycle_idx_pdb(idx_pdb *pdb, uint32_t timeout_ms) {
    std::unique_lock<std::mutex> hold(pdb->mutex);
    uint64_t target = ++pdb->wake;
    pdb->changed.notify_all();
    return pdb->changed.wait_for(hold, std::chrono::milliseconds(timeout_ms), [&] {
        for (uint64_t w : pdb->seen)
            if (w < target) return false;
        return true;
    }) ? 1 : 0;
}
