// concepts_relations: relation concepts of a result and the argument names and values read
// from their grammar analyses.
#pragma once

#include <cstdint>

struct concepts;
struct concepts_engine;
struct concepts_result;
struct d_string;

// 1 when concept i is a pattern match whose pattern name is one of the extractor's relations.
int is_relation_concepts_result(uint32_t i, const concepts *extractor, concepts_engine *engine,
                                const concepts_result *result);
// The three outputs emptied, then the relation name and the packed argument names and values
// (NUL-ended entries); the number of values, 0 when concept i is not a relation.
uint32_t get_relation_concepts_result(d_string *name_out, d_string *arg_names_out, d_string *arg_values_out,
                                      uint32_t i, const concepts *extractor, concepts_engine *engine,
                                      const concepts_result *result);
