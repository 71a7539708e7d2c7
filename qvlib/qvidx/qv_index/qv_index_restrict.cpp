/*
 * Narrows sets of documents by merging sorted id lists or by testing each document in turn.
 * get_bool_docs gathers the documents of each term and walks the groups side by side, marking the
 * ids found in all of them. restrict_query_qv_index first turns the caller's ids into internal
 * ones, then either intersects them with the postings of the terms or, when all terms are Boolean,
 * looks through each document's own Boolean terms. Both merges rely on ascending ids, and
 * restricted results leave as external ids.
 */
#include "qvidx/qv_index/qv_index_restrict.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_bool_query.h"
#include "qvidx/qv_index/qv_index_term_lookup.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

constexpr int32_t kAbsent = static_cast<int32_t>(QV_INDEX_DOCS_END);

// Frees the table on every way out of a function, a raised error that unwinds included. table is
// null when the allocation failed, so users test it first.
struct dl_tab_owner {
    dl_tab *table = init_dl_tab(16);
    ~dl_tab_owner() { free_dl_tab(table); }
};

bool has_type(uint32_t type, const uint32_t *types, uint32_t nb_types)
{
    return types != nullptr && std::find(types, types + nb_types, type) != types + nb_types;
}

// One Boolean term's documents and the walk's position in them.
struct term_cursor {
    std::vector<int32_t> docs;
    size_t at = 0;
    bool done() const { return at >= docs.size(); }
    uint32_t head() const { return static_cast<uint32_t>(docs[at]); }
};

// The group's cursor holding its smallest current document, or null when all are done.
term_cursor *smallest(std::vector<term_cursor> &group)
{
    term_cursor *best = nullptr;
    // The strict comparison lets the first of several cursors at the same document win; the others
    // keep it and offer it again later.
    for (term_cursor &c : group)
        if (!c.done() && (best == nullptr || c.head() < best->head()))
            best = &c;
    return best;
}

}  // namespace

// Runs a merge over the groups. With a first group of lists {2, 5} and {5, 9} and a second of {5,
// 8}, candidates come as 2, 5, 5, 9: 2 is missing from the second group, the first 5 is marked,
// the repeat meets 8 and marks nothing, and 9 uses up the second group and ends the walk.
int get_bool_docs(d_string *out, const internal_bool_query *query, const qv_index *index)
{
    if (out == nullptr || query == nullptr || index == nullptr || query->group_count == 0 ||
        query->group_sizes == nullptr || query->group_terms == nullptr)
        return 0;
    dl_tab_owner scratch;
    if (scratch.table == nullptr)
        QV_RAISE(QV_ERR_MEMORY, "Boolean documents: no memory for a term's list");
    std::vector<std::vector<term_cursor>> groups(query->group_count);
    for (uint32_t g = 1; g <= query->group_count; g++) {
        const uint32_t size = query->group_sizes[g];
        const uint32_t *terms = query->group_terms[g];
        for (uint32_t k = 0; terms != nullptr && k < size; k++) {
            // The scratch table is refilled for every term, so the list is copied out. A term
            // without documents gets no cursor; a group with no cursor at all is finished from the
            // start, and then no document is marked.
            const uint32_t n = get_docs_qv_index(scratch.table, terms[k], index);
            if (n == 0)
                continue;
            const int32_t *values = get_pointer_dl_tab(scratch.table);
            groups[g - 1].push_back(term_cursor{std::vector<int32_t>(values, values + n), 0});
        }
    }
    const uint64_t length = get_last_char_pos_d_string(out);
    for (;;) {
        term_cursor *lead = smallest(groups[0]);
        if (lead == nullptr)
            break;
        const uint32_t candidate = lead->head();
        lead->at++;
        bool everywhere = true, exhausted = false;
        for (size_t g = 1; g < groups.size() && !exhausted; g++) {
            // Candidates ascend, so ids below the current one can be dropped for good.
            for (term_cursor &c : groups[g])
                while (!c.done() && c.head() < candidate)
                    c.at++;
            term_cursor *low = smallest(groups[g]);
            if (low == nullptr) {
                exhausted = true;
                everywhere = false;
            } else if (low->head() == candidate) {
                low->at++;
            } else {
                everywhere = false;
            }
        }
        if (everywhere && set_at_d_string(out, candidate, 'x') == nullptr)
            QV_RAISE(QV_ERR_MEMORY, "Boolean documents: no memory for the marks of %u documents", candidate + 1);
        // With one group used up, no later candidate can be in every group.
        if (exhausted)
            break;
    }
    // The marks are bytes, not text: the length only covers the marked positions.
    if (get_last_char_pos_d_string(out) < length)
        set_last_char_pos_d_string(out, length);
    return 0;
}

