// The router and P.rtr, the global update of a set, and the document services of the
// loaded index that read through its patch.
#include "qvix/index/rux_router.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "qvix/index/field_mapping.h"
#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/index/rux_docs.h"
#include "qvix/index/rux_error_log.h"
#include "qvix/index/rux_loader.h"
#include "qvix/index/rux_patch.h"
#include "qvix/index/rux_source.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_fatal.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// A fresh tokenizer has count 0 for its one holder and is freed by a release at 1 or below:
// a second holder must leave it at 2, or the first release would free it under the other.
void share_tokenizer(tokenizer_o *tokenizer)
{
    tokenizer->count++;
    if (tokenizer->count == 1)
        tokenizer->count = 2;
}

uint32_t term_count(const rux *index)
{
    return nb_terms_of_rux(index);
}

// The global update's failures end the process, or under an error trap are raised and the
// update gives its failure value.
void fail(const char *message)
{
    qv_fatal_unless_trapped("%s", message);
}

// A zeroed table of n entries in the index's own region, so that its release matches.
uint32_t *new_global_table(rux *index, uint32_t n)
{
    const uint64_t size = static_cast<uint64_t>(std::max(n, 1u)) * sizeof(uint32_t);
    if (index->pool == nullptr) {
        qv_free(index->global_df);
        index->global_df = nullptr;
        return static_cast<uint32_t *>(qv_alloc0(size));
    }
    auto *table = static_cast<uint32_t *>(plmr_alloc(index->pool, size));
    if (table != nullptr)
        std::memset(table, 0, size);
    return table;
}

}  // namespace

rux_router *init_rux_router()
{
    return static_cast<rux_router *>(qv_alloc0(sizeof(rux_router)));
}

void rm_rux_router(rux_router *router, int32_t owner)
{
    if (router == nullptr)
        return;
    rm_rux_alph(router->alph, owner);
    rm_field_mapping(router->fields, owner);
    rm_tokenizer_o(router->tokenizer, owner);
    qv_free(router);
}

rux_router *create_from_component_rux_router(rux_alph *alph, field_mapping *fields, tokenizer_o *tokenizer)
{
    rux_router *router = init_rux_router();
    if (router == nullptr)
        return nullptr;
    router->alph = alph;
    if (alph != nullptr)
        alph->count++;
    router->fields = fields;
    if (fields != nullptr)
        fields->count++;
    router->tokenizer = tokenizer;
    if (tokenizer != nullptr)
        share_tokenizer(tokenizer);
    return router;
}

int build_from_rux_rux_router(const char *path, rux *index)
{
    if (index == nullptr || index->kind != RUX_LOCAL) {
        write_to_error_log_rux("router can only build from local rux\n");
        return 0;
    }
    // Without all three the file would not read back as a router.
    if (index->alph == nullptr || index->fields == nullptr || index->tokenizer == nullptr)
        return 0;
    FILE *file = std::fopen(path, "wb");
    if (file == nullptr)
        return 0;
    // The tokenizer is written under the tokenizer-file mutex.
    int ok = write_rux_alph(index->alph, file) && write_field_mapping(file, index->fields) &&
        TOK_O_write_rux(index->tokenizer, file);
    if (p_fclose_rux(file) != 0)
        ok = 0;
    return ok ? 1 : 0;
}

rux_router *read_rux_router(FILE *file)
{
    rux_router *router = init_rux_router();
    if (router == nullptr)
        return nullptr;
    router->alph = read_rux_alph(file);
    if (router->alph != nullptr)
        router->fields = read_field_mapping(file);
    if (router->fields != nullptr) {
        router->tokenizer = universal_read_tokenizer_o_rux(file);
        // The router is the tokenizer's one holder, as an index is of the one it reads.
        if (router->tokenizer != nullptr)
            router->tokenizer->count++;
    }
    if (router->tokenizer == nullptr) {
        rm_rux_router(router, 0);
        return nullptr;
    }
    return router;
}

rux_router *load_rux_router(const char *path)
{
    FILE *file = std::fopen(path, "rb");
    if (file == nullptr)
        return nullptr;
    rux_router *router = read_rux_router(file);
    p_fclose_rux(file);
    return router;
}

