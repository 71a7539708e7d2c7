// hntagger_lexical: the lexical rules of the rule-based tagger. Fixed word sequences
// (phrases of the lower-cased word buffer) give their words tags with a weight, may make
// them one compound read by the grammatical rules as its equivalent tag, and may attach a
// lexical concept that the concept search reads as one symbol. Compiled from a text file
// over the dictionary's tag alphabet; read-only afterwards and shared between threads.
#pragma once

#include <cstdint>
#include <cstdio>

struct alph_o;
struct fpat;
struct hntagger;
struct hntagger_engine;
struct hntagger_internal;
struct hntagger_result;
struct static_dl2_tab;

constexpr int32_t HNTAGGER_LEXICAL_TYPE = 23873778;         // record type code
constexpr int32_t HNTAGGER_LEXICAL_MATCHER_MARK = 23984738;  // a phrase matcher follows
constexpr int32_t HNTAGGER_LEXICAL_LAST_VERSION = 2;
// Version 1 holds no lexical concepts; dates before this one write it.
constexpr int32_t HNTAGGER_LEXICAL_CONCEPT_DATE = 20030621;

struct hntagger_lexical {
    int32_t count;                  // use count
    int32_t owner;                  // owner tag
    uint32_t pattern_count;         // distinct patterns, kept only when lexical concepts exist (else 0)
    int32_t *pattern_rule;          // per pattern its rule, or QV_NONE; null when pattern_count is 0
    int32_t *pattern_concept;       // per pattern its lexical concept, or QV_NONE; null likewise
    uint32_t lex_count;             // rules
    int32_t *lex_lengths;           // per rule, its number of output tags
    int32_t *lex_weights;           // per rule, its weight (compared unsigned); 50000 forces the tags
    int32_t *lex_equivalents;       // per rule, its compound's equivalent tag, or QV_NONE
    static_dl2_tab *lex_outputs;    // per rule, its output tag codes (QV_NONE for an unknown tag)
    uint32_t lex_concept_count;     // lexical concepts
    int32_t *lex_concept_symbols;   // per concept, the code of "_" + its name in the tag alphabet
    fpat *phrase_matcher;           // finds the phrases; its information is the pattern number; or null
};

// Life cycle.
hntagger_lexical *init_hntagger_lexical();                    // all zero; null when memory ran out
// Nothing unless owner matches; lowers a count of 2 or more, else frees the arrays, the
// output table, the phrase matcher and the record. Null passes.
void rm_hntagger_lexical(hntagger_lexical *lexical, int32_t owner);

// Compilation. Lines "phrase,description" (phrase lower-cased, its words joined by "/");
// symbols go into tags, the dictionary's tag alphabet. The phrases pass through a file of a
// private directory made under tmp_parent (the environment's temporary directory when null),
// removed on every way out. A new record, or null after "%s: cannot open file\n" or
// "tmp.hntagger_lexical.txt: cannot open file for writing\n" (code 0), or when the phrase
// matcher could not be built. Unknown tags are reported (code 0) and stored as QV_NONE.
hntagger_lexical *build_hntagger_lexical_alph(const char *path, alph_o *tags, const char *tmp_parent);
// The same over the tagger's dictionary; null after "The dictionary needs to be built before
// lexical rules" (code 0) when it has none.
hntagger_lexical *build_hntagger_lexical(const char *path, hntagger *tagger);
// Builds and stores the record as the tagger's lexical rules (releasing those it had); the
// record (borrowed, held by the tagger), or null when the build failed (the tagger keeps
// what it had).
hntagger_lexical *add_lexical_hntagger(hntagger *tagger, const char *path);

// Application to a tagged sentence: resets the compound and lexical-concept tables of
// internal for every word, then applies every phrase found in its word buffer. The number
// of rules applied (0 for a tagger without lexical rules).
int match_lexical_rules_hntagger(hntagger_result *result, hntagger_internal *internal, const hntagger *tagger,
                                 hntagger_engine *engine);

// Readable form of rule r: "LEXICAL RULE %d. WEIGHT=%d. LEN=%d\n", its equivalent tag, its outputs.
void display_rule_hntagger_lexical(FILE *file, uint32_t rule, const hntagger_lexical *lexical, alph_o *tags);

// Files. Record layout (little-endian int32 words):
//   23873778, version (1 or 2)
//   version 2: pattern_count; when not 0, pattern_count × pattern_rule, pattern_count × pattern_concept
//   lex_count; when not 0, lex_count × each of lex_lengths, lex_weights, lex_equivalents,
//     then lex_outputs as a frozen 2-D table record
//   version 2: lex_concept_count; when not 0, lex_concept_count × lex_concept_symbols
//   23984738 and the phrase matcher record, or 100000000 without one
int32_t version_for_date_hntagger_lexical(int32_t date);    // 1 before 20030621 (0: none set), else 2
// 1, or 0 on a write error. Version 1 with lexical concepts raises "Cannot write old version
// if any lexical concept is defined" (code 0) and writes the record without them.
int write_hntagger_lexical(FILE *file, const hntagger_lexical *lexical);
// A new record (use count 0), or null after "Incorrect file type.", "Unknown version"
// (code 0), a truncated or inconsistent record, or a part's own error.
hntagger_lexical *read_hntagger_lexical(FILE *file);
