// The linguistic grep's search primitives: every factor of a text automaton a pattern
// automaton accepts, the first start from which a pattern matches (building the product),
// a plain string in the lines of a file with a failure-function matcher, the longest
// matches, and matches printed in context or as a marked-up line with replacements.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct dl_tab;
struct fso;
struct lset;
struct p_engine;
struct slp;

// Every match of pattern inside text, read on band 0 of both: pairs (start text state, end
// text state) appended to matches from index 0 (two entries per match) and, when types is
// given, the type of the pattern's final state to it; overlapping ones included, in
// breadth-first order, never an empty match. The pattern's band-0 default letter stands
// for any text letter a pattern state has no transition on. set is cleared and used to
// visit each (text state, pattern state, start) once. The iterators live for the call only
// (fso_local_iterator), so engine is not needed; it stays for the callers that pass one.
// The number of matches.
uint32_t match_aut_in_aut_fso_buff(dl_tab *matches, dl_tab *types, fso *text, fso *pattern, lset *set,
                                   p_engine *engine);
uint32_t match_aut_in_aut_fso(dl_tab *matches, fso *text, fso *pattern);

// From each start state of scanned, first_start on, the product of scanned from there with
// pattern into result (cleared, scanned's props); stops at the first start with a match.
// Each pattern final reached appends (start, scanned state) to matches, its type to types
// and the result state to states. The number of matches at that start (0: none anywhere).
uint32_t first_match_from_fso_fso_buff(dl_tab *matches, dl_tab *types, dl_tab *states, fso *result, fso *scanned,
                                       uint32_t first_start, fso *pattern, slp *pairs);

// The first occurrence in line, at or after offset from, of the chain automaton pattern
// (pattern_length bytes) with its failure table: 1 with *start and *end (exclusive) set,
// else 0. The backward form (pattern_length QV_NONE with a reversed pattern) is refused.
int strstr_pos_fso(uint32_t *start, uint32_t *end, uint32_t from, const char *line, fso *pattern, dl_tab *fail,
                   uint32_t pattern_length, fso *reversed);

// Prints each occurrence of text in each line of in (lines cut at CR or LF, longer lines
// read in pieces of 9999 bytes) as "left << occurrence >> right" with contexts of width
// bytes; the next search starts one byte after an occurrence's end. The number printed.
constexpr uint32_t GREP_LINE_BUFFER = 10000;
uint64_t match_string_file(FILE *out, const char *text, FILE *in, uint32_t width);

// How matches are shown: mode 0 nothing, 1 one line per match, 2 the marked-up line.
struct display_context {
    uint32_t mode;
    uint32_t longest;        // 1: only the longest matches (set by the caller)
    uint32_t left_width;
    uint32_t right_width;
    char *start_marker;      // private copies
    char *end_marker;
};
constexpr uint32_t GREP_LEFT_WIDTH = 10;
constexpr uint32_t GREP_RIGHT_WIDTH = 40;
// QV_NONE for a width and null for a marker take the defaults (10, 40, "<<", ">>").
display_context *init_display_context(uint32_t mode, uint32_t left_width, uint32_t right_width,
                                      const char *start_marker, const char *end_marker);
void rm_display_grep_context(display_context *context);

// The line's nb matches (byte offsets, end exclusive) as the context says; working strings
// and tables from engine when given. Matches outside the line are skipped.
void display_grep_results(FILE *out, const char *line, uint32_t nb, dl_tab *matches, display_context *context,
                          p_engine *engine);
// The same with one NUL-ended replacement text per match, one after another in match order
// (a match the longest rule drops still consumes its text); mode 1 shows the replacement.
void display_sed_grep_results(FILE *out, const char *line, uint32_t nb, dl_tab *matches, const char *replacements,
                              display_context *context, p_engine *engine);

// The matches that are longest both ways (largest end for their start, smallest start for
// their end), in input order, a pair equal to the one written before it dropped; written
// to out from index 0. The number written.
uint32_t extract_longest_matches(dl_tab *out, dl_tab *matches, uint32_t nb, uint32_t largest, p_engine *engine);

// s carries in offsets, for each byte, its offset in the text before any replacement.
// Replaces from the last byte, up to the first byte whose entry is end_offset, whose entry
// is start_offset (the first byte when none), through that byte, with replacement; the
// table follows the bytes. 1, or 0 when no byte holds end_offset (nothing changes).
int replace_factor_d_string(d_string *s, dl_tab *offsets, uint32_t start_offset, uint32_t end_offset,
                            const char *replacement);
