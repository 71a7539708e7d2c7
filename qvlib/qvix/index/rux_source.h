// rux_source: where a local index's documents, word counts, postings, contexts and
// concordance come from. Query code asks the source and never names what stands behind it:
// a mapped index (its own files, the record's tables) or a live builder (the builder's view).
// An index record with no source installed answers by its kind's default row: a local index
// is a mapped one, read inline from the record so the common case costs no call; a set
// answers record-wide questions through its first component. Kinds other than the mapped one install
// their row with their constructor (the live builder's: set_builder_source_rux,
// rux_builder_source.h). Each kind also has a row in the registry of source kinds, which
// names it and says how a loader opens one.
#pragma once

#include <cstdint>
#include <span>

#include "qvix/index/rux.h"
#include "qvix/index/rux_docs.h"
#include "qvstd/kind_registry.h"

struct d_string;
struct plmr;
struct rux_loader;
struct tokenizer_o;

// Kind tags.
constexpr uint32_t RUX_SOURCE_MAPPED = 0;         // the index's own files
constexpr uint32_t RUX_SOURCE_LIVE_BUILDER = 1;   // a builder's view, postings in its chunk file
constexpr uint32_t RUX_SOURCE_SET = 2;            // local indexes searched together, statistics summed
constexpr uint32_t RUX_SOURCE_REMOTE = 3;         // query servers, one per component, or a dynamic set
// A main index with the live builder beside it, as a builder server keeps them: what a
// request-named index is loaded as (rux_load_demand.h).
constexpr uint32_t RUX_SOURCE_ON_DEMAND = 4;
constexpr uint32_t RUX_SOURCE_MAIN_AUX = 5;       // a main index with an auxiliary index
constexpr uint32_t RUX_SOURCE_BUILDER_ONLY = 6;   // a live builder alone, its terms named at load

// A set's inverse-frequency figures as one source reads them.
struct rux_term_statistics {
    const uint32_t *global_df;   // per term over the set, or null
    uint32_t nb_global_df;       // entries of global_df
    uint32_t stat_nb_docs;       // documents of the set; 0 when none were given
};

// The slots, in slot order. Each takes the index record the source is installed on.
struct rux_source_slots {
    rux_docs *(*docs)(const rux *index);                                // the document table, or null
    uint32_t (*nb_terms)(const rux *index);                             // term ids the per-term tables cover
    const uint32_t *(*term_df)(const rux *index);                       // postings per term, or null
    const uint32_t *(*term_last_doc)(const rux *index);                 // last document per term, or null
    int32_t (*context_level)(const rux *index);                         // 0, 1 or 2
    int32_t (*has_concordance)(const rux *index);
    tokenizer_o *(*tokenizer)(const rux *index);                        // borrowed
    void (*term_statistics)(rux_term_statistics *out, const rux *index);
    // A set's figures, borrowed, beyond the record's global_df and document table. Empty: none.
    void (*set_statistics)(rux *index, uint32_t *global_df, uint32_t stat_nb_docs);
    // Appends the term's postings to out: their length, 0 after a raised error, QV_NONE for
    // none. Empty: the postings are read in place from P.toc, with its skip pairs.
    uint64_t (*copy_postings)(d_string *out, const rux *index, uint32_t term);
    int32_t (*auth_type)(const rux *index, uint32_t vdoc);              // empty or RUX_AUTH_TYPE_NOT_STORED: none kept
    int (*info_field)(d_string *value, const rux *index, uint32_t vdoc, const char *field);   // 1 when found
    int (*stored)(const rux *index);   // 1 when the index is its own file set (union, delete, update take it)
    void (*release)(rux *index, int32_t owner);                         // frees what the source holds; empty: nothing
    // The index that answers for the record's documents as a whole (their tokenizer,
    // concordance and access lists), borrowed. Empty: the record itself.
    const rux *(*first_leaf)(const rux *index) = nullptr;
};

