// Linguistic categories into Boolean rules, their terms first expanded into morphological
// forms (language package) or thesaurus relations: a whole block file into the "%d:%s:%s"
// rule configuration the categoriser build compiles, or one block body into one rule. The
// category directory tree and the categorizers call it. The expansion sets the context's
// part-of-speech restriction: a context is not shared by two calls at once.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct language_pkg;
struct language_pkg_context;
struct language_pkg_mem_engine;
struct thesaurus;

// Converts the block file at input_path into the rule configuration at output_path: one
// line "%d:%s:%s\n" (sequence from 0, name, rule) per complete block, up to the first block
// that is not. The expanded blocks pass through an owner-only file in a private temporary
// directory, removed in every case. 1 when every block up to there was written; 0 after
// "Stemming data not defined.\n", "Thesaurus not defined.\n", "No input file specified.\n",
// "Unable to open stemming data.\n", "Unable to open thesaurus.\n", "Unable to open %s.\n"
// (the input), "Unable to open %s for writing.\n" (the temporary file or the output) or
// "Unable to write %s.\n" (code 0).
int converts_linguistics_mcat(const char *output_path, const char *input_path, const char *language_pkg_path,
                              const char *language_pkg_context_path, const char *thesaurus_path,
                              int default_expansion);

// One block body (term lines, no header lines) into one Boolean rule in out; the divisor is
// 100 / ratio, a ratio of 0 meaning 10. Loads the three resources and frees them again. 1,
// or 0 after the resource messages of converts_linguistics_mcat.
int convert_linguistic_rule_to_boolean(d_string *out, const char *body, const char *language_pkg_path,
                                       const char *language_pkg_context_path, const char *thesaurus_path,
                                       int default_expansion, int32_t ratio);
// The same over loaded resources; the scratch strings come from engine's pool. 1, or 0
// when memory ran out.
int convert_linguistic_rule_to_boolean_preloaded_data(d_string *out, const char *body, const language_pkg *pkg,
                                                      language_pkg_mem_engine *engine,
                                                      language_pkg_context *context, const thesaurus *th,
                                                      int default_expansion, int32_t ratio);

// The second pass on open streams: every complete block of blocks as a configuration line
// on out, up to the first block that is not complete. The blocks written, or -1 on a write
// error or when memory ran out (nothing raised).
int64_t write_rule_config_lgcat(FILE *out, FILE *blocks);
