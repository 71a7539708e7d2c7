// Result-count estimates over outside statistics: a header of 16 little-endian 32-bit numbers
// (full flag, results, full-at position, Boolean flag, bound, excluded sum, document count,
// accumulator count, date from, date to, last and first document dates, all-terms flag,
// searchable flag, and two unused), then rows of eight numbers (ft, at, adj, adt, doc_ft,
// first, in range, passed). Every estimator must give a count without undefined arithmetic,
// the exact count when the accumulator was not full, and the searchable one at most the bound.
// The id sorting and merging of result restriction run over the same numbers. Seeds: the
// statistics of the estimators' own worked cases.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvidx/qv_index/qv_index_approximation.h"
#include "qvidx/qv_index/qv_index_bool_query.h"
#include "qvidx/qv_index/qv_index_query_statics.h"
#include "qvidx/qv_index/qv_index_restrict.h"

namespace {

constexpr size_t kHeader = 16;

uint32_t number(const uint8_t *data, size_t i)
{
    uint32_t v = 0;
    memcpy(&v, data + 4 * i, 4);
    return v;
}

std::string encode(const std::vector<uint32_t> &numbers)
{
    std::string out(numbers.size() * 4, '\0');
    memcpy(out.data(), numbers.data(), out.size());
    return out;
}

}  // namespace

QV_FUZZ_TARGET(qv_index_approximation)
{
    if (size < 4 * kHeader)
        return 0;
    const size_t count = size / 4;
    query_statics *s = init_query_statics();
    internal_bool_query *q = init_internal_bool_query();
    s->full = number(data, 0) & 1;
    s->nb_results = number(data, 1);
    s->full_at = number(data, 2) % 8;
    s->has_bool = number(data, 3) & 1;
    s->bool_bound = number(data, 4);
    s->excluded_sum = number(data, 5);
    s->nb_docs = number(data, 6);
    s->max_acc = number(data, 7);
    s->date_from = number(data, 8);
    s->date_to = number(data, 9);
    s->last_doc_date = number(data, 10);
    s->first_doc_date = number(data, 11);
    q->all_terms = static_cast<int32_t>(number(data, 12) % 3);
    q->searchable_bool = static_cast<int32_t>(number(data, 13) & 1);
    for (size_t r = kHeader; r + 8 <= count && s->nb_rows < 200; r += 8)
        add_row_query_statics(s, number(data, r), number(data, r + 1), number(data, r + 2), number(data, r + 3),
                              number(data, r + 4), number(data, r + 5), number(data, r + 6), number(data, r + 7));
    const uint32_t full = s->full, results = s->nb_results, rows = s->nb_rows;
    const uint32_t m = s->max_acc;
    const uint32_t without = compute_total_nb_approximation_without_bool(nullptr, q, s, m);
    s->full = full;
    const uint32_t with = compute_total_nb_approximation_with_bool(nullptr, q, s, m);
    s->full = full;
    const uint32_t searchable = compute_total_nb_approximation_with_searchable_bool(nullptr, q, s, m);
    s->full = full;
    const uint32_t old = compute_total_nb_approximation_too_old(nullptr, q, s);
    compute_total_nb_approximation(nullptr, q, s, m);
    if (rows != 0 && full == 0 && (without != results || with != results || searchable != results || old != results))
        __builtin_trap();
    if (rows == 0 && (without | with | searchable | old) != 0)
        __builtin_trap();
    if (rows != 0 && full != 0 && (rows == 1 || q->all_terms == 0) && searchable > s->bool_bound)
        __builtin_trap();
    const float ratio = compute_date_ratio(s->date_from, s->date_to, s->last_doc_date, s->first_doc_date);
    if (!(ratio >= 0.0f && ratio <= 1.0f))
        __builtin_trap();

    // The same numbers as documents: sorted, then kept against the sorted second half.
    std::vector<int32_t> docs(count);
    for (size_t i = 0; i < count; i++)
        docs[i] = static_cast<int32_t>(number(data, i) % 64);
    std::vector<float> weights(docs.begin(), docs.end());
    sort_docs_qv_index(docs.data(), weights.data(), static_cast<uint32_t>(count));
    for (size_t i = 0; i < count; i++)
        if ((i > 0 && docs[i - 1] > docs[i]) || weights[i] != static_cast<float>(docs[i]))
            __builtin_trap();
    const size_t half = count / 2;
    std::vector<int32_t> out(count);
    std::vector<float> out_weights(count);
    const uint32_t kept = merge_docs_qv_index(out.data(), out_weights.data(), docs.data(), weights.data(),
                                              static_cast<uint32_t>(half), docs.data() + half,
                                              static_cast<uint32_t>(count - half));
    for (uint32_t i = 0; i < kept; i++)
        if (!std::binary_search(docs.begin() + static_cast<std::ptrdiff_t>(half), docs.end(), out[i]) ||
            (i > 0 && out[i - 1] > out[i]))
            __builtin_trap();
    free_query_statics(s);
    free_internal_bool_query(q);
    return 0;
}

QV_FUZZ_SEEDS(qv_index_approximation)
{
    const std::vector<uint32_t> first = {1000, 100, 100, 80, 900, 0, 0, 0};
    const std::vector<uint32_t> second = {500, 50, 250, 60, 400, 0, 200, 50};
    for (uint32_t all : {0u, 1u})
        for (uint32_t full_at : {0u, 1u}) {
            std::vector<uint32_t> n = {1, 300, full_at, 1, 500, 100, 1000, 200, 20140101, 20140131,
                                       20131201, 20140131, all, full_at, 0, 0};
            n.insert(n.end(), first.begin(), first.end());
            n.insert(n.end(), second.begin(), second.end());
            sink.add(encode(n));
        }
    std::vector<uint32_t> one = {1, 0, 0, 0, 0, 0, 0, 100, 0, 100000000, 20130101, 20131231, 0, 0, 0, 0,
                                 10, 4, 3, 4, 100, 5, 0, 0};
    sink.add(encode(one));
}
