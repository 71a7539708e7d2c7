// The term matcher of one field: a bundle of sub-matchers, one per kind of term (plain,
// case-sensitive, wildcard, "?", literal, concept, numeric), each reporting the number of an
// action set of the rule set for a match. Built from an entry file (mcat_matcher_build.h),
// stored inside the rule-set file, read-only once built or read and shared by counted
// references.
#pragma once

#include <cstdint>
#include <cstdio>

struct case_semantic;
struct clmatcher;
struct dl_tab;
struct fpat;
struct mcat_concept_matcher;
struct mcat_engine;
struct mcat_numeric_matcher;
struct tokenizer_o;

constexpr int32_t MCAT_MATCHER_TYPE = 938782;
constexpr int32_t MCAT_MATCHER_LAST_VERSION = 7;
constexpr int32_t MCAT_MATCHER_CLMATCHER_TAG = 3402938;
constexpr int32_t MCAT_MATCHER_FPAT_TAG = 23984738;
constexpr int32_t MCAT_MATCHER_CONCEPT_TAG = 982783;
constexpr int32_t MCAT_MATCHER_NUMERIC_TAG = 456507;
constexpr int32_t MCAT_MATCHER_ABSENT = 100000000;

struct mcat_matcher {
    int32_t use_count;
    int32_t owner;
    tokenizer_o *tokenizer;                  // counted; null only in a matcher read from version 1 or 2
    clmatcher *term_clmatcher;               // class 1: plain terms, with the case semantics
    clmatcher *case_term_clmatcher;          // class 2: plain terms with their exact case
    fpat *term_fpat;                         // class 3: wildcard terms
    fpat *case_term_fpat;                    // class 5
    fpat *quest_fpat;                        // class 8: terms with "?"
    fpat *case_quest_fpat;                   // class 9
    mcat_concept_matcher *concept_matcher;   // class 4
    mcat_numeric_matcher *numeric_matcher;   // class 10
    fpat *literal_fpat;                      // class 11: literal character sequences
};

mcat_matcher *init_mcat_matcher();   // all absent; null when memory ran out
// Nothing unless owner matches; lowers a count of 2 or more, else releases the tokenizer
// and every sub-matcher with owner and frees the record. Null passes.
void rm_mcat_matcher(mcat_matcher *matcher, int32_t owner);

// Version written for a compatibility date (0: the newest): 7, 6, 5 or 4.
int32_t version_for_date_mcat_matcher(int32_t date);

// The record (type, version, tokenizer from version 3, the sub-matchers behind their tags)
// in the version of the process-wide compatibility date. 1, or 0 on a write error or, after
// "Term matcher without tokenizer cannot be written in version %d\n" (code 0), for a matcher
// that has no tokenizer. The ignore-concepts form writes the concept matcher without its
// extractor.
int write_mcat_matcher(FILE *file, const mcat_matcher *matcher);
int write_mcat_matcher_ignore_concepts(FILE *file, const mcat_matcher *matcher);
int write_mcat_matcher_real(FILE *file, const mcat_matcher *matcher, int ignore_concepts);
// The same in a given version (4 to 7).
int write_version_mcat_matcher(FILE *file, const mcat_matcher *matcher, int32_t version, int ignore_concepts);
// A new matcher (use count 0) from any version 1 to 7, or null after "Incorrect object type
// (%u)\n", "Unknown version (%u)\n", "Corrupt term matcher record\n" or a sub-reader's error.
mcat_matcher *read_mcat_matcher(FILE *file);
// A matcher holding only a term classifier matcher read from the stream, or null.
mcat_matcher *read_from_clmatcher_mcat(FILE *file);

// Matches a text carrying alternate spellings ("[A]" spelling ... "[\A]" around a group)
// with the wildcard phrase matcher over every spelling at once: occ receives (lattice state
// where a match starts, where it ends) pairs, and the engine's token_of_state the number
// (from 1) of the token each "/" of the lattice leaves from. The number of matches; 0
// after "MCO file was compiled without the option for alternate spellings\n" for a matcher
// with a classifier matcher. A matcher with a concept matcher raises "Unable to apply
// concept matching with alternate spellings\n" after matching.
uint32_t match_fso_mcat_matcher(const char *text, const mcat_matcher *matcher, mcat_engine *engine, dl_tab *occ);
