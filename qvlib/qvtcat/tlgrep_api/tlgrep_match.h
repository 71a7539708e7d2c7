// tlgrep_match: linguistic grep data matched against a text. The text becomes the tagger's
// dictionary lattice (tagged when the options ask), with semantic words from the data's
// semantic matcher and the meta words; the grammar's search automaton is searched in it,
// the longest matches kept, and each match parsed with the grammar's network into its
// analysis, full analysis and tree. Data wrapping text-analysis pattern data is matched by
// the text-analysis matcher and its result converted. Every scratch object of a call comes
// from the engine and goes back before the return; the data is only read.
#pragma once

#include <cstdint>
#include <cstdio>

struct alph_o;
struct at_l44;
struct d_string;
struct dl_tab;
struct tag_engine;
struct tlgrep_context;
struct tlgrep_data;
struct tlgrep_engine;
struct tlgrep_result;
struct tlgrep_tree;

// Room of the lattice a match is copied into before its parse.
constexpr uint32_t TLGREP_PARSE_LATTICE_STATES = 1000;

// Clears result and fills it with the matches of text; their number (0 for a null or
// untokenisable text). unused is passed on and ignored.
int32_t match_analyze_tlgrep(tlgrep_result *result, const char *text, const tlgrep_data *data,
                             const tlgrep_context *context, tlgrep_engine *engine, void *unused);
// out (emptied first) gets analysis with each opening bracket label ("(" to the next blank)
// followed by "-" and its number, brackets numbered 1, 2, ... as they open, and each ")"
// written as "-", the number of the bracket it closes, ")": "(S (NP dog ) ) " gives
// "(S-1 (NP-2 dog -2) -1) ". A ")" that closes nothing is copied as it is. 1, or 0 when out
// could not grow.
int compute_full_analysis_tlgrep(d_string *out, const char *analysis);
// out as write_cleaned_first_path writes it, and tree rebuilt from the same path: ROOT, then
// per opening label a bracket node (its name without "("), per closing label the innermost
// open node closed (never ROOT), per word label a leaf. 1, or 0 after an error (out empty).
int write_cleaned_first_path_and_tree(d_string *out, tlgrep_tree *tree, const at_l44 *parse, alph_o *alph,
                                      tag_engine *engine);
// keep[k] gets 1 for the pairs (word_pairs 2k: start, 2k + 1: end) retained as longest: its
// end is the largest among pairs of its start, its start the smallest among pairs of its
// end, and no pair of its start was retained before; else 0. Positions above length are
// never retained. Scratch is the calling thread's own.
void longest_matches(dl_tab *keep, const dl_tab *word_pairs, uint32_t nb_pairs, uint32_t length);