// The mapped index's row: the record's own tables.
extern const rux_source_slots rux_mapped_source_slots;
// A set's row: the record's own tables (a set holds none), its first component's answers.
extern const rux_source_slots rux_set_source_slots;

// The index's source row (borrowed, static): the installed one, else its kind's default.
inline const rux_source_slots *source_of_rux(const rux *index)
{
    if (index->source != nullptr)
        return index->source;
    return index->kind == RUX_SET ? &rux_set_source_slots : &rux_mapped_source_slots;
}

// The index that answers for index's documents as a whole (first_leaf slot), borrowed.
inline const rux *first_leaf_of_rux(const rux *index)
{
    const rux_source_slots *source = source_of_rux(index);
    return source->first_leaf != nullptr ? source->first_leaf(index) : index;
}

// Inline fast paths: a mapped index answers from the record without a call.
inline rux_docs *docs_of_rux(const rux *index)
{
    return index->source == nullptr ? index->docs : index->source->docs(index);
}

inline int32_t context_level_of_rux(const rux *index)
{
    return index->source == nullptr ? index->context_level : index->source->context_level(index);
}

// The record's own figures, as a mapped index keeps them. A set's sums go with its summed
// count: a member loaded on its own has neither.
inline void get_record_term_statistics_rux(rux_term_statistics *out, const rux *index)
{
    out->global_df = index->global_df;
    out->nb_global_df = index->nb_global_df;
    out->stat_nb_docs = index->docs != nullptr && index->docs->stat_nb_docs > 0
                            ? static_cast<uint32_t>(index->docs->stat_nb_docs)
                            : 0;
}

// The source's figures. Inline: phrase weights read them for every document they score.
inline void get_term_statistics_of_rux(rux_term_statistics *out, const rux *index)
{
    if (index->source != nullptr)
        index->source->term_statistics(out, index);
    else
        get_record_term_statistics_rux(out, index);
}

// 1 when a term's postings are copied into the reader's buffer (no skip pairs, no sorted
// boundary), 0 when they are read in place from P.toc.
inline int copies_postings_rux(const rux *index)
{
    return index->source != nullptr && index->source->copy_postings != nullptr;
}

// The per-term tables, whoever keeps them.
uint32_t nb_terms_of_rux(const rux *index);
const uint32_t *term_df_of_rux(const rux *index);
const uint32_t *term_last_doc_of_rux(const rux *index);
// Document frequency and last document of a term from the source's own tables. 0 for a
// term the source has not seen.
uint32_t get_ft_rux(const rux *index, uint32_t term);
uint32_t get_last_doc_for_term_rux(const rux *index, uint32_t term);
// 1 when the index is a file set of its own (a mapped local index with its document table).
int is_stored_rux(const rux *index);
// Recomputes the summary of the index's document table: the first document of the first
// virtual document out of date order (the document count when none is), the smallest and
// largest date (end dates included when the table has them; QV_NONE and 0 when empty).
void compute_doc_garbage_break_rux(rux *index);

// Kinds. A reader opens an index of the kind from the loader's prefixes at the loader's level
// (records from record_pool when given): the record, or null after reporting. Images come
// with the index at level 2, so no kind has a relocator. Rows are added by the library's
// registration call (register_qvix_kinds, qvix_kinds.h) at start-up, before any thread; the
// loader maps its kind to a tag (source_kind_of_loader_rux, rux_loader.h) and opens every
// index, and every component of a set, through its kind's row, raising "Index source kind
// %u is not registered." for a kind without one.
using rux_source_reader = rux *(*)(rux_loader *loader, plmr *record_pool, plmr *alph_pool);
using rux_source_kind = kind_row<rux_source_reader, const void *>;
// Start-up only. 1, also for the same row again; 0 after "Index source kind %u is already
// registered." or "Too many index source kinds.".
int register_rux_source_kind(const rux_source_kind &kind);
const rux_source_kind *find_rux_source_kind(uint32_t tag);   // the kind's row (borrowed), or null
std::span<const rux_source_kind> rux_source_kinds();         // every row, in order of registration
