// Loading by index kind, each kind's reader: a single index, a builder-only index, a main index
// with an auxiliary index or a live builder beside it, a set of local indexes, remote indexes.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "qvix/coll_context.h"
#include "qvix/field_mapping.h"
#include "qvix/qvix_kinds.h"
#include "qvix/query_speller.h"
#include "qvix/rux.h"
#include "qvix/rux_alph.h"
#include "qvix/rux_builder.h"
#include "qvix/rux_builder_source.h"
#include "qvix/rux_builder_state.h"
#include "qvix/rux_concordance.h"
#include "qvix/rux_error_log.h"
#include "qvix/rux_image.h"
#include "qvix/rux_index_files.h"
#include "qvix/rux_loader.h"
#include "qvix/rux_patch.h"
#include "qvix/rux_router.h"
#include "qvix/rux_source.h"
#include "qvix/rux_wildcard_expander.h"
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

rux *open_rux_source_kind(uint32_t tag, rux_loader *loader, plmr *record_pool, plmr *alph_pool)
{
    // This library's own kinds are there even where start-up skipped register_qvix_kinds
    // (a test or fuzz program that only loads); the initialisation guard makes the first
    // concurrent loads register them once, and a program that registered writes nothing.
    static const int own_kinds = register_qvix_source_kinds();
    (void)own_kinds;
    const rux_source_kind *kind = find_rux_source_kind(tag);
    if (kind == nullptr || kind->reader == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Index source kind %u is not registered.", tag);
        return nullptr;
    }
    return kind->reader(loader, record_pool, alph_pool);
}

