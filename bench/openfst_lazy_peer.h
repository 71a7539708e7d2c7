// OpenFst's delayed union, determinisation and intersection walked word by word, for the lazy automata
// benchmark; a C++17 translation unit of its own, as the other OpenFst peers.
#pragma once

#include <cstdint>

#include "openfst_peer.h"

namespace qv_bench {

struct lazy_walk {
    uint64_t words;    // final states met on the depth-first walk (each word once: acyclic input)
    uint64_t states;   // states visited, all held by the delayed object's cache
};

// Walks every word of DeterminizeFst(RmEpsilonFst(UnionFst(a, b))).
lazy_walk walk_delayed_union_openfst(const openfst_acceptor *a, const openfst_acceptor *b);
// Walks every word of DeterminizeFst(in).
lazy_walk walk_delayed_determinize_openfst(const openfst_acceptor *in);
// Walks every word of IntersectFst(a, b), b arc-sorted by a delayed ArcSortFst.
lazy_walk walk_delayed_intersect_openfst(const openfst_acceptor *a, const openfst_acceptor *b);

}   // namespace qv_bench
