// The accumulation shared by the ranked queries of the legacy index.
#include "qvidx/qv_index/qv_index_accumulator_query.h"

#include <cmath>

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
