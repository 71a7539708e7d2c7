// arabic_tagger: the Arabic dictionary tagger of known word sequences (kind 1): a sequence
// found in words takes its stored analysis line from infos, any other word its dictionary
// roots by edit distance. No noun phrases. Built or read once, then read-only and shared.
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

struct arabic_tagger {
    int32_t kind;                        // DTAGGER_ARABIC
    int32_t owner;
    uint32_t count;
    struct mdic *mdic;                         // morphological dictionary
    tokenizer_o *tokenizer;              // word tokenizer
    fso *words;                          // dictionary of known word sequences
    d_strings *infos;                    // the analysis line of each known sequence
};

// Life cycle (dtagger_family.cpp), as the other members: init_ a zeroed record of kind 1 or
// null; rm_ by owner and use count; free_ releases each part present, then the record.
arabic_tagger *init_arabic_tagger();
void rm_arabic_tagger(arabic_tagger *tagger, int32_t owner);
void free_arabic_tagger(arabic_tagger *tagger);
void set_incrmnt_count_arabic_tagger(arabic_tagger *tagger);
mdic *get_mdic_arabic_tagger(const arabic_tagger *tagger);        // borrowed; null for null
mdic_o *get_mdic_o_arabic_tagger(const arabic_tagger *tagger);
tokenizer_o *get_tkzo_arabic_tagger(const arabic_tagger *tagger);

// File body (dtagger_file.cpp): 1 or 0; a new record with use count 0, or null.
int fwrite_arabic_tagger(const arabic_tagger *tagger, FILE *file);
arabic_tagger *fread_arabic_tagger(FILE *file);

// Building and tagging (arabic_tag.cpp). The build works in a private directory under
// tmp_dir; a new tagger, or null. Tagging does not clear the result; it returns nb_results.
arabic_tagger *build_arabic_tagger(const char *dic_path, const char *tokenizer_path, const char *word_list_path,
                                   const char *tmp_dir);
uint32_t tag_string_arabic_tagger(dtagger_result *result, const char *text, const arabic_tagger *tagger);
