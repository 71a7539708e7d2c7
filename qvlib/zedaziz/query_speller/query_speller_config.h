// query_speller_config: builds a query speller from the configuration file that names its
// components (a multi-language speller, special spellers with their trigger automata, a
// tokenizer, case semantics and an optional default context). Writing the result with
// save_query_speller gives the binary file a -speller_config BINDATA line names; the
// program tools/make_query_speller.cpp does both.
#pragma once

#include <cstdint>

struct query_speller;

constexpr uint32_t QUERY_SPELLER_CONFIG_MAX_WORDS = 5;   // maximum query words of a selected special speller
constexpr uint32_t QUERY_SPELLER_CONFIG_MAX_SPECIAL = 10000;   // special spellers a configuration may name

// One "KEY:value" a line, the value right after the colon:
//   NB_SPECIAL_SPELLERS:n  SPECIAL_SPELLER_i: (selects speller i; the next four apply to it)
//   MAX_QUERY_WORDS:n  SPELLER:path  FIRST_WORDS_TRIGGER:path  NEXT_WORDS_TRIGGER:path
//   MAX_WORDS_TRIGGER:n  MULTI_SPELLER:path  TOKENIZER:path  CASE_SEMANTIC:path
//   DEFAULT_CONTEXT:path
// Other lines that begin with A-Z raise the warning "Unknown command \"%s\"\n". A new speller
// (owner 0), or null after "%s: cannot open file\n", "No MULTI_SPELLER was specified\n",
// "No TOKENIZER was specified\n", "No CASE_SEMANTIC was specified\n", "No speller was
// specified for SPECIAL_SPELLER_%d\n", "No FIRST and NEXT_WORDS_TRIGGER were specified for
// SPECIAL_SPELLER_%d\n", a bad speller number or count, or a component's loading error:
// every component named must load.
query_speller *load_from_config_file_query_speller(const char *path);
