// cstspeller_match: the steps of one context-sensitive match over the engine's scratch
// record: tagging, the words to test, the window of symbols around one of them, the rule
// votes and their winner. match_cstspeller (cstspeller.h) runs them in order.
#pragma once

#include <cstdint>
#include <cstdio>

struct cstspeller;
struct cstspeller_result;
struct d_string;
struct dl_tab;
struct hash_long;
struct htagger;
struct htagger_engine;
struct htagger_result;
struct tokenizer_o;

struct cstspeller_internal {
    uint32_t nb_words;            // tagged words
    htagger_result *tagged;       // the tagger result
    htagger *tagged_by;           // the tagger the result was made for, one use held
    const char *text;
    uint32_t window_start;        // first word of the window
    uint32_t window_length;
    uint32_t window_capacity;     // positions the symbol arrays hold
    uint32_t *nb_symbols;         // per window position
    uint32_t *symbols;            // CSTSPELLER_MAX_SYMBOLS per window position
    uint32_t nb_candidates;
    dl_tab *candidate_words;      // per candidate, its word number
    int64_t *scores;              // per candidate
    uint32_t scores_capacity;
    uint32_t nb_votes;            // votes recorded
    dl_tab *vote_candidates;      // per vote, the candidate it went to
    dl_tab *vote_rules;           // per vote, the rule that cast it
    hash_long *candidate_index;   // word number -> candidate
    uint32_t target_index;        // the word under test
    uint32_t target_word;         // its symbol number
    uint32_t nb_targets;          // words to test
    dl_tab *targets;              // their indexes
    uint32_t *matches;            // partial matches: automaton bases, this position then the next
    uint32_t matches_capacity;
    d_string *scratch;            // symbol texts
};

cstspeller_internal *init_cstspeller_internal();   // null when memory ran out
void rm_cstspeller_internal(cstspeller_internal *internal);   // null passes
void clear_cstspeller_internal(cstspeller_internal *internal);
// Tags text with the speller's tagger and tokenizers; the number of words.
uint32_t apply_tagging_cstspeller_internal(cstspeller_internal *internal, const char *text, const cstspeller *speller,
                                           htagger_engine *engine);
// The indexes of the tagged words in the set of words to test, in text order; their number.
uint32_t get_ambiguous_words_cstspeller_internal(cstspeller_internal *internal, const cstspeller *speller);
// The window of the word at index with its symbols; its length (0 when memory ran out).
uint32_t get_context_words_cstspeller_internal(cstspeller_internal *internal, const cstspeller *speller,
                                               uint32_t index, int32_t window);
// Every rule that matches a run of the window votes; the number of rule firings, or QV_NONE
// when memory ran out.
uint32_t vote_cstspeller_internal(cstspeller_internal *internal, const cstspeller *speller);
// Adds the winner of the votes to result; 1 when there was one, -1 when memory ran out.
int suggest_cstspeller_internal(cstspeller_internal *internal, const cstspeller *speller, cstspeller_result *result);
// The debug print of the word under test, its window and the candidates.
void display_cstspeller_internal(FILE *out, const cstspeller_internal *internal, const cstspeller *speller);
// Gives back one use of a tagger that engines of several threads may hold (null passes);
// the last use frees it.
void release_tagger_use_cstspeller(htagger *tagger);
// The confidence of a winner over the runner-up.
double confidence_cstspeller(int64_t best, int64_t runner_up);
