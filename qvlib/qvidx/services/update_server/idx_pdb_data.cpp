#include "qvidx/services/update_server/idx_pdb_data.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qvskt/skt.h"
#include "qvstd/pup_exception.h"

namespace {

constexpr char ADD_HEAD[] = "IDX_CMD=ADD_DOC";
constexpr char LAST_HEAD[] = "IDX_CMD=GET_LAST_EVENTID";
constexpr char END_LINE[] = "END_IDX_CMD";

bool starts(const char *line, size_t n, const char *word) {
    size_t k = strlen(word);
    return n >= k && memcmp(line, word, k) == 0;
}

bool equals(const char *line, size_t n, const char *word) { return n == strlen(word) && memcmp(line, word, n) == 0; }

uint32_t leading_number(const char *p, size_t n) {
    uint64_t v = 0;
    size_t i = 0;
    for (; i < n && p[i] >= '0' && p[i] <= '9'; i++) {
        v = v * 10 + uint64_t(p[i] - '0');
        if (v >= IDX_PDB_NONE) return IDX_PDB_NONE;
    }
    return i == 0 ? IDX_PDB_NONE : uint32_t(v);
}

// One line (without its line feed) into command; true when the command is over.
bool take_line(idx_command *c, const char *line, size_t n, bool first) {
    // Stored texts are NUL-closed and forwarded as such: a NUL would cut an event short
    // downstream and stall forwarding at it for good, so such a command is refused.
    if (memchr(line, '\0', n)) {
        c->complete = 0;
        return true;
    }
    if (first) {
        // The first line names the command: "IDX_CMD=" and one of the two words, whole.
        if (equals(line, n, ADD_HEAD)) c->type = IDX_CMD_ADD_DOC;
        else if (equals(line, n, LAST_HEAD)) c->type = IDX_CMD_GET_LAST_EVENTID;
        else return true;
        return false;
    }
    if (equals(line, n, END_LINE)) {
        c->complete = 1;
        return true;
    }
    if (starts(line, n, "EVENTID=")) c->event_id = leading_number(line + 8, n - 8);
    else if (starts(line, n, "DOCID=")) c->doc_id = leading_number(line + 6, n - 6);
    else if (!memcat_d_string(c->body, line, n) || !d_string_add_char(c->body, '\n')) return true;
    return false;
}

bool write_all_at(int fd, const char *p, size_t n, uint64_t at) {
    while (n > 0) {
        ssize_t k = pwrite(fd, p, n, off_t(at));
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        p += k, n -= size_t(k), at += uint64_t(k);
    }
    return true;
}

bool read_all_at(int fd, char *p, size_t n, uint64_t at) {
    while (n > 0) {
        ssize_t k = pread(fd, p, n, off_t(at));
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        p += k, n -= size_t(k), at += uint64_t(k);
    }
    return true;
}

std::string store_path(const char *home, const char *prefix, const char *ext) {
    return std::string(home) + "/" + prefix + ext;
}

}  // namespace

idx_command *init_idx_command() {
    auto *c = new idx_command{};
    c->body = init_d_string(100);
    clear_idx_command(c);
    return c;
}

void clear_idx_command(idx_command *c) {
    c->type = IDX_CMD_NONE;
    c->event_id = IDX_PDB_NONE;
    c->doc_id = IDX_PDB_NONE;
    c->complete = 0;
    clear_d_string(c->body);
}

void free_idx_command(idx_command *c) {
    if (!c) return;
    free_d_string(c->body);
    delete c;
}

int parse_text_idx_update_command(idx_command *c, const char *text, size_t n) {
    clear_idx_command(c);
    bool first = true;
    size_t at = 0;
    while (at < n) {
        const char *nl = static_cast<const char *>(memchr(text + at, '\n', n - at));
        if (!nl) break;   // a line the sender never ended does not count
        size_t len = size_t(nl - (text + at));
        if (take_line(c, text + at, len, first)) break;
        first = false;
        at += len + 1;
    }
    return c->complete;
}

int parse_skt_idx_update_command(idx_command *c, int socket, FILE *log, uint32_t timeout) {
    clear_idx_command(c);
    std::string pending;
    size_t at = 0;   // start of the first line not yet taken: no erase per line on long bodies
    char chunk[4096];
    uint32_t budget = timeout;
    bool first = true;
    for (;;) {
        size_t nl;
        while ((nl = pending.find('\n', at)) != std::string::npos) {
            if (log) {
                fwrite(pending.data() + at, 1, nl - at, log);
                fputc('\n', log);
            }
            bool over = take_line(c, pending.data() + at, nl - at, first);
            first = false;
            at = nl + 1;
            if (over) return c->complete;
            if (last_c_d_string(c->body) > IDX_CMD_MAX_BODY) return 0;
        }
        pending.erase(0, at);
        at = 0;
        if (pending.size() > IDX_CMD_MAX_BODY) return 0;
        if (skt_wait(socket, SKT_READABLE, &budget) <= 0) return 0;
        int64_t k = skt_read_some(socket, chunk, sizeof chunk);
        if (k <= 0) return 0;
        pending.append(chunk, size_t(k));
    }
}

