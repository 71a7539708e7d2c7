// Concept counts of a result set. See rux_concept_counts.h.
#include "qvix/query/rux_concept_counts.h"

#include <vector>

#include "qvix/index/rux_concept_types.h"
#include "qvmemd/mem.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvstd/tables_2d.h"

// Counts how often concept types and Boolean terms occur in a result set, with one table doing two
// jobs: a type's cell is 0 until the type is asked for, then 1 plus its count.
// populate_concept_type_mask must therefore run before any counting, since both counting functions
// skip a type whose cell is still 0. A counted term raises its own cell and that of its type, and
// the count then climbs through the parents. shown_concept_type_count takes the mark off again.
rux_concept_counts *init_rux_concept_counts()
{
    auto *counts = static_cast<rux_concept_counts *>(qv_alloc0(sizeof(rux_concept_counts)));
    if (counts == nullptr)
        return nullptr;
    counts->type_counts = init_dl_tab(100);
    counts->term_counts = init_dl_tab(100);
    if (counts->type_counts == nullptr || counts->term_counts == nullptr) {
        rm_rux_concept_counts(counts, 0);
        return nullptr;
    }
    return counts;
}

void clear_rux_concept_counts(rux_concept_counts *counts)
{
    counts->nb_types = 0;
    counts->nb_terms = 0;
    clear_dl_tab(counts->type_counts);
    clear_dl_tab(counts->term_counts);
}

void rm_rux_concept_counts(rux_concept_counts *counts, int32_t)
{
    if (counts == nullptr)
        return;
    free_dl_tab(counts->type_counts);
    free_dl_tab(counts->term_counts);
    qv_free(counts);
}

// Sets each cell of the subtree to 1 instead of adding, so asking for a type and then for its
// child leaves one mark on the child. A count already gathered there would be reset too.
int populate_concept_type_mask(rux_concept_counts *counts, const rux_concept_types *types, uint32_t type_id)
{
    if (type_id == QV_NONE)
        return 1;
    // The types form a tree (checked when they were built), but a walk with its own stack
    // and a step bound never recurses without end on a damaged table.
    std::vector<uint32_t> stack{type_id};
    uint64_t steps = 0;
    while (!stack.empty() && steps++ <= types->nb_types) {
        const uint32_t id = stack.back();
        stack.pop_back();
        if (id == 0 || id >= types->nb_types)
            continue;   // not a type: an unknown id must not grow the tables
        if (set_at_dl_tab(counts->type_counts, id, 1) == nullptr)
            return 0;
        if (counts->nb_types < id + 1)
            counts->nb_types = id + 1;
        const int32_t n = get_at_dl_tab(types->nb_children, id);
        // Pushed last to first, so that the children are popped in table order.
        for (int32_t c = n - 1; c >= 0; --c)
            stack.push_back(static_cast<uint32_t>(get_at_dl2_tab(types->children, id, static_cast<uint32_t>(c))));
    }
    return 1;
}

// Climbs from type_id to its ancestors. An unasked type ends its branch: asking marks whole
// subtrees, so in a consistent tree nothing above an unasked type was asked for.
void count_concept_type(rux_concept_counts *counts, const rux_concept_types *types, uint32_t type_id)
{
    std::vector<uint32_t> stack{type_id};
    uint64_t steps = 0;
    while (!stack.empty() && steps++ <= types->nb_types) {
        const uint32_t id = stack.back();
        stack.pop_back();
        if (get_at_dl_tab(counts->type_counts, id) == 0)
            continue;
        add_at_dl_tab(counts->type_counts, id, 1);
        const int32_t n = get_at_dl_tab(types->nb_parents, id);
        for (int32_t p = 0; p < n; ++p)
            stack.push_back(static_cast<uint32_t>(get_at_dl2_tab(types->parents, id, static_cast<uint32_t>(p))));
    }
}

// A word without a type, or with an unasked one, is a success that counts nothing. 0 means the
// term table could not grow; the type counts are then still untouched.
int count_concept_boolean_term(rux_concept_counts *counts, const rux_concept_types *types, uint32_t word_id)
{
    const uint32_t type = get_word_type_rux_concept_types(types, word_id);
    if (type == 0 || get_at_dl_tab(counts->type_counts, type) == 0)
        return 1;
    const int32_t seen = get_at_dl_tab(counts->term_counts, word_id);
    if (set_at_dl_tab(counts->term_counts, word_id, seen + 1) == nullptr)
        return 0;
    if (counts->nb_terms < word_id + 1)
        counts->nb_terms = word_id + 1;
    add_at_dl_tab(counts->type_counts, type, 1);
    const int32_t n = get_at_dl_tab(types->nb_parents, type);
    for (int32_t p = 0; p < n; ++p)
        count_concept_type(counts, types, static_cast<uint32_t>(get_at_dl2_tab(types->parents, type, static_cast<uint32_t>(p))));
    return 1;
}

uint32_t shown_concept_type_count(const rux_concept_counts *counts, uint32_t type_id)
{
    // A cell of 4 shows as 3; cells of 1 (asked, nothing found) and 0 (not asked) both show as 0.
    const int32_t count = get_at_dl_tab(counts->type_counts, type_id);
    return count > 1 ? static_cast<uint32_t>(count - 1) : 0;
}