rux_router *get_router_rux(rux *index)
{
    if (index == nullptr || index->kind == RUX_REMOTE)
        return nullptr;
    if (index->kind == RUX_LOCAL) {
        if (index->alph == nullptr || index->fields == nullptr || index->tokenizer == nullptr)
            return nullptr;
        return create_from_component_rux_router(index->alph, index->fields, index->tokenizer);
    }
    const rux *picked = nullptr;
    uint32_t most = 0;
    field_mapping *fields = nullptr;
    tokenizer_o *tokenizer = nullptr;
    for (uint32_t i = 0; index->components != nullptr && i < index->nb_components; i++) {
        const rux *c = index->components[i];
        if (c == nullptr || c->kind != RUX_LOCAL)
            continue;
        if (picked == nullptr || term_count(c) > most) {
            picked = c;
            most = term_count(c);
        }
        if (c->fields != nullptr)
            fields = c->fields;
        if (get_tokenizer_o_rux(c) != nullptr)
            tokenizer = get_tokenizer_o_rux(c);
    }
    if (most == 0 || picked->alph == nullptr || fields == nullptr || tokenizer == nullptr)
        return nullptr;
    return create_from_component_rux_router(picked->alph, fields, tokenizer);
}

int global_update_multi_rux(rux *set, plmr *pool)
{
    (void)pool;
    if (set == nullptr || set->kind != RUX_SET) {
        fail("I can only update a set of index\n");
        return 0;
    }
    uint64_t nb_docs = 0;
    uint32_t nb_terms = 0;
    for (uint32_t i = 0; i < set->nb_components; i++) {
        const rux *c = set->components[i];
        if (c == nullptr || c->kind != RUX_LOCAL) {
            fail("can't apply global update on non-local index\n");
            return 0;
        }
        nb_docs += get_nb_docs_rux(c);
        nb_terms = std::max(nb_terms, term_count(c));
    }
    // The stored count is 32 bits wide; a sum beyond it would turn negative.
    const auto stat = static_cast<int32_t>(std::min<uint64_t>(nb_docs, INT32_MAX));
    for (uint32_t i = 0; i < set->nb_components; i++) {
        rux *c = set->components[i];
        uint32_t *table = new_global_table(c, nb_terms);
        if (table == nullptr) {
            fail("not enough memory for the global term frequencies\n");
            return 0;
        }
        c->global_df = table;
        c->nb_global_df = nb_terms;
        rux_docs *docs = docs_of_rux(c);
        if (docs != nullptr)
            docs->stat_nb_docs = stat;
        if (const rux_source_slots *source = source_of_rux(c); source->set_statistics != nullptr)
            source->set_statistics(c, table, static_cast<uint32_t>(stat));
    }
    // Each component adds the per-term counts of its source.
    for (uint32_t i = 0; i < set->nb_components; i++) {
        const rux *c = set->components[i];
        const uint32_t *df = term_df_of_rux(c);
        if (df == nullptr)
            continue;
        for (uint32_t t = 0; t < term_count(c); t++) {
            for (uint32_t k = 0; k < set->nb_components; k++) {
                uint32_t &sum = set->components[k]->global_df[t];
                sum = df[t] > UINT32_MAX - sum ? UINT32_MAX : sum + df[t];
            }
        }
    }
    return 1;
}

namespace {

// Loads the member at prefix with its own word table; when it cannot, ends the process, or
// under an error trap raises and gives null.
rux *load_member(rux_loader *loader, const char *prefix)
{
    rm_rux_alph(loader->alph, 0);
    loader->alph = nullptr;
    d_string *own = loader->prefix;
    loader->prefix = strdup_d_string(prefix);
    rux *index =
        loader->prefix != nullptr ? open_rux_source_kind(RUX_SOURCE_MAPPED, loader, nullptr, nullptr) : nullptr;
    free_d_string(loader->prefix);
    loader->prefix = own;
    if (index == nullptr)
        qv_fatal_unless_trapped("can't load index %s for the global update\n", prefix);
    return index;
}

// The members' word table goes with the update, done or failed.
void drop_words(rux_loader *loader)
{
    rm_rux_alph(loader->alph, 0);
    loader->alph = nullptr;
}

}  // namespace

