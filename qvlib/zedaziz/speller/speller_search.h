// speller_search: the weighted edit search of one correction phase: a lowest-cost-first walk
// over pairs of (input automaton state, dictionary state) whose explored pairs form a tree
// automaton; its accepted paths are the phase's suggestions. The scratch is the borrowed
// word engine's; nothing is allocated per step. Also the process-wide trace switches and
// the stream they write to: the library never writes to the standard streams by itself.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>

struct at_lt12;
struct editd_float_engine;
struct fso;
struct speller;
struct speller_phase;
struct speller_suggestions;
struct speller_word_state;

constexpr float SPELLER_SEARCH_COST_LIMIT = 4.0f;     // no candidate costs more
constexpr float SPELLER_SEARCH_FIRST_BEST = 8.0f;     // best solution cost before any is found
constexpr float SPELLER_ZERO_COST = 0.0001f;          // final weight of a zero-cost solution (0 reads not final)
constexpr float SPELLER_COMPOUND_COST = 0.2f;         // crossing a compound boundary inside a word
constexpr uint32_t SPELLER_SEARCH_MAX_SOLUTIONS = 50000;
constexpr uint8_t SPELLER_COMPOUND_LETTER = '#';      // dictionary compound boundary
constexpr uint8_t SPELLER_SPACE_LETTER = 32;          // emitted by a word-break insertion
constexpr uint32_t SPELLER_DICT_TRANSITION_WORDS = 3; // letter, phonetic letter, target
constexpr uint32_t SPELLER_INPUT_TRANSITION_WORDS = 4; // letter, phonetic letter, weight bits, target

// ---------------------------------------------------------------- trace
// Both switches are 0 unless a host sets them. trace_suggestion_sp traces one search (it
// is turned off again when that search ends); show_phase adds per-phase statistics and the
// phase lists of a run. Whatever the switches, nothing is written until a program gives a
// stream: programs pass stderr (standard output may carry a server's replies).
extern std::atomic<int> trace_suggestion_sp;
extern std::atomic<int> show_phase;
void set_speller_trace_stream(FILE *stream);   // null (the default): no trace
FILE *get_speller_trace_stream();              // the stream given, or null

// ---------------------------------------------------------------- search
// The phase's suggestions of the word into the word state's phase list; its count. The
// phase is the speller context's phase at phase_index (0 for an index without a phase);
// states receives the states of the exploration automaton. The edit-distance engine goes
// to the phase's rescore hook and may be null.
uint32_t suggestions_sp(speller_word_state *state, fso *dictionary, fso *input, uint32_t phase_index,
                        const speller *sp, uint32_t *states, editd_float_engine *editd);
// The same where dictionary letters '#' mark compound boundaries crossed at
// SPELLER_COMPOUND_COST after the first input letter.
uint32_t suggestions_germanic_sp(speller_word_state *state, fso *dictionary, fso *input, uint32_t phase_index,
                                 const speller *sp, uint32_t *states, editd_float_engine *editd);
// 1 when cost <= limit and cost - best < the phase threshold, else 0.
int check_cost(const speller_phase *phase, float cost, float limit, float best);
// The accepted paths of the pruned exploration automaton into list (a spelling twice keeps
// its lower cost), filtered and rescored by the phase's hooks, then ordered with the word's
// capitals restored. 1, or 0 when memory ran out.
int collect_solutions_sp(speller_suggestions *list, const speller_phase *phase, speller_word_state *state,
                         at_lt12 *exploration, const speller *sp, editd_float_engine *editd);
