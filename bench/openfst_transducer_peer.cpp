// The OpenFst side of the compiled-transducer benchmark, kept to a C++17 translation unit.
#include "openfst_transducer_peer.h"

#include <fst/fstlib.h>

namespace qv_bench {

// Numbers words by adding up arc weights along a path in a frozen ConstFst. Building turns outputs
// into weights, and lookup follows the matching arcs with the matcher kept in the object. Because
// a lookup moves that matcher, one object cannot serve two lookups at the same time.
struct openfst_numbering {
    fst::StdConstFst fst;
    // Declared after fst because members are initialised in declaration order and the matcher is
    // built from fst.
    fst::SortedMatcher<fst::StdConstFst> matcher;

    explicit openfst_numbering(const fst::StdVectorFst &built) : fst(built), matcher(fst, fst::MATCH_INPUT) {}
};

openfst_numbering *make_openfst_numbering(uint32_t states, const std::vector<numbering_arc> &arcs,
                                          const std::vector<uint32_t> &finals)
{
    fst::StdVectorFst built;
    built.ReserveStates(static_cast<int>(states));
    for (uint32_t s = 0; s < states; s++)
        built.AddState();
    built.SetStart(0);
    for (uint32_t s : finals)
        built.SetFinal(static_cast<int>(s), fst::TropicalWeight::One());
    for (const numbering_arc &arc : arcs) {
        const int label = static_cast<int>(arc.byte) + 1;
        built.AddArc(static_cast<int>(arc.from),
                     fst::StdArc(label, label, fst::TropicalWeight(static_cast<float>(arc.output)),
                                 static_cast<int>(arc.to)));
    }
    // The matcher's search needs label order, which must be set while the arcs can still be moved.
    fst::ArcSort(&built, fst::ILabelCompare<fst::StdArc>());
    return new openfst_numbering(built);
}

uint32_t lookup_openfst_numbering(openfst_numbering *t, const char *word)
{
    int state = t->fst.Start();
    // Outputs 2, 0 and 1 along a path give 3. A float holds every whole number exactly only up to
    // 16777216.
    float sum = 0;
    for (const auto *p = reinterpret_cast<const unsigned char *>(word); *p != 0; p++) {
        t->matcher.SetState(state);
        if (!t->matcher.Find(static_cast<int>(*p) + 1))
            return 100000000;
        const fst::StdArc &arc = t->matcher.Value();
        sum += arc.weight.Value();
        state = arc.nextstate;
    }
    // Final weights are One, which is 0 in the tropical semiring, so there is nothing to add for
    // them.
    if (t->fst.Final(state) == fst::TropicalWeight::Zero())
        return 100000000;
    return static_cast<uint32_t>(sum);
}

void free_openfst_numbering(openfst_numbering *t)
{
    delete t;
}

}   // namespace qv_bench
