// Relations of a concept result: the arguments of relation patterns read out of a grammar
// match's analysis, the stored arguments of categorisation-rule matches, and the original
// terms of concepts found through synonyms. Never raise: an index out of range gives 0 or
// an empty string.
#pragma once

#include <cstdint>

struct concepts;
struct concepts_engine;
struct concepts_result;
struct d_string;
struct d_strings;
struct hash_long;

// 1 when the extractor has relations, concept i is a pattern match and its pattern name is
// one of the extractor's relations.
int is_relation_concepts_result(uint32_t i, const concepts *extractor, concepts_engine *engine,
                                const concepts_result *result);
// Empties the three outputs; the number of argument values of concept i's relation, 0 when
// i is no pattern match or its pattern is no relation (name_out then holds the pattern
// name). name_out: the relation name; arg_names_out and arg_values_out: NUL-ended entries
// laid end to end.
uint32_t get_relation_concepts_result(d_string *name_out, d_string *arg_names_out, d_string *arg_values_out,
                                      uint32_t i, const concepts *extractor, concepts_engine *engine,
                                      const concepts_result *result);

// Arguments of rule matches; each gives 0 for a pattern match.
int is_mcat_relation_concepts_result(uint32_t i, const concepts_result *result);
uint32_t nb_args_relation_concepts_result(uint32_t i, const concepts_result *result);
// Character span of argument a: 1 when both ends are known.
int get_arg_pos_relation_concepts_result(uint32_t *start, uint32_t *end, uint32_t i, uint32_t a,
                                         const concepts_result *result);
// Word span: 0 when the start is unknown, else 1 when the end is known.
int get_arg_word_pos_relation_concepts_result(uint32_t *start, uint32_t *end, uint32_t i, uint32_t a,
                                              const concepts_result *result);
// The argument's characters of the analysed text: 0 for an unknown or empty span.
int get_arg_relation_concepts_result(d_string *out, uint32_t i, uint32_t a, const concepts_result *result);
// The short concept name of the argument's concept.
int get_arg_id_relation_concepts_result(d_string *out, uint32_t i, uint32_t a, const concepts *extractor,
                                        const concepts_result *result);
// The argument's information string, empty when it has none: 1 both times.
int get_arg_info_relation_concepts_result(d_string *out, uint32_t i, uint32_t a, const concepts_result *result);

// For each concept whose start is a key of positions (character position to term number),
// original_terms at its match number receives that string of terms.
void find_original_terms_concepts_result(concepts_result *result, const concepts *extractor,
                                         const hash_long *positions, const d_strings *terms);
