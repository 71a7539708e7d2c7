// The accepted paths of an automaton, transducer or multi-band automaton of any kind, one
// per call in depth-first preorder (transitions in the order the representation lists
// them), over an npath whose entry i holds state i of the path and a cursor on the
// transition taken from it; and the printers that turn the current path into text.
//
// A path is reported each time the walk reaches a final state (or the target state, when
// one is given); the start state alone is never a path. A descent that meets a non-final
// state without transitions ends the enumeration: the automata walked are expected to be
// co-accessible. The path never holds more than nb_states transitions, so a descent round
// a cycle that never meets a final state ends the enumeration instead of growing forever;
// on a cycle through a final state the paths grow up to that length and then stop.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvfs/algo/fso_traversal.h"

struct d_string;
struct dl_tab;
struct fso;

// The small iterator over the handles of the old interface (firstTrans, nextTrans,
// arrState; 0 is no transition), for the representations that give them: the states of the
// path and the handle taken from each. It grows as a path needs, within the same bound.
struct path_fso {
    uint32_t *states;        // capacity + 1 entries: states[i] after i transitions
    uint32_t *transitions;   // capacity + 1 entries: transitions[i] from states[i]
    uint32_t length;         // transitions of the current path
    uint32_t capacity;
};
path_fso *init_path_fso(uint32_t capacity);   // null without memory
void free_path_fso(path_fso **path);          // *path becomes null; null passes
// As first_npath_fso and next_npath_fso.
uint32_t first_path_fso(path_fso *path, fso *f, uint32_t start);
uint32_t next_path_fso(path_fso *path, fso *f);
// As dsprint_npath_fso, with letters read through label; a one-band path without a CHAR or
// INT alphabet prints as the general case. 1, or 0 without memory.
int dsprint_path_fso(d_string *dst, d_string *scratch, const path_fso *path, fso *f, const char *sep,
                     const char *end);
// dsprint_path_fso's text and "\n".
void fprint_path_fso(FILE *file, const path_fso *path, fso *f, const char *sep, const char *end);
// Appends every band's vlabel text, sep between bands and end between transitions (not
// after the last); scratch holds one text. 1, or 0 without memory.
int strcat_path_d_string_fso(d_string *dst, d_string *scratch, const path_fso *path, fso *f, const char *sep,
                             const char *end);
// The text strcat_path_d_string_fso appends, into buf of size bytes, cut to fit and always
// NUL-terminated. 1, or 0 when it was cut or without memory.
int sprint_path_fso(char *buf, uint32_t size, const path_fso *path, fso *f, const char *sep, const char *end);

// The type of the final state ending the first path from start, or QV_NONE when there is
// none. f must be the automaton the iterator was made for.
uint32_t first_npath_fso(npath *p, fso *f, uint32_t start);
// The next path: the type of its final state, or QV_NONE once the enumeration is over. A
// path ending in a state with transitions is followed by the paths through it.
uint32_t next_npath_fso(npath *p, fso *f);
// With target QV_NONE as above; otherwise the paths from start to target, never going
// beyond it: 0 for each path found, QV_NONE when there is no further one.
uint32_t first_npath_from_to_fso(npath *p, fso *f, uint32_t start, uint32_t target);
uint32_t next_npath_from_to_fso(npath *p, fso *f, uint32_t target);

// The state at position i of the current path (0 the start, length the last) and the
// letter of band b on its transition i (i below length).
uint32_t state_npath_fso(const npath *p, uint32_t i);
uint32_t letter_npath_fso(npath *p, fso *f, uint32_t i, uint32_t b);

// The current path as text into dst (cleared first); scratch holds a letter's text. One
// band of bytes (a CHAR alphabet, or no alphabet): the letters as bytes, the band's
// epsilon letter left out, no separators. One band of integers (INT): their sum as a
// decimal number. Otherwise, per transition, every band's letter text (the number itself
// for a band without alphabet), sep after each band but the last and end after the last.
// 1, or 0 without memory.
int dsprint_npath_fso(d_string *dst, d_string *scratch, npath *p, fso *f, const char *sep, const char *end);
// Band b's letters along the current path into table entries 0 .. length - 1, then
// QV_END_OF_LIST at entry length; the table grows as needed. 1, or 0 without memory.
int dlprint_long_proj_npath_fso(dl_tab *table, npath *p, fso *f, uint32_t b);

// Every accepted path from state 0, one a line, printed with sep ":" and end "/".
void lst_paths_fso(FILE *file, fso *f);
