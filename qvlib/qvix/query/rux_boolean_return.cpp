// The Boolean return of a search. See rux_boolean_return.h.
#include "qvix/query/rux_boolean_return.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

#include "qvix/query/boolean_return_score.h"
#include "qvmemd/mem.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"

// Collects the Boolean terms of a result's documents, scores them and lists the best per requested
// prefix. Counting keeps one slot per distinct term with its occurrences and the prefix entry it
// falls under; ranking groups the slots by entry, scores them and appends the winners to the
// output list. compute_boolean_return runs both steps over a document array, while a caller
// meeting documents one by one may run them itself, clearing the counts between queries. Both
// steps need the same request, since the entries stored while counting index its prefixes, sorts
// and balances when ranking.
rux_boolean_return *init_rux_boolean_return()
{
    auto *list = static_cast<rux_boolean_return *>(qv_alloc0(sizeof(rux_boolean_return)));
    if (list == nullptr)
        return nullptr;
    list->terms = init_d_strings(100);
    list->counts = init_dl_tab(100);
    if (list->terms == nullptr || list->counts == nullptr) {
        rm_rux_boolean_return(list, 0);
        return nullptr;
    }
    return list;
}

// The counts table is left as it is: nb_terms bounds what is valid, and later additions overwrite
// the old values from index 0.
void clear_rux_boolean_return(rux_boolean_return *list)
{
    list->nb_terms = 0;
    clear_d_strings(list->terms);
}

void rm_rux_boolean_return(rux_boolean_return *list, int32_t)
{
    if (list == nullptr)
        return;
    rm_d_strings(list->terms, 0);
    free_dl_tab(list->counts);
    qv_free(list);
}

// nb_terms rises only after both stores worked, so a failure halfway leaves the list as it was and
// the next addition reuses the same index.
int add_rux_boolean_return(rux_boolean_return *list, const char *term, int32_t count)
{
    if (set_at_dl_tab(list->counts, list->nb_terms, count) == nullptr)
        return 0;
    if (set_at_d_strings(list->terms, list->nb_terms, term) == 0)
        return 0;
    ++list->nb_terms;
    return 1;
}

uint32_t boolean_return_entry(const char *term, const d_strings *prefixes, uint32_t nb_prefixes)
{
    uint32_t best = 0;
    size_t best_length = 0;
    for (uint32_t i = 0; i < nb_prefixes; ++i) {
        const char *prefix = get_at_d_strings(nullptr, prefixes, i);
        if (prefix == nullptr)
            continue;
        const size_t length = strlen(prefix);
        if (length == 0 || strncmp(term, prefix, length) != 0)
            continue;
        // The <= lets a later prefix of equal length win. For the term "abc" and the values "ab",
        // "a", "a", best goes 1, 2, 3, so entry 3 is returned.
        if (best == 0 || length <= best_length) {
            best = i + 1;
            best_length = length;
        }
    }
    return best;
}

namespace {

struct slot {
    uint32_t id;
    uint32_t count;
    uint32_t entry;
};

// Converts without leaving the 32-bit range, where a plain cast would be undefined: 2.9 gives 2,
// negative values and NaN give 0 through the negated test, and too large values give the maximum.
uint32_t truncated(double value)
{
    if (!(value > 0))
        return 0;
    if (value >= 4294967295.0)
        return 4294967295U;
    return static_cast<uint32_t>(value);
}

}   // namespace

struct boolean_return_counts {
    std::vector<slot> slots;                       // in order of first occurrence
    // Maps a term id to its index in slots.
    std::unordered_map<uint32_t, uint32_t> slot_of;
};

boolean_return_counts *init_boolean_return_counts()
{
    return new (std::nothrow) boolean_return_counts();
}

void clear_boolean_return_counts(boolean_return_counts *counts)
{
    counts->slots.clear();
    counts->slot_of.clear();
}

void free_boolean_return_counts(boolean_return_counts *counts)
{
    delete counts;
}

// The prefix search and string lookup happen once per distinct term; later occurrences, in this or
// another document, only raise the slot's count. An id without a string gets entry 0, like one no
// prefix takes.
int count_boolean_terms_boolean_return(boolean_return_counts *counts, uint32_t vdoc,
                                       const boolean_return_request &request, const boolean_term_source &source)
{
    const uint32_t *ids = nullptr;
    const uint32_t n = source.terms_of(source.context, vdoc, &ids);
    try {
        for (uint32_t k = 0; k < n; ++k) {
            const uint32_t id = ids[k];
            // Placed before the slot lookup so that the concept count sees every occurrence,
            // including terms no prefix takes.
            if (source.count_concept != nullptr)
                source.count_concept(source.context, id);
            auto known = counts->slot_of.find(id);
            if (known != counts->slot_of.end()) {
                ++counts->slots[known->second].count;
                continue;
            }
            const char *text = source.term_string(source.context, id);
            // Terms no prefix takes are remembered too, so they are looked up once.
            const uint32_t entry = text == nullptr ? 0 : boolean_return_entry(text, request.prefixes, request.nb_prefixes);
            // The size before the push is the index the new slot will get, so this has to precede
            // push_back.
            counts->slot_of.emplace(id, static_cast<uint32_t>(counts->slots.size()));
            counts->slots.push_back({id, 1, entry});
        }
    } catch (const std::bad_alloc &) {
        return 0;
    }
    return 1;
}