ipdb_cache *init_ipdb_cache(uint32_t n) {
    auto *cache = new ipdb_cache{};
    cache->capacity = n == 0 ? 1 : n;
    cache->index.reserve(size_t(cache->capacity) * 5);
    cache->offsets.assign(cache->capacity, 0);
    cache->lengths.assign(cache->capacity, 0);
    cache->text = init_d_string(uint64_t(cache->capacity) * 100);
    if (!cache->text) {
        delete cache;
        return nullptr;
    }
    return cache;
}

void free_ipdb_cache(ipdb_cache *cache) {
    if (!cache) return;
    free_d_string(cache->text);
    delete cache;
}

int read_idpb_cache(d_string *text, uint32_t id, ipdb_cache *cache) {
    std::lock_guard<std::mutex> hold(cache->mutex);
    auto it = cache->index.find(id);
    if (it == cache->index.end()) return 0;
    const char *p = get_buff_d_string(cache->text) + cache->offsets[it->second];
    return memcpy_d_string(text, p, cache->lengths[it->second]) ? 1 : 0;
}

int write_ipdb_cache(ipdb_cache *cache, uint32_t id, const char *text, uint64_t length) {
    std::lock_guard<std::mutex> hold(cache->mutex);
    if (cache->index.count(id)) return 1;
    if (cache->count == cache->capacity) {
        cache->index.clear();
        clear_d_string(cache->text);
        cache->position = 0;
        cache->count = 0;
    }
    if (!memcpy_pos_d_string(cache->text, cache->position, text, length) ||
        !d_string_add_char_pos(cache->text, 0, cache->position + length))
        return 0;
    uint32_t slot = cache->count++;
    cache->offsets[slot] = cache->position;
    cache->lengths[slot] = length;
    cache->position += length + 1;
    cache->index[id] = slot;
    return 1;
}

idx_pdb_data *init_idx_pdb_data() {
    auto *d = new idx_pdb_data{};
    d->home = init_d_string(100);
    d->prefix = init_d_string(100);
    d->offsets.reserve(100000);
    d->lengths.reserve(100000);
    d->offsets.assign(1, 0);
    d->lengths.assign(1, 0);
    d->db = -1;
    d->dbx = -1;
    d->cache = init_ipdb_cache(IPDB_CACHE_STORE_SIZE);
    return d;
}

void free_idx_pdb_data(idx_pdb_data *d) {
    if (!d) return;
    if (d->db >= 0) close(d->db);
    if (d->dbx >= 0) close(d->dbx);
    if (d->lock) free_qvpthread_lock(d->lock);
    free_ipdb_cache(d->cache);
    free_d_string(d->home);
    free_d_string(d->prefix);
    delete d;
}

namespace {

// Reads the index file text into d; false when a line is inconsistent with ".db".
bool load_index(idx_pdb_data *d, const std::string &text, uint64_t db_size, uint64_t *kept) {
    size_t at = 0;
    *kept = 0;
    char head[sizeof ADD_HEAD];
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        if (nl == std::string::npos) break;   // torn last line: cut off by the caller
        std::string line = text.substr(at, nl - at);
        at = nl + 1;
        *kept = at;
        size_t c1 = line.find(','), c2 = c1 == std::string::npos ? c1 : line.find(',', c1 + 1);
        if (c2 == std::string::npos) continue;
        char *end = nullptr;
        unsigned long long id = strtoull(line.c_str(), &end, 10);
        unsigned long long off = strtoull(line.c_str() + c1 + 1, nullptr, 10);
        unsigned long long len = strtoull(line.c_str() + c2 + 1, nullptr, 10);
        if (id == 0 || id > uint64_t(d->last_event_id) + 1 || len < sizeof ADD_HEAD || off > db_size ||
            len > db_size - off)
            return false;
        if (!read_all_at(d->db, head, sizeof ADD_HEAD - 1, off) || memcmp(head, ADD_HEAD, sizeof ADD_HEAD - 1) != 0)
            return false;
        if (id == uint64_t(d->last_event_id) + 1) {
            d->offsets.push_back(off);
            d->lengths.push_back(len);
            d->last_event_id = uint32_t(id);
        } else {
            d->offsets[id] = off;
            d->lengths[id] = len;
        }
    }
    return true;
}

}  // namespace

