// Per-caller companions of the phrase matcher: fpat_result gathers occurrences with their
// sub-matches, fpat_engine is the scratch pool of word matching, fpat_context carries a
// match type. None is shared between threads; all are reused across calls.
#pragma once

#include <cstdint>

struct d_string;
struct dl_tab;
struct dl2_tab;

struct fpat_result {
    uint32_t match_count;       // occurrences recorded
    dl_tab *matches;            // two cells per occurrence: start, end
    dl_tab *match_infos;        // one cell per occurrence: information
    dl_tab *submatch_counts;    // one cell per occurrence: its sub-matches
    dl2_tab *submatches;        // row per occurrence, two cells per sub-match: start, end
    dl2_tab *submatch_infos;    // row per occurrence, one cell per sub-match: information
};

struct fpat_engine {
    uint32_t count;             // use count
    int32_t owner;              // owner tag
    d_string *words;            // the word string (10000 bytes at first)
    dl_tab *byte_to_word;       // per byte of the word string, its word number (10000)
    dl_tab *word_offsets;       // two cells per word: start and end offset in the text (10000)
    dl_tab *occurrences;        // byte occurrences found in the word string (1000)
};

struct fpat_context {
    uint32_t count;             // use count
    int32_t owner;              // owner tag
    int32_t match_type;
};

// Results. Null only when memory ran out.
fpat_result *init_fpat_result();
void free_fpat_result(fpat_result *result);   // null passes
// match_count 0 and every sub-match count 0; other cells are overwritten by later records.
void clear_fpat_result(fpat_result *result);
// Index of the new occurrence, or -1 when memory ran out (nothing recorded).
int32_t add_match_fpat_result(fpat_result *result, int32_t start, int32_t end, int32_t info);
// 1, or 0 when memory ran out (nothing recorded).
int add_submatch_fpat_result(fpat_result *result, uint32_t match, int32_t start, int32_t end, int32_t info);
// Each output that is not null receives its value.
void get_match_info_fpat_result(const fpat_result *result, uint32_t match, int32_t *start, int32_t *end,
                                int32_t *info, int32_t *submatch_count);
void get_submatch_info_fpat_result(const fpat_result *result, uint32_t match, uint32_t submatch, int32_t *start,
                                   int32_t *end, int32_t *info);

// Engines. The release does nothing unless owner matches the engine's tag, frees at a use
// count of 0 or 1 and lowers it otherwise.
fpat_engine *init_fpat_engine();                            // null when memory ran out
void rm_fpat_engine(fpat_engine *engine, int32_t owner);    // null passes

// Contexts.
fpat_context *init_fpat_context();                          // all zero; null when memory ran out
void rm_fpat_context(fpat_context *context, int32_t owner); // as rm_fpat_engine
void set_match_type_fpat_context(fpat_context *context, int32_t match_type);
void clear_fpat_context(fpat_context *context);             // nothing to clear
