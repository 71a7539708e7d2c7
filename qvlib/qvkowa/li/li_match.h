// li_match: the match driver. It runs a compiled rule set over one text in a caller's
// engine: cuts the text into chunks, fills each chunk's lattice, adds the classifier and
// concept items, walks the trigger automata level by level with their programs, resolves
// coreference chains and flushes each chunk into the caller's result. The rule set and the
// options are only read, so any number of threads may share them, each with its own engine
// and result.
#pragma once

#include <cstdint>

struct li;
struct li_context;
struct li_engine;
struct li_result;
struct li_trigset;
struct ti;

// Matches the NUL-terminated text into result (cleared by the caller); the value of the last
// chunk match (1), or 0 for a null argument.
int match_li(li_result *result, const char *text, li *rules, li_context *options, li_engine *engine);

// Matches text against each of the nb_sets rule sets (entries may be null) in a lattice of
// its own, appending each set's result into result by the options' filter type with the
// set's index as project id; 1, or 0 for a null argument. The engine then holds no lattice.
int match_li_list(li_result *result, const char *text, li **sets, uint32_t nb_sets, li_context *options,
                  li_engine *engine);

// Matches one chunk (its place in the whole input already recorded in the lattice) into
// result; 1, or 0 for a null argument.
int match_li_chunk(li_result *result, const char *chunk, li *rules, li_context *options, li_engine *engine);

// The end (exclusive) of the chunk that starts at start in text of length bytes: the whole
// rest when it is at most chunk_size bytes or chunk_size is 0; otherwise the last sentence
// end in the second half of the window of chunk_size bytes, else the last blank, else the
// last UTF-8 code-point start, so a word or a character is never cut in two (past the window
// only when one character is wider than it).
uint32_t chunk_end_li(const char *text, uint32_t start, uint32_t length, uint32_t chunk_size);

// A "_w" item over every word, and a "_cap" item over every word whose first character is
// upper case (rule id TI_TAG_CAP_W_RULE, the word's sentence); labels go to the lattice's
// own alphabet. 1.
int add_word_cap_items_li(ti *lattice, const li *rules);

// Walks trigset into the engine's match result A and executes its programs; then, while
// programs left dynamic triggers to walk, walks A's dynamic automaton into B and executes
// B's programs. 1.
int run_trigset_li(const li_trigset *trigset, li *rules, li_context *options, li_engine *engine);

// The trigger-set schedule of one chunk: the dynamic triggers of the classifier step, then
// per level the level set, its second-pass set, the every-level set and the late set (only
// when items were added since its last run); for a set without levels the second-pass,
// every-level and late sets once. Nothing runs on a lattice without items. 1.
int run_trigset_schedule_li(li *rules, li_context *options, li_engine *engine);

// Replaces every entry of the engine's coreference map by the end of its chain: the first
// value that maps to itself, or none (100000000) when the chain leaves the map or comes
// back to an id it has passed. 1.
int resolve_coref_chains_li(li_engine *engine);