idx_pdb_data *load_idx_pdb_data(const char *home, const char *prefix) {
    idx_pdb_data *d = init_idx_pdb_data();
    strcpy_d_string(d->home, home);
    strcpy_d_string(d->prefix, prefix);
    std::string db = store_path(home, prefix, ".db"), dbx = store_path(home, prefix, ".dbx");
    d->db = open(db.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    d->dbx = open(dbx.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    struct stat st{}, stx{};
    if (d->db < 0 || d->dbx < 0 || fstat(d->db, &st) != 0 || fstat(d->dbx, &stx) != 0) {
        free_idx_pdb_data(d);
        QV_RAISE(QV_ERR_ERROR, "can't open db file");
        return nullptr;
    }
    d->next_offset = uint64_t(st.st_size);
    std::string text;
    char buf[65536];
    // Only the bytes the file holds now: a device never ends.
    for (uint64_t at = 0; at < uint64_t(stx.st_size);) {
        ssize_t k = pread(d->dbx, buf, std::min<uint64_t>(sizeof buf, uint64_t(stx.st_size) - at), off_t(at));
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) break;
        text.append(buf, size_t(k));
        at += uint64_t(k);
    }
    uint64_t kept = 0;
    if (!load_index(d, text, d->next_offset, &kept)) {
        free_idx_pdb_data(d);
        QV_RAISE(QV_ERR_ERROR, "db data corrupt");
        return nullptr;
    }
    if (kept < text.size() && ftruncate(d->dbx, off_t(kept)) != 0) {
        free_idx_pdb_data(d);
        QV_RAISE(QV_ERR_ERROR, "can't open db file");
        return nullptr;
    }
    d->dbx_size = kept;
    d->lock = init_qvpthread_lock();
    if (!d->lock || !d->cache) {
        free_idx_pdb_data(d);
        return nullptr;
    }
    return d;
}

uint32_t add_command_idx_pdb_data(idx_pdb_data *d, const idx_command *c, int lock) {
    if (lock && qvpthread_lock_wrlock(d->lock) != 0) return IDX_PDB_NONE;
    uint32_t result = IDX_PDB_NONE;
    if (c->type == IDX_CMD_GET_LAST_EVENTID) {
        result = d->last_event_id;
    } else if (c->type == IDX_CMD_ADD_DOC && d->db >= 0 && d->dbx >= 0) {
        uint32_t id = d->last_event_id + 1;
        std::string event = std::string(ADD_HEAD) + "\nEVENTID=" + std::to_string(id) + "\n";
        event.append(get_buff_d_string(c->body), last_c_d_string(c->body));
        event.append(END_LINE).append("\n");
        std::string line = std::to_string(id) + "," + std::to_string(d->next_offset) + "," + std::to_string(event.size()) + "\n";
        // ".db" first: an index line always points at bytes already written. A failed index
        // append is cut back, so the store stays as it was.
        if (write_all_at(d->db, event.data(), event.size(), d->next_offset)) {
            ssize_t k = write(d->dbx, line.data(), line.size());
            if (k == ssize_t(line.size())) {
                d->offsets.push_back(d->next_offset);
                d->lengths.push_back(event.size());
                d->next_offset += event.size();
                d->dbx_size += line.size();
                d->last_event_id = id;
                result = id;
            } else if (k > 0) {
                (void)!ftruncate(d->dbx, off_t(d->dbx_size));
            }
        }
    }
    if (lock) qvpthread_lock_unlock(d->lock);
    return result;
}

int get_event_from_disk_idx_pdb_data(d_string *text, uint32_t id, idx_pdb_data *d) {
    if (id == 0 || id > d->last_event_id || d->db < 0) return 0;
    uint64_t n = d->lengths[id];
    if (!renew_d_string(text, n + 1)) return 0;   // and its closing NUL
    if (!read_all_at(d->db, get_buff_d_string(text), n, d->offsets[id])) return 0;
    set_last_char_pos_d_string(text, n);
    get_buff_d_string(text)[n] = 0;
    return 1;
}

uint32_t get_events_idx_pdb_data(d_strings *list, uint32_t start, uint32_t max, idx_pdb_data *d) {
    if (qvpthread_lock_rdlock(d->lock) != 0) return 0;
    uint32_t taken = 0;
    d_string *text = init_d_string(1000);
    for (uint32_t id = start == 0 ? 1 : start; taken < max && id <= d->last_event_id; id++) {
        if (!read_idpb_cache(text, id, d->cache)) {
            if (!get_event_from_disk_idx_pdb_data(text, id, d)) break;
            write_ipdb_cache(d->cache, id, get_buff_d_string(text), last_c_d_string(text));
        }
        if (!d_strings_add_str_with_length(list, get_buff_d_string(text), uint32_t(last_c_d_string(text)))) break;
        taken++;
    }
    free_d_string(text);
    qvpthread_lock_unlock(d->lock);
    return taken;
}

uint32_t last_event_id_idx_pdb_data(idx_pdb_data *d) {
    if (qvpthread_lock_rdlock(d->lock) != 0) return IDX_PDB_NONE;
    uint32_t id = d->last_event_id;
    qvpthread_lock_unlock(d->lock);
    return id;
}
