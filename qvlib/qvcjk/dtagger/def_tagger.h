// def_tagger: the default dictionary tagger (kind 0), serving every kind number outside 1 to
// 6: a dictionary, tokenizers and a grammar automaton compiled from a file of regular
// expressions whose matches the match selector chooses. No engine, no noun phrases.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvcjk/dtagger/dtagger_family.h"
#include "qvcjk/dtagger/dtagger_names.h"

struct fso;
struct mdic;
struct mdic_o;
struct sentence_tkzo;
struct tokenizer_o;

// Its first four fields after the head line up with thai_tagger's: the union reads the
// dictionary of either through the same accessors.
struct def_tagger {
    int32_t kind;                        // DTAGGER_DEF
    int32_t owner;
    uint32_t count;
    struct mdic *mdic;                         // morphological dictionary
    tokenizer_o *tokenizer;              // word tokenizer
    sentence_tkzo *sentence_tokenizer;
    fso *grammar;                        // compiled from the expression file
};

// Life cycle (dtagger_family.cpp), as the other members.
def_tagger *init_def_tagger();
void rm_def_tagger(def_tagger *tagger, int32_t owner);
void free_def_tagger(def_tagger *tagger);
void set_incrmnt_count_def_tagger(def_tagger *tagger);
mdic *get_mdic_def_tagger(const def_tagger *tagger);        // borrowed; null for null
mdic_o *get_mdic_o_def_tagger(const def_tagger *tagger);

// File body (dtagger_file.cpp): 1 or 0; a new record with use count 0, or null.
int fwrite_def_tagger(const def_tagger *tagger, FILE *file);
def_tagger *fread_def_tagger(FILE *file);

// Building and tagging (def_tag.cpp). A new tagger, or null. Tagging does not clear the
// result and returns nb_results; extraction finds nothing and returns 0.
def_tagger *build_def_tagger(const char *dic_path, const char *tokenizer_path, const char *sentence_tokenizer_path,
                             const char *expression_path);
uint32_t tag_string_def_tagger(dtagger_result *result, const char *text, const def_tagger *tagger);
uint32_t extract_np_string_def_tagger(dtagger_result *result, const char *text, const def_tagger *tagger);
