// Loading the index a request names, for that request only: a dynamic remote set read from
// P.vid, or an index kept by a builder server, read under its lock file. Either is reached
// through its directory opened below the index root without passing a symbolic link.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "qvix/index/rux_load_demand.h"

#include "qvix/index/rux.h"
#include "qvix/index/rux_engine.h"
#include "qvix/index/rux_error_log.h"
#include "qvix/index/rux_builder_server_lock.h"
#include "qvix/index/rux_index_files.h"
#include "qvix/index/rux_index_prefix.h"
#include "qvix/index/rux_loader.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/plmr.h"

namespace {

std::atomic<int32_t> builder_lock_wait_ms{30000};

// Widths of what one segment line may carry: the remote record's host and prefix strings.
constexpr size_t kHostMax = 255;
constexpr size_t kPathMax = 1023;
// A descriptor names a few segments; anything this large is not one.
constexpr long kVidMax = 16L << 20;

struct segment {
    std::string host;
    int32_t port;   // the query server's
    std::string path;
    uint32_t server;
};

bool is_regular_file(const std::string &path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The directory each engine's on-demand index was reached through, open while it is loaded:
// the index reads its files through it (lazily too) during the request.
std::mutex places_mutex;
std::unordered_map<const rux_engine *, rux_index_place *> places;

void keep_place(const rux_engine *engine, rux_index_place *place)
{
    std::lock_guard<std::mutex> hold(places_mutex);
    rux_index_place *&held = places[engine];
    free_rux_index_place(held);
    held = place;
}

void drop_place(const rux_engine *engine)
{
    rux_index_place *place = nullptr;
    {
        std::lock_guard<std::mutex> hold(places_mutex);
        const auto found = places.find(engine);
        if (found == places.end())
            return;
        place = found->second;
        places.erase(found);
    }
    free_rux_index_place(place);
}

// The request's name as components below the root: empty and "." components, which the
// request grammar lets through, dropped.
std::string below_root(const char *name)
{
    std::string relative;
    for (const char *p = name; *p != '\0';) {
        const char *end = std::strchr(p, '/');
        const std::string part = end == nullptr ? std::string(p) : std::string(p, static_cast<size_t>(end - p));
        if (!part.empty() && part != ".")
            relative += (relative.empty() ? "" : "/") + part;
        if (end == nullptr)
            break;
        p = end + 1;
    }
    return relative;
}

// The index's directory opened below the root: the place, or null after reporting (a link
// on the way or among the index's names, a missing directory).
rux_index_place *open_place(const char *name)
{
    rux_index_place *place = init_rux_index_place();
    const std::string root = get_index_root_rux();
    const std::string relative = below_root(name);
    if (place != nullptr && open_rux_index_place(place, root.c_str(), relative.c_str(), 0) == 1)
        return place;
    if (place != nullptr)
        write_to_error_log_rux(errno == ELOOP ? "the index %s is reached through a symbolic link: refused\n"
                                              : "can't open the directory of the index %s\n",
                               name);
    free_rux_index_place(place);
    return nullptr;
}

// The whole file into text; false with the reason when it cannot be read.
bool read_whole(const std::string &path, std::string *text, std::string *reason)
{
    // Opened without waiting and read only when it is a regular file: a pipe or device put
    // in its place must not hold the worker.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *reason = fd < 0 ? std::strerror(errno) : "Not a regular file";
        if (fd >= 0)
            close(fd);
        return false;
    }
    FILE *file = fdopen(fd, "rb");
    if (file == nullptr) {
        *reason = std::strerror(errno);
        close(fd);
        return false;
    }
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
        text->append(chunk, n);
        if (static_cast<long>(text->size()) > kVidMax) {
            std::fclose(file);
            *reason = "File too large";
            return false;
        }
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed)
        *reason = "Read error";
    return !failed;
}

