// word_lattice: operations on a word lattice (an automaton whose paths spell the words of a
// sentence, each word entered by a word-separator transition): the word position of every
// state, the list of word boundaries, the meta words "#w", "#cap" and "#alpha" added at each
// boundary, and the copy of the part of an automaton between two states. Linguistic grep and
// the text-analysis matcher build on these. Scratch comes from the caller's tag_engine; the
// lattice is changed only by add_simple_words, the automaton copied is only read.
#pragma once

#include <cstdint>

struct at_l44;
struct dl_tab;
struct fso;
struct lstack;
struct sent_info;
struct tag_engine;

// Key of the cached transition cursor in the function-engine registry of a tag engine.
constexpr uint32_t WORD_POS_CURSOR_KEY = 12439;
// Ends the word-boundary list.
constexpr int32_t WORD_BOUNDARY_END = 100000000;
// Label arrays of lattices of up to this many bands live on the stack.
constexpr uint32_t WORD_LATTICE_STACK_BANDS = 10;

// ---------------------------------------------------------------- word positions
// positions gets, for each state of lattice, the largest number of transitions labelled
// separator (band 0) on a path from state 0 to it (0 for a state no acyclic walk from state 0
// reaches); boundaries gets the states that have a separator transition, or else are final,
// in the order a topological walk from state 0 takes them, then WORD_BOUNDARY_END. The walk
// follows transitions to existing states only; states on cycles are not taken. degrees and
// stack are the caller's scratch (their content is lost). With engine, the lattice's
// transition cursor is the one cached in the engine's registry under WORD_POS_CURSOR_KEY
// (made on the first call), so warm calls allocate nothing once the tables have grown;
// without one, for a lazy automaton, or for a lattice of another kind than the cached
// cursor's, a cursor is made for the call. 1, or 0 after an error (the memory error, or "The lattice cannot be walked").
int state_to_word_pos_fso_buff(dl_tab *positions, dl_tab *boundaries, fso *lattice, uint32_t separator,
                               dl_tab *degrees, lstack *stack, tag_engine *engine);
// The same with scratch made for the call; the two unused arguments are ignored.
int state_to_word_pos_fso(dl_tab *positions, dl_tab *boundaries, void *unused1, void *unused2, fso *lattice,
                          uint32_t separator);
// The registry's free function of the cached cursor holder: frees the cursor and the holder.
// Null passes.
void free_stwpfb_lengine(void *holder);

// ---------------------------------------------------------------- meta words
// For each boundary s but the last whose position w is below si's word count: a new state n
// of position w (written into positions), s -> n labelled "#w", "#cap" (word w's case class
// is 0 or 1) and "#alpha" (every byte of word w is an ASCII letter, digit or "/"), each only
// when band 0's alphabet knows the label; then n -> t labelled with word w's text (added to
// the alphabet when new) for each boundary t directly after the entries of position w that
// has position w + 1. A boundary where no meta label applies, or whose word the alphabet
// cannot take (a frozen one), gets no state. Every band of a new transition carries the same
// letter; the label array is on the stack up to WORD_LATTICE_STACK_BANDS bands. boundaries
// and positions are those of state_to_word_pos_fso_buff for this lattice (states the lattice
// lacks are passed over); engine may be null (no scratch is needed). The number of states
// added, or QV_NONE after an error (the memory error, or "The lattice cannot be edited");
// what was added stays.
uint32_t add_simple_words(fso *lattice, const dl_tab *boundaries, dl_tab *positions, const sent_info *si,
                          tag_engine *engine);

// ---------------------------------------------------------------- sub-automaton copy
// target (emptied first, its alphabet set to automaton's band 0 when it has none) gets the
// states reachable from `from` without leaving `to`: each state is numbered in the order a
// stack walk from `from` takes it, its transitions copied in order with their band-0 labels,
// except those of `to`, which becomes the only final state (type 5). A transition towards a
// state that has no copy is dropped. map, when given, is filled (emptied first): flag 0, the
// automaton state of each copied state (reverse map); flag 1, the copy of each automaton state,
// QV_NONE for those not copied (forward map). Scratch from engine's pattern pool and the
// transition cursor cached in its registry (when automaton is of the cursor's kind), else
// made for the call. The number of copied states, or 0 after an error ("The sub-automaton
// bounds are not states of the automaton", "The automaton cannot be walked", the memory
// error); target is then emptied. A target that is automaton's own at_l44 is refused ("The
// sub-automaton cannot be copied into its own automaton") and both are left as they were.
uint32_t extracts_sub_at_l44_fso(at_l44 *target, fso *automaton, uint32_t from, uint32_t to, tag_engine *engine,
                                 dl_tab *map, int flag);
