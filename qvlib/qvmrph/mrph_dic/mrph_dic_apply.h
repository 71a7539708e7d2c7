// Word automata from a compiled dictionary: the template of an inflection code instantiated
// for one word as a table automaton whose labels spell the word's analyses (the template's
// tags, the word and the forms the code's rules derive from it). The word dictionary calls
// these for every token it reads; they never look a word up themselves.
#pragma once

#include <cstdint>

struct at_lt44;
struct d_string;
struct dl_tab;
struct mrph_dic;

constexpr uint32_t MRPH_DIC_APPLY_STATES = 100;     // sizes of an automaton made here
constexpr uint32_t MRPH_DIC_APPLY_CELLS = 1000;
constexpr uint64_t MRPH_DIC_APPLY_SCRATCH = 1000;   // capacity of a scratch string made here

// The automaton of code (MRPH_DIC_NONE: the dictionary's default_code) for the NUL-terminated
// word: a emptied and refilled, or a new one (init_at_lt44(100, 1000)) when a is null. An
// automaton that already holds a hash_alph copy (an engine's extendable copy of md's alph,
// the same letters for its strings) keeps it and the forms are added to the copy, so
// readers sharing md never write its alphabet; any other alphabet is replaced by md's alph
// (a use held and given back only of an alphabet whose owner is 0).
// scratch holds derived forms and may be null (a string is then made and freed here).
// A form the alphabet can neither find nor add raises "Cannot add the form %s to the
// alphabet\n" and its label words keep the template's placeholder. A rule removing more
// letters than the word has raises "The number of letter to be removed (%d) is larger than
// the length of the word : %s" and its label words keep the placeholder too.
// The automaton, or null after an unknown code, a malformed template or no memory.
at_lt44 *mcode_at_lt44_mrph_dic(at_lt44 *a, uint32_t code, const char *word, mrph_dic *md, d_string *scratch);

// The same, and weights receives one entry per transition in the order they were added: the
// code's next weight for a transition whose label word is marked in weighted, else 0. The
// alphabet follows the rule above.
at_lt44 *mcode_at_lt44_and_weights_mrph_dic(at_lt44 *a, dl_tab *weights, uint32_t code, const char *word,
                                           mrph_dic *md, d_string *scratch);