// Works on slot indexes, with scores running parallel to slots, so the counts stay unchanged and
// can be ranked again. Terms with entry 0 are left out of every group.
int rank_boolean_return(rux_boolean_return *out, const boolean_return_counts *counts,
                        const boolean_return_scale &scale, const boolean_return_request &request,
                        const boolean_term_source &source)
{
    const std::vector<slot> &slots = counts->slots;
    std::vector<uint32_t> scores;
    std::vector<std::vector<uint32_t>> by_entry;
    try {
        scores.assign(slots.size(), 0);
        // Entries count from 1, hence the extra group; group 0 stays empty.
        by_entry.resize(request.nb_prefixes + 1);
        for (uint32_t s = 0; s < slots.size(); ++s) {
            const slot &t = slots[s];
            if (t.entry == 0)
                continue;
            float fbal = 0;
            if (request.fbals != nullptr && t.entry <= request.nb_fbals)
                get_df_tab(request.fbals, t.entry - 1, &fbal);
            // A negative frequency forces the score to 0 below, but the term still joins its group
            // and can be listed if room remains.
            const int64_t df = source.std_df(source.context, t.id);
            boolean_term_counts measured{};
            measured.count = t.count;
            // With count 3 and count_scale 2.5, the measure sees 7 as the scaled count and 3 as
            // the plain one.
            measured.scaled_count = truncated(static_cast<double>(t.count) * scale.count_scale);
            measured.estimated_hits = scale.estimated_hits;
            measured.fbal = fbal;
            measured.df = df < 0 ? 0 : static_cast<uint32_t>(std::min<int64_t>(df, UINT32_MAX));
            measured.nb_docs = source.nb_docs;
            scores[s] = df < 0 ? 0 : boolean_term_score(
                request.sorts == nullptr || t.entry > request.nb_sorts ? 0 : get_at_dl_tab(request.sorts, t.entry - 1), measured);
            by_entry[t.entry].push_back(s);
        }
    } catch (const std::bad_alloc &) {
        return 0;
    }

    for (uint32_t e = 1; e <= request.nb_prefixes; ++e) {
        std::vector<uint32_t> &list = by_entry[e];
        // Greatest first; of equal scores the later slot first.
        const auto greater = [&](uint32_t a, uint32_t b) {
            return scores[a] != scores[b] ? scores[a] > scores[b] : a > b;
        };
        // Only the first keep places are sorted, which saves work when a prefix matches many more
        // terms than are wanted. Breaking ties by slot index leaves no two elements equal, so the
        // result does not depend on the sort's internals.
        const size_t keep = std::min<size_t>(list.size(), request.max_bln);
        std::partial_sort(list.begin(), list.begin() + static_cast<ptrdiff_t>(keep), list.end(), greater);
        for (size_t i = 0; i < keep; ++i) {
            const uint32_t id = slots[list[i]].id;
            // Slots hold only ids, so the string is fetched again, for the kept terms alone.
            const char *text = source.term_string(source.context, id);
            const uint32_t count = truncated(static_cast<double>(scores[list[i]]) * scale.output_scale);
            if (add_rux_boolean_return(out, text, static_cast<int32_t>(count)) == 0)
                return 0;
        }
    }
    return 1;
}

int compute_boolean_return(rux_boolean_return *out, const uint32_t *vdocs, uint32_t nb_vdocs,
                           uint32_t estimated_hits, const boolean_return_request &request,
                           const boolean_term_source &source)
{
    clear_rux_boolean_return(out);
    // Extrapolates from the documents seen to the whole result: 1000 estimated hits over 200
    // documents give 5, so a term counted 3 times is measured as 15. The same factor then
    // multiplies the score on output. With no documents the division is avoided, and the value has
    // no effect because no term is counted.
    const float scale = nb_vdocs == 0 ? static_cast<float>(QV_NONE)
                                      : static_cast<float>(estimated_hits) / static_cast<float>(nb_vdocs);
    boolean_return_counts counts;
    for (uint32_t v = 0; v < nb_vdocs; ++v)
        if (count_boolean_terms_boolean_return(&counts, vdocs[v], request, source) == 0)
            return 0;
    return rank_boolean_return(out, &counts, {estimated_hits, scale, scale}, request, source);
}
