// The OpenFst side of the dictionary benchmarks: a word list as a ConstFst, looked up.
#include "openfst_lookup_peer.h"

#include <fst/fstlib.h>

#include <sstream>

namespace qv_bench {

// Freezes a word automaton into a ConstFst and answers lookups by following one arc per byte. The
// automaton is assembled in a mutable VectorFst and then copied into its final form. Building and
// lookup must shift bytes by the same one. The caller owns the dictionary until
// free_openfst_dictionary.
struct openfst_dictionary {
    fst::StdConstFst fst;
    explicit openfst_dictionary(const fst::StdVectorFst &from) : fst(from) {}
};

openfst_dictionary *make_openfst_dictionary(uint32_t states, const std::vector<byte_arc> &arcs,
                                            const std::vector<uint32_t> &finals)
{
    fst::StdVectorFst v;
    v.ReserveStates(static_cast<int>(states));
    for (uint32_t s = 0; s < states; s++)
        v.AddState();
    v.SetStart(0);
    for (uint32_t s : finals)
        v.SetFinal(static_cast<int>(s), fst::TropicalWeight::One());
    for (const byte_arc &arc : arcs) {
        const int label = static_cast<int>(arc.label) + 1;
        v.AddArc(static_cast<int>(arc.from), fst::StdArc(label, label, fst::TropicalWeight::One(), static_cast<int>(arc.to)));
    }
    // The sorted matcher relies on label order, and a ConstFst can no longer be reordered, so
    // sorting comes before the freeze.
    fst::ArcSort(&v, fst::StdILabelCompare());
    return new openfst_dictionary(v);
}

bool lookup_openfst_dictionary(const openfst_dictionary *d, const char *word)
{
    fst::SortedMatcher<fst::StdConstFst> matcher(d->fst, fst::MATCH_INPUT);
    int s = d->fst.Start();
    // Unsigned bytes keep labels positive: byte 0xE9 gives 234. An empty word skips the loop and
    // is accepted only if the start state is final.
    for (const auto *p = reinterpret_cast<const unsigned char *>(word); *p != 0; p++) {
        matcher.SetState(s);
        if (!matcher.Find(static_cast<int>(*p) + 1))
            return false;
        s = matcher.Value().nextstate;
    }
    return d->fst.Final(s) != fst::TropicalWeight::Zero();
}

uint64_t bytes_openfst_dictionary(const openfst_dictionary *d)
{
    // The size is measured by serialising the whole automaton into memory, header included.
    std::ostringstream out;
    d->fst.Write(out, fst::FstWriteOptions());
    return out.str().size();
}

void free_openfst_dictionary(openfst_dictionary *d)
{
    delete d;
}

}   // namespace qv_bench
