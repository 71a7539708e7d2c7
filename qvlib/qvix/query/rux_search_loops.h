// rux_search_loops: the local evaluation of a FSEARCH, a weighted OR of its terms, term at
// a time. The terms are read from the rarest up, each merged into a bounded accumulator of
// candidate virtual documents held in number order (decreasing for the reverse loops);
// once it is full, later terms only raise the scores of documents already held, and the
// number of hits is estimated from how far each posting list was read. The entry also
// raises the MAPPING and SPELLING alerts, prepares the concordance paths and the concept
// mask, and hands a BSEARCH to its own evaluation.
#pragma once

#include <cstdint>

struct rux;
struct rux_engine;
struct rux_result;
struct rux_search_query;

// The accumulator capacity every search uses at start; 0 means one entry per virtual
// document of the index.
constexpr int32_t RUX_DEFAULT_ACCUMULATOR_SIZE = 1000;
// With FROMDATE 0, a date range only narrows the reading when it ends before this date.
constexpr uint32_t RUX_DATE_MODE_LIMIT = 21000000;

// The process-wide capacity, set once at start of the query mode and read by every search
// (atomically, so a late change is never a data race).
void set_return_all_result_in_fsearch();   // capacity 0: every matching document is kept
// 1; a negative size is refused with a warning and 0, the capacity unchanged.
int set_accumulator_size_in_fsearch(int32_t n);
int32_t get_accumulator_size_in_fsearch();
// The capacity for this index: the setting, or its number of virtual documents for 0.
uint32_t get_capacity_in_fsearch(const rux *index);

// 1 when the search reads by date: the constraints' date range does not cover the index's
// dates (with FROMDATE 0, only when TODATE is below RUX_DATE_MODE_LIMIT), and always for a
// live builder, whose dates are not summarised.
int is_date_mode_fsearch(const rux_search_query *query, const rux *index);

// The entry of every local FSEARCH and BSEARCH: alerts, concordance paths, concept mask,
// then the BSEARCH evaluation or the loop that fits the sort mode. With sort 1, 2 or 4 and
// more estimated hits than the capacity, the reverse loop also fills the engine's further
// result set (engine->result, cleared by every FSEARCH); the result keeps the first run's
// estimate of the hits (the second run estimates the same hits). The caller clears the result first. 1, or 0 when memory ran out or nothing can
// be searched (a null argument, an index that is not local); errors raised inside return
// here with the result consistent.
int do_search_query_rux(rux_result *result, rux_search_query *query, rux *index, rux_engine *engine);

// The four loops; each sets the result's nb_doc to its estimate of the hits and fills the
// ranks through the collecting step. The forward loop hands over to its minimal-match
// variant and the reverse loop to its maximal-match variant in next-minimal-match mode.
// Only the forward loop records positions for the proximity scores. 1, or 0 when memory ran
// out (the result then holds nothing from this run).
int do_fsearch_search_query_rux(rux_result *result, rux_search_query *query, rux *index, rux_engine *engine);
int do_fsearch_search_query_with_next_min_match_rux(rux_result *result, rux_search_query *query, rux *index,
                                                    rux_engine *engine);
int do_reverse_fsearch_search_query_rux(rux_result *result, rux_search_query *query, rux *index,
                                        rux_engine *engine);
int do_reverse_fsearch_search_query_with_next_max_match_rux(rux_result *result, rux_search_query *query,
                                                            rux *index, rux_engine *engine);
