// fso_display: readable dumps of any automaton for debugging and tools: a listing of its
// states and transitions (to a stream or a d_string) and a Graphviz dot description.
// Automata with the X interface are listed breadth-first from state 0, so lazily built
// ones are built as far as they are shown; the others state by state through the old one.
#pragma once

#include <cstdio>

struct d_string;
struct fso;

// Modes: 0 everything, 1 counts and states, 2 counts only, 3 type and properties only;
// 10 and above print state names (the stateLabel slot) and are otherwise mode - 10.
void display_fso(FILE *file, fso *f, int mode);
void display_fso_std(fso *f);            // display_fso(stdout, f, 1)
void sprint_fso(d_string *ds, fso *f);   // mode 1 into ds, emptied first; labels not escaped
// The dot description of the part reachable from state 0 (at most 16 bands; more raise
// "Cannot show an fso of %u bands in dot (16 at most)\n" and write nothing).
void graphviz_fso(FILE *file, fso *f);
// graphviz_fso into path: -1 when path cannot be opened for writing, else fclose's result.
int save_graphviz(const char *path, fso *f);
