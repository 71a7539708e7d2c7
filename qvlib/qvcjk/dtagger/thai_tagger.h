// thai_tagger: the Thai dictionary tagger (kind 3): each token takes the first analysis the
// dictionary gives, an unknown one "DEFAULT"; noun phrases by expressions over tag strings.
// It carries a rule holder (trule) that the build makes empty and tagging never consults.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvcjk/dtagger/dtagger_family.h"
#include "qvcjk/dtagger/dtagger_names.h"

struct d_strings;
struct fso;
struct mdic;
struct mdic_o;
struct sentence_tkzo;
struct tokenizer_o;

// The rule holder; owns both fields.
struct trule {
    fso *rule_fso;                       // or null
    d_strings *rule_strings;             // made with capacity 10
};

struct thai_tagger {
    int32_t kind;                        // DTAGGER_THAI
    int32_t owner;
    uint32_t count;
    struct mdic *mdic;                         // morphological dictionary
    tokenizer_o *tokenizer;              // word tokenizer
    sentence_tkzo *sentence_tokenizer;
    trule *rules;                        // null in a tagger read from a file (never stored)
    fso *np_grammar;                     // union of the noun-phrase expressions
};

// Rule holder life cycle (trule.cpp). init_: an empty holder (no automaton, an empty string
// vector), or null when memory ran out. free_: the automaton (owner 0) when present, the
// strings, the record; null passes.
trule *init_trule();
void free_trule(trule *rules);
// Rule holder building and files (thai_tag.cpp). build_: an empty holder, both arguments
// unused. fwrite_: the automaton through its write operation, then the strings; 1 or 0.
// fread_: a new holder (automaton by read_fsobject, strings by fread_d_strings), or null.
trule *build_trule(const char *argument_1, const char *argument_2);
int fwrite_trule(const trule *rules, FILE *file);
trule *fread_trule(FILE *file);

// Life cycle (dtagger_family.cpp), as the other members. No get_mdic: the union reads the
// Thai dictionary through the default tagger's accessors.
thai_tagger *init_thai_tagger();
void rm_thai_tagger(thai_tagger *tagger, int32_t owner);
void free_thai_tagger(thai_tagger *tagger);
void set_incrmnt_count_thai_tagger(thai_tagger *tagger);
mdic_o *get_mdic_o_thai_tagger(const thai_tagger *tagger);        // borrowed; null for null
tokenizer_o *get_tkzo_thai_tagger(const thai_tagger *tagger);

// File body (dtagger_file.cpp): 1 or 0; a new record with use count 0 and no rules, or null
// (any version but 1 among them).
int fwrite_thai_tagger(const thai_tagger *tagger, FILE *file);
thai_tagger *fread_thai_tagger(FILE *file);

// Building, tagging and noun phrases (thai_tag.cpp). A new tagger, or null. Tagging does not
// clear the result and returns the number of tokens this call tagged; extraction tags the
// text first and returns nb_nps.
thai_tagger *build_thai_tagger(const char *dic_path, const char *tokenizer_path, const char *sentence_tokenizer_path,
                               const char *rule_argument_1, const char *np_path, const char *rule_argument_2);
uint32_t tag_string_thai_tagger(dtagger_result *result, const char *text, const thai_tagger *tagger);
uint32_t extract_np_string_thai_tagger(dtagger_result *result, const char *text, const thai_tagger *tagger);
