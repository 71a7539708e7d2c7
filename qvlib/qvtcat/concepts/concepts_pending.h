// The steps of extraction that the tagged-output module provides (condition answers, the
// tagged document), declared here until their own headers are in
// place; the declarations match those headers and this file goes once they are.
#pragma once

#include <cstdint>

struct concepts;
struct concepts_context;
struct concepts_engine;
struct concepts_result;
struct d_string;

int get_conditional_info_concepts_context(d_string *out, const char *type, const char *string, const char *info,
                                          const char *document, uint32_t relevancy, uint32_t start, uint32_t end,
                                          const concepts_context *options);
uint32_t text_process_concepts_result(d_string *out, const char *document, const concepts *extractor,
                                      concepts_context *options, concepts_engine *engine,
                                      const concepts_result *result);
