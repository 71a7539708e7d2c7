// Loading by index kind, the readers of a mapped file set's kinds: a set of local indexes, a
// main index with an auxiliary index, remote indexes; and what every kind's reader shares.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "qvix/index/field_mapping.h"
#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/index/rux_concordance.h"
#include "qvix/index/rux_error_log.h"
#include "qvix/index/rux_image.h"
#include "qvix/index/rux_index_files.h"
#include "qvix/index/rux_load_kinds.h"
#include "qvix/index/rux_loader.h"
#include "qvix/index/rux_patch.h"
#include "qvix/index/rux_router.h"
#include "qvix/index/rux_source.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvzp/hf_ascii.h"
#include "qvzp/hf_ascii_io.h"

namespace {

const rux_source_kind index_source_kinds[] = {
    // tag                    name                        reader                              relocator
    {RUX_SOURCE_MAPPED, "mapped index", load_single_from_loader_rux, nullptr},
    {RUX_SOURCE_SET, "set", load_multi_from_loader_rux, nullptr},
    {RUX_SOURCE_REMOTE, "remote", load_remote_from_loader_rux, nullptr},
    {RUX_SOURCE_MAIN_AUX, "main index with auxiliary", load_main_aux_from_loader_rux, nullptr},
};

}  // namespace

int register_index_source_kinds_rux_loader()
{
    int ok = 1;
    for (const rux_source_kind &kind : index_source_kinds)
        ok &= register_rux_source_kind(kind);
    return ok;
}

rux *open_rux_source_kind(uint32_t tag, rux_loader *loader, plmr *record_pool, plmr *alph_pool)
{
    // The kinds of a mapped file set are there even where start-up registered nothing (a test
    // or fuzz program that only loads); the initialisation guard makes the first concurrent
    // loads register them once. A live builder's kinds come with the build's registration.
    static const int own_kinds = register_index_source_kinds_rux_loader();
    (void)own_kinds;
    const rux_source_kind *kind = find_rux_source_kind(tag);
    if (kind == nullptr || kind->reader == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Index source kind %u is not registered.", tag);
        return nullptr;
    }
    return kind->reader(loader, record_pool, alph_pool);
}

rux *new_index_rux_loader(plmr *pool)
{
    if (pool == nullptr)
        return init_rux();
    auto *index = static_cast<rux *>(plmr_alloc(pool, sizeof(rux)));
    if (index == nullptr)
        return nullptr;
    std::memset(index, 0, sizeof *index);
    index->pool = pool;
    index->prefix = init_d_string_with_plmr(100, pool);
    return index->prefix == nullptr ? nullptr : index;
}

// A set record with room for n components, all empty.
rux *new_set_rux_loader(plmr *pool, uint32_t n)
{
    rux *set = new_index_rux_loader(pool);
    if (set == nullptr)
        return nullptr;
    set->kind = RUX_SET;
    const uint64_t bytes = sizeof(rux *) * (n == 0 ? 1 : n);
    set->components = static_cast<rux **>(pool != nullptr ? plmr_alloc(pool, bytes) : qv_alloc0(bytes));
    if (set->components == nullptr) {
        rm_rux(set, 0);
        return nullptr;
    }
    std::memset(set->components, 0, bytes);
    set->nb_components = n;
    return set;
}

// A remote index on host:port.
rux *new_remote_rux_loader(plmr *pool, const char *host, int32_t port)
{
    rux *remote = new_index_rux_loader(pool);
    if (remote == nullptr)
        return nullptr;
    remote->kind = RUX_REMOTE;
    remote->host = pool != nullptr ? plmr_init_d_string(256, pool) : init_d_string(256);
    if (remote->host == nullptr || strcpy_d_string(remote->host, host) == 0) {
        rm_rux(remote, 0);
        return nullptr;
    }
    remote->port = port;
    return remote;
}

// The record pool serves level 2 only; below it records are allocated one by one.
plmr *record_pool_rux_loader(const rux_loader *loader, plmr *record_pool)
{
    return loader->mmap_level == 2 ? record_pool : nullptr;
}

// The ids a word table names: its own after those of its parents.
uint64_t nb_words_rux_loader(const rux_alph *table)
{
    return table == nullptr ? 0 : table->nb_ids + nb_words_rux_loader(table->parent);
}

