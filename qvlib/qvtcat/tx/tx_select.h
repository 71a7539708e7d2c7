// tx_select: which matches of a call survive and how they reach the result. Duplicates and
// overlaps of one pattern are merged as match_type asks, then at most one policy runs
// (pattern priorities, longest, non-overlapping), then matches over backquoted words go;
// the survivors are written to the result with their bytes, text, information and
// analysis, through the pattern filter. Works in place on the match table.
#pragma once

#include <cstdint>

struct dl_tab;
struct tx_context;
struct tx_data;
struct tx_engine;
struct tx_match_table;
struct tx_result;

// A removed record's match number: merged or not selected, or dropped by a priority.
constexpr uint32_t TX_REMOVED = 100000000;
constexpr uint32_t TX_REMOVED_BY_PRIORITY = 100000001;

// Marks removed records; leaves the first n records in position order. backquotes: word
// numbers that begin with "`", ascending, ended by TX_LIST_END or the table's size (read
// only when has_backquote).
void prune_matches_new(dl_tab *records, uint32_t n, uint32_t nb_patterns, const dl_tab *backquotes,
                       int has_backquote, const tx_context *context, tx_engine *engine);
// Earlier record a..b, later record c..d (a <= c), relation code: -1 removes the earlier,
// 0 both, 1 the later, 2 keeps both.
int get_choice_based_on_priority(uint32_t a, uint32_t b, uint32_t c, uint32_t d, int32_t code);
// Orders of records (TX_MATCH_FIELDS uint32 each), for hsort: -1, 0 or 1.
int compare_by_pat(const void *a, const void *b);
int compare_by_pos(const void *a, const void *b);

// Where the reporter takes byte spans from.
struct tx_report_maps {
    const dl_tab *word_offsets;   // first and last byte per word of the input string, or null
    const dl_tab *offset_map;     // converted text byte -> working text byte, or null
    int32_t internal_encoding;    // the tagger's encoding (0: unknown)
    int32_t byte_shift;           // added to every byte position
    int32_t word_shift;           // added to every word number
};
// Appends the surviving records of table (match numbers below table->count) to result:
// numbers below nb_classifier are classifier and phrase matches, below nb_nonlevel
// regular-expression matches, the rest level matches. Classifier bytes taken from
// word_offsets go back through offset_map when the text was converted and result->tagged is
// 0 (a tagged sentence's bytes already count the working text). A record whose words,
// number or pattern fall outside their tables is not reported. The number appended.
uint32_t add_valid_matches_to_result(tx_result *result, const tx_match_table *table, uint32_t nb_nonlevel,
                                     uint32_t nb_classifier, const tx_report_maps *maps, const tx_context *context,
                                     tx_engine *engine, const tx_data *data);
