// lei_extract: facts from text. Per sentence the lattice gets its word layer, the concepts
// of the engine's concept extractor and light concepts as items; the finite-state fact
// rules then run over the lattice and add fact and argument items, and the facts that do
// not overlap go to the result with their arguments.
//
// Choices made here:
// - A rule match of length 0 (a final start state) or one whose first or last transition
//   is a marker ("#wp") has no word span of its own; it is not recorded.
// - Each start state the start matcher lists is searched once, however many of its pairs
//   begin there, so a match is never recorded twice.
// - Fact selection compares each fact with the last fact selected, so that a dropped fact
//   never lets through one that overlaps a kept one.
// - The search is exponential in the ambiguity of the lattice; one start state may create
//   at most LEI_MAX_SEARCH_NODES nodes, far above what rules over ordinary sentences reach,
//   so results stay those of the full search there and degenerate lattices cannot hang a
//   thread. No system package searches such lattices; bench/lei_extract_bench.cpp gives
//   the figures.
#pragma once

#include <cstdint>

#include "qvtcat/lei/lei_gram.h"

struct lei;
struct lei_context;
struct lei_engine;
struct lei_fs_matches;
struct lei_result;
struct tei;

constexpr uint32_t LEI_MAX_SEARCH_NODES = 200000;

// A fact entry of the selection: item index, start word, end word (exclusive), priority.
struct lei_top_item {
    uint32_t index;
    uint32_t start;
    uint32_t end;
    int32_t priority;
};

// ---------------------------------------------------------------- extraction
// Clears the result, then appends the facts of every sentence of text (the whole text as one
// sentence with the options' no_sentence_tk). 1.
int extract_lei(lei_result *result, const char *text, const lei *engine, lei_context *options, lei_engine *scratch);
// The word layer of the current sentence: the tagger when the engine has one, else the dictionary.
int build_words_lei(tei *lattice, const lei *engine, lei_engine *scratch);

// The lattice's current string as one sentence; appends its facts without clearing. 1.
int extract_insent_lei(lei_result *result, tei *lattice, const lei *engine, lei_context *options,
                       lei_engine *scratch);
// Concept items from the engine's concept extractor (a plain engine or one member).
int apply_concepts_lei(tei *lattice, const lei *engine, lei_context *options, lei_engine *scratch);
int apply_light_concepts_lei(tei *lattice, const lei *engine, lei_context *options, lei_engine *scratch);
// Selects the fact items of the lattice and appends them with their arguments. 1.
int flush_relations_tei(lei_result *result, tei *lattice, const lei *engine, const lei_context *options,
                        lei_engine *scratch);
// lei_top_item order: start ascending, end ascending, priority descending; -1, 0 or 1.
int comp_top_items(const void *a, const void *b);
// Sorts the entries and moves the selected ones to the front; their number. all_facts keeps
// every entry, else an entry is kept when it starts at or after the end of the last kept one.
uint32_t select_top_items(lei_top_item *entries, uint32_t count, int all_facts);

// ---------------------------------------------------------------- rule search
// Fact and argument items from the rule matches of the lattice; member is the engine's
// index in its set (0 alone). 1.
int apply_fso_rules_lei(tei *lattice, const lei *engine, int32_t member, lei_engine *scratch);
// Empties matches and fills them from every place where a rule can start; their number.
uint32_t find_matches_fso_rules_lei(lei_fs_matches *matches, tei *lattice, const lei *engine, lei_engine *scratch);
// Appends the matches starting at one lattice state; their number.
uint32_t find_matches_at_state_fso_rules_lei(lei_fs_matches *matches, uint32_t start, tei *lattice, const lei *engine,
                                             lei_engine *scratch);
// Orders start matcher results by their first integer (unsigned): -1, 0 or 1.
int comp_fpat_matches_hsort(const void *a, const void *b);
