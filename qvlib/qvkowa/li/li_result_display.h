// li_result_display: the readable forms of a match result: the display family (facts, then
// concepts, each form adding one kind of detail), the .lrt text and the inline-tag text,
// plus the rule-tree getters and displays. Everything reads the result through its getters
// in entry order. Standard-output forms print on the diagnostic hook's output stream.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct dt_tree;
struct dt_tree_node;
struct li;
struct li_result;

// Rule trees: null when the result keeps none, i is out of range or its node is gone.
dt_tree *get_rules_tree_li_result(const li_result *result);
dt_tree_node *get_concept_matched_rule_tree_li_result(uint32_t i, const li_result *result);
dt_tree_node *get_fact_matched_rule_tree_li_result(uint32_t i, const li_result *result);
void display_concept_matched_rule_tree_li_result(FILE *stream, uint32_t i, const li_result *result);
void display_fact_matched_rule_tree_li_result(FILE *stream, uint32_t i, const li_result *result);

// The display family; mode "-lrt" prints concepts as "name:concept:text:sc-ec" lines.
void display_li_result(FILE *stream, const li_result *result, const char *name, const li *set, const char *mode,
                       int context);
void display_li_result_with_info(FILE *stream, const li_result *result, const char *name, const li *set,
                                 const char *mode, int context);
void display_li_result_with_rule_strings(FILE *stream, const li_result *result, const char *name, const li *set,
                                         const char *mode, int context);
void display_li_result_with_rule_trees(FILE *stream, const li_result *result, const char *name, const li *set,
                                       const char *mode, int context);
void display_li_result_with_root(FILE *stream, const li_result *result, const char *name, const li *set);
void display_li_result_std(const li_result *result, const char *name, const li *set, const char *mode, int context);
void display_li_result_std_with_info(const li_result *result, const char *name, const li *set, const char *mode,
                                     int context);
void display_li_result_std_with_coref(const li_result *result, const char *name, const li *set, const char *mode,
                                      int context);
void display_li_result_std_with_offset(const li_result *result, const char *name, uint32_t offset, const li *set,
                                       const char *mode, int context);
void display_li_result_std_with_offset_with_info(const li_result *result, const char *name, uint32_t offset,
                                                 const li *set, const char *mode, int context);
void display_li_result_std_with_rule_strings(const li_result *result, const char *name, const li *set,
                                             const char *mode, int context);
void display_li_result_std_with_rule_trees(const li_result *result, const char *name, const li *set,
                                           const char *mode, int context);
void display_li_result_std_with_root(const li_result *result, const char *name, const li *set);
void display_li_result_std_with_orig_terms(const li_result *result, const char *name, const li *set);
// All options: rule_mode 0 no rule lines, 1 rule lines, 2 rule lines with trees.
void display_li_result_impl_std(const li_result *result, const char *name, uint32_t offset, const li *set,
                                const char *mode, int context, int info, int root, int exports, int rule_mode,
                                int original_terms);
// The same on a given stream.
void display_li_result_impl(FILE *stream, const li_result *result, const char *name, uint32_t offset,
                            const li *set, const char *mode, int context, int info, int root, int exports,
                            int rule_mode, int original_terms);

// The .lrt text into out (emptied first).
void to_lrt_string_li_result(d_string *out, const li_result *result, const char *name, const li *set);
// text is the whole input the result's characters refer to; out is appended to. 1, or 0.
int get_inline_tags_str_li_result(d_string *out, const char *text, const li_result *result, const li *set);
void display_inline_li_result_std(const char *text, const li_result *result, const li *set);
