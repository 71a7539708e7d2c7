/*
 * Estimates how many documents a query matches when its accumulators filled up before all postings
 * were read. The input is a query_statics with one row per accumulated term; rows wraps it with
 * the share of the index's dates that the query covers. compute_total_nb_approximation picks an
 * estimator by the kind of Boolean filter, and each of them extrapolates from the walked part of a
 * term to its whole list. If the accumulators never filled, the counted results are returned
 * unchanged. The estimators for required terms may clear the full flag in the statistics, so
 * callers should read that flag afterwards.
 */
#include "qvidx/qv_index/qv_index_approximation.h"

#include <algorithm>
#include <cmath>

#include "qvidx/qv_index/qv_index_bool_query.h"
#include "qvidx/qv_index/qv_index_query_statics.h"
#include "qvstd/dl_tab.h"

namespace {

constexpr uint32_t kMax = 0xffffffffu;

// Float to count: truncation toward zero. Negative or undefined values (which only damaged
// statistics produce) give 0 and values past 32 bits saturate instead of wrapping, so that
// one bad row never turns into four billion results.
uint32_t trunc_count(float x)
{
    // Written as a negated comparison so that NaN, for which every comparison is false, also ends
    // here.
    if (!(x > 0.0f))
        return 0;
    // As a float this constant rounds to 2^32, and the next float below it is 4294967040, so
    // whatever passes this test fits the cast.
    if (x >= 4294967295.0f)
        return kMax;
    return static_cast<uint32_t>(x);
}

uint32_t saturate(uint64_t x)
{
    return x > kMax ? kMax : static_cast<uint32_t>(x);
}

// The rows of one accumulation, read through the statistics' tables (0 past them).
struct rows {
    const query_statics *s;
    // The date ratio from compute_date_ratio, at most 1; it scales whole-list counts down to the
    // query's date range.
    float r;

    static uint32_t at_row(const dl_tab *table, uint32_t i)
    {
        return table == nullptr ? 0 : static_cast<uint32_t>(get_at_dl_tab(table, i));
    }
    uint32_t ft(uint32_t i) const { return at_row(s->ft, i); }
    uint32_t at(uint32_t i) const { return at_row(s->at, i); }
    uint32_t adj(uint32_t i) const { return at_row(s->adj_at, i); }
    uint32_t adt(uint32_t i) const { return at_row(s->adt, i); }
    uint32_t dft(uint32_t i) const { return at_row(s->doc_ft, i); }
    uint32_t inr(uint32_t i) const { return at_row(s->in_range, i); }
    uint32_t pass(uint32_t i) const { return at_row(s->passed, i); }
    // The walked length; at least 1, as a walk that ended where it started still read one
    // posting and the estimators divide by it.
    uint32_t e(uint32_t i) const
    {
        // Tested before subtracting because the values are unsigned: first 100 and adj_at 350 give
        // 250, while an adj_at of 100 or less gives 1 instead of wrapping.
        const uint32_t first = at_row(s->first, i), adj_at = adj(i);
        return adj_at <= first ? 1 : adj_at - first;
    }

    // The first term's postings expected within the date range, but no fewer than were really
    // walked: ft 1000 and r 0.5 give 500, and a walk of 600 would give 600.
    uint32_t base_start() const { return std::max(trunc_count(static_cast<float>(ft(0)) * r), e(0)); }

    uint32_t base_int() const
    {
        // Scales the files found in the walk up to the whole range, with a 64-bit product against
        // overflow: start 500, adt 80 and a walk of 200 give 200. The cap is the term's document
        // frequency within the range, so a doc_ft of 300 at r 0.5 lowers that to 150.
        const uint32_t v = saturate(static_cast<uint64_t>(base_start()) * adt(0) / e(0));
        const float capped = r * static_cast<float>(dft(0));
        return capped < static_cast<float>(v) ? trunc_count(capped) : v;
    }

    uint32_t base_float() const
    {
        // The same extrapolation as base_int, but with the ratio taken in float first. Rounding
        // can make the two differ, so swapping one for the other can change the totals.
        const uint32_t v = trunc_count(static_cast<float>(adt(0)) *
                                       (static_cast<float>(base_start()) / static_cast<float>(e(0))));
        const float capped = static_cast<float>(dft(0)) * r;
        return capped < static_cast<float>(v) ? trunc_count(capped) : v;
    }

