// The accumulation shared by the ranked queries of the legacy index.
#include "qvidx/qv_index/qv_index_accumulator_query.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "qvidx/qv_index/fast_sets.h"
#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_bool_query.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"

double word_weight_qv_index(uint32_t nb_docs, uint32_t ft)
{
    if (ft == 0)
        return 0.0;
    double l = std::log((static_cast<double>(nb_docs) + 1.0) / static_cast<double>(ft));
    return l * l;
}

double get_doc_weight_qv_index(const qv_index *, uint32_t)
{
    return 1.0;
}

int next_doc_internal_qv_index()
{
    return 1;
}

uint32_t skip_doc_doc_list(const uint32_t *postings, uint32_t count, uint32_t width, uint32_t pos, uint32_t doc)
{
    // Lists are short next to the cost of a branchy search; postings are ascending, so
    // a binary search over the rest would do too, but the common step is one or two.
    for (uint32_t f = pos; f < count; ++f)
        if (postings[static_cast<uint64_t>(f) * width] >= doc)
            return f;
    return QV_NONE;
}

uint32_t skip_pos_accumulator(const uint32_t *docs, uint32_t bound, uint32_t pos, uint32_t doc)
{
    for (uint32_t k = pos + 1; k < bound; ++k)
        if (docs[k] >= doc)
            return k;
    return 0;
}

namespace {

inline uint32_t doc_at(const accumulation_term *t, uint32_t f)
{
    return t->postings[static_cast<uint64_t>(f) * t->width];
}

inline double contribution(const accumulation_term *t, uint32_t f)
{
    const uint32_t *p = t->postings + static_cast<uint64_t>(f) * t->width;
    double tf = static_cast<double>(p[1]);
    if (t->doc_word_weights) {
        uint64_t g = static_cast<uint64_t>(t->base) + p[0];
        double extra = g < t->doc_word_weights_size ? static_cast<double>(t->doc_word_weights[g]) : 0.0;
        return tf * (1.0 + extra) * t->weight;
    }
    return tf * t->weight;
}

inline bool accepted(const accumulation_term *t, uint32_t doc)
{
    return !t->accept || t->accept(t->data, doc);
}

}  // namespace

void update_accumulation_qv_index(accumulation *acc, uint32_t capacity, const accumulation_term *term, uint32_t k,
                                  uint32_t f)
{
    uint32_t bound = acc->n < capacity ? acc->n : capacity;
    while (k < bound && f < term->count) {
        f = skip_doc_doc_list(term->postings, term->count, term->width, f, acc->docs[k]);
        if (f == QV_NONE)
            return;
        uint32_t d = doc_at(term, f);
        if (d == acc->docs[k]) {
            acc->scores[k] += contribution(term, f);
            ++k;
            ++f;
        } else {
            k = skip_pos_accumulator(acc->docs, bound, k, d);
            if (k == 0)
                return;
        }
    }
}

int accumulate_term_qv_index(accumulation *cur, accumulation *next, uint32_t capacity, const accumulation_term *term)
{
    if (term->count == 0)
        return 0;
    if (cur->n >= capacity) {
        update_accumulation_qv_index(cur, capacity, term, 0, 0);
        return 0;
    }
    const uint32_t n_old = cur->n;
    uint32_t n = n_old, l = 0, f = 0, k = 0;
    uint32_t *od = next->docs;
    double *os = next->scores;
    while (l < n_old && f < term->count) {
        if (n >= capacity) {
            // Full: the rest of the current entries stay as they are and the remaining
            // postings may only raise them.
            uint32_t first = k;
            for (; l < n_old; ++l, ++k) {
                od[k] = cur->docs[l];
                os[k] = cur->scores[l];
            }
            next->n = k;
            accumulation view{od + first, os + first, k - first};
            update_accumulation_qv_index(&view, k - first, term, 0, f);
            return 1;
        }
        uint32_t d = doc_at(term, f);
        uint32_t c = cur->docs[l];
        if (d < c) {
            if (accepted(term, d)) {
                od[k] = d;
                os[k] = contribution(term, f);
                ++k;
                ++n;
            }
            ++f;
        } else if (c < d) {
            od[k] = c;
            os[k] = cur->scores[l];
            ++k;
            ++l;
        } else {
            od[k] = c;
            os[k] = cur->scores[l] + (accepted(term, d) ? contribution(term, f) : 0.0);
            ++k;
            ++l;
            ++f;
        }
    }
    for (; l < n_old; ++l, ++k) {
        od[k] = cur->docs[l];
        os[k] = cur->scores[l];
    }
    for (; f < term->count && n < capacity; ++f) {
        uint32_t d = doc_at(term, f);
        if (!accepted(term, d))
            continue;
        od[k] = d;
        os[k] = contribution(term, f);
        ++k;
        ++n;
    }
    next->n = k;
    return 1;
}

