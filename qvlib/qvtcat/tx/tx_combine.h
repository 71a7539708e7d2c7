// Combining every family of file-based patterns into one shared structure, so that matching
// looks a text up once instead of once per pattern: the CLASSIFIER (or ICLASSIFIER) word
// files into one classifier or phrase matcher whose values name their patterns, the REGEX (or
// IREGEX) files into one phrase matcher over all expressions, and several semantic
// dictionaries into one classifier. Lists go through text files sorted externally, so they
// may be far larger than memory; the files live in the caller's private working directory
// (dir, from qv_tempdir), never in the current one, so builds may run side by side.
#pragma once

#include <cstdint>

struct accentuated_char;
struct case_mapping;
struct classifier;
struct d_strings;
struct dl2_tab;
struct fpat;
struct fso;
struct hash_string;

// The result of a classifier combination: the classifier (full 0) or the phrase matcher
// (full 1), or both null when no entry was written. The caller owns the one object made.
struct tx_combined {
    classifier *cl;
    fpat *fp;
};

// Word files (word "," value lines) of the patterns found in text_to_pattern (path ->
// pattern number); values are rewritten "p:value", and "__QVIF:{rule}:" / "__QVUNLESS:{rule}:"
// conditions move into rules_path (appended, "r:r:rule" lines) as "__QVOP1:r:" / "__QVOP2:r:".
// *rules_flag becomes 1 when a condition was written (else unchanged). insensitive lower-cases
// the words through accents (when given), else case_map (when given), else bytes.
tx_combined combine_with_info_classifiers_from_files(int32_t *rules_flag, const char *dir, const char *rules_path,
                                                     const d_strings *files, const hash_string *text_to_pattern,
                                                     const accentuated_char *accents, const case_mapping *case_map,
                                                     uint32_t nb_files, int full, int insensitive);
// Expression files ("expression,value" lines, an optional "__REGEX__" header) into one
// phrase matcher, or null when no expression compiled.
fpat *combine_with_info_regex_from_files(const char *dir, const d_strings *files, const hash_string *text_to_pattern,
                                         uint32_t nb_files, int insensitive);
// The phrase matcher of a merged expression file: line c's expression ends in a final state
// whose set holds c; its value is entry c of the information table. Null when no expression
// compiled or the file cannot be opened.
fpat *build_simple_regex_fpat_tx_data(const char *path, int insensitive);
// The older builder, kept for callers of the older matcher; the two integers are ignored.
fpat *build_regex_fpat_tx_data(const char *path, int unused_a, int unused_b);
// Semantic dictionaries: every "word,value" line of every file, the values of one word joined.
classifier *combine_classifiers_from_files(const char *dir, const d_strings *files, uint32_t nb_files);

// For tests only: the external sorts' chunk size (bytes held in memory before runs are
// merged from files); 0 restores the default of 1,000,000.
void set_sort_chunk_tx_combine(uint64_t chunk_size);

// Regex sets: rows of ascending expression line numbers ended by TX_LIST_END; a final state
// of a regex automaton carries the type set number + 1. Rows are found by content through a
// hash kept beside the table, never by a scan.
struct tx_regex_sets;
tx_regex_sets *init_tx_regex_sets();
void free_tx_regex_sets(tx_regex_sets *sets);
uint32_t nb_rows_tx_regex_sets(const tx_regex_sets *sets);
// The row of list (ended by TX_LIST_END), appended when absent; TX_LIST_END when memory ran out.
uint32_t get_regex_set_id(tx_regex_sets *sets, const uint32_t *list);
// The row that is the union of rows a and b.
uint32_t merge_regex_sets(uint32_t a, uint32_t b, tx_regex_sets *sets);
// The rows as a frozen table (the phrase matcher's set table); sets is left empty.
struct static_dl2_tab;
static_dl2_tab *freeze_tx_regex_sets(tx_regex_sets *sets);
// Union of two automata whose final states carry set numbers + 1: states final in both get
// the merged set. Null after "The alphabets of the objects to be unified are incompatible".
fso *union_fso_merge_state_types(fso *a, fso *b, tx_regex_sets *sets);
