// Estimates of how many documents an fsearch sub-query matches when its accumulator ran
// full and documents were never reached. All counts are unsigned 32-bit; the index argument
// is accepted for the callers' convenience and not read.
#pragma once

#include <cstdint>

struct internal_bool_query;
struct qv_index;
struct query_statics;

// Days from a to b inclusive with 365-day years and 30-day months; 0 when b precedes a.
uint32_t nb_days(uint32_t a, uint32_t b);
// Share of the index's date span [last, first] covered by [from, to], at most 1.
float compute_date_ratio(uint32_t date_from, uint32_t date_to, uint32_t last_doc_date,
                         uint32_t first_doc_date);

// Picks one of the three estimators below from the Boolean and searchable-Boolean flags.
// May clear statics->full (all-terms queries whose first term fitted the accumulator).
uint32_t compute_total_nb_approximation(const qv_index *index, const internal_bool_query *query,
                                        query_statics *statics, uint32_t max_acc);
uint32_t compute_total_nb_approximation_without_bool(const qv_index *index,
                                                     const internal_bool_query *query,
                                                     query_statics *statics, uint32_t max_acc);
uint32_t compute_total_nb_approximation_with_bool(const qv_index *index,
                                                  const internal_bool_query *query,
                                                  query_statics *statics, uint32_t max_acc);
uint32_t compute_total_nb_approximation_with_searchable_bool(const qv_index *index,
                                                             const internal_bool_query *query,
                                                             query_statics *statics,
                                                             uint32_t max_acc);
// The older integer-only estimate, kept for callers that compare against it.
uint32_t compute_total_nb_approximation_too_old(const qv_index *index,
                                                const internal_bool_query *query,
                                                const query_statics *statics);
