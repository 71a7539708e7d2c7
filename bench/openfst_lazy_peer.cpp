// The OpenFst side of the lazy automata benchmark: delayed objects walked depth first.
#include "openfst_lazy_peer.h"

#include <fst/fstlib.h>

#include <vector>

namespace qv_bench {

// Wraps acceptors in delayed objects and passes the outermost to one shared walk, which counts
// states and words. States are computed as the walk asks for them. The struct must stay identical
// to the one in openfst_peer.cpp, where these objects are made.
struct openfst_acceptor {
    fst::StdVectorFst fst;
};

namespace {

lazy_walk walk(const fst::Fst<fst::StdArc> &f)
{
    lazy_walk out{0, 0};
    // No visited set is kept: a state reached by two paths is counted twice, and a cycle would
    // never end.
    std::vector<int> stack{f.Start()};
    while (!stack.empty()) {
        const int s = stack.back();
        stack.pop_back();
        out.states++;
        if (f.Final(s) != fst::TropicalWeight::Zero())
            out.words++;
        for (fst::ArcIterator<fst::Fst<fst::StdArc>> arcs(f, s); !arcs.Done(); arcs.Next())
            stack.push_back(arcs.Value().nextstate);
    }
    return out;
}

}   // namespace

lazy_walk walk_delayed_union_openfst(const openfst_acceptor *a, const openfst_acceptor *b)
{
    fst::UnionFst<fst::StdArc> both(a->fst, b->fst);
    // Union joins its operands with epsilon arcs, which determinisation would treat as an ordinary
    // label.
    fst::RmEpsilonFst<fst::StdArc> plain(both);
    fst::DeterminizeFst<fst::StdArc> det(plain);
    return walk(det);
}

lazy_walk walk_delayed_determinize_openfst(const openfst_acceptor *in)
{
    fst::DeterminizeFst<fst::StdArc> det(in->fst);
    return walk(det);
}

lazy_walk walk_delayed_intersect_openfst(const openfst_acceptor *a, const openfst_acceptor *b)
{
    // Intersection looks labels up by search, so one side must be sorted.
    fst::ArcSortFst<fst::StdArc, fst::ILabelCompare<fst::StdArc>> sorted(b->fst, fst::ILabelCompare<fst::StdArc>());
    fst::IntersectFst<fst::StdArc> both(a->fst, sorted);
    return walk(both);
}

}   // namespace qv_bench
