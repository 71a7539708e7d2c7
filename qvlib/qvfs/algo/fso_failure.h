// Searching automata with a failure function (Aho-Corasick, Knuth-Morris-Pratt): the
// explicit transitions of a pattern automaton (a chain, a tree or a shared-suffix graph)
// are kept, and every state gets one state to continue from when the next letter has no
// transition. A state reached along paths that need different failure states is
// duplicated, so that each state has exactly one.
#pragma once

#include <cstdint>

struct dl_tab;
struct dp_tab;
struct fso;
struct l_fifo;
struct plmr;

// out (cleared first) receives in's states with the same numbers, types and transitions,
// then the duplicates in order of creation; fail[s] is the failure state of result state s
// (fail[0] = 0). band drives the failure links; when in's props give band a default letter,
// a transition on it is taken for any letter without an explicit one. Gives out, or null
// when out or in lacks an operation the construction needs ("det_failure_fso: ...", code 0).
fso *det_failure_fso(fso *out, dl_tab *fail, fso *in, uint32_t band);

// The two constructions over the caller's working objects, each sized here to in's states:
// origin (the source state each result state copies), two label buffers of spaceDim(in)
// letters, the breadth-first queue, the copy lists (per source state, its duplicates) and
// the region their nodes come from.
fso *det_failure_fso_buff(fso *out, dl_tab *fail, fso *in, uint32_t band, dl_tab *origin, uint32_t *labels,
                          uint32_t *labels2, l_fifo *queue, dp_tab *copies, plmr *pool);
fso *det_failure_with_default_fso_buff(fso *out, dl_tab *fail, fso *in, uint32_t band, dl_tab *origin,
                                       uint32_t *labels, uint32_t *labels2, l_fifo *queue, dp_tab *copies,
                                       plmr *pool);
