// Reading a concept result: the selection of the last document's matches into concepts, and
// the getters by concept index (types, strings, spans, information, relevancy, omitted
// matches, tagged words, metadata columns). Getters never raise: an index out of range gives
// 0, CONCEPTS_NONE or an empty string; strings last until the next extraction.
#pragma once

#include <cstdint>

#include "qvtcat/concepts/concepts_engine.h"

struct concepts_context;
struct htagger_result;
struct sent_info;

// Selects and orders the concepts of the last document (active matches only, heap-sorted,
// overlaps dropped by match type 1 and 2); the number of omitted matches.
uint32_t sort_matches_concepts_result(concepts_result *result, const concepts *extractor,
                                      const concepts_context *options, concepts_engine *engine);
// The older selection, kept for callers of the interface.
uint32_t sort_matches_concepts_result_old(concepts_result *result, const concepts *extractor,
                                          const concepts_context *options, concepts_engine *engine);

uint32_t nb_concepts_result(const concepts_result *result);
// The type of match number m (full 1: the full name): 1, or 0 when it has none.
int get_match_type_concepts_result(d_string *out, uint32_t m, const concepts *extractor,
                                   const concepts_result *result, int full);
int get_type_concepts_result(d_string *out, uint32_t i, const concepts *extractor, const concepts_result *result);
int get_type_hierarchy_concepts_result(d_string *out, uint32_t i, const concepts *extractor,
                                       const concepts_result *result);
int get_string_concepts_result(d_string *out, uint32_t i, const concepts_result *result);
int get_pos_concepts_result(uint32_t *start, uint32_t *end, uint32_t i, const concepts_result *result);
int get_word_pos_concepts_result(uint32_t *start, uint32_t *end, uint32_t i, const concepts_result *result);
int get_info_concepts_result(d_string *out, uint32_t i, const concepts_result *result);
// Bytes start to end (inclusive) of the analysed text, cut at its end: 0 for an unknown or
// empty span or one past the text.
int get_text_span_concepts_result(d_string *out, uint32_t start, uint32_t end, const concepts_result *result);
float get_relevancy_concepts_result(uint32_t i, const concepts_result *result);
int get_is_above_relevancy_cutoff_concepts_result(uint32_t i, const concepts_result *result);

uint32_t nb_omitted_concept_concepts_result(const concepts_result *result);
int get_omitted_concept_type_concepts_result(d_string *out, uint32_t j, const concepts *extractor,
                                             const concepts_result *result);
int get_omitted_concept_pos_concepts_result(uint32_t *start, uint32_t *end, uint32_t j, const concepts_result *result);
int get_omitted_concept_string_concepts_result(d_string *out, uint32_t j, const concepts_result *result);
uint32_t get_omitted_concept_overlap_match_concepts_result(const concepts_result *result, uint32_t j);

int get_pps_concepts_result(d_string *tag, d_string *root, uint32_t i, const concepts_result *result);
sent_info *get_sent_info_concepts_result(const concepts_result *result);
htagger_result *get_htagger_result_concepts_result(const concepts_result *result);
const char *get_synonym_expansions_concepts_result(const concepts_result *result);
const char *get_original_term_concepts_result(const concepts_result *result, uint32_t i);

// Metadata columns of the concept's full type, borrowed, or null.
const char *get_external_metadata_concepts_result(uint32_t i, const concepts *extractor, const concepts_result *result);
const char *get_external_uniqueid_metadata_concepts_result(uint32_t i, const concepts *extractor,
                                                           const concepts_result *result);
const char *get_external_comments_metadata_concepts_result(uint32_t i, const concepts *extractor,
                                                           const concepts_result *result);
const char *get_external_related_links_metadata_concepts_result(uint32_t i, const concepts *extractor,
                                                                const concepts_result *result);
const char *get_external_author_metadata_concepts_result(uint32_t i, const concepts *extractor,
                                                         const concepts_result *result);
const char *get_external_creation_date_metadata_concepts_result(uint32_t i, const concepts *extractor,
                                                                const concepts_result *result);
const char *get_external_modification_date_metadata_concepts_result(uint32_t i, const concepts *extractor,
                                                                    const concepts_result *result);
const char *get_external_concept_status_metadata_concepts_result(uint32_t i, const concepts *extractor,
                                                                 const concepts_result *result);
const char *get_external_query_metadata_concepts_result(uint32_t i, const concepts *extractor,
                                                        const concepts_result *result);
const char *get_external_thesaurus_metadata_concepts_result(uint32_t i, const concepts *extractor,
                                                            const concepts_result *result);