namespace {

// A record in the pool when there is one (level 2), else on the heap.
rux *new_index(plmr *pool)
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
rux *new_set(plmr *pool, uint32_t n)
{
    rux *set = new_index(pool);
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
rux *new_remote(plmr *pool, const char *host, int32_t port)
{
    rux *remote = new_index(pool);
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
plmr *record_pool_for(const rux_loader *loader, plmr *record_pool)
{
    return loader->mmap_level == 2 ? record_pool : nullptr;
}

// The ids a word table names: its own after those of its parents.
uint64_t nb_words(const rux_alph *table)
{
    return table == nullptr ? 0 : table->nb_ids + nb_words(table->parent);
}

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

// A loaded local index whose Boolean terms have words, else null (the index released).
rux *with_named_boolean_terms(rux *index)
{
    if (index != nullptr && !boolean_terms_have_words(index)) {
        rm_rux(index, 0);
        return nullptr;
    }
    return index;
}

// A builder numbers its terms in its word table (after the ids of the table it was built
// over): a table holding fewer ids than the builder's bound names the wrong words, and the
// bound sizes the view's per-term tables only once it is weighed so. 1 when the view names
// its terms, 0 when the table cannot back the bound (reported) or memory ran out.
int name_builder_terms(rux *index)
{
    if (nb_words(index->alph) < static_cast<uint32_t>(index->builder->term_id_bound)) {
        write_to_error_log_rux("index corrupted: %s numbers %d terms, its word table %llu\n",
                               get_buff_d_string(index->prefix), index->builder->term_id_bound,
                               static_cast<unsigned long long>(nb_words(index->alph)));
        return 0;
    }
    return make_term_view_rux_builder(index->builder);
}

// The builder-only index with its terms named, or null after the report (released).
rux *with_builder_words(rux *index)
{
    if (index == nullptr)
        return nullptr;
    if (name_builder_terms(index) == 0) {
        rm_rux(index, 0);
        return nullptr;
    }
    return with_named_boolean_terms(index);
}

// Loads prefix as one local index through the loader, which is left at kind 0 with that prefix.
rux *load_single_at(rux_loader *loader, const char *prefix, plmr *record_pool, plmr *alph_pool)
{
    loader->kind = RUX_LOADER_SINGLE;
    if (strcpy_d_string(loader->prefix, prefix) == 0)
        return nullptr;
    return open_rux_source_kind(RUX_SOURCE_MAPPED, loader, record_pool_for(loader, record_pool), alph_pool);
}

// The whole file mapped read-only and shared (length 0: no mapping). 1 when mapped or
// empty, 0 when it cannot be opened or mapped (*missing tells which).
int map_whole_file(const std::string &path, const unsigned char **address, uint64_t *length, bool *missing)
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

// A copy of a code, through its file form in memory; null when memory ran out.
hf_ascii *copy_code(const hf_ascii *code)
{
    std::string bytes(file_size_hf_ascii(code), '\0');
    auto *cursor = reinterpret_cast<unsigned char *>(bytes.data());
    mem_write_hf_ascii(&cursor, code);
    const auto *from = reinterpret_cast<const unsigned char *>(bytes.data());
    return mem_read_hf_ascii(&from, from + bytes.size());
}

// The concordance of a builder that keeps one, read as a loaded index reads its own: the
// builder's offsets and code, P.ccd mapped with the load-concordance flag, else kept open.
// 1, or 0 after "error in concordance\n" (P.ccd of another length) or "running out of
// memory\n".
int load_builder_concordance(rux *index, const rux_loader *loader, const std::string &prefix)
{
    const rux_builder *b = index->builder;
    const uint32_t F = static_cast<uint32_t>(b->nb_field_docs);
    if (b->concordance_level == 0 || b->ccd_code == nullptr)
        return 1;
    const std::string path = name_rux_index_file(prefix, RUX_FILE_CCD);
    const unsigned char *map = nullptr;
    uint64_t length = 0;
    bool missing = false;
    FILE *file = nullptr;
    if (loader->load_concordance != 0) {
        if (map_whole_file(path, &map, &length, &missing) == 0 && !missing) {
            write_to_error_log_rux("running out of memory\n");
            return 0;
        }
    } else if ((file = std::fopen(path.c_str(), "rb")) != nullptr) {
        struct stat st {};
        length = fstat(fileno(file), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    } else {
        missing = true;
    }
    if (missing)
        return 1;   // no text to show, as for an index without P.ccd
    rux_concordance *ccd = init_rux_concordance();
    if (ccd != nullptr) {
        ccd->map = map;   // the record owns the mapping or the stream from here on
        ccd->size = length;
        ccd->file = file;
    } else if (map != nullptr) {
        munmap(const_cast<unsigned char *>(map), length);
    } else if (file != nullptr) {
        p_fclose_rux(file);
    }
    if (ccd != nullptr && length != static_cast<uint64_t>(b->ccd_length)) {
        rm_rux_concordance(ccd);
        write_to_error_log_rux("error in concordance\n");
        return 0;
    }
    if (ccd == nullptr || (ccd->offsets = static_cast<uint64_t *>(qv_alloc0(sizeof(uint64_t) * (F + 1)))) == nullptr ||
        (ccd->coder = copy_code(b->ccd_code)) == nullptr) {
        rm_rux_concordance(ccd);
        write_to_error_log_rux("running out of memory\n");
        return 0;
    }
    for (uint32_t f = 0; f < F; f++)
        ccd->offsets[f] = get_at_dsz_tab(b->ccd_offsets, f);
    ccd->count = F;
    index->concordance = ccd;
    return 1;
}

// The live builder kept in P.bdr with the view the accessors read. Null when it cannot be
// restored.
rux_builder *load_builder_state(const std::string &prefix)
{
    rux_builder *builder = load_rux_builder(name_rux_index_file(prefix, RUX_FILE_BDR).c_str());
    if (builder != nullptr && make_view_rux_builder(builder) == 0) {
        rm_rux_builder(builder, 0);
        return nullptr;
    }
    return builder;
}

// The main index's mapped word table P.salph, or null when there is none: a builder's own
// table sits over it, and a mapped main index reads its words from it.
rux_alph *map_word_table_image(const char *path, plmr *pool)
{
    struct stat st {};
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return nullptr;
    return pool != nullptr ? get_mmap_rux_alph_with_plmr(path, pool) : get_mmap_rux_alph(path);
}

}  // namespace

rux *load_single_builder_from_loader_rux(rux_loader *loader, plmr *record_pool, plmr *alph_pool)
{
    (void)alph_pool;
    const std::string prefix = get_buff_d_string(loader->prefix);
    rux *index = new_index(record_pool_for(loader, record_pool));
    if (index == nullptr)
        return nullptr;
    if (strcpy_d_string(index->prefix, prefix.c_str()) == 0) {
        rm_rux(index, 0);
        return nullptr;
    }
    set_builder_source_rux(index, load_builder_state(prefix));
    if (index->builder == nullptr || load_builder_concordance(index, loader, prefix) == 0) {
        rm_rux(index, 0);
        return nullptr;
    }
    index->context_level = index->builder->context_level;
    index->has_concordance = index->builder->has_concordance;
    compute_doc_garbage_break_rux(index);
    // Field names come from the configuration the state kept: each numbered by its place.
    const coll_context *configuration = index->builder->configuration;
    if (configuration != nullptr) {
        index->fields = coll_context_to_field_mapping(configuration);
        if (index->fields == nullptr) {
            rm_rux(index, 0);
            return nullptr;
        }
    }
    // Contexts are found as in a loaded index: the index keeps its own copies of the tables.
    const rux_builder *b = index->builder;
    if (b->context_level > 1) {
        const uint64_t F = static_cast<uint64_t>(b->nb_field_docs), C = static_cast<uint64_t>(b->nb_contexts);
        // A pooled record's tables live in its pool: rm_rux leaves them to it.
        auto table_of = [&](uint64_t n) {
            void *t = index->pool != nullptr ? plmr_alloc(index->pool, sizeof(uint64_t) * n)
                                             : qv_alloc0(sizeof(uint64_t) * n);
            if (t != nullptr)
                std::memset(t, 0, sizeof(uint64_t) * n);
            return static_cast<uint64_t *>(t);
        };
        index->context_offsets = table_of(F + 1);
        index->context_table = table_of(C + 1);
        if (index->context_offsets == nullptr || index->context_table == nullptr) {
            rm_rux(index, 0);
            return nullptr;
        }
        for (uint64_t f = 0; f < F; f++)
            index->context_offsets[f] = get_at_dsz_tab(b->first_contexts, f);
        for (uint64_t c = 0; c < C; c++)
            index->context_table[c] = get_at_dsz_tab(b->context_offsets, c);
        index->nb_context_table = C;
    }
    bool missing = false;
    if (index->builder->context_level > 1 &&
        map_whole_file(name_rux_index_file(prefix, RUX_FILE_CTX), &index->ctx, &index->ctx_length, &missing) == 0 &&
        !missing) {
        write_to_error_log_rux("can't mmap ctx\n");
        rm_rux(index, 0);
        return nullptr;
    }
    // A builder answers terms through its word table: without P.alph it cannot answer at all.
    index->alph = load_rux_alph(name_rux_index_file(prefix, RUX_FILE_ALPH).c_str());
    if (index->alph == nullptr) {
        write_to_error_log_rux("can't find alph file %s.alph\n", prefix.c_str());
        rm_rux(index, 0);
        return nullptr;
    }
    if (loader->alph != nullptr) {
        index->alph->parent = loader->alph;
        loader->alph->count++;
    } else {
        loader->alph = index->alph;
        index->alph->count++;
    }
    if (loader->load_wildcard_expander != 0)
        index->expander = load_rux_wildcard_expander(name_rux_index_file(prefix, RUX_FILE_EXPO).c_str());
    if (last_c_d_string(loader->speller_config) > 0)
        index->speller = load_txt_query_speller(get_buff_d_string(loader->speller_config));
    // Over a table to come (a main index's image mapped after it) the terms are named when
    // the table is whole; until then the builder names none.
    if (nb_words(index->alph) >= static_cast<uint32_t>(index->builder->term_id_bound) &&
        make_term_view_rux_builder(index->builder) == 0) {
        rm_rux(index, 0);
        return nullptr;
    }
    return index;
}

rux *load_multi_from_loader_rux(rux_loader *loader, plmr *record_pool, plmr *alph_pool)
{
    const uint32_t n = get_nb_strings_d_strings(loader->multi_prefixes);
    rux *set = new_set(record_pool_for(loader, record_pool), n);
    if (set == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < n; i++) {
        const std::string prefix = get_at_d_strings(nullptr, loader->multi_prefixes, i);
        set->components[i] = load_single_at(loader, prefix.c_str(), record_pool, alph_pool);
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
        rux *set = new_set(pool, 0);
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
        return new_remote(pool, "", 0);
    rux *set = new_set(pool, n);
    if (set == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < n; i++) {
        set->components[i] = new_remote(pool, get_at_d_strings(nullptr, loader->vserver_hosts, i),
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

rux *load_builder_only_from_loader_rux(rux_loader *loader, plmr *record_pool, plmr *alph_pool)
{
    return with_builder_words(open_rux_source_kind(RUX_SOURCE_LIVE_BUILDER, loader, record_pool, alph_pool));
}

// The auxiliary index first, so that its word table becomes the shared one.
rux *load_main_aux_from_loader_rux(rux_loader *loader, plmr *record_pool, plmr *alph_pool)
{
    const std::string main_prefix = get_buff_d_string(loader->main_prefix);
    const std::string aux_prefix = get_buff_d_string(loader->aux_prefix);
    rux *set = new_set(record_pool_for(loader, record_pool), 2);
    if (set == nullptr)
        return nullptr;
    set->components[1] = load_single_at(loader, aux_prefix.c_str(), record_pool, alph_pool);
    if (set->components[1] != nullptr)
        set->components[0] = load_single_at(loader, main_prefix.c_str(), record_pool, alph_pool);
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

// The live builder of the auxiliary prefix beside the main index.
rux *load_main_builder_from_loader_rux(rux_loader *loader, plmr *record_pool, plmr *alph_pool)
{
    const std::string main_prefix = get_buff_d_string(loader->main_prefix);
    const std::string aux_prefix = get_buff_d_string(loader->aux_prefix);
    strcpy_d_string(loader->prefix, aux_prefix.c_str());
    rux *builder = open_rux_source_kind(RUX_SOURCE_LIVE_BUILDER, loader, record_pool, alph_pool);

    // The builder's table is the shared one when the loader had none: the main index then
    // reads its words from its image under that table.
    const bool over_builder = builder != nullptr && loader->alph != nullptr && loader->alph == builder->alph;
    const std::string image = name_rux_index_file(main_prefix, RUX_FILE_SALPH);
    strcpy_d_string(loader->alph_path, image.c_str());
    rux_alph *mapped = map_word_table_image(image.c_str(), alph_pool);
    if (mapped != nullptr) {
        if (loader->alph != nullptr) {
            loader->alph->parent = mapped;
        } else {
            loader->alph = mapped;
        }
    }
    builder = with_builder_words(builder);
    // Without the image only the builder's own words would answer for the main index.
    rux *main = nullptr;
    if (mapped != nullptr || !over_builder)
        main = with_named_boolean_terms(load_single_at(loader, main_prefix.c_str(), record_pool, alph_pool));
    else
        write_to_error_log_rux("can't load %s without its word table image %s\n", main_prefix.c_str(), image.c_str());
    if (main == nullptr && builder == nullptr)
        return nullptr;
    if (main != nullptr && builder != nullptr && main->tokenizer != nullptr && builder->tokenizer == nullptr) {
        builder->tokenizer = main->tokenizer;
        main->tokenizer->count++;
    }
    const uint32_t n = (main != nullptr) + (builder != nullptr);
    rux *set = new_set(record_pool_for(loader, record_pool), n);
    if (set == nullptr) {
        rm_rux(main, 0);
        rm_rux(builder, 0);
        return nullptr;
    }
    uint32_t at = 0;
    if (main != nullptr)
        set->components[at++] = main;
    if (builder != nullptr)
        set->components[at++] = builder;
    if (n == 2 && global_update_multi_rux(set, record_pool) == 0) {
        rm_rux(set, 0);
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
    return open_rux_source_kind(tag, loader, record_pool_for(loader, record_pool), alph_pool);
}
