// Work on text in the Boolean categorisation-rule language as people and hosts hand it in:
// the expansion of its quoted terms into an OR of their morphological forms, the clean-up of
// typed rule text, and the case pattern of a word that case-following forms copy. Nothing is
// kept between calls; the language resources given must not be used by another thread
// during a call (the expansion sets their part-of-speech restriction).
#pragma once

#include <cstdint>

#include "qvstd/string_pools.h"

struct d_string;
struct dp_tab;
struct hash_string;
struct language_pkg;
struct language_pkg_context;
struct language_pkg_mem_engine;
struct unicode_db;

// The rule with each quoted term replaced by "(OR" and its forms. A term ends in an optional
// marker "@[NVA][:ll][_C][_Q]"; ll picks the package, context and engine at languages[ll] in
// the three tables, else the three defaults, else those of "en". A term is copied unchanged
// when no resources are found, when it begins with "@", or (explicit_only) when it has no
// marker. strings may be null (the call then makes its scratch strings itself); every other
// argument but rule and out may be null. 1, or 0 when memory ran out (out is then partial).
int get_boolean_rule_morpho_expansions(d_string *out, const char *rule, const hash_string *languages,
                                       const dp_tab *pkgs, const dp_tab *contexts, const dp_tab *engines,
                                       ds_engine *strings, int explicit_only, int noun,
                                       const language_pkg *default_pkg, language_pkg_context *default_context,
                                       language_pkg_mem_engine *default_engine, const unicode_db *db);

// 1 when the first two characters are upper-case letters, 0 when both are lower-case, 2
// otherwise (a capitalised word, a one-character word, a leading non-letter). Without a
// database only ASCII letters count.
int get_case_type_unicode_word(const uint16_t *word, const unicode_db *db);

// Typed rule text normalised into out: a Boolean rule loses the white space outside its
// quoted terms and its empty quoted terms; other text becomes lines joined by one LF. True
// when out is not empty.
bool clean_up_rules(d_string *out, const char *text);
