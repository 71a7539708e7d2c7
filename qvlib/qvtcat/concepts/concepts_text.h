// concepts_text: a concept result as text for callers that pass results on: a caret-separated
// line form and a record form grouped by type and information; and the built-in condition
// callback that decides "__COND:" information strings from a document's descriptor fields.
#pragma once

#include <cstdint>

struct concepts;
struct concepts_engine;
struct concepts_result;
struct d_string;
struct dt_engine;

// text into out with each run of tabs, line feeds and carriage returns made one blank; a
// run at the very start is dropped.
void clean_string_concepts_result(d_string *out, const char *text);
// "NB_RESULT=n" then per concept "\nSTRING=...^TYPE=...^INFO=...^START=...^END=...^IS_RELATION=."
// with "^NB_ARGS=n^name=value..." for relations; out emptied first. 1, or 0 on bad arguments.
int to_string_concepts_result(d_string *out, const concepts *extractor, concepts_engine *engine,
                              const concepts_result *result);
// "RECORD: g\n\tTYPE: ...\n\tINFO: ...\n\tNB_MATCHES: n\n" and "\tMATCH: s-e\n" per concept of
// each type|information group, then "END\n". scratch lends the working tables; null: a
// pool is made for the call. 1, or 0 when no scratch could be had.
int to_string_2_concepts_result(d_string *out, const concepts *extractor, const concepts_result *result,
                                dt_engine *scratch);
// Condition callback: 1 with out the value of the first alternative of the condition (info
// after "__COND:") that holds for the span in document's des/mdes descriptors or zones; else
// 0 with out untouched. Allocates nothing beyond out's own growth.
int get_pqd_conditional_info_string(d_string *out, const char *type, const char *string, const char *info,
                                    uint32_t relevancy, uint32_t start, uint32_t end, const char *document,
                                    uint64_t user_data);
