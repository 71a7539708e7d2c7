// lei_ref: the expected facts of a text in fact XML (the record is in lei_result.h), read
// from a string or a file and compared with a fact result.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvtcat/lei/lei_result.h"

// ---------------------------------------------------------------- references
lei_ref *init_lei_ref();   // null when memory ran out
void rm_lei_ref(lei_ref *reference, int32_t owner);
void clear_lei_ref(lei_ref *reference);
uint32_t get_nb_facts_lei_ref(const lei_ref *reference);
const char *get_fact_predicate_lei_ref(uint32_t *nb_args, uint32_t fact, const lei_ref *reference);   // or null
const char *get_arg_string_lei_ref(uint32_t fact, uint32_t position, const lei_ref *reference);      // or null
int get_fact_xml_lei_ref(d_string *out, uint32_t fact, const lei_ref *reference);   // 0 out of range
int load_lei_ref(lei_ref *reference, const char *path);
// 1 when the whole text was read, 0 on a format error (the facts before it stay).
int load_from_string_lei_ref(lei_ref *reference, const char *text);
// Prints each fact of the reference at path that no fact of the result matches; 0 when the
// reference could not be read.
int compare_with_result_lei_ref(FILE *stream, const char *path, const lei_result *result, const lei *engine);
