// The Boolean query record: its groups, per-term cursors, filters and life cycle.
#include "qvidx/qv_index/qv_index_bool_query.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_fsearch_query.h"
#include "qvidx/qv_index/qv_td_list.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"

namespace {

// Keeps the record's parallel per-group arrays in step: term ids, term counts and six cursor
// tables, where entry i of each belongs to term i of the group.
// set_group_count_internal_bool_query makes the outer arrays, set_group_internal_bool_query fills
// one group, and sort_ranking_terms_internal_bool_query then reorders terms and cursors together.
// Groups run 0 .. group_count inclusive, so each outer array has group_count + 1 entries. Release
// goes through release_groups, which leaves null pointers and a zero count, so a query can be
// emptied and filled again.
constexpr uint64_t text_capacity = 1000;
constexpr uint32_t set_capacity = 10;
constexpr uint32_t term_result_capacity = 10;

// The six cursor tables in field order, so they are made and released alike.
std::array<int32_t ***, 6> cursor_tables(internal_bool_query *q)
{
    // The addresses of the fields are returned, not their values, so callers can store a new table
    // or null straight into the record. A cursor table missing from this list would be neither
    // made, released nor sorted.
    return {&q->pos_consumed, &q->pos_offset, &q->pos_last_doc, &q->pos_aux_consumed, &q->pos_start,
            &q->pos_aux_offset};
}

// Frees the per-group arrays of groups 0 .. group_count and the tables holding them.
void release_groups(internal_bool_query *q)
{
    // Either array alone is enough to show that group_count is meant; with both null the count is
    // taken as 0 groups and the loops below free no inner arrays.
    const uint32_t groups = q->group_terms != nullptr || q->group_sizes != nullptr ? q->group_count + 1 : 0;
    if (q->group_terms != nullptr)
        for (uint32_t g = 0; g < groups; g++)
            qv_free(q->group_terms[g]);
    qv_free(q->group_terms);
    q->group_terms = nullptr;
    for (int32_t ***table : cursor_tables(q)) {
        if (*table != nullptr)
            for (uint32_t g = 0; g < groups; g++)
                qv_free((*table)[g]);
        qv_free(*table);
        *table = nullptr;
    }
    qv_free(q->group_sizes);
    q->group_sizes = nullptr;
    q->group_count = 0;
}

// A filler may have made only the term lists (the fielded preprocessing does): the sizes
// and cursor tables a group needs are made here, empty. False when memory ran out.
bool ensure_group_tables(internal_bool_query *q)
{
    // Widened before the addition, so the sum cannot wrap in 32 bits.
    const uint64_t groups = static_cast<uint64_t>(q->group_count) + 1;
    if (q->group_sizes == nullptr)
        q->group_sizes = static_cast<uint32_t *>(qv_alloc0(groups * sizeof(uint32_t)));
    bool ok = q->group_sizes != nullptr;
    for (int32_t ***table : cursor_tables(q)) {
        if (*table == nullptr)
            *table = static_cast<int32_t **>(qv_alloc0(groups * sizeof(int32_t *)));
        // A failure does not stop the loop, and tables already made stay in the query until
        // release_groups takes them.
        ok = ok && *table != nullptr;
    }
    return ok;
}

// Needs group_terms, group_sizes and all six cursor tables to exist, so ensure_group_tables must
// have succeeded first. The outer arrays stay, and the group can be filled again.
void release_group(internal_bool_query *q, uint32_t g)
{
    qv_free(q->group_terms[g]);
    q->group_terms[g] = nullptr;
    for (int32_t ***table : cursor_tables(q)) {
        qv_free((*table)[g]);
        (*table)[g] = nullptr;
    }
    q->group_sizes[g] = 0;
}

} // namespace

internal_bool_query *init_internal_bool_query()
{
    auto *q = static_cast<internal_bool_query *>(qv_alloc0(sizeof(internal_bool_query)));
    if (q == nullptr)
        return nullptr;
    q->text = init_d_string(text_capacity);
    q->required_sets = init_dl_tab(set_capacity);
    if (q->text == nullptr || q->required_sets == nullptr) {
        free_d_string(q->text);
        free_dl_tab(q->required_sets);
        qv_free(q);
        return nullptr;
    }
    return q;
}

int set_text_internal_bool_query(internal_bool_query *query, const char *text)
{
    if (strcpy_d_string(query->text, text == nullptr ? "" : text) == 0)
        return 0;
    query->text_set = 1;
    return 1;
}

// Only the count of required sets is reset, not the entries of the list. text_set and all_terms
// keep their values too.
void clear_internal_bool_query(internal_bool_query *query)
{
    release_groups(query);
    qv_free(query->doc_types);
    query->doc_types = nullptr;
    query->nb_doc_types = 0;
    clear_d_string(query->text);
    query->nb_required_sets = 0;
    query->searchable_bool = 0;
}

void free_internal_bool_query(internal_bool_query *query)
{
    if (query == nullptr)
        return;
    clear_internal_bool_query(query);
    free_d_string(query->text);
    free_dl_tab(query->required_sets);
    qv_free(query);
}

void rm_internal_bool_query(internal_bool_query *query)
{
    if (query == nullptr)
        return;
    // The pointer is taken out first because the record that holds it is freed before the attached
    // query is.
    fsearch_query *attached = query->fsearch;
    query->fsearch = nullptr;
    free_internal_bool_query(query);
    rm_fsearch_query(attached);
}