    uint32_t last_bound() const
    {
        // Needs at least one row, or the index would wrap; the estimators return for nb_rows 0
        // before coming here. An adt of 30, ft 2000, r 0.5 and a walk of 400 give 75.
        const uint32_t l = s->nb_rows - 1;
        const float product = static_cast<float>(static_cast<uint64_t>(adt(l)) * ft(l));
        return trunc_count(product * r / static_cast<float>(e(l)));
    }

    // Share of row i's postings that passed the Boolean filters; without postings in the
    // date range, h less the excluded share of it.
    float bool_share(uint32_t i, float h) const
    {
        // Measured share first: 30 passed of 120 in range gives 0.25. The fallback scales h by the
        // part not excluded, so h 0.4 with 100 of 1000 documents excluded gives 0.36.
        if (inr(i) != 0)
            return static_cast<float>(pass(i)) / static_cast<float>(inr(i));
        const float excluded =
            s->nb_docs == 0 ? 0.0f : static_cast<float>(s->excluded_sum) / static_cast<float>(s->nb_docs);
        return h - excluded * h;
    }

    float acc_share(uint32_t i, uint32_t max_acc) const
    {
        if (max_acc == 0)
            return 1.0f;
        // How full the accumulator was at row i, used as the share of the running estimate that
        // the term is assumed to repeat. A capacity of 0 counts as full.
        return std::min(1.0f, static_cast<float>(at(i)) / static_cast<float>(max_acc));
    }

    // min(1, B / ft[i]); a row without frequency gives the whole bound's share.
    float searchable_h(uint32_t i) const
    {
        if (ft(i) == 0)
            return s->bool_bound == 0 ? 0.0f : 1.0f;
        return std::min(1.0f, static_cast<float>(s->bool_bound) / static_cast<float>(ft(i)));
    }
};

rows rows_of(const query_statics *s)
{
    return rows{s, compute_date_ratio(s->date_from, s->date_to, s->last_doc_date, s->first_doc_date)};
}

int32_t all_terms_of(const internal_bool_query *query)
{
    // No query is treated like 0, a union of the terms. 1 means every term is required, and the
    // estimators answer 0 for other values.
    return query == nullptr ? 0 : query->all_terms;
}

// With every term required: the first term's estimate bounded by the last term's. A first
// term that fitted the accumulator means the walk missed nothing, which the caller learns
// through the cleared full flag.
uint32_t all_terms_estimate(const rows &w, query_statics *s, uint32_t max_acc)
{
    // A document holding all terms is in the last term's list as well, so neither estimate may
    // exceed the other: 200 from the first and 75 from the last give 75.
    const uint32_t estimate = std::min(w.base_int(), w.last_bound());
    if (w.at(0) < max_acc)
        s->full = 0;
    return estimate;
}

}  // namespace

uint32_t nb_days(uint32_t a, uint32_t b)
{
    auto day = [](uint32_t x) {
        // Dates are decimal yyyymmdd, and a year counts as 365 days and a month as 30. 20240131
        // and 20240201 thus get the same number. The constant cancels out in the difference.
        return (x / 10000) * 365 + ((x % 10000) / 100) * 30 + x % 100 - 693530u;
    };
    const uint32_t da = day(a), db = day(b);
    // Both ends count, so equal dates give 1; a reversed pair gives 0, which compute_date_ratio
    // relies on for ranges that miss the index.
    return da <= db ? db - da + 1 : 0;
}

float compute_date_ratio(uint32_t date_from, uint32_t date_to, uint32_t last_doc_date,
                         uint32_t first_doc_date)
{
    // Here last_doc_date is the older end of the index and first_doc_date the newer one. If they
    // are reversed the span is 0 and the ratio falls back to 1, which leaves the counts unscaled.
    const uint32_t span = nb_days(last_doc_date, first_doc_date);
    if (span == 0)
        return 1.0f;
    // Clips the query's range to the index's dates. With documents from 20240101 to 20240130 and a
    // date_from of 20240116 this is 15 / 30 = 0.5. The comparison uses the raw dates, so a
    // date_from of 0 simply gives way to last_doc_date.
    const float ratio = static_cast<float>(nb_days(std::max(date_from, last_doc_date),
                                                   std::min(date_to, first_doc_date))) /
                        static_cast<float>(span);
    return ratio > 1.0f ? 1.0f : ratio;
}

