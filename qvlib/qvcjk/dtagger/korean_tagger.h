// korean_tagger: the Korean dictionary tagger of known word sequences (kind 2): a sequence
// found in words takes its stored analysis line, any other word its dictionary roots by root
// length; noun phrases come from a phrase list over tag strings less an exclusion list. Built
// or read once, then read-only and shared between threads.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvcjk/dtagger/dtagger_family.h"
#include "qvcjk/dtagger/dtagger_names.h"

struct d_strings;
struct fso;
struct mdic;
struct mdic_o;
struct tokenizer_o;

// Body versions by compatibility date: before 20120214 version 2; from then, or with no date,
// version 3 (a file cookie in front). Version 1 is only read.
constexpr int32_t KOREAN_TAGGER_VERSION_3_SINCE = 20120214;

struct korean_tagger {
    int32_t kind;                        // DTAGGER_KOREAN
    int32_t owner;
    uint32_t count;
    struct mdic *mdic;                         // morphological dictionary
    tokenizer_o *tokenizer;              // word tokenizer
    fso *words;                          // known word sequences, or null when built without a list
    d_strings *infos;                    // analysis line of each known sequence, or null likewise
    fso *np_patterns;                    // the phrase list, or null
    fso *np_exclusions;                  // the exclusion list, or null
};

// Life cycle (dtagger_family.cpp), as the other members.
korean_tagger *init_korean_tagger();
void rm_korean_tagger(korean_tagger *tagger, int32_t owner);
void free_korean_tagger(korean_tagger *tagger);
void set_incrmnt_count_korean_tagger(korean_tagger *tagger);
mdic *get_mdic_korean_tagger(const korean_tagger *tagger);        // borrowed; null for null
mdic_o *get_mdic_o_korean_tagger(const korean_tagger *tagger);
tokenizer_o *get_tkzo_korean_tagger(const korean_tagger *tagger);

// File body (dtagger_file.cpp): 1 or 0; a new record with use count 0, the record a cookie
// names, or null.
int32_t write_version_korean_tagger(int32_t date);   // the body version for a compatibility date (0: none)
int fwrite_korean_tagger(const korean_tagger *tagger, FILE *file);
korean_tagger *fread_korean_tagger(FILE *file);

// Building, tagging and noun phrases (korean_tag.cpp). Each list path may be null (its field
// stays null); the build works in a private directory under tmp_dir. A new tagger, or null.
// Tagging does not clear the result and returns nb_results; extraction tags the text first
// and returns the number of phrases found.
korean_tagger *build_korean_tagger(const char *dic_path, const char *tokenizer_path, const char *word_list_path,
                                   const char *pattern_list_path, const char *exclusion_list_path,
                                   const char *tmp_dir);
uint32_t tag_string_korean_tagger(dtagger_result *result, const char *text, const korean_tagger *tagger);
uint32_t extract_np_string_korean_tagger(dtagger_result *result, const char *text, const korean_tagger *tagger);