int set_group_count_internal_bool_query(internal_bool_query *query, uint32_t group_count)
{
    release_groups(query);
    // With this count, the 32-bit group_count + 1 in release_groups would wrap to 0. The earlier
    // groups are already gone at this point.
    if (group_count == UINT32_MAX)
        return 0;
    const uint64_t groups = static_cast<uint64_t>(group_count) + 1;
    query->group_sizes = static_cast<uint32_t *>(qv_alloc0(groups * sizeof(uint32_t)));
    query->group_terms = static_cast<uint32_t **>(qv_alloc0(groups * sizeof(uint32_t *)));
    bool ok = query->group_sizes != nullptr && query->group_terms != nullptr;
    for (int32_t ***table : cursor_tables(query)) {
        *table = static_cast<int32_t **>(qv_alloc0(groups * sizeof(int32_t *)));
        ok = ok && *table != nullptr;
    }
    query->group_count = group_count;
    if (!ok) {
        release_groups(query);
        return 0;
    }
    return 1;
}

int set_group_internal_bool_query(internal_bool_query *query, uint32_t g, const uint32_t *terms, uint32_t count,
                                  const qv_index *index)
{
    // The bound is inclusive: with group_count 2, g may be 0, 1 or 2.
    if (query->group_terms == nullptr || g > query->group_count || !ensure_group_tables(query))
        return 0;
    // The old arrays are freed before terms is read, so terms must not point into this group's own
    // array.
    release_group(query, g);
    if (count == 0)
        return 1;
    const uint64_t bytes = static_cast<uint64_t>(count) * sizeof(uint32_t);
    query->group_terms[g] = static_cast<uint32_t *>(qv_alloc(bytes));
    bool ok = query->group_terms[g] != nullptr;
    // Group 0 gets zeroed cursors as well, which lets the sort treat all groups alike.
    for (int32_t ***table : cursor_tables(query)) {
        (*table)[g] = static_cast<int32_t *>(qv_alloc0(bytes));
        ok = ok && (*table)[g] != nullptr;
    }
    if (!ok) {
        release_group(query, g);
        return 0;
    }
    memcpy(query->group_terms[g], terms, bytes);
    // For example, terms {7, 9} whose tdpos entries are 120 and 40 give pos_offset {120, 40} and
    // the same pos_start. The other four cursors keep their zeros.
    if (g > 0) {
        for (uint32_t i = 0; i < count; i++) {
            const int32_t start =
                index != nullptr && index->tdpos != nullptr ? get_at_dl_tab(index->tdpos, terms[i]) : 0;
            query->pos_offset[g][i] = start;
            query->pos_start[g][i] = start;
        }
    }
    // Written last, so a nonzero size means that the term array and all six cursor arrays are in
    // place.
    query->group_sizes[g] = count;
    return 1;
}

int sort_ranking_terms_internal_bool_query(internal_bool_query *query, const qv_index *index,
                                           const query_context *, query_engine *)
{
    if (query->group_terms == nullptr || query->group_sizes == nullptr)
        return 1;
    std::vector<std::pair<uint64_t, uint32_t>> order;
    std::vector<int32_t> moved;
    for (uint32_t g = 0; g <= query->group_count; g++) {
        const uint32_t n = query->group_sizes[g];
        if (n < 2 || query->group_terms[g] == nullptr)
            continue;
        try {
            // Both buffers are sized before anything is moved, so the group at hand is still
            // untouched if memory runs out here.
            order.resize(n);
            moved.resize(n);
        } catch (const std::bad_alloc &) {
            return 0;
        }
        for (uint32_t i = 0; i < n; i++)
            order[i] = {get_combined_ft_qv_index(query->group_terms[g][i], index), i};
        // Pairs are compared by frequency alone, and stability keeps equal terms in their given
        // order. Terms {7, 9, 4} with frequencies {50, 3, 50} sort to {(3, 1), (50, 0), (50, 2)},
        // which makes the group {9, 7, 4}.
        std::stable_sort(order.begin(), order.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        // The cursors belong to their term, so they move with it.
        auto permute = [&](auto *values) {
            if (values == nullptr)
                return;
            // Values are gathered in moved first, since writing in place would overwrite entries
            // still to be read. Term ids pass through int32_t and are cast back to their own type
            // on the way out.
            for (uint32_t i = 0; i < n; i++)
                moved[i] = static_cast<int32_t>(values[order[i].second]);
            for (uint32_t i = 0; i < n; i++)
                values[i] = static_cast<std::remove_reference_t<decltype(values[0])>>(moved[i]);
        };
        permute(query->group_terms[g]);
        for (int32_t ***table : cursor_tables(query))
            if (*table != nullptr)
                permute((*table)[g]);
    }
    return 1;
}

void clear_pos_bool_query(internal_bool_query *, const qv_index *) {}

boolean_term_result *init_boolean_term_result()
{
    auto *r = static_cast<boolean_term_result *>(qv_alloc0(sizeof(boolean_term_result)));
    if (r == nullptr)
        return nullptr;
    r->terms = init_d_strings(term_result_capacity);
    if (r->terms == nullptr) {
        qv_free(r);
        return nullptr;
    }
    return r;
}

void free_boolean_term_result(boolean_term_result *result)
{
    if (result == nullptr)
        return;
    rm_d_strings(result->terms, 0);
    qv_free(result);
}