// Every "segment, host, builder port , query port , path" of the descriptor. A field wider
// than the record that receives it, or a port out of range, leaves the segment out.
std::vector<segment> parse_segments(const std::string &text)
{
    std::vector<segment> found;
    std::unordered_map<std::string, uint32_t> servers;
    for (size_t at = text.find("segment,"); at != std::string::npos; at = text.find("segment,", at + 1)) {
        const char *line = text.c_str() + at;
        char host[kHostMax + 1] = "";
        char path[kPathMax + 1] = "";
        unsigned builder_port = 0, query_port = 0;
        int consumed = 0;
        if (std::sscanf(line, "segment, %255[^,], %u , %u %n", host, &builder_port, &query_port, &consumed) < 3)
            continue;
        if (query_port > 65535 || builder_port > 65535)
            continue;
        int path_end = 0;
        if (std::sscanf(line + consumed, ", %1023[^,\n]%n", path, &path_end) == 1) {
            const char next = line[consumed + path_end];
            if (std::strlen(path) == kPathMax && next != '\0' && next != ',' && next != '\n')
                continue;
        }
        char key[kHostMax + 16];
        std::snprintf(key, sizeof key, "%s:%d", host, static_cast<int>(query_port));
        const auto inserted = servers.emplace(key, static_cast<uint32_t>(servers.size()));
        found.push_back({host, static_cast<int32_t>(query_port), path, inserted.first->second});
    }
    return found;
}

// The engine's own remote set for this request: the shared record is never written, since
// other workers read it under the same shared lock.
rux *dynamic_set_of(const char *name, const std::string &path)
{
    rux *set = init_rux();
    if (set == nullptr)
        return nullptr;
    set->kind = RUX_SET;
    set->host = init_d_string(256);
    set->segment_servers = init_dl_tab(100);
    set->segment_paths = init_d_strings(100);
    if (set->host == nullptr || set->segment_servers == nullptr || set->segment_paths == nullptr ||
        strcpy_d_string(set->prefix, name) == 0) {
        rm_rux(set, 0);
        return nullptr;
    }
    std::string text, reason;
    const bool read = read_whole(path + ".vid", &text, &reason);
    const std::vector<segment> segments = read ? parse_segments(text) : std::vector<segment>{};
    uint32_t nb_servers = 0;
    for (const segment &s : segments)
        nb_servers = std::max(nb_servers, s.server + 1);
    if (nb_servers > 0) {
        set->components = static_cast<rux **>(qv_alloc0(sizeof(rux *) * nb_servers));
        if (set->components == nullptr) {
            rm_rux(set, 0);
            return nullptr;
        }
        for (uint32_t i = 0; i < nb_servers; i++) {
            rux *remote = init_rux();
            set->components[i] = remote;
            if (remote == nullptr) {
                rm_rux(set, 0);
                return nullptr;
            }
            set->nb_components = i + 1;
            remote->kind = RUX_REMOTE;
            remote->host = init_d_string(256);
            if (remote->host == nullptr || renew_d_string(remote->prefix, 1024) == 0) {
                rm_rux(set, 0);
                return nullptr;
            }
        }
        set->components[0]->nb_components = nb_servers;   // the component table's capacity
    } else {
        write_to_error_log_rux("Can't load the index file '%s.vid' : %s.\n", name,
                               !read ? reason.c_str() : text.empty() ? "Read 0 bytes" : "Contains no segments");
    }
    for (uint32_t i = 0; i < segments.size(); i++) {
        const segment &s = segments[i];
        rux *remote = set->components[s.server];
        if (strcpy_d_string(remote->host, s.host.c_str()) == 0 || strcpy_d_string(remote->prefix, s.path.c_str()) == 0 ||
            set_at_dl_tab(set->segment_servers, i, static_cast<int32_t>(s.server)) == nullptr ||
            d_strings_add_str(set->segment_paths, s.path.c_str()) == 0) {
            rm_rux(set, 0);
            return nullptr;
        }
        remote->port = s.port;
    }
    set->nb_segments = static_cast<uint32_t>(segments.size());
    set->skip_interval = 0;
    return set;
}

bool ensure_on_demand_members(rux_engine *engine)
{
    if (engine->loader == nullptr)
        engine->loader = init_rux_loader();
    if (engine->demand_record_pool == nullptr)
        engine->demand_record_pool = init_plmr(100);
    if (engine->demand_alph_pool == nullptr)
        engine->demand_alph_pool = init_plmr(100);
    return engine->loader != nullptr && engine->demand_record_pool != nullptr && engine->demand_alph_pool != nullptr;
}

void drop_demand_index(rux_engine *engine)
{
    if (engine->demand_index != nullptr) {
        unlock_read_lock_rux_builder_server_lock(engine->demand_index->server_lock);
        engine->demand_index->server_lock = nullptr;
        rm_rux(engine->demand_index, 0);
        engine->demand_index = nullptr;
    }
    drop_place(engine);
}

}  // namespace

