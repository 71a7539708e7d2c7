// The numeric member of a term matcher: rule terms "QVNUMGT<n>" and "QVNUMLT<n>" (or in
// lower case) compare the number a text begins with against a threshold. Stored as a
// record of type 456507 inside the term matcher's file; thresholds are single precision.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvtcat/mcatrules/mcat_action_sets.h"

struct case_semantic;
struct d_string;
struct dl_tab;
struct mcat_engine;
struct tokenizer_o;

constexpr int32_t MCAT_NUMERIC_MATCHER_TYPE = 456507;
constexpr int32_t MCAT_NUMERIC_MATCHER_VERSION = 1;
constexpr int32_t MCAT_NUMERIC_GREATER = 1;
constexpr int32_t MCAT_NUMERIC_LESS = 2;

struct mcat_numeric_matcher {
    uint32_t use_count;
    int32_t owner;
    uint32_t nb_entries;
    int32_t *kinds;        // per entry: MCAT_NUMERIC_GREATER or MCAT_NUMERIC_LESS
    float *thresholds;     // per entry
    int32_t *entry_sets;   // per entry, its action set
};

// Life cycle. init_ gives an empty matcher, null when memory ran out. rm_: owner and use
// count as the other match records; the last use frees the tables. Null passes.
mcat_numeric_matcher *init_mcat_numeric_matcher();
void rm_mcat_numeric_matcher(mcat_numeric_matcher *matcher, int32_t owner);

// Build from the class file of numeric entries ("QVNUMGT40,term" lines): sorted into
// "<file>.m1.tmp", grouped into sets in "<file>.m2.tmp", then read; lines of another
// prefix or without a comma after it are skipped. The tokenizer, case semantics and term
// count are not used. A new matcher, empty when the entries cannot be read; null only
// when memory ran out.
mcat_numeric_matcher *build_mcat_numeric_matcher(const char *class_file, tokenizer_o *tokenizer,
                                                 const case_semantic *cases, mcat_action_counters *counters,
                                                 uint32_t nb_terms);

// Matching: the number at the start of text (after white space) against every entry, both
// comparisons strict and made on the number as stored (single precision), so a text equal
// to a threshold never passes it; a number too small for single precision keeps its own
// value. Each match appends (0, 0) to words, the number's inclusive byte span to offsets
// and its set in decimal plus a NUL to info (emptied first). The number of matches.
int32_t match_string_mcat_numeric_matcher(dl_tab *words, dl_tab *offsets, d_string *info, const char *text,
                                          const mcat_numeric_matcher *matcher, mcat_engine *engine);

// Files. write_: 1, or 0 on a write error. read_: a new matcher (use count 0), or null after
// "Incorrect file type (%u)\n", "Unknown MCAT_NUMERIC_MATCHER version (%u)\n", the truncation
// error of binio.h or "Corrupt numeric matcher record\n" (code 0).
int write_mcat_numeric_matcher(FILE *file, const mcat_numeric_matcher *matcher);
mcat_numeric_matcher *read_mcat_numeric_matcher(FILE *file);