int init_bool_doc_filter(bool_doc_filter *filter, const internal_bool_query *query, const qv_index *index,
                         const qv_index *other)
{
    *filter = {query, index, other, nullptr, nullptr, init_dl_tab(64)};
    return filter->terms != nullptr;
}

void rm_bool_doc_filter(bool_doc_filter *filter)
{
    free_dl_tab(filter->terms);
    filter->terms = nullptr;
}

namespace {

bool groups_match(bool_doc_filter *f, uint32_t doc)
{
    const internal_bool_query *q = f->query;
    if (q->group_count == 0)
        return true;
    uint32_t count = 0;
    // A document outside the groups table has no Boolean terms of its own to borrow;
    // taking group 0's would let it through groups it never matched.
    uint32_t group = f->index->docs ? get_group_qv_index_docs(doc, f->index->docs) : QV_INDEX_DOCS_END;
    if (group != QV_INDEX_DOCS_END)
        count = get_bt_qv_index(f->terms, group, f->index);
    const int32_t *have = f->terms ? get_pointer_dl_tab(f->terms) : nullptr;
    for (uint32_t g = 1; g <= q->group_count; ++g) {
        uint32_t size = q->group_sizes ? q->group_sizes[g] : 0;
        const uint32_t *wanted = q->group_terms ? q->group_terms[g] : nullptr;
        if (size == 0 || !wanted)
            return false;
        bool hit = false;
        for (uint32_t i = 0; i < size && !hit; ++i)
            for (uint32_t j = 0; j < count && !hit; ++j)
                hit = static_cast<uint32_t>(have[j]) == wanted[i];
        if (!hit)
            return false;
    }
    return true;
}

bool type_matches(const bool_doc_filter *f, uint32_t doc)
{
    const internal_bool_query *q = f->query;
    if (q->nb_doc_types == 0)
        return true;
    uint32_t type = f->index->docs ? get_doc_type_qv_index_docs(doc, f->index->docs) : QV_INDEX_DOCS_END;
    if (type == QV_INDEX_DOCS_END)
        type = 0;
    for (uint32_t i = 0; i < q->nb_doc_types; ++i)
        if (q->doc_types && q->doc_types[i] == type)
            return true;
    return false;
}

bool sets_match(const bool_doc_filter *f, uint32_t doc)
{
    const internal_bool_query *q = f->query;
    if (q->nb_required_sets == 0)
        return true;
    if (!f->index->fast_sets || !q->required_sets)
        return false;
    uint32_t n = q->nb_required_sets < q->required_sets->size ? q->nb_required_sets : q->required_sets->size;
    const auto *wanted = reinterpret_cast<const uint32_t *>(get_pointer_dl_tab(q->required_sets));
    return n != 0 && is_doc_in_fast_sets(doc, n, wanted, f->index->fast_sets) == 1;
}

}  // namespace

bool accept_bool_doc_filter(void *data, uint32_t doc)
{
    auto *f = static_cast<bool_doc_filter *>(data);
    if (f->relevant && !f->relevant(f->relevant_data, doc))
        return false;
    return groups_match(f, doc) && type_matches(f, doc) && sets_match(f, doc) &&
           !is_doc_disabled_qv_index_docs(doc, f->index, f->other);
}

uint32_t rank_terms_qv_index(uint32_t *order, const uint32_t *freqs, uint32_t count, uint32_t max_terms,
                             uint32_t divisor, uint32_t nb_docs)
{
    if (count == 0)
        return 0;
    std::iota(order, order + count, 0u);
    std::stable_sort(order, order + count, [freqs](uint32_t a, uint32_t b) { return freqs[a] < freqs[b]; });
    uint32_t k = max_terms != QV_NONE ? std::min(max_terms, count) : count;
    uint64_t sum = 0;
    for (uint32_t j = 0; j < k; ++j)
        sum += freqs[order[j]];
    if (divisor == 0 || k == count)
        return k;
    uint64_t target = std::min<uint64_t>(nb_docs / divisor, 100);
    if (target <= 20)
        target = 20;
    if (sum >= target)
        return k;
    uint32_t pick = count - 1;
    for (uint32_t j = k; j < count; ++j)
        if (sum + freqs[order[j]] >= target) {
            pick = j;
            break;
        }
    order[k] = order[pick];
    return k + 1;
}