void set_builder_lock_wait_rux(int32_t milliseconds)
{
    builder_lock_wait_ms.store(milliseconds);
}

rux *load_index_on_demand_rux(rux_engine *engine, rux *index, const char *prefix)
{
    if (engine == nullptr)
        return nullptr;
    const bool dynamic = index != nullptr && get_is_dynamic_vsvr_rux() != 0;
    if (dynamic && engine->on_demand != 0 && engine->demand_index != nullptr)
        return engine->demand_index;
    std::string path;
    if (resolve_request_prefix_rux(&path, prefix) == 0)
        return nullptr;
    drop_demand_index(engine);
    engine->on_demand = 0;
    rux_index_place *place = open_place(prefix);
    if (place == nullptr)
        return nullptr;
    // Its files through the directory just opened, its lock file by its name, as the builder
    // server names it.
    const std::string files = get_buff_d_string(place->files);
    if (dynamic) {
        engine->demand_index = dynamic_set_of(prefix, files);
        free_rux_index_place(place);   // the descriptor is read: nothing more is opened
        engine->on_demand = engine->demand_index != nullptr ? 1 : 0;
        return engine->demand_index;
    }

    d_string *lock_name = init_d_string(256);
    file_rwlock *lock = nullptr;
    if (lock_name != nullptr && get_rux_lock_filename(lock_name, path.c_str()) != 0)
        lock = read_lock_rux_builder_server_lock(get_buff_d_string(lock_name), builder_lock_wait_ms.load());
    free_d_string(lock_name);
    if (lock == nullptr) {
        write_to_error_log_rux("can't take the builder-server lock of %s\n", prefix);
        free_rux_index_place(place);
        return nullptr;
    }
    rux *loaded = nullptr;
    if ((is_regular_file(name_rux_index_file(files, RUX_FILE_SIDX)) ||
         is_regular_file(name_rux_index_file(files, RUX_FILE_BDR))) &&
        ensure_on_demand_members(engine)) {
        rux_loader *loader = engine->loader;
        clear_rux_loader(loader);
        set_mmap_level_rux_loader(loader, 2);
        if (set_main_builder_prefix_rux_loader_2(loader, files.c_str()) != 0)
            loaded = load_from_loader_rux(loader, engine->demand_record_pool, engine->demand_alph_pool);
    }
    if (loaded == nullptr) {
        unlock_read_lock_rux_builder_server_lock(lock);
        free_rux_index_place(place);
        return nullptr;
    }
    loaded->server_lock = lock;
    engine->demand_index = loaded;
    keep_place(engine, place);
    return loaded;
}

rux *current_index_rux(rux_engine *engine, rux *index)
{
    if (engine == nullptr)
        return index;
    if (index == nullptr)
        return engine->demand_index;
    // Workers configure their own copies, so the shared record stays empty; a request that
    // read a descriptor searches that copy.
    if (get_is_dynamic_vsvr_rux() != 0 && engine->on_demand != 0 && engine->demand_index != nullptr &&
        index != engine->demand_index && index->kind == RUX_SET && index->nb_components == 0)
        return engine->demand_index;
    return index;
}

void unload_dynamic_vsvr_rux(rux_engine *engine, rux *index)
{
    (void)index;   // the shared record is never written; the engine's copy is
    if (engine->demand_index != nullptr)
        clear_d_string(engine->demand_index->prefix);
    engine->on_demand = 0;
}

void release_on_demand_rux(rux_engine *engine)
{
    drop_demand_index(engine);
    engine->on_demand = 0;
    // The loader may hold a word table mapped in the pool: it lets go before the pool goes.
    if (engine->loader != nullptr)
        clear_rux_loader(engine->loader);
    if (engine->demand_record_pool != nullptr)
        clear_plmr(engine->demand_record_pool);
    if (engine->demand_alph_pool != nullptr)
        clear_plmr(engine->demand_alph_pool);
}

void rm_on_demand_rux(rux_engine *engine)
{
    if (engine == nullptr)
        return;
    release_on_demand_rux(engine);
    rm_rux_loader(engine->loader, 0);
    engine->loader = nullptr;
    free_plmr(engine->demand_record_pool);
    free_plmr(engine->demand_alph_pool);
    engine->demand_record_pool = engine->demand_alph_pool = nullptr;
}