int global_update_rux(rux_loader *loader)
{
    if (loader == nullptr || loader->kind != RUX_LOADER_MULTI) {
        fail("I can only update a set of local index\n");
        return 1;
    }
    loader->kind = RUX_LOADER_SINGLE;
    const uint32_t n = loader->multi_prefixes != nullptr ? get_nb_strings_d_strings(loader->multi_prefixes) : 0;
    uint64_t nb_docs = 0;
    for (uint32_t i = 0; i < n; i++) {
        rux *index = load_member(loader, get_at_d_strings(nullptr, loader->multi_prefixes, i));
        if (index == nullptr) {
            drop_words(loader);
            return 1;   // raised: the update's failure value
        }
        nb_docs += get_nb_docs_rux(index);
        rm_rux(index, 0);
    }
    const auto stat = static_cast<int32_t>(std::min<uint64_t>(nb_docs, INT32_MAX));
    for (uint32_t i = 0; i < n; i++) {
        const char *prefix = get_at_d_strings(nullptr, loader->multi_prefixes, i);
        rux *index = load_member(loader, prefix);
        if (index == nullptr) {
            drop_words(loader);
            return 1;   // raised: the update's failure value
        }
        if (index->docs != nullptr)
            index->docs->stat_nb_docs = stat;
        const int saved = save_rux(prefix, index);
        rm_rux(index, 0);
        if (saved != 0) {
            if (get_qv_error_trap() == nullptr)
                qv_fatal_text(nullptr);   // save_rux has reported
            QV_RAISE(QV_ERR_ERROR, "can't save index %s for the global update", prefix);
            drop_words(loader);
            return 1;
        }
    }
    drop_words(loader);
    return 0;
}

void get_term_statistics_rux(uint32_t *nb_docs, uint32_t *df, const rux *index, uint32_t term)
{
    const rux_docs *docs = docs_of_rux(index);
    // Sums and summed count go together; a stored count without sums (a member loaded on its
    // own) would weigh local frequencies against the whole set's documents.
    if (index->global_df != nullptr && docs != nullptr && docs->stat_nb_docs > 0) {
        *nb_docs = static_cast<uint32_t>(docs->stat_nb_docs);
        *df = term < index->nb_global_df ? index->global_df[term] : 0;
        return;
    }
    *nb_docs = get_nb_docs_rux(index);
    *df = index->term_df != nullptr && term < index->nb_terms ? index->term_df[term] : 0;
}

int list_urls_rux(FILE *out, const rux *index)
{
    if (index->kind == RUX_SET) {
        for (uint32_t i = 0; index->components != nullptr && i < index->nb_components; i++) {
            if (index->components[i] != nullptr && !list_urls_rux(out, index->components[i]))
                return 0;
        }
        return 1;
    }
    const uint32_t n = get_nb_vdocs_rux(index);
    for (uint32_t v = 0; v < n; v++) {
        const char *url = general_get_url_rux(index, v);
        if (index->patch != nullptr && is_deleted_url_rux_patch(index->patch, url))
            continue;
        if (std::fprintf(out, "%s\n", url) < 0)
            return 0;
    }
    return std::fflush(out) == 0 ? 1 : 0;
}

uint32_t get_bool_terms_rux(dl_tab *out, const rux *index, uint32_t vdoc)
{
    clear_dl_tab(out);
    const uint32_t *ids = nullptr;
    const uint32_t stored = index->docs != nullptr ? get_bool_terms_rux_docs(&ids, index->docs, vdoc) : 0;
    const rux_patch *patch = index->patch;
    uint32_t n = 0;
    for (uint32_t i = 0; i < stored; i++) {
        if (patch != nullptr && get_term_state_rux_patch(patch, ids[i]) != RUX_PATCH_UNCHANGED)
            continue;
        if (set_at_dl_tab(out, n++, static_cast<int32_t>(ids[i])) == nullptr)
            return 0;
    }
    if (patch == nullptr)
        return n;
    // The patch's own list: a run ended by QV_NONE; start 0 is the empty run.
    const auto start = vdoc < patch->nb_vdoc_starts ? static_cast<uint32_t>(get_at_dl_tab(patch->vdoc_starts, vdoc)) : 0;
    for (uint32_t k = start; k != 0 && k < patch->nb_bool_lists; k++) {
        const auto id = static_cast<uint32_t>(get_at_dl_tab(patch->bool_lists, k));
        if (id == QV_NONE)
            break;
        if (set_at_dl_tab(out, n++, static_cast<int32_t>(id)) == nullptr)
            return 0;
    }
    int32_t *values = get_pointer_dl_tab(out);
    std::sort(values, values + n, [](int32_t a, int32_t b) {
        return static_cast<uint32_t>(a) < static_cast<uint32_t>(b);
    });
    return n;
}
