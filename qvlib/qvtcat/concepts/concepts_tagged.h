// concepts_tagged: writing a document back with its concepts marked: a block of top tags
// (one element per concept type with the distinct values found) after the header, and an
// inline tag around concept occurrences. The options' callbacks decide what tags look like
// (built-in defaults otherwise); type selections, zones, the conditional-information
// callback, formatting tags and disable-ticker regions decide what is tagged. The result
// must hold the document's concepts in text order.
#pragma once

#include <cstdint>

#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/d_strings.h"
#include "zade/dt_engine.h"

struct concepts;
struct concepts_context;
struct concepts_engine;
struct concepts_result;

constexpr const char *CONCEPTS_COND_PREFIX = "__COND:";   // information decided by the condition callback
constexpr uint32_t CONCEPTS_TOP_TAG_BUCKETS = 1237;

// Processing. The tagged document into out (overwritten); the number of distinct top-tag
// names. A result ordered by relevancy raises (code 0) and is processed regardless.
uint32_t text_process_concepts_result(d_string *out, const char *document, const concepts *extractor,
                                      concepts_context *options, concepts_engine *engine,
                                      const concepts_result *result);
// The older form: pattern matches only, no callbacks; "Improper format set in context.\n"
// (code 0) when the HTML or XML tag is missing, then 0 with out empty.
uint32_t text_process_concepts_result_old(d_string *out, const char *document, const concepts *extractor,
                                          concepts_context *options, concepts_engine *engine,
                                          const concepts_result *result);

// Tags. The type's registered callback, else the options' default, else the built-in.
void get_top_tag_concepts_context(d_string *out, const char *type, const char *string, const char *info,
                                  uint32_t relevancy, int is_relation, uint32_t nb_args, const char *arg_names,
                                  const char *arg_values, const char *document, const concepts_context *options);
void get_inline_tag_concepts_context(d_string *out, const char *type, const char *text, const char *info,
                                     uint32_t relevancy, uint32_t start, uint32_t end, int is_relation,
                                     uint32_t nb_args, const char *arg_names, const char *arg_values,
                                     const char *document, const concepts_context *options);
// Built-ins, with the callback signatures: "<type>text</type>"; the information with
// " (name=value ...)" when the first argument name and value are non-empty.
void get_default_inline_tag_concepts_context(d_string *out, const char *type, const char *text, const char *info,
                                             uint32_t relevancy, uint32_t start, uint32_t end, int is_relation,
                                             uint32_t nb_args, const char *arg_names, const char *arg_values,
                                             const char *document, uint64_t user_data);
void get_default_top_tag_concepts_context(d_string *out, const char *type, const char *string, const char *info,
                                          uint32_t relevancy, int is_relation, uint32_t nb_args,
                                          const char *arg_names, const char *arg_values, const char *document,
                                          uint64_t user_data);
// out emptied; 0 without a condition callback, else the callback's answer (it fills out).
int get_conditional_info_concepts_context(d_string *out, const char *type, const char *string, const char *info,
                                          const char *document, uint32_t relevancy, uint32_t start, uint32_t end,
                                          const concepts_context *options);

// Zones. ranges receives (start, end) pairs, index per inline type the first pair and, after
// the last type, the pair count; both are zeroed first. zone_positions: (start, end) per zone.
void get_inline_ranges_concepts_context(dl_tab *ranges, dl_tab *index, const dl_tab *zone_positions,
                                        const concepts_context *options);
// 1 when the span lies in one of the type's ranges (unsigned comparisons), else 0.
int is_within_inline_ranges_concepts_context(const char *type, uint32_t start, uint32_t end, const dl_tab *ranges,
                                             const dl_tab *index, const concepts_context *options);

// Disable-ticker regions, sorted by start. 1 when the span lies inside a region; the options'
// cursor moves on to where the search stopped, so later spans start there.
int is_in_disable_ticker_pos(uint32_t start, uint32_t end, concepts_context *options);
// jeepsort pair over a dl_tab of (start, end): 1 when pair i starts after pair j, else -1.
int compare_disable_ticker_pos_callback(uint32_t i, uint32_t j, void *positions);
void exchange_disable_ticker_pos_callback(uint32_t i, uint32_t j, void *positions);

