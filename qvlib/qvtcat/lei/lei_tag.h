// lei_tag: grammar-rule tagging. The fact grammar's rules run over a sentence's word layer
// until none matches anew: each match adds an item over the matched items or weight to
// them; the heaviest path then decides one tag and one root per word. Its working (the
// lattice after the word layer, each rule applied) goes to the diagnostics output stream.
// Fact extraction does not use it.
#pragma once

#include <cstdint>
#include <cstdio>

struct lei;
struct lei_engine;
struct rule_matches_lei;
struct tei;

// A rule application that keeps adding items over its own outputs is stopped once the
// sentence holds this many rule items per word (plus the same again for the sentence),
// with a warning; no real grammar comes near it.
inline constexpr uint32_t LEI_TAG_MAX_RULE_ITEMS_PER_WORD = 64;

// Builds the word layer of the current string from the engine's dictionary, applies the
// rules, keeps the best path and fills word_tags and word_roots (words without an active
// tag keep their entries); tagged = 1. 1; 0 for a missing argument.
int tag_lei(tei *lattice, const lei *engine, lei_engine *scratch);

// Searches and applies matches until a search finds none that was not applied before in
// this sentence. 1; 0 for a missing argument.
int apply_lei(tei *lattice, const lei *engine, lei_engine *scratch);

// The matches of every rule from every word boundary, the ones applied since the lattice was
// last cleared left out; their number (0 for a lattice without words or an engine without
// rules).
uint32_t find_rule_matches_lei(rule_matches_lei *matches, tei *lattice, const lei *engine, lei_engine *scratch);

// Applies one match of the search to the lattice; new items join its automaton at once.
void apply_match_lei(tei *lattice, const lei *engine, const rule_matches_lei *matches, uint32_t match);

// "RULE %d MATCHED:", then the rule's first length elements as input/output/operator/weight.
void display_rule_trace_lei(FILE *stream, uint32_t rule, uint32_t match, const rule_matches_lei *matches,
                            const lei *engine, uint32_t length);