uint32_t compute_total_nb_approximation(const qv_index *index, const internal_bool_query *query,
                                        query_statics *statics, uint32_t max_acc)
{
    // has_bool decides first; a missing query with Boolean filters goes to the general Boolean
    // estimator.
    if (statics->has_bool == 0)
        return compute_total_nb_approximation_without_bool(index, query, statics, max_acc);
    if (query != nullptr && query->searchable_bool != 0)
        return compute_total_nb_approximation_with_searchable_bool(index, query, statics, max_acc);
    return compute_total_nb_approximation_with_bool(index, query, statics, max_acc);
}

uint32_t compute_total_nb_approximation_without_bool(const qv_index *, const internal_bool_query *query,
                                                     query_statics *statics, uint32_t max_acc)
{
    const uint32_t n = statics->nb_rows;
    if (n == 0)
        return 0;
    // The accumulators never filled, so nothing has to be extrapolated and the counted results
    // stand.
    if (statics->full == 0)
        return statics->nb_results;
    const rows w = rows_of(statics);
    if (n == 1)
        return w.base_int();
    const int32_t all = all_terms_of(query);
    if (all == 1)
        return all_terms_estimate(w, statics, max_acc);
    if (all != 0)
        return 0;
    // A union: each later term adds its own files less their overlap with those counted.
    uint64_t estimate = w.base_int();
    for (uint32_t i = 1; i < n; i++) {
        const uint32_t own = trunc_count(static_cast<float>(w.dft(i)) * w.r);
        // The overlap is extrapolated from the walk, taking no more shared files than the first
        // term had. An adt of 40 against 80, ft 1000, r 0.5 and adj_at 500 give 40.
        float shared = static_cast<float>(static_cast<uint64_t>(std::min(w.adt(i), w.adt(0))) * w.ft(i)) * w.r;
        if (w.adj(i) != 0)
            shared /= static_cast<float>(w.adj(i));
        const uint64_t overlap = std::min(own, trunc_count(shared));
        // The overlap is limited to own and to the estimate, so a term never lowers the total and
        // the unsigned sum cannot wrap: 150 + 200 - 40 = 310.
        estimate = estimate + own - std::min(overlap, estimate);
    }
    return saturate(estimate);
}

uint32_t compute_total_nb_approximation_with_bool(const qv_index *, const internal_bool_query *query,
                                                  query_statics *statics, uint32_t max_acc)
{
    const uint32_t n = statics->nb_rows;
    if (n == 0)
        return 0;
    if (statics->full == 0)
        return statics->nb_results;
    const rows w = rows_of(statics);
    if (n == 1)
        return w.base_int();
    const int32_t all = all_terms_of(query);
    // If full_at is set, the counted results are the answer for required terms, and the full flag
    // is left alone.
    if (all == 1)
        return statics->full_at != 0 ? statics->nb_results : all_terms_estimate(w, statics, max_acc);
    if (all != 0)
        return 0;
    const float h = statics->nb_docs == 0 ? 0.0f
                                          : static_cast<float>(statics->bool_bound) /
                                                static_cast<float>(statics->nb_docs);
    // With full_at set, the counted results are the starting point and the loop begins at that
    // very row; otherwise row 0 is the base and the loop begins at 1.
    uint32_t estimate = statics->full_at == 0 ? w.base_float() : statics->nb_results;
    for (uint32_t i = statics->full_at == 0 ? 1 : statics->full_at; i < n; i++) {
        const float e = static_cast<float>(estimate);
        const float own = static_cast<float>(trunc_count(static_cast<float>(w.dft(i)) * w.r));
        // Adds the part of the term not already counted, scaled by the filters. Estimate 1000, own
        // 400, acc_share 0.25, r 0.5 and bool_share 0.4 give 1000 + (400 - 250) x 0.5 x 0.4 =
        // 1030. The difference may be negative and lower the estimate; trunc_count stops it at 0.
        estimate = trunc_count(e + (own - w.acc_share(i, max_acc) * e) * w.r * w.bool_share(i, h));
    }
    return estimate;
}

