// Minimisation in place by partition refinement, for any representation, through the fso
// slots alone. States of one type start in one block; blocks split until every state of a
// block agrees with the block's first state transition by transition (label tuple and
// target block, in the order the object lists them). Every transition is then redirected
// to the representative of its target's block and the other states of a block become
// unreachable non-final states; a pruning pass removes them. For a deterministic object
// whose transitions are listed in increasing label order this gives the minimal automaton;
// for any other object it merges only states that agree position by position, so the
// language and the final types never change. Each run keeps its work state to itself.
#pragma once

#include <cstdint>

struct fso;
struct lset;
struct plmr;

// Minimises f in place; flag has no effect. work: when given, the arrays of the run come
// from it and it is cleared at the end. scratch: when given, the short-lived buffers come
// from it and it is cleared after use. tuples: when given, emptied and used to number the
// label tuples; otherwise the run makes its own. Without states or transitions only the
// tree property changes (to unknown, as after every run); accessible becomes unknown
// after a run that redirected transitions.
void gmnm_fso(fso *f, int flag, plmr *work, plmr *scratch, lset *tuples);
// gmnm_fso, then the pruned copy of f (a new object of f's representation); f stays
// minimised and unpruned. Null when the copy could not be made.
fso *gmnm_standard_fsobject(fso *f);
// Trace of the partitions on standard error; process-wide.
void set_trace_min_fso(int flag);
