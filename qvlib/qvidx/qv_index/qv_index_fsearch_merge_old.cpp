// The older merges: the current merge into plain tables, then a cut by score and date or by id.
#include "qvidx/qv_index/qv_index_fsearch_merge_old.h"

#include <algorithm>
#include <vector>

#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_query_engine.h"
#include "qvstd/dl_tab.h"

namespace {

// Without a document table or a date column each entry gets date 0, so dates tie and the score
// alone decides.
uint32_t doc_date(const qv_index_docs *docs, uint32_t d)
{
    return docs != nullptr && docs->dates != nullptr ? static_cast<uint32_t>(get_at_dl_tab(docs->dates, d)) : 0;
}

}  // namespace

namespace {

// Compares instead of subtracting, because an unsigned difference wraps: 1 - 4294967295 gives 2,
// which would read as "greater".
int cmp_u(uint32_t a, uint32_t b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

int cmp_f(float a, float b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

const fsearch_sort_record &rec(const void *p)
{
    return *static_cast<const fsearch_sort_record *>(p);
}

// Turns a three-way comparator into the strict "less than" that std::sort needs. The sort is not
// stable: records that compare equal, such as two with the same score and date, may come out in
// either order.
template <int (*Compare)(const void *, const void *)>
void sort_records(std::vector<fsearch_sort_record> &v)
{
    std::sort(v.begin(), v.end(), [](const fsearch_sort_record &a, const fsearch_sort_record &b) {
        return Compare(&a, &b) < 0;
    });
}

}  // namespace

int internal_id_compare(const void *a, const void *b)
{
    return cmp_u(rec(a).second, rec(b).second);
}

int closest_newest_compare(const void *a, const void *b)
{
    // Swapping the arguments is what makes the order descending; the date is consulted only when
    // the scores tie.
    const int c = cmp_f(rec(b).score, rec(a).score);
    return c != 0 ? c : cmp_u(rec(b).third, rec(a).third);
}

int closest_oldest_compare(const void *a, const void *b)
{
    const int c = cmp_f(rec(b).score, rec(a).score);
    return c != 0 ? c : cmp_u(rec(a).third, rec(b).third);
}

int float_long_compare(const void *a, const void *b)
{
    const int c = cmp_f(rec(a).score, rec(b).score);
    return c != 0 ? c : cmp_u(rec(a).second, rec(b).second);
}

int float_long_compare2(const void *a, const void *b)
{
    const int c = cmp_u(rec(a).third, rec(b).third);
    return c != 0 ? c : cmp_u(rec(a).second, rec(b).second);
}

uint32_t merge_accumulators_qv_index_old(query_accumulator *dest, const query_accumulator *first, uint32_t n1,
                                         const query_accumulator *second, uint32_t n2, uint32_t max_count,
                                         const qv_index *index, uint32_t sort_mode)
{
    // The inputs are read through their own arrays while dest may be resized and filled, so dest
    // has to be a separate accumulator. A null input simply counts as empty.
    if (dest == nullptr || dest == first || dest == second)
        return 0;
    if (first == nullptr)
        n1 = 0;
    if (second == nullptr)
        n2 = 0;
    // The current merge into plain tables, scores as 32-bit floats, no matched counts.
    std::vector<uint32_t> ids, interns;
    std::vector<float> scores;
    uint32_t i = 0, j = 0;
    auto take = [&](const query_accumulator *a, uint32_t at) {
        ids.push_back(a->docs[at]);
        interns.push_back(a->unsigned_col[at]);
        scores.push_back(static_cast<float>(a->scores[at]));
    };
    // Two-pointer merge; both inputs must be ascending in unsigned_col for matching entries to
    // meet. With 2, 5 in the first and 5, 7 in the second, the result is 2, 5, 7 and the scores of
    // 5 are added.
    while (i < n1 && j < n2) {
        // Equal docs also make a match when the unsigned_col values differ; the merged entry then
        // keeps both ids of the first input.
        if (first->unsigned_col[i] == second->unsigned_col[j] || first->docs[i] == second->docs[j]) {
            take(first, i++);
            // take has already advanced i, hence i - 1. The sum is made from the input scores and
            // replaces the rounded one that take stored.
            scores.back() = static_cast<float>(first->scores[i - 1] + second->scores[j++]);
        } else if (first->unsigned_col[i] < second->unsigned_col[j]) {
            take(first, i++);
        } else {
            take(second, j++);
        }
    }
    while (i < n1)
        take(first, i++);
    while (j < n2)
        take(second, j++);
    const uint32_t n = static_cast<uint32_t>(ids.size());
    std::vector<fsearch_sort_record> order(n);
    const qv_index_docs *docs = index != nullptr ? index->docs : nullptr;
    // second holds the position in the merge. It is both the way back to ids and interns and the
    // key that restores the merge order.
    for (uint32_t p = 0; p < n; p++)
        order[p] = {scores[p], p, doc_date(docs, interns[p])};
    if (sort_mode == 0 || sort_mode == 2)
        sort_records<closest_newest_compare>(order);
    else if (sort_mode == 1)
        sort_records<closest_oldest_compare>(order);
    // Modes above 2 arrive here unsorted, so for them the cut keeps the first entries of the
    // merge.
    if (order.size() > max_count)
        order.resize(max_count);
    // Undoes the score order after the cut. Scores 0.7, 0.5, 0.9 with max_count 2 sort to
    // positions 2, 0, 1; the cut leaves 2, 0, and this puts them back as 0, 2.
    if (sort_mode <= 2)
        sort_records<internal_id_compare>(order);
    const uint32_t kept = static_cast<uint32_t>(order.size());
    if (dest->capacity < kept)
        adjust_size_query_accumulator(dest, kept, 0);
    // Capacity is tested again after the resize, so a dest that could not grow gives 0 and is not
    // written.
    if (dest->docs == nullptr || dest->capacity < kept)
        return 0;
    for (uint32_t p = 0; p < kept; p++) {
        const uint32_t at = order[p].second;
        dest->docs[p] = ids[at];
        dest->unsigned_col[p] = interns[at];
        dest->scores[p] = scores[at];
        // Matched counts are not merged, so old values in dest must not survive.
        dest->signed_col[p] = 0;
    }
    return kept;
}

uint32_t merge_accumulators_qv_index_very_old(query_accumulator *dest, const query_accumulator *first, uint32_t n1,
                                              const query_accumulator *second, uint32_t n2, uint32_t max_count,
                                              const qv_index *, uint32_t sort_mode)
{
    // Unlike the merge above, this one matches on docs alone and fills only docs and scores; the
    // other columns of dest stay as they were.
    if (dest == nullptr || dest == first || dest == second)
        return 0;
    if (first == nullptr)
        n1 = 0;
    if (second == nullptr)
        n2 = 0;
    std::vector<uint32_t> ids;
    std::vector<double> scores;
    if (sort_mode == 1 || sort_mode == 2) {
        uint32_t i = 0, j = 0;
        const bool bounded = sort_mode == 1;
        // Mode 1 can stop at max_count because id order is its final order. Mode 2 has to merge
        // everything, since an entry found late may still win by score.
        while ((i < n1 || j < n2) && (!bounded || ids.size() < max_count)) {
            if (j >= n2 || (i < n1 && first->docs[i] < second->docs[j])) {
                ids.push_back(first->docs[i]);
                scores.push_back(first->scores[i++]);
            } else if (i >= n1 || second->docs[j] < first->docs[i]) {
                ids.push_back(second->docs[j]);
                scores.push_back(second->scores[j++]);
            } else {
                ids.push_back(first->docs[i]);
                scores.push_back(first->scores[i++] + second->scores[j++]);
            }
        }
    } else if (sort_mode == 0) {
        // Signed 64-bit indexes, so that an empty input starts at -1 and the downward walk can end
        // there. With ids 1, 4 and 4, 9 and max_count 2, the walk takes 9, then 4, and the
        // reversal below gives 4, 9.
        int64_t i = int64_t(n1) - 1, j = int64_t(n2) - 1;
        while ((i >= 0 || j >= 0) && ids.size() < max_count) {
            if (j < 0 || (i >= 0 && first->docs[i] > second->docs[j])) {
                ids.push_back(first->docs[i]);
                scores.push_back(first->scores[i--]);
            } else if (i < 0 || second->docs[j] > first->docs[i]) {
                ids.push_back(second->docs[j]);
                scores.push_back(second->scores[j--]);
            } else {
                ids.push_back(first->docs[i]);
                scores.push_back(first->scores[i--] + second->scores[j--]);
            }
        }
        std::reverse(ids.begin(), ids.end());
        std::reverse(scores.begin(), scores.end());
    } else {
        return dest->capacity;
    }
    if (sort_mode == 2) {
        std::vector<fsearch_sort_record> order(ids.size());
        for (uint32_t p = 0; p < ids.size(); p++)
            order[p] = {static_cast<float>(scores[p]), p, ids[p]};
        // Scores sort ascending, so the cut keeps the lowest: ids 10, 20, 30 with scores 3, 1, 2
        // and max_count 2 leave 20 and 30.
        sort_records<float_long_compare>(order);
        if (order.size() > max_count)
            order.resize(max_count);
        sort_records<float_long_compare2>(order);
        std::vector<uint32_t> kept_ids;
        std::vector<double> kept_scores;
        for (const fsearch_sort_record &r : order) {
            kept_ids.push_back(ids[r.second]);
            // Taken from the record, so mode 2 gives scores rounded to float, while modes 0 and 1
            // keep the full double.
            kept_scores.push_back(r.score);
        }
        ids.swap(kept_ids);
        scores.swap(kept_scores);
    }
    const uint32_t n = static_cast<uint32_t>(ids.size());
    if (dest->capacity < n)
        adjust_size_query_accumulator(dest, n, 0);
    if (dest->docs == nullptr || dest->capacity < n)
        return 0;
    for (uint32_t p = 0; p < n; p++) {
        dest->docs[p] = ids[p];
        dest->scores[p] = scores[p];
    }
    return n;
}

