// The options of one pattern-matching call: overlap pruning, tagging, analysis, input
// encoding, case, pattern priorities and a pattern filter. One record per thread or per
// configuration; matching only reads it. The calls that need pattern names take them from a
// pattern data record, or its name table and pattern count directly.
#pragma once

#include <cstdint>
#include <cstdio>

struct hash_string;
struct tx_data;

constexpr int32_t TX_CONTEXT_TYPE = 2005030745;   // type code of the binary record
constexpr int32_t TX_CONTEXT_VERSION = 1;

// Relation codes of a priority matrix: how pattern A stands to pattern B.
constexpr int32_t TX_PRIORITY_NONE = 0;
constexpr int32_t TX_PRIORITY_KEEP_BOTH = 1;        // "~"
constexpr int32_t TX_PRIORITY_YIELDS_STRONGLY = 2;  // "<<"
constexpr int32_t TX_PRIORITY_YIELDS = 3;           // "<"
constexpr int32_t TX_PRIORITY_WINS_STRONGLY = 4;    // ">>"
constexpr int32_t TX_PRIORITY_WINS = 5;             // ">"

struct tx_context {
    int32_t ref_count;           // use count
    int32_t owner;               // owner tag
    int32_t longest_match;       // keep the preferred match of overlapping ones
    int32_t tagging;             // tag the text before grammar levels
    int32_t analysis;            // kept for callers; matching does not read it
    int32_t allwords;            // older matcher: every word is a match
    int32_t stemming;            // one-word matches normalise to their root
    int32_t use_priorities;      // priority_table is to be used
    uint32_t priority_count;     // int32 entries in priority_table
    int32_t *priority_table;     // owned: n x n relation codes, or one priority per pattern
    int32_t nonoverlapping;      // keep one of overlapping matches, the shorter preferred
    int32_t reserved_a;          // carried in the binary form, not read
    int32_t match_type;          // 0 duplicates removed, 1 overlaps united, 2 contained removed
    int32_t showanalysis;        // produce the analysis of grammar and normalizer matches
    int32_t show_positions;      // the printer writes positions
    int32_t reserved_b;          // carried in the binary form, not read
    int32_t show_string;         // the printer writes the matched text
    int32_t show_count;          // the printer writes the number of matches
    int32_t show_pattern_names;  // the printer writes the pattern names
    int32_t reserved_g;          // carried in the binary form, not read
    int32_t case_insensitive;    // lower-case the text before matching
    int32_t has_pattern_filter;  // a filter was started
    int32_t *pattern_filter;     // owned: nb_patterns + 1 entries, 1 for a reported pattern
    int32_t encoding;            // encoding id of the input (3: iso8859-1)
    int32_t conditional;         // classifier entries' conditions are evaluated
    int32_t pps_info;            // record tag and root of every tagged word
};

// Life cycle. init_ gives a new record with the defaults, or null when memory ran out.
tx_context *init_tx_context();
// Nothing when owner differs; below two uses frees the record and its tables, else drops one.
void rm_tx_context(tx_context *context, int32_t owner);

// Setters: each stores its value in the field of the same name.
void set_longest_match_tx_context(tx_context *context, int32_t value);
void set_tagging_tx_context(tx_context *context, int32_t value);
void set_analysis_tx_context(tx_context *context, int32_t value);
void set_allwords_tx_context(tx_context *context, int32_t value);
void set_stemming_tx_context(tx_context *context);   // stemming becomes 1
void set_showanalysis_tx_context(tx_context *context, int32_t value);
void set_nonoverlapping_tx_context(tx_context *context, int32_t value);
void set_case_insensitive_tx_context(tx_context *context, int32_t value);
void set_pps_info_tx_context(tx_context *context, int32_t value);
// The id of the encoding name, also stored in encoding.
int32_t set_encoding_tx_context(tx_context *context, const char *encoding_name);

// Pattern priorities. A priority file holds lines "A<<B", "A < B", "A>>B", "A > B",
// "A ~ B": the first name starts the line, names are letters and "_". Names that
// pattern_ids does not map below nb_patterns, lines without an operator, lines that start
// with anything else and lines that rank a pattern over itself are skipped. The new
// nb_patterns x nb_patterns matrix replaces the table and use_priorities becomes 1.
// "Can't open file %s\n" (code 0) when the path cannot be opened; the table is kept then.
// 1 when the table was replaced, else 0.
int set_pattern_priority_from_file_tx_context(tx_context *context, const char *path, const hash_string *pattern_ids,
                                              uint32_t nb_patterns);
// The same over lines already open on a stream (read to its end, not closed).
int read_pattern_priorities_tx_context(tx_context *context, FILE *lines, const hash_string *pattern_ids,
                                       uint32_t nb_patterns);
// 1 when the table decides between patterns of a set of nb_patterns: use_priorities is set
// and the table holds either the n x n matrix or one priority per pattern. A table of any
// other size (a context read from a file made for another set) is never consulted.
int has_priorities_tx_context(const tx_context *context, uint32_t nb_patterns);
// How pattern a stands to pattern b, a relation code: the matrix entry [a][b], or from one
// priority per pattern, "wins strongly" when a's is higher, "yields strongly" when lower,
// none when equal. None when the table does not decide, an id is not below nb_patterns or
// the matrix entry is not a known code; a pattern never outranks itself (only "~" holds).
int32_t get_priority_relation_tx_context(const tx_context *context, uint32_t nb_patterns, uint32_t a, uint32_t b);
// A new context with the defaults; when has_priorities and priorities are given, the table
// is a copy of the nb_patterns priorities and use_priorities is 1. Null when memory ran out.
tx_context *get_from_data_tx_context(int32_t has_priorities, const int32_t *priorities, uint32_t nb_patterns);

// Pattern filter. The first call starts it with every pattern filtered out; a name that
// pattern_ids maps below nb_patterns is then let through. The pattern id, or QV_NONE.
uint32_t add_pattern_filter_tx_context(tx_context *context, const char *pattern_name, const hash_string *pattern_ids,
                                       uint32_t nb_patterns);
// 1 when matches of the pattern are reported: no filter, or its entry is 1.
int is_pattern_reported_tx_context(const tx_context *context, uint32_t pattern_id, uint32_t nb_patterns);

// The same three calls over a pattern data record: its pattern_ids and nb_patterns, and
// for the context its has_priorities and priorities.
int set_pattern_priority_from_file_tx_context(tx_context *context, const char *path, const tx_data *data);
uint32_t add_pattern_filter_tx_context(tx_context *context, const char *pattern_name, const tx_data *data);
tx_context *get_from_data_tx_context(const tx_data *data);

// Binary record (little-endian int32): type code, version 1, longest_match, tagging,
// analysis, allwords, stemming, use_priorities, priority_count, the table's entries,
// nonoverlapping, reserved_a, match_type, showanalysis, show_positions, reserved_b,
// show_string, show_count, show_pattern_names, reserved_g, case_insensitive, encoding,
// conditional, pps_info. Uses, owner and filter are not stored.
int write_tx_context(FILE *file, const tx_context *context);   // 1, or 0 on a write error
// A new record with one use, or null: "Incorrect file type (%u)\n", "Unknown version (%u)\n",
// a table longer than the stream, or a record cut short (code 0).
tx_context *read_tx_context(FILE *file);
