// The concept member of a term matcher: rule terms that name a concept ("[PERSON]") are found
// by running concept extraction over the text and reporting every extracted concept some
// rule refers to. Also the rule set's global concept matcher, run once a document. Stored
// as a record of type 982783 inside the term matcher's and the rule set's files.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvtcat/mcatrules/mcat_action_sets.h"

struct case_semantic;
struct concepts;
struct d_string;
struct dl_tab;
struct dp_tab;
struct hash_string;
struct mcat_engine;
struct mcatrules_context;
struct tokenizer_o;

constexpr int32_t MCAT_CONCEPT_MATCHER_TYPE = 982783;
constexpr int32_t MCAT_CONCEPT_MATCHER_VERSION = 2;      // 1 (no case flag) is only read
constexpr int32_t MCAT_CONCEPT_MATCHER_NO_EXTRACTOR = 100000000;

struct mcat_concept_matcher {
    uint32_t use_count;
    int32_t owner;
    tokenizer_o *tokenizer;       // the global matcher's only: one use, released through its rm slot
    concepts *concept_extractor;  // optional, one use taken; shared with the rule set
    hash_string *names;           // concept name -> name index
    uint32_t nb_names;
    int32_t *name_sets;           // per name index: its action set + 1, 0 for none
    uint32_t case_sensitive;      // non-zero: names keep their case
    dp_tab *categorisers;         // empty; only the memory image copies it
    uint32_t extractor_borrowed;  // 1: the extractor holds this matcher (through a categoriser) and is not released here
};

// Life cycle. init_ gives an empty matcher (empty names table, no tables, extractor or
// tokenizer), null when memory ran out. rm_: nothing unless owner matches; lowers a count of
// 2 or more, else releases extractor (unless borrowed), tokenizer and tables. Null passes.
mcat_concept_matcher *init_mcat_concept_matcher();
void rm_mcat_concept_matcher(mcat_concept_matcher *matcher, int32_t owner);

// Entry lines "[name],set" or "[name:qualifier],set": 1 with name, qualifier and set filled
// (set read as atol reads it), 0 for any other line (name and qualifier then empty or
// partial).
int parse_entry_mcat_concept_matcher(d_string *name, d_string *qualifier, int32_t *set, const char *line);

// Build of one field's matcher from its class file of concept entries ("key,term" lines):
// sorted into "<file>.m1.tmp", grouped into sets in "<file>.m2.tmp" (each key also to
// all_concepts as "key,field,set" when given), then read. The tokenizer, case semantics and
// term count are not used. New matcher, or null when the grouped file cannot be read. The
// temporary files stay.
mcat_concept_matcher *build_mcat_concept_matcher(const char *class_file, tokenizer_o *tokenizer,
                                                 const case_semantic *cases, mcat_action_counters *counters,
                                                 uint32_t nb_terms, int case_sensitive, FILE *all_concepts,
                                                 int32_t field);
// The global matcher over the all-concepts list of every field: sorted into
// "<list>.cl4.m1.tmp", grouped with per-field actions into "<list>.cl4.m3.tmp" with its own
// counters, then read. New matcher or null; the caller attaches extractor and tokenizer.
mcat_concept_matcher *build_global_mcat_concept_matcher(mcat_action_counters *global_counters,
                                                        const char *all_concepts_path, tokenizer_o *tokenizer,
                                                        const case_semantic *cases, uint32_t nb_terms,
                                                        int32_t highest_field, int case_sensitive);

// Matching: extracts the concepts of text (with the categoriser-free extraction when
// no_categoriser is set) and reports each one whose name has a set here: its character span
// as the next pair of spans (from 0) and its set number in decimal plus a NUL appended to
// info (emptied first). The options are not read. The number reported; 0 without an
// extractor.
int32_t match_string_mcat_concept_matcher(dl_tab *spans, d_string *info, const char *text,
                                          const mcat_concept_matcher *matcher, mcat_engine *engine,
                                          int no_categoriser, const mcatrules_context *options);

// Files. write_ stores the record (version 2) with its extractor, the _ignore_concepts form
// without it; 1, or 0 on a write error. read_ takes version 1 or 2: a new matcher (use count
// 0), or null after "Incorrect file type", "Unknown version", the truncation error of
// binio.h, "Corrupt concept matcher record\n" or an extractor's own error (code 0).
int write_mcat_concept_matcher_real(FILE *file, const mcat_concept_matcher *matcher, int without_extractor);
int write_mcat_concept_matcher(FILE *file, const mcat_concept_matcher *matcher);
int write_mcat_concept_matcher_ignore_concepts(FILE *file, const mcat_concept_matcher *matcher);
mcat_concept_matcher *read_mcat_concept_matcher(FILE *file);
