// li_result_append: adding entries whose positions and texts are already computed, as the
// merge of chunk and rule-set results does: the order entry is the storage index, a new
// fact has no arguments, and a root or export is stored only when given.
#pragma once

#include <cstdint>

struct li_result;

// The new concept's storage index. root null: no root; export_text null: no export.
uint32_t append_concept_li_result(li_result *result, const char *name, uint32_t start, uint32_t end,
                                  uint32_t start_char, uint32_t end_char, const char *text, const char *info,
                                  const char *root, uint32_t export_start, uint32_t export_end,
                                  uint32_t export_start_char, uint32_t export_end_char, const char *export_text,
                                  uint32_t rule, uint32_t sentence, uint32_t paragraph, uint32_t project);
// The new fact's storage index.
uint32_t append_fact_li_result(li_result *result, const char *predicate, uint32_t start, uint32_t end,
                               uint32_t start_char, uint32_t end_char, const char *text, const char *context,
                               uint32_t rule, uint32_t sentence, uint32_t paragraph, uint32_t project);
// Adds an argument to the fact of storage index fact: 1, or 0 when there is no such fact.
int append_fact_arg_li_result(li_result *result, uint32_t fact, const char *label, uint32_t start, uint32_t end,
                              uint32_t start_char, uint32_t end_char, const char *text);

struct hash_string;

// Appends a rule set's result, positions unchanged, by the match filter type: 0 every
// entry; 1 dropping duplicates; 2 overwriting them with the source's names and project ids
// (concepts also rule, root, export and info); other types nothing. A duplicate fact has
// the same characters and argument count as one of the destination's and each of the
// destination's arguments spans the words of one of the source's; a duplicate concept has
// the same characters. Rule trees of appended facts (and of concepts under type 0) are
// carried through names (node name -> destination node, emptied per match); null: none.
void merge_by_filter_type_li_result(li_result *destination, const li_result *source, int32_t filter_type,
                                    hash_string *names);
