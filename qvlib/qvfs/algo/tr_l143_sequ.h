// Sequentialisation of list transducers with byte outputs: the equivalent transducer that
// is deterministic on its input, emits on each transition the output certain at that point
// and owes the rest at its terminal states as final outputs. Outputs become numbers of a
// new dictionary alphabet of byte strings. The construction is the general one of
// fso_sequ.h, with its bound on the work so that inputs without a finite result stop.
#pragma once

#include <cstdint>

struct fso;
struct tr_l143;

// The bounded form for an acyclic tr (height h), else the unbounded one. Null after an
// error: an output kind other than bytes ("sequ_tr_l143_ascii: The type of alp2 should be
// T_ALP_ASCII", warning code), or a bound passed: max_groups pairs of a source state and
// its delayed output over all result states, or max_delayed letters of those delayed
// outputs (0: the defaults of fso_sequ.h). tr is left as it was.
fso *sequ_tr_l143_ascii(tr_l143 *tr, uint64_t max_groups = 0, uint64_t max_delayed = 0);
fso *sequ_tr_l143_ascii_unbound(tr_l143 *tr, uint64_t max_groups = 0, uint64_t max_delayed = 0);
// An acyclic input (height h bounds every delay): the same construction under the default
// bound (h needs no bound of its own: every delay is shorter than h).
fso *sequ_tr_l143_ascii_bound(tr_l143 *tr, uint32_t height);
