// The mapped index's and a set's source rows and the shell's accessors over any source.
#include "qvix/index/rux_source.h"

#include <algorithm>

#include "qvix/index/rux_docs.h"
#include "qvstd/qv_defs.h"

namespace {

// Filled at start-up by the registration call; read without a lock afterwards.
constinit kind_registry<rux_source_reader, const void *> registered_kinds({
    .unknown = "Unknown index source kind.",
    .duplicate = "Index source kind %u is already registered.",
    .full = "Too many index source kinds.",
});

rux_docs *docs_mapped(const rux *index) { return index->docs; }
uint32_t nb_terms_mapped(const rux *index) { return index->nb_terms; }
const uint32_t *term_df_mapped(const rux *index) { return index->term_df; }
const uint32_t *term_last_doc_mapped(const rux *index) { return index->term_last_doc; }
int32_t context_level_mapped(const rux *index) { return index->context_level; }
int32_t has_concordance_mapped(const rux *index) { return index->has_concordance; }
tokenizer_o *tokenizer_mapped(const rux *index) { return index->tokenizer; }

int info_field_mapped(d_string *value, const rux *index, uint32_t vdoc, const char *field)
{
    return get_info_field_rux_docs(value, index->docs, vdoc, field);
}

int stored_mapped(const rux *index) { return index->docs != nullptr; }

// A set answers for its documents as a whole through its first component, which may be a
// set in turn; a set without one answers itself.
const rux *first_leaf_set(const rux *index)
{
    if (index->nb_components == 0 || index->components == nullptr || index->components[0] == nullptr)
        return index;
    return first_leaf_of_rux(index->components[0]);
}

constexpr rux_source_slots mapped_slots = {
    .docs = docs_mapped,
    .nb_terms = nb_terms_mapped,
    .term_df = term_df_mapped,
    .term_last_doc = term_last_doc_mapped,
    .context_level = context_level_mapped,
    .has_concordance = has_concordance_mapped,
    .tokenizer = tokenizer_mapped,
    .term_statistics = get_record_term_statistics_rux,
    .set_statistics = nullptr,   // the record's global_df and its table's count are all there is
    .copy_postings = nullptr,    // read in place from P.toc
    .auth_type = nullptr,        // a stored document table has no column for the types
    .info_field = info_field_mapped,
    .stored = stored_mapped,     // a set's is never asked: is_stored_rux takes local indexes only
    .release = nullptr,          // rm_rux frees the record's own tables (a set's, its components too)
    .first_leaf = nullptr,       // the record answers itself
};

// The inline paths read a set record's own fields as a mapped one's, so its row answers the
// same from them; only record-wide questions go to its first component.
constexpr rux_source_slots set_slots(rux_source_slots slots)
{
    slots.first_leaf = first_leaf_set;
    return slots;
}

}  // namespace

const rux_source_slots rux_mapped_source_slots = mapped_slots;
const rux_source_slots rux_set_source_slots = set_slots(mapped_slots);

uint32_t nb_terms_of_rux(const rux *index) { return source_of_rux(index)->nb_terms(index); }
const uint32_t *term_df_of_rux(const rux *index) { return source_of_rux(index)->term_df(index); }
const uint32_t *term_last_doc_of_rux(const rux *index) { return source_of_rux(index)->term_last_doc(index); }

uint32_t get_ft_rux(const rux *index, uint32_t term)
{
    const rux_source_slots *source = source_of_rux(index);
    const uint32_t *df = source->term_df(index);
    return df != nullptr && term < source->nb_terms(index) ? df[term] : 0;
}

uint32_t get_last_doc_for_term_rux(const rux *index, uint32_t term)
{
    const rux_source_slots *source = source_of_rux(index);
    const uint32_t *last = source->term_last_doc(index);
    return last != nullptr && term < source->nb_terms(index) ? last[term] : 0;
}

int is_stored_rux(const rux *index)
{
    return index->kind == RUX_LOCAL && source_of_rux(index)->stored(index);
}

void compute_doc_garbage_break_rux(rux *index)
{
    rux_docs *docs = docs_of_rux(index);
    if (docs == nullptr)
        return;
    const uint32_t v_count = docs->nb_vdocs;
    const bool to_dates = docs->has_to_dates != 0 && docs->to_dates != nullptr;
    int32_t boundary = static_cast<int32_t>(docs->nb_docs);
    int32_t smallest = static_cast<int32_t>(QV_NONE);
    int32_t largest = 0;
    for (uint32_t i = 0; i < v_count && docs->dates != nullptr; i++) {
        smallest = std::min(smallest, static_cast<int32_t>(docs->dates[i]));
        largest = std::max(largest, static_cast<int32_t>(docs->dates[i]));
        if (to_dates) {
            smallest = std::min(smallest, static_cast<int32_t>(docs->to_dates[i]));
            largest = std::max(largest, static_cast<int32_t>(docs->to_dates[i]));
        }
    }
    // The order key is the end date under flag 1 and the date under flag 0; a date of 0 is
    // no date and never breaks the order.
    const uint32_t *keys = docs->has_to_dates == 1 ? docs->to_dates : docs->has_to_dates == 0 ? docs->dates : nullptr;
    for (uint32_t i = 0; keys != nullptr && i + 1 < v_count; i++) {
        if (keys[i + 1] != 0 && keys[i + 1] < keys[i]) {
            boundary = static_cast<int32_t>(docs->first_doc[i + 1]);
            break;
        }
    }
    docs->sorted_until = boundary;
    docs->min_date = smallest;
    docs->max_date = largest;
}

int register_rux_source_kind(const rux_source_kind &kind)
{
    return registered_kinds.add(kind);
}

const rux_source_kind *find_rux_source_kind(uint32_t tag)
{
    return registered_kinds.find(tag);
}

std::span<const rux_source_kind> rux_source_kinds()
{
    return registered_kinds.rows();
}