namespace {

// Boolean terms are shown by their words, and showing one without a word ends the process:
// an index whose Boolean lists (its own or its patch's) name terms its word table does not
// hold cannot be served. Checked where the word table is whole at load (a builder-only
// index, and the main index beside it over its image); a single index may be loaded before
// the table it was built over is set under its own. True when every term has its word;
// false after the report.
bool boolean_terms_have_words(const rux *index)
{
    const rux_alph *words = index->alph;
    auto named = [words](uint32_t id) { return words != nullptr && get_string_rux_alph(words, id) != nullptr; };
    const uint32_t nb_vdocs = get_nb_vdocs_rux(index);
    for (uint32_t v = 0; v < nb_vdocs; v++) {
        const uint32_t *ids = nullptr;
        const uint32_t n = general_get_bool_terms_rux(&ids, index, v);
        for (uint32_t i = 0; i < n; i++)
            if (!named(ids[i])) {
                write_to_error_log_rux("index corrupted: Boolean term %u of %s has no word\n", ids[i],
                                       get_buff_d_string(index->prefix));
                return false;
            }
    }
    const rux_patch *patch = index->patch;
    for (uint32_t i = 0; patch != nullptr && patch->bool_lists != nullptr && i < patch->nb_bool_lists; i++) {
        const auto id = static_cast<uint32_t>(get_at_dl_tab(patch->bool_lists, i));
        if (id != QV_NONE && !named(id)) {
            write_to_error_log_rux("index corrupted: Boolean term %u of the patch of %s has no word\n", id,
                                   get_buff_d_string(index->prefix));
            return false;
        }
    }
    return true;
}

}  // namespace

// A loaded local index whose Boolean terms have words, else null (the index released).
rux *with_named_boolean_terms_rux_loader(rux *index)
{
    if (index != nullptr && !boolean_terms_have_words(index)) {
        rm_rux(index, 0);
        return nullptr;
    }
    return index;
}

// Loads prefix as one local index through the loader, which is left at kind 0 with that prefix.
rux *load_single_at_rux_loader(rux_loader *loader, const char *prefix, plmr *record_pool, plmr *alph_pool)
{
    loader->kind = RUX_LOADER_SINGLE;
    if (strcpy_d_string(loader->prefix, prefix) == 0)
        return nullptr;
    return open_rux_source_kind(RUX_SOURCE_MAPPED, loader, record_pool_rux_loader(loader, record_pool), alph_pool);
}

// The whole file mapped read-only and shared (length 0: no mapping). 1 when mapped or
// empty, 0 when it cannot be opened or mapped (*missing tells which).
int map_whole_file_rux_loader(const std::string &path, const unsigned char **address, uint64_t *length, bool *missing)
{
    *address = nullptr;
    *length = 0;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    *missing = fd < 0;
    if (fd < 0)
        return 0;
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        close(fd);
        return 0;
    }
    if (st.st_size > 0) {
        void *map = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
        if (map == MAP_FAILED) {
            close(fd);
            return 0;
        }
        *address = static_cast<const unsigned char *>(map);
        *length = static_cast<uint64_t>(st.st_size);
    }
    close(fd);
    return 1;
}

// The main index's mapped word table P.salph, or null when there is none: a builder's own
// table sits over it, and a mapped main index reads its words from it.
rux_alph *map_word_table_image_rux_loader(const char *path, plmr *pool)
{
    struct stat st {};
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return nullptr;
    return pool != nullptr ? get_mmap_rux_alph_with_plmr(path, pool) : get_mmap_rux_alph(path);
}

rux *load_multi_from_loader_rux(rux_loader *loader, plmr *record_pool, plmr *alph_pool)
{
    const uint32_t n = get_nb_strings_d_strings(loader->multi_prefixes);
    rux *set = new_set_rux_loader(record_pool_rux_loader(loader, record_pool), n);
    if (set == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < n; i++) {
        const std::string prefix = get_at_d_strings(nullptr, loader->multi_prefixes, i);
        set->components[i] = load_single_at_rux_loader(loader, prefix.c_str(), record_pool, alph_pool);
        // The set's statistics and its searches read every slot: one missing member fails it.
        if (set->components[i] == nullptr) {
            write_to_error_log_rux("can't load index %s of the set\n", prefix.c_str());
            rm_rux(set, 0);
            return nullptr;
        }
    }
    if (global_update_multi_rux(set, record_pool) == 0) {
        rm_rux(set, 0);   // raised: a set without its statistics would answer wrong scores
        return nullptr;
    }
    return set;
}

