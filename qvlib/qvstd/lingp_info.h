// lingp_info: the named linguistic-resource settings (a language and nine resource names)
// that a program fills from its environment (LINGP_<KEY>, LINGP_<LANGUAGE>_<KEY>, and the
// unprefixed CASE_SEMANTIC and WTAGGER) and its -set_<key> options, and that the morphology,
// tokenizer and tagger loaders read instead of taking paths. No setting has a default:
// an unset one reads as null. Read-only once built.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvstd/d_string.h"

// The settings in record order; the resource settings are the nine after the language.
enum lingp_key : uint32_t {
    LINGP_KEY_LANGUAGE = 0,
    LINGP_KEY_MDIC,
    LINGP_KEY_WDIC,
    LINGP_KEY_STEM,
    LINGP_KEY_LEX_SYNTAX,
    LINGP_KEY_TKIZE_TYPE,
    LINGP_KEY_MACRO_DIR,
    LINGP_KEY_OTAGGER,
    LINGP_KEY_CASE_SEMANTIC,
    LINGP_KEY_WTAGGER,
    LINGP_KEY_COUNT,   // 10
};

struct lingp_setting {
    int32_t set;        // 1 once the setting was given
    d_string *value;    // created (capacity 100) when first given, overwritten afterwards
};

struct lingp_info {
    uint32_t count;                             // reference count, 0 in a new record
    int32_t owner;                              // owner tag, 0 in a new record
    lingp_setting settings[LINGP_KEY_COUNT];    // in lingp_key order
};

// Life cycle. Constructors give null only when the memory handler returned.
lingp_info *init_lingp_info();                  // nothing set
// A new record from the environment and argv (argv[0] is never examined; argv is not
// changed). Options beat process-wide variables, which beat per-language ones; the last
// option wins. An option without a value raises (code 0) "<option> takes an extra argument.".
// Null when memory ran out (no record with a setting silently missing).
lingp_info *lingparg(int argc, char **argv);
// Count first: a count of 0 or 1 frees the record whatever the owner; otherwise a matching
// owner lowers the count. Null passes.
void rm_lingp_info(lingp_info *record, int32_t owner);

// Environment. Variables that exist (an empty value included) set their setting. 1, or 0
// when a value could not be stored.
int read_env_lingp_info(lingp_info *record);             // the nine process-wide variables
int read_env_language_lingp_info(lingp_info *record);    // the nine per-language ones; nothing without a language

// Setters: a null text changes nothing. 1, or 0 when the value could not be stored.
int set_language_lingp_info(lingp_info *record, const char *text);
int set_mdic_lingp_info(lingp_info *record, const char *text);
int set_wdic_lingp_info(lingp_info *record, const char *text);
int set_stem_lingp_info(lingp_info *record, const char *text);
int set_lex_syntax_lingp_info(lingp_info *record, const char *text);
int set_tkize_type_lingp_info(lingp_info *record, const char *text);
int set_macro_dir_lingp_info(lingp_info *record, const char *text);
int set_otagger_lingp_info(lingp_info *record, const char *text);
int set_case_semantic_lingp_info(lingp_info *record, const char *text);
int set_wtagger_lingp_info(lingp_info *record, const char *text);
int set_lingp_info(lingp_info *record, lingp_key key, const char *text);   // any setting by key

// Getters: the setting's text, borrowed from the record, or null when never set.
const char *get_language_lingp_info(const lingp_info *record);
const char *get_mdic_lingp_info(const lingp_info *record);
const char *get_wdic_lingp_info(const lingp_info *record);
const char *get_stem_lingp_info(const lingp_info *record);
const char *get_lex_syntax_lingp_info(const lingp_info *record);
const char *get_tkize_type_lingp_info(const lingp_info *record);
const char *get_macro_dir_lingp_info(const lingp_info *record);
const char *get_otagger_lingp_info(const lingp_info *record);
const char *get_case_semantic_lingp_info(const lingp_info *record);
const char *get_wtagger_lingp_info(const lingp_info *record);
const char *get_lingp_info(const lingp_info *record, lingp_key key);       // any setting by key

// "LINGP_INFO:\n", then the display line of every set setting in record order.
void display_lingp_info(FILE *stream, const lingp_info *record);
