// The options of morphological expansion with a language package: per language, the tag
// prefixes whose words are expanded, and a single-initial mode in which only tags beginning
// with one letter are; and the per-thread scratch engine every package operation takes.
// Options are loaded once and read; their owner may switch the single-initial mode between
// calls. An engine belongs to one thread.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct dl_tab;
struct hash_long;
struct language_pkg;
struct sent_info;
struct sent_info_tags;
struct tag_engine;

struct language_pkg_context {
    int32_t ref_count;          // use count
    int32_t owner;              // owner tag
    int32_t nb_languages;       // language entries
    dl_tab *languages;          // language number of each entry
    hash_long *language_index;  // language number -> entry index
    dl_tab *nb_prefixes;        // prefixes of each entry
    dl_tab *first_prefix;       // index in prefix_offsets of each entry's first prefix
    dl_tab *prefix_offsets;     // offset of each prefix in prefixes
    d_string *prefixes;         // all prefixes, each ended by NUL
    int32_t use_tag_initial;    // 1: single-initial mode
    char tag_initial;           // the letter of the single-initial mode
};

struct language_pkg_mem_engine {
    int32_t ref_count;            // use count
    struct tag_engine *tag_engine;   // one use: the taggers' pools (morphology, pattern matching, ...)
    sent_info *sentence;             // one use: the tokenised text of the last call
    sent_info_tags *sentence_tags;   // one use: its tags
};

// ---------------------------------------------------------------- tag prefixes
// The tag-prefix lists of the options and of the package: cut at commas, tabs and blanks
// after each comma skipped, items beginning with "Noun", "Verb" or "Adjectives" stored as N, V
// and A, with "Det" and "Pro" as D and P too when with_det_pro is 1; others as written. Each
// item's offset in prefixes goes to offsets at first, first + 1, ...; its text and a NUL are
// appended to prefixes. A list holds one item more than it has commas (an empty list is one
// empty item). The number of items, or 0 when memory ran out (what was stored stays).
uint32_t append_tag_prefixes_language_pkg(dl_tab *offsets, uint32_t first, d_string *prefixes, const char *list,
                                          int with_det_pro);
// 1 when the tag begins with the prefix or the tag's first character is the ASCII lower-case
// form of the prefix's first character (N accepts "Npl" and "noun"); an empty prefix accepts
// every tag.
int tag_matches_prefix_language_pkg(const char *tag, const char *prefix);

// ---------------------------------------------------------------- options
language_pkg_context *init_language_pkg_context();   // empty, single-initial mode off; null without memory
// Options from a file of "LANGUAGE: prefix, prefix" lines; the empty options after
// "%s: cannot open file\n" (code 0). Null only without memory.
language_pkg_context *load_txt_language_pkg_context(const char *path);
language_pkg_context *read_txt_language_pkg_context(FILE *file);   // the same lines from an open stream
void rm_language_pkg_context(language_pkg_context *context, int32_t owner);
// 1 when the tag is to be expanded for that language.
int should_expand_tag_language_pkg_context(const char *tag, int32_t language, const language_pkg_context *context);
void display_language_pkg_context(FILE *out, const language_pkg_context *context);
void display_language_pkg_context_std(const language_pkg_context *context);   // on the diagnostics sink's output stream

// ---------------------------------------------------------------- scratch engine
language_pkg_mem_engine *init_language_pkg_mem_engine(const language_pkg *pkg);   // pkg ignored; null without memory
// Above a count of 1 the count drops; otherwise everything is released (the sentence with the
// tokenizer of the package's tagger dictionary, none when pkg or its tagger is null).
void rm_language_pkg_mem_engine(language_pkg_mem_engine *engine, const language_pkg *pkg);
