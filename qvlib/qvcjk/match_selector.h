// match_selector: the default dictionary tagger's choice among candidate matches over the
// tokens of a sentence: the cheapest chain of candidates and single-token skips from the
// first token position to the last, found by a shortest-path search over the positions.
// A candidate costs its score (score_match_info without wild card), a skip 100000.
#pragma once

#include <cstdint>

struct d_strings;
struct dl_tab;
struct match_selector;   // per candidate its start, end and analysis text; the largest end

constexpr uint32_t MATCH_SELECTOR_SKIP_COST = 100000;

// Life cycle. init_: a new empty selector, or null when memory ran out. clear_: empty again
// for the next sentence. Null passes free_ and clear_.
match_selector *init_match_selector();
void free_match_selector(match_selector *selector);
void clear_match_selector(match_selector *selector);

// Appends the candidate from token position start to end (exclusive) with its analysis text
// and raises the largest end to end. 1, or 0 for a candidate that covers no position (end not
// above start) or when memory ran out; neither is added.
int add_match_selector(match_selector *selector, uint32_t start, uint32_t end, const char *text);

// Writes the steps of the cheapest chain from position 0 to the largest end, last step
// first, from index 0: its first position into starts, its last position into lasts and
// the candidate's analysis text into infos (emptied first; "" for a skip step). Ties go to
// the candidate added first, and candidates beat a skip of equal cost. The number of steps;
// 0 for an empty selector or when memory ran out.
uint32_t get_best_matches_match_selector(dl_tab *starts, dl_tab *lasts, d_strings *infos,
                                         const match_selector *selector);

uint32_t get_nb_matches_match_selector(const match_selector *selector);
uint32_t get_max_end_match_selector(const match_selector *selector);
