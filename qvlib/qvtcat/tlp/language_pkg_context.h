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

// ---------------------------------------------------------------- options
language_pkg_context *init_language_pkg_context();   // empty, single-initial mode off; null without memory
// Options from a file of "LANGUAGE: prefix, prefix" lines; the empty options after
// "%s: cannot open file\n" (code 0). Null only without memory.
language_pkg_context *load_txt_language_pkg_context(const char *path);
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