uint32_t compute_total_nb_approximation_with_searchable_bool(const qv_index *,
                                                             const internal_bool_query *query,
                                                             query_statics *statics,
                                                             uint32_t max_acc)
{
    const uint32_t n = statics->nb_rows;
    const uint32_t bound = statics->bool_bound;
    if (n == 0)
        return 0;
    if (statics->full == 0)
        return statics->nb_results;
    const rows w = rows_of(statics);
    if (n == 1)
        return std::min(w.base_int(), bound);
    const int32_t all = all_terms_of(query);
    if (all == 1)
        return statics->full_at != 0 ? statics->nb_results : all_terms_estimate(w, statics, max_acc);
    if (all != 0)
        return 0;
    const uint32_t p = statics->full_at;
    uint32_t estimate;
    if (p == 0) {
        estimate = w.base_float();
    } else {
        // The full term's files beyond the walked part, as far as the date range and the
        // Boolean filters let them through.
        const uint32_t t = std::max(trunc_count(w.r * static_cast<float>(w.ft(p))), w.e(p));
        const float unseen = static_cast<float>(t - w.e(p)) / static_cast<float>(t);
        const uint32_t more = trunc_count(static_cast<float>(w.dft(p)) * w.r * unseen);
        // With r 0.5, ft 2000 and a walk of 250, t is 1000 and 0.75 is unseen. A doc_ft of 1200
        // then leaves 450 more files, and a bool_share of 0.2 adds 45 to the counted results.
        estimate = trunc_count(static_cast<float>(statics->nb_results) +
                               static_cast<float>(more) * w.r * w.bool_share(p, w.searchable_h(p)));
    }
    // Starts after row p, since the full term was handled above, whereas the general Boolean
    // estimator includes it in its loop. The fallback share is also worked out per row here
    // instead of once for the index.
    for (uint32_t i = p + 1; i < n; i++) {
        const float e = static_cast<float>(estimate);
        const float d = static_cast<float>(trunc_count(static_cast<float>(w.dft(i)) * w.r)) -
                        w.acc_share(i, max_acc) * e;
        estimate = trunc_count(e + d * w.r * w.bool_share(i, w.searchable_h(i)));
    }
    // No more documents can match than the Boolean bound lets through.
    return std::min(estimate, bound);
}

uint32_t compute_total_nb_approximation_too_old(const qv_index *, const internal_bool_query *query,
                                                const query_statics *statics)
{
    const uint32_t n = statics->nb_rows;
    if (n == 0)
        return 0;
    if (statics->full == 0)
        return statics->nb_results;
    const rows w = rows_of(statics);
    auto per_walk = [&](uint32_t i, uint64_t product) {
        // Divides by the position where the walk ended, not by its length as e() does; a position
        // of 0 leaves the product undivided.
        return w.adj(i) != 0 ? product / w.adj(i) : product;
    };
    if (n == 1)
        return saturate(static_cast<uint64_t>(w.base_start()) * w.adt(0) / w.e(0));
    const int32_t all = all_terms_of(query);
    const uint32_t l = n - 1;
    if (all == 1)
        return saturate(per_walk(l, static_cast<uint64_t>(w.adt(l)) * w.ft(l)));
    if (all != 0)
        return 0;
    // Signed, because the overlaps subtracted in the loop can exceed the sum so far; only the
    // final value is raised to 0. A base of 1000 x 80 / 400 = 200, a doc_ft of 300 and an overlap
    // of 50 x 600 / 300 = 100 give 400.
    int64_t estimate = static_cast<int64_t>(per_walk(0, static_cast<uint64_t>(w.ft(0)) * w.adt(0)));
    for (uint32_t i = 1; i < n; i++)
        estimate += static_cast<int64_t>(w.dft(i)) -
                    static_cast<int64_t>(per_walk(i, static_cast<uint64_t>(std::min(w.adt(i), w.adt(0))) * w.ft(i)));
    return estimate < 0 ? 0 : saturate(static_cast<uint64_t>(estimate));
}
