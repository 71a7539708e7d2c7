// li_config: the configuration section of a rule project (the resources its rules are
// compiled against), the same settings handed over as parameters, and the self-test that
// every project tokenizer passes so that the rule notations split as the compiler expects.
// Resource paths name the project's own files and are opened as given: values are kept
// verbatim, trailing blanks included.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

struct li_builder;
struct li_builder_engine;
struct tokenizer_o;

using li_config_message = void (*)(const char *text);

// Reads the configuration section from an open file positioned at its start: every line
// up to the first one that is empty, begins with "#" or with a blank (consumed), or begins
// with a rule keyword (left for the rule reader), then loads the resources it names into
// the builder. A line that is neither a key nor a rule is reported through the builder's
// message callback, else raised as a warning, and skipped. The file is left at the first
// rule line (a rule line that ended the section is gone back over; a stream that cannot
// seek raises an error and loses it: use read_config_lines_li_builder there). 1, or 0 for
// a null file or builder.
int read_config_li_builder(FILE *file, li_builder *builder, li_builder_engine *engine);
// The same, without going back: the rule line that ended the section (its line end
// removed) is handed over in rule_line, empty when none did. 1, or 0 for null arguments.
int read_config_lines_li_builder(FILE *file, li_builder *builder, li_builder_engine *engine, std::string *rule_line);

// The parameter form; every text may be null (not given). 1, or 0 when the builder is null
// or a sentence tokenizer or a concept extractor that was named cannot be loaded (reported
// to message, else raised). A tokenizer that fails the self-test is not installed.
int add_config_params_li_builder(li_builder *builder, const char *tokenizer_path, const char *sentence_tokenizer_path,
                                 const char *tagger_path, const char *u_tagger_path, const char *case_mapping_path,
                                 const char *concepts_path, const char *tlp_path, const char *tlp_context_path,
                                 const char *para_config, const char *default_fields, const char *ignore_fields,
                                 const char *build_mode, li_config_message message);

// The tokenizer self-test: "_per{ab}" always; "book@N" and "book@" when the builder has a
// language package; ":N :Npl :V3sg :PUNC" when its classifier builder has a tagger or a
// Unicode tagger; force runs all. Every test runs; each failure is reported to the builder's
// callback, else to message, else raised; a tokenizer without token operations fails each
// test that runs. 1 when every test that ran passed, else 0 (also, unreported, for a null
// tokenizer).
int check_tkzo_for_li(tokenizer_o *tokenizer, li_builder *builder, li_config_message message, int force);