rux *load_vserver_from_loader_rux(rux_loader *loader, plmr *record_pool)
{
    // Remote records hold no mapped data: they live on the heap at every level.
    (void)record_pool;
    plmr *pool = nullptr;
    if (get_is_dynamic_vsvr_rux() != 0) {
        // Components come from P.vid at each request, into each engine's own copy.
        rux *set = new_set_rux_loader(pool, 0);
        if (set == nullptr)
            return nullptr;
        set->nb_components = 0;
        set->host = init_d_string(256);
        set->segment_servers = init_dl_tab(100);
        set->segment_paths = init_d_strings(100);
        set->skip_interval = QV_NONE;
        if (set->host == nullptr || set->segment_servers == nullptr || set->segment_paths == nullptr) {
            rm_rux(set, 0);
            return nullptr;
        }
        return set;
    }
    const auto n = static_cast<uint32_t>(loader->nb_vservers);
    if (n == 0)
        return new_remote_rux_loader(pool, "", 0);
    rux *set = new_set_rux_loader(pool, n);
    if (set == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < n; i++) {
        set->components[i] = new_remote_rux_loader(pool, get_at_d_strings(nullptr, loader->vserver_hosts, i),
                                        get_at_dl_tab(loader->vserver_ports, i));
        if (set->components[i] == nullptr) {
            rm_rux(set, 0);
            return nullptr;
        }
    }
    // A segment is searched on components[server]: a number past the servers would read
    // past the component table.
    for (uint32_t i = 0; i < static_cast<uint32_t>(loader->nb_segments); i++) {
        const int32_t server = get_at_dl_tab(loader->segment_servers, i);
        if (server < 0 || static_cast<uint32_t>(server) >= n) {
            write_to_error_log_rux("segment %s names server %d of %u\n",
                                   get_at_d_strings(nullptr, loader->segment_paths, i), server, n);
            rm_rux(set, 0);
            return nullptr;
        }
    }
    if (loader->nb_segments > 0) {
        set->segment_servers = clone_dl_tab(loader->segment_servers);
        set->segment_paths = clone_d_strings(loader->segment_paths);
        set->nb_segments = static_cast<uint32_t>(loader->nb_segments);
        if (set->segment_servers == nullptr || set->segment_paths == nullptr) {
            rm_rux(set, 0);
            return nullptr;
        }
    }
    return set;
}

rux *load_remote_from_loader_rux(rux_loader *loader, plmr *record_pool, plmr *alph_pool)
{
    (void)alph_pool;   // remote indexes keep no word table here
    return load_vserver_from_loader_rux(loader, record_pool);
}

// The auxiliary index first, so that its word table becomes the shared one.
rux *load_main_aux_from_loader_rux(rux_loader *loader, plmr *record_pool, plmr *alph_pool)
{
    const std::string main_prefix = get_buff_d_string(loader->main_prefix);
    const std::string aux_prefix = get_buff_d_string(loader->aux_prefix);
    rux *set = new_set_rux_loader(record_pool_rux_loader(loader, record_pool), 2);
    if (set == nullptr)
        return nullptr;
    set->components[1] = load_single_at_rux_loader(loader, aux_prefix.c_str(), record_pool, alph_pool);
    if (set->components[1] != nullptr)
        set->components[0] = load_single_at_rux_loader(loader, main_prefix.c_str(), record_pool, alph_pool);
    loader->kind = RUX_LOADER_MAIN_AUX;
    // The global update reads both members: a pair with one missing is no index.
    if (set->components[0] == nullptr || set->components[1] == nullptr) {
        write_to_error_log_rux("can't load the main index %s with its auxiliary index %s\n", main_prefix.c_str(),
                               aux_prefix.c_str());
        rm_rux(set, 0);
        return nullptr;
    }
    if (global_update_multi_rux(set, record_pool) == 0) {
        rm_rux(set, 0);   // raised: a set without its statistics would answer wrong scores
        return nullptr;
    }
    return set;
}

namespace {

// What each loader kind loads. A kind not listed (nothing to load, or no kind at all) gives no
// index and raises nothing.
struct loader_source {
    int32_t loader_kind;
    uint32_t source_tag;
};

constexpr loader_source loader_sources[] = {
    {RUX_LOADER_SINGLE, RUX_SOURCE_MAPPED},
    {RUX_LOADER_BUILDER, RUX_SOURCE_BUILDER_ONLY},
    {RUX_LOADER_MAIN_AUX, RUX_SOURCE_MAIN_AUX},
    {RUX_LOADER_MAIN_BUILDER, RUX_SOURCE_ON_DEMAND},
    {RUX_LOADER_MULTI, RUX_SOURCE_SET},
    {RUX_LOADER_VSERVER, RUX_SOURCE_REMOTE},
};

}  // namespace

uint32_t source_kind_of_loader_rux(int32_t loader_kind)
{
    for (const loader_source &row : loader_sources)
        if (row.loader_kind == loader_kind)
            return row.source_tag;
    return QV_NONE;
}

rux *load_from_loader_rux(rux_loader *loader, plmr *record_pool, plmr *alph_pool)
{
    if (loader == nullptr)
        return nullptr;
    const uint32_t tag = source_kind_of_loader_rux(loader->kind);
    if (tag == QV_NONE)
        return nullptr;
    // Records come from the pool at level 2 only, whichever kind reads them.
    return open_rux_source_kind(tag, loader, record_pool_rux_loader(loader, record_pool), alph_pool);
}
