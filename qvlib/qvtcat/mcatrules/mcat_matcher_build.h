// Building a field's term matcher from its entry file ("term,action" lines, the last comma
// separating the two): the entries are split into eleven class files named after the entry
// file (".cl1.tmp" ... ".cl11.tmp"), each class gets its sub-matcher, and every builder
// appends its action sets to the rule set's tables through the shared counters, in the
// class order 1, 2, 3, 5, 8, 9, 4, 6, 7, 10, 11. The temporary files stay beside the entry
// file, so two builds over one entry file must not run at once.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvtcat/mcatrules/mcat_action_sets.h"

struct case_semantic;
struct clmatcher;
struct concepts;
struct mcat_concept_matcher;
struct d_string;
struct fpat;
struct mcat_matcher;
struct tokenizer_o;

constexpr int MCAT_MATCHER_CLASSES = 12;   // classes 0 to 11; 0 holds the dropped empty lines

// The class of one entry line (0 to 11) and its rewritten entry: "_C" and "_L" marks cut,
// everything else as written. wildcard null or empty means "*".
int split_entry_mcat_matcher(d_string *entry, const char *line, int alternate_spellings, int concepts_available,
                             const char *wildcard);

// Splits the entry file into its class files; names[c] receives the path of class c when it
// got an entry, else stays empty. Each concept entry adds one to *concept_entries. 1, or 0
// when the entry file cannot be opened or a class file cannot be created ("%s: cannot open
// file for writing\n", code 0).
int split_input_mcat_matcher(d_string *names[MCAT_MATCHER_CLASSES], uint32_t *concept_entries,
                             const char *entry_file, int alternate_spellings, int concepts_available,
                             const char *wildcard);

// One action set of the (ascending) actions of every line of the class file; its number, or
// MCAT_RULES_NONE when the file holds none or cannot be opened. kind does not change it.
uint32_t add_fieldexist_action_set_mcatrules(const char *class_file, int kind, mcat_action_counters *counters);

// "term,action" to "tok1/tok2,action" ("/" in a token as " s", "," as "\c"). 1, or 0 when
// the input cannot be opened or the output created.
int normalizes_entries_clmatcher_mcat_matcher(const char *output, const char *input, tokenizer_o *tokenizer);
// The literal form: "," as "\c" and runs of spaces as one. 1, or 0 as above.
int normalizes_entries_literal_fpat(const char *output, const char *input);

// Sub-matcher builders of a class file; null when the class yields none. fold_case folds the
// entries as the folded token string is folded (the classes matched whatever their case);
// without it they keep their case (the "_C" classes, matched against the literal string).
clmatcher *build_clmatcher_mcat_matcher(const char *class_file, tokenizer_o *tokenizer, case_semantic *cases,
                                        mcat_action_counters *counters, int fold_case);
fpat *build_fpat_mcat_matcher(const char *class_file, tokenizer_o *tokenizer, case_semantic *cases,
                              mcat_action_counters *counters, int question, const char *wildcard, int fold_case);
fpat *build_literal_fpat_mcat_matcher(const char *class_file, mcat_action_counters *counters);

// What build_mcat_matcher takes beside the entry file and the counters.
struct mcat_matcher_build_options {
    FILE *all_concepts = nullptr;          // "key,field,set" lines of concept keys, or null
    int32_t field = 0;
    uint32_t nb_terms = 0;
    tokenizer_o *tokenizer = nullptr;      // required
    case_semantic *cases = nullptr;
    const char *concepts_path = nullptr;   // extractor file, or null
    int alternate_spellings = 0;
    concepts *concept_object = nullptr;    // extractor to share, or null
    const char *wildcard = nullptr;        // null: "*"
    int case_sensitive_concepts = 0;
};

// Gives a concept matcher its extractor: the shared object, else the one loaded from path,
// with saved options of match type 0, case-insensitive unless case_sensitive is set. Raises
// "No concepts specified, yet some rules are using concepts" when neither gives one. 1 when
// the extractor and its options are in place, 0 otherwise.
int attach_concept_extractor_mcat_matcher(mcat_concept_matcher *matcher, concepts *object, const char *path,
                                          int case_sensitive);

// The matcher of one entry file (use count 0), or null when no sub-matcher was built or the
// file cannot be read. The counters advance in every case; the field-(not-)exists set
// numbers are MCAT_RULES_NONE without such entries.
mcat_matcher *build_mcat_matcher(const char *entry_file, mcat_action_counters *counters, uint32_t *field_exists,
                                 uint32_t *field_not_exists, uint32_t *concept_entries,
                                 const mcat_matcher_build_options &options);
