// Loading by index kind, the readers of a live builder's kinds: a builder alone (P.bdr with its
// word table and concordance), a builder-only index, a main index with a live builder beside it.
#include "qvix/build/rux_load_builder.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "qvix/build/coll_context.h"
#include "qvix/index/field_mapping.h"
#include "qvix/index/query_speller.h"
#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/build/rux_builder.h"
#include "qvix/build/rux_builder_source.h"
#include "qvix/build/rux_builder_state.h"
#include "qvix/index/rux_concordance.h"
#include "qvix/index/rux_error_log.h"
#include "qvix/index/rux_index_files.h"
#include "qvix/index/rux_load_kinds.h"
#include "qvix/index/rux_loader.h"
#include "qvix/index/rux_router.h"
#include "qvix/index/rux_source.h"
#include "qvix/index/rux_wildcard_expander.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/plmr.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvzp/hf_ascii.h"
#include "qvzp/hf_ascii_io.h"

namespace {

// A builder numbers its terms in its word table (after the ids of the table it was built
// over): a table holding fewer ids than the builder's bound names the wrong words, and the
// bound sizes the view's per-term tables only once it is weighed so. 1 when the view names
// its terms, 0 when the table cannot back the bound (reported) or memory ran out.
int name_builder_terms(rux *index)
{
    if (nb_words_rux_loader(index->alph) < static_cast<uint32_t>(index->builder->term_id_bound)) {
        write_to_error_log_rux("index corrupted: %s numbers %d terms, its word table %llu\n",
                               get_buff_d_string(index->prefix), index->builder->term_id_bound,
                               static_cast<unsigned long long>(nb_words_rux_loader(index->alph)));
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
    return with_named_boolean_terms_rux_loader(index);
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
        if (map_whole_file_rux_loader(path, &map, &length, &missing) == 0 && !missing) {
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

}  // namespace

rux *load_single_builder_from_loader_rux(rux_loader *loader, plmr *record_pool, plmr *alph_pool)
{
    (void)alph_pool;
    const std::string prefix = get_buff_d_string(loader->prefix);
    rux *index = new_index_rux_loader(record_pool_rux_loader(loader, record_pool));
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
        map_whole_file_rux_loader(name_rux_index_file(prefix, RUX_FILE_CTX), &index->ctx, &index->ctx_length, &missing) == 0 &&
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
    if (nb_words_rux_loader(index->alph) >= static_cast<uint32_t>(index->builder->term_id_bound) &&
        make_term_view_rux_builder(index->builder) == 0) {
        rm_rux(index, 0);
        return nullptr;
    }
    return index;
}

rux *load_builder_only_from_loader_rux(rux_loader *loader, plmr *record_pool, plmr *alph_pool)
{
    return with_builder_words(open_rux_source_kind(RUX_SOURCE_LIVE_BUILDER, loader, record_pool, alph_pool));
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
    rux_alph *mapped = map_word_table_image_rux_loader(image.c_str(), alph_pool);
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
        main = with_named_boolean_terms_rux_loader(load_single_at_rux_loader(loader, main_prefix.c_str(), record_pool, alph_pool));
    else
        write_to_error_log_rux("can't load %s without its word table image %s\n", main_prefix.c_str(), image.c_str());
    if (main == nullptr && builder == nullptr)
        return nullptr;
    if (main != nullptr && builder != nullptr && main->tokenizer != nullptr && builder->tokenizer == nullptr) {
        builder->tokenizer = main->tokenizer;
        main->tokenizer->count++;
    }
    const uint32_t n = (main != nullptr) + (builder != nullptr);
    rux *set = new_set_rux_loader(record_pool_rux_loader(loader, record_pool), n);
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