void sort_docs_qv_index(int32_t *docs, float *weights, uint32_t count)
{
    if (docs == nullptr || count < 2)
        return;
    if (weights == nullptr) {
        std::sort(docs, docs + count);
        return;
    }
    std::vector<uint32_t> order(count);
    std::iota(order.begin(), order.end(), 0u);
    // Sorting positions rather than values lets one order serve both arrays: docs {7, 2, 5} give
    // the order {1, 2, 0}, so weights {a, b, c} become {b, c, a}. Equal ids keep their relative
    // order.
    std::stable_sort(order.begin(), order.end(), [docs](uint32_t a, uint32_t b) { return docs[a] < docs[b]; });
    std::vector<int32_t> sorted_docs(count);
    std::vector<float> sorted_weights(count);
    for (uint32_t i = 0; i < count; i++) {
        sorted_docs[i] = docs[order[i]];
        sorted_weights[i] = weights[order[i]];
    }
    std::copy(sorted_docs.begin(), sorted_docs.end(), docs);
    std::copy(sorted_weights.begin(), sorted_weights.end(), weights);
}

uint32_t merge_docs_qv_index(int32_t *out_docs, float *out_weights, const int32_t *docs,
                             const float *weights, uint32_t count, const int32_t *candidates,
                             uint32_t nb_candidates)
{
    uint32_t i = 0, j = 0, kept = 0;
    while (i < count && j < nb_candidates) {
        if (docs[i] < candidates[j]) {
            i++;
        } else if (candidates[j] < docs[i]) {
            j++;
        } else {
            // Only i moves on a match, so a repeated document is kept each time: docs {3, 5, 5, 9}
            // against {5, 9} keep 5, 5, 9. As kept never passes i, out_docs may be docs itself.
            out_docs[kept] = docs[i];
            if (out_weights != nullptr && weights != nullptr)
                out_weights[kept] = weights[i];
            kept++;
            i++;
        }
    }
    return kept;
}

void convert_to_universal_internal_ids_qv_index(int32_t *ids, uint32_t count, const qv_index *index)
{
    for (uint32_t i = 0; i < count; i++)
        ids[i] = static_cast<int32_t>(get_internal_universal_id_qv_index(ids[i], index));
}

void convert_to_external_ids_qv_index(int32_t *ids, uint32_t count, const qv_index *index)
{
    for (uint32_t i = 0; i < count; i++)
        ids[i] = get_external_id_qv_index(static_cast<uint32_t>(ids[i]), index);
}

uint32_t restrict_query_qv_index(int32_t *out_docs, float *out_weights, int32_t *docs, float *weights,
                                 uint32_t count, const uint32_t *terms, uint32_t nb_terms,
                                 const uint32_t *types, uint32_t nb_types, const qv_index *index)
{
    if (docs == nullptr || index == nullptr || count == 0)
        return 0;
    convert_to_universal_internal_ids_qv_index(docs, count, index);
    if (terms == nullptr)
        nb_terms = 0;
    // An empty term list counts as all Boolean; the last loop then does nothing and the result is
    // 0, with docs already converted.
    const bool all_boolean = std::all_of(terms, terms + nb_terms,
                                         [index](uint32_t t) { return is_a_bool_term_qv_index(t, index) != 0; });
    dl_tab_owner scratch;
    if (scratch.table == nullptr)
        QV_RAISE(QV_ERR_MEMORY, "Result restriction: no memory for a term's list");
    if (!all_boolean) {
        // Ordinary terms: their postings of the given types are the documents allowed.
        sort_docs_qv_index(docs, weights, count);
        std::vector<int32_t> candidates;
        const uint32_t width = index->td_width == 0 ? 1 : index->td_width;
        for (uint32_t k = 0; k < nb_terms; k++) {
            const uint32_t n = term_doc_list_qv_index(scratch.table, index, terms[k], 0);
            const int32_t *postings = get_pointer_dl_tab(scratch.table);
            // A posting takes width entries with the document id first. The division caps the
            // count at what the table holds: size 12 and width 3 allow 4 postings, read at 0, 3, 6
            // and 9.
            const uint32_t held = std::min<uint32_t>(n, scratch.table->size / width);
            for (uint32_t p = 0; p < held; p++) {
                const int32_t d = postings[static_cast<size_t>(p) * width];
                if (has_type(get_doc_type_qv_index(static_cast<uint32_t>(d), index), types, nb_types))
                    candidates.push_back(d);
            }
        }
        if (candidates.empty())
            return 0;
        std::sort(candidates.begin(), candidates.end());
        const uint32_t kept = merge_docs_qv_index(out_docs, out_weights, docs, weights, count,
                                                  candidates.data(), static_cast<uint32_t>(candidates.size()));
        convert_to_external_ids_qv_index(out_docs, kept, index);
        return kept;
    }
    // Unlike the branch above, this one keeps the caller's order of docs.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < count && nb_terms > 0; i++) {
        const uint32_t d = static_cast<uint32_t>(docs[i]);
        // An id that had no internal counterpart is dropped before its type is looked up.
        if (docs[i] == kAbsent || !has_type(get_doc_type_qv_index(d, index), types, nb_types))
            continue;
        const uint32_t n = get_bt_qv_index(scratch.table, d, index);
        const int32_t *bts = get_pointer_dl_tab(scratch.table);
        bool carries = false;
        for (uint32_t b = 0; b < n && !carries; b++)
            carries = std::find(terms, terms + nb_terms, static_cast<uint32_t>(bts[b])) != terms + nb_terms;
        if (!carries)
            continue;
        out_docs[kept] = get_external_id_qv_index(d, index);
        if (out_weights != nullptr && weights != nullptr)
            out_weights[kept] = weights[i];
        kept++;
    }
    return kept;
}
