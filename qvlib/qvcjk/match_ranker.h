// match_ranker: chooses among the overlapping candidate matches that a grammar search over
// the tokens of one sentence finds. Every candidate gets one score; the ranker accepts them
// greedily, best first, whole or not at all, while they agree with what it accepted before.
// The grammar-matching dictionary taggers use it; the default tagger's match_selector
// shares the score. A ranker serves one sentence at a time and one thread.
#pragma once

#include <cstdint>

struct d_strings;
struct dl_tab;

// One covered token of a candidate, as the ranker sorts them.
struct match_ranker_entry {
    uint32_t match_id;       // the candidate's number, in order of acceptance into the ranker
    uint32_t position;       // token index
    uint32_t string_index;   // the token's analysis among the ranker's strings
    uint32_t score;          // the candidate's score; lower is better
};

struct match_ranker;   // entries, analysis strings and the keys of the candidates taken

// The score of a candidate's analysis text (per covered token: roots, ":", tags, one blank):
// 100000 x wildcard + 90000 - 10000 x blanks (at most 9) + 100 x "/" in the roots + the
// other bytes of the roots, on unsigned 32-bit arithmetic. wildcard is 0 or 1.
uint32_t score_match_info(const char *text, uint32_t wildcard);

// Life cycle. init_: a new empty ranker, or null when memory ran out. clear_: empty again
// for the next sentence, keeping its room. Null passes free_ and clear_.
match_ranker *init_match_ranker();
void free_match_ranker(match_ranker *ranker);
void clear_match_ranker(match_ranker *ranker);

// Offers the candidate covering token positions start up to (not including) end, with its
// analysis text and wildcard (1 when the grammar path used a wild card, else 0). The same
// candidate offered again changes nothing. A text without items is refused after the warning
// "empty info", one whose number of blank-separated items is not end - start after the
// warning "info mismatched". 1 when the candidate was taken, else 0.
int add_match_ranker(match_ranker *ranker, uint32_t start, uint32_t end, const char *text, uint32_t wildcard);

// The order of the entries: score ascending, then match_id ascending; -1, 0 or 1.
int compare_match(const match_ranker_entry *a, const match_ranker_entry *b);

// Accepts the candidates best first, dropping whole any candidate that gives a token another
// analysis than one already accepted, and writes from index 0, per token position with an
// analysis in increasing order, the position into positions and the analysis into analyses
// (emptied first). The number written; 0 for an empty ranker or when memory ran out.
uint32_t get_best_matches_match_ranker(dl_tab *positions, d_strings *analyses, const match_ranker *ranker);

uint32_t get_nb_entries_match_ranker(const match_ranker *ranker);   // entries of the candidates taken
uint32_t get_nb_matches_match_ranker(const match_ranker *ranker);   // candidates taken
