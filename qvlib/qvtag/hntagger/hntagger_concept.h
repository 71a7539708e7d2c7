// hntagger_concept: the concept grammars of the rule-based tagger. A grammar lists symbol
// sequences (lower-case words, tags with ":", lexical concepts with "_") that make a
// multi-word concept; after tagging, every stretch of words one of them reads is found, the
// longest without overlap are kept and recorded as concept matches of the result. The
// record is read-only after building and shared between threads.
#pragma once

#include <cstdint>
#include <cstdio>

struct alph_o;
struct fpat;
struct hntagger;
struct hntagger_engine;
struct hntagger_internal;
struct hntagger_result;
struct tokenizer_o;

constexpr int32_t HNTAGGER_CONCEPT_TYPE = 20394893;          // record type code
constexpr int32_t HNTAGGER_CONCEPT_SUBGRAMMAR_MARK = 23984738;   // a sub-grammar follows
constexpr int32_t HNTAGGER_CONCEPT_LAST_VERSION = 2;
// Version 1 holds no sub-grammar; dates before this one write it.
constexpr int32_t HNTAGGER_CONCEPT_SUBGRAMMAR_DATE = 20041203;

struct hntagger_concept {
    int32_t count;        // use count
    int32_t owner;        // owner tag
    fpat *grammar;        // forward automaton with failure links and reversed automaton, over symbol codes
    fpat *subgrammar;     // matched on the word buffer as text; only read from files, or null
};

// Life cycle.
hntagger_concept *init_hntagger_concept();   // all zero; null when memory ran out
// Nothing unless owner matches; lowers a count of 2 or more, else releases both matchers
// and frees the record. Null passes.
void rm_hntagger_concept(hntagger_concept *concepts, int32_t owner);

// Compilation of lines "symbol/symbol/...,number", each symbol as the tag alphabet holds it
// (new ones are added). A new record, or null after "Unable to open %s." (code 0) or when
// the automaton or the matcher could not be built.
hntagger_concept *build_hntagger_concept_alph(const char *path, alph_o *tags);
hntagger_concept *build_hntagger_concept(const char *path, hntagger *tagger);   // over the tagger's dictionary
// Builds and stores the record as the tagger's concepts (releasing those it had); the
// record (borrowed, held by the tagger), or null when the build failed.
hntagger_concept *add_concept_hntagger(hntagger *tagger, const char *path);

// Search over a sentence the tagger has just tagged into result with this engine: the
// concept matches kept (leftmost start for each end, then no overlap), also the result's
// concept count. 0 and the result unchanged for a tagger without concepts.
uint32_t find_concept_hntagger(hntagger_result *result, hntagger_internal *internal, const hntagger *tagger,
                               hntagger_engine *engine);
// The earlier search: no lexical concepts (their tables are cleared first), no sub-grammar,
// no overlap removal. The number of matches.
uint32_t find_concept_hntagger_old(hntagger_result *result, hntagger_internal *internal, const hntagger *tagger,
                                   hntagger_engine *engine);
// Clears the lexical-concept tables of internal for every word of result; 0.
int add_subgram_hntagger_concept(hntagger_result *result, hntagger_internal *internal);
// Empties the result, tags the text as one piece and searches it: the number of matches
// (0 for a text without words).
uint32_t match_concept_hntagger(hntagger_result *result, const char *text, const hntagger *tagger,
                                hntagger_engine *engine, tokenizer_o *tokenizer);
uint32_t match_concept_with_encoding_hntagger(hntagger_result *result, const char *text, const hntagger *tagger,
                                              hntagger_engine *engine, tokenizer_o *tokenizer);

// Files. Record layout (little-endian int32 words):
//   20394893, version (1 or 2)
//   the grammar's phrase matcher record
//   version 2: 23984738 and the sub-grammar's record, or 100000000 without one
int32_t version_for_date_hntagger_concept(int32_t date);   // 1 before 20041203 (0: none set), else 2
int write_hntagger_concept(FILE *file, const hntagger_concept *concepts);   // 1, or 0 on a write error
// A new record (use count 0), or null after "Incorrect file type.", "Unknown version"
// (code 0), a truncated record or a matcher's own error.
hntagger_concept *read_hntagger_concept(FILE *file);
// 1 when the search can walk the matcher: every failure link of a state its forward
// automaton reaches names such a state (also for a matcher the search does not walk, or
// null); else 0, silently. Readers of files and images check what they rebuild with it.
int failure_links_inside_hntagger_concept(const fpat *grammar);
