// Bimachines: a two-band transducer T (band 0 input, band 1 output) split into a right
// automaton R, deterministic over T's input letters and built on T's reverse, whose
// transitions are numbered, and a left automaton L reading those numbers and writing T's
// output letters. Read right to left with R and then left to right with L, a text gets its
// output without any backtracking.
#pragma once

#include <cstdint>

struct dl2_tab;
struct fso;
struct long_list_set;

struct bim {
    uint32_t count;    // holders
    int32_t owner;
    fso *right;        // R: band 0 T's input letter, band 1 the transition's number
    fso *left;         // L: band 0 the number of an R transition, band 1 T's output letter
};

bim *init_bim();   // zeros and nulls; null when memory ran out
// Nothing unless owner is b's; below 2 holders the record is freed (not the automata, whose
// holders release them), otherwise one holder fewer.
void rm_bim(bim *b, int32_t owner);

// R of T: state 0 stands for T's final states, a state is final (type 5) when its set holds
// T's state 0; transition numbers from 0 in order of creation. rows receives each R state's
// members (ended by QV_END_OF_LIST), sets for each T state the R states holding it. Null
// when T lacks the operations needed or memory ran out.
fso *build_det_backward(dl2_tab *rows, long_list_set *sets, fso *T);
// R and L of T in a new bimachine, one holder taken on each. An L transition writes the
// output of a T transition from a member of its state that the R state allows. A left state that would need two
// outputs for one right transition raises "the grammar is abiguous" (code 0); when the
// handler returns, the construction goes on without that transition. Null as above.
bim *build_from_fso_bim(fso *T);
