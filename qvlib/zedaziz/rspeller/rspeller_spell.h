// rspeller_spell: the spelling run of the dictionary speller. A text is cut into words; each
// word gets the corrections its lists predefine and those the finite-state speller proposes
// by edit cost, weighed with the frequency lists; joined words, compounds of the compound
// frequency lists and predefined compound corrections span several words; the blacklist
// filters them all. Everything lands in an rspeller_result as segments with ranked
// suggestions. The dictionary speller is only read; the engine (one per thread) lends every
// scratch object and the result belongs to the caller, so threads spell at once.
#pragma once

#include <cstdint>

struct rspeller;
struct rspeller_context;
struct rspeller_engine;
struct rspeller_result;

constexpr float RSPELLER_NO_DISTANCE = -1.0f;          // the speller cannot correct one word into the other
constexpr int32_t RSPELLER_PREDEFINED_PRIORITY = 999;   // a predefined correction of one word
constexpr int32_t RSPELLER_VARIATION_PRIORITY = 50;     // a variation: never shown alone, feeds compounds
constexpr int32_t RSPELLER_MERGE_PRIORITY = 500;        // two words joined (times 100 in the result)
constexpr int32_t RSPELLER_COMPOUND_PREDEFINED_PRIORITY = 1000;   // times 100 in the result
constexpr float RSPELLER_FREQUENT_REACH = 0.15f;        // a more frequent suggestion this close moves ahead
constexpr float RSPELLER_FREQUENT_STEP = 0.01f;         // just ahead: this much cheaper than the one passed
constexpr char RSPELLER_LIST_SEPARATOR = ':';           // between the parts of a list's information

// ---------------------------------------------------------------- runs
// Spell mode: only words that the thread speller rejects get single-word suggestions (all
// long enough words when the context's correct to phrase is set), merges follow the pending
// mark of the previous words, predefined compound corrections are applied. The result is
// cleared first and holds the run's words, segments and words without suggestion. 1; 0 for
// a null argument, a dictionary speller without a tokenizer or when memory ran out (the
// result then holds what was found so far, without segments).
int spell_string_rspeller(rspeller_result *result, const char *text, const rspeller *rs,
                          const rspeller_context *context, rspeller_engine *engine);
// Suggest mode: every word longer than the context's minimum word length gets suggestions,
// correct or not; every pair of words is tried joined when merges are on; no predefined
// compound corrections; overlapping candidates may share segments. Returns as above.
int suggest_correct_string_rspeller(rspeller_result *result, const char *text, const rspeller *rs,
                                    const rspeller_context *context, rspeller_engine *engine);

// ---------------------------------------------------------------- weights and costs
// 100 minus the cost in hundredths (truncated after adding 0.00001 away from zero); 0 from
// a cost of 1.0 on; a negative cost gives more than 100.
int32_t weight_rspeller(float cost);
// The frequency of a suggestion from its simple (s) and user simple (u) frequencies: the
// one that is not 0, or 0.45 s + 0.55 u truncated when both are given.
uint32_t combined_freq_rspeller(uint32_t s, uint32_t u);
// Over the n costs of one word's suggestions (in the speller's order) and their combined
// frequencies: a suggestion more frequent than an earlier one whose cost is within 0.15 of
// its own becomes 0.01 cheaper than that one (never dearer than it was).
void adjust_costs_rspeller(float *costs, const uint32_t *freqs, uint32_t n);

// ---------------------------------------------------------------- edit distance
// The cost at which the finite-state speller of rs corrects word into other, searched over
// a one-word automaton of other built in memory; RSPELLER_NO_DISTANCE when it finds no such
// correction, without a finite-state speller, for a null argument or when memory ran out.
// The context is not used. The engine's cost table is overwritten.
float get_edit_distance_rspeller(const char *word, const char *other, const rspeller *rs,
                                 const rspeller_context *context, rspeller_engine *engine);
