// tx_old: the earlier form of the matching call, kept in the exported interface. It works
// over pattern data built around a word tagger, reads classifier entries without category
// conditions, and selects among matches with its own longest, non-overlapping and merging
// rules, weighted by the configured pattern priorities. Spans here are half-open pairs
// (first word, end word): a match covers its first word up to, not including, its end word.
#pragma once

#include <cstdint>

struct dl_tab;
struct dt_engine;
struct fso;
struct mrph_engine;
struct tx_context;
struct tx_data;
struct tx_engine;
struct tx_result;

// Fills result with the matches of text (see the module); returns 0 whatever it found: the
// matches are read from the result. Data without a word tagger gives no match.
int match_analyze_tx_old(tx_result *result, const char *text, const tx_data *data, const tx_context *context,
                         tx_engine *engine);

// The selections over n pairs (pairs 2i, 2i + 1: start, end) of positions below `positions`
// + 1, weights (n values) or null; keep[i] becomes 1 for a kept pair, else 0. Scratch comes
// from pool. Pairs whose end lies beyond the range are not kept. The number kept.
// Longest: a pair is kept when no pair with its start ends later, no pair with its end starts
// earlier and, with weights, none of the longest pairs at its start weighs more; the first
// such pair of a start blocks the later ones.
uint32_t longest_matches_tx(dl_tab *keep, const dl_tab *pairs, const dl_tab *weights, uint32_t n, uint32_t positions,
                            dt_engine *pool);
// Non-overlapping, by score (end - start) x 100 + weight: a pair is kept when none of its
// positions is covered by a higher score; of equal scores over a position the first wins.
// Pairs left out whose ends are free of the kept ones get a second chance among themselves.
uint32_t nonoverlapping_matches_tx(dl_tab *keep, const dl_tab *pairs, const dl_tab *weights, uint32_t n,
                                   uint32_t positions, dt_engine *pool);

// One record of prune_matches, and its order: pattern ascending, first ascending, end
// descending, index ascending, as unsigned numbers (-1, 0 or 1).
struct tx_lpc {
    uint32_t pattern;
    uint32_t first;
    uint32_t end;
    uint32_t index;
};
int compare_lpc(const void *a, const void *b);

// Merging without selection over the n_level level pairs followed by the n_classifier
// classifier pairs of pairs, with their pattern ids (level_ids, classifier_ids). match_type
// 0 keeps every pair; any other value merges a pair of a pattern into the pair before it of
// the same pattern that it starts no later than the end of (the end widened in pairs) and
// drops it. The number kept.
uint32_t prune_matches(dl_tab *keep, dl_tab *pairs, uint32_t n_level, uint32_t n_classifier, const dl_tab *level_ids,
                       const dl_tab *classifier_ids, const tx_context *context, tx_engine *engine);

// Folds the acyclic multi-band tagged automaton into the one-band out (emptied first, over
// band 0's labels): states are taken by height (0 for a state without transitions, else one
// more than the highest of its successors), and a state whose final information and band-0
// transitions (labels and targets, in order) equal those of the previous state of its height
// is merged into it. State 0 stays the start state. 1, or 0 when the automaton has a cycle
// or memory ran out (out is then empty).
int pseudo_acyclic_minimize_fso(fso *out, fso *tagged, mrph_engine *pools);
