#include "openfst_peer.h"

#include <fst/fstlib.h>

namespace qv_bench {

struct openfst_acceptor {
    fst::StdVectorFst fst;
};

openfst_acceptor *make_openfst(uint32_t states, const std::vector<byte_arc> &arcs, const std::vector<uint32_t> &finals)
{
    auto *a = new openfst_acceptor;
    a->fst.ReserveStates(static_cast<int>(states));
    for (uint32_t s = 0; s < states; s++)
        a->fst.AddState();
    a->fst.SetStart(0);
    for (uint32_t s : finals)
        a->fst.SetFinal(static_cast<int>(s), fst::TropicalWeight::One());
    for (const byte_arc &arc : arcs) {
        const int label = static_cast<int>(arc.label) + 1;
        a->fst.AddArc(static_cast<int>(arc.from),
                      fst::StdArc(label, label, fst::TropicalWeight::One(), static_cast<int>(arc.to)));
    }
    return a;
}

int determinize_openfst(const openfst_acceptor *in)
{
    fst::StdVectorFst out;
    fst::Determinize(in->fst, &out);
    return out.NumStates();
}

int determinize_minimize_openfst(const openfst_acceptor *in)
{
    fst::StdVectorFst out;
    fst::Determinize(in->fst, &out);
    fst::Minimize(&out);
    return out.NumStates();
}

int connect_openfst(const openfst_acceptor *in)
{
    fst::StdVectorFst out(in->fst);
    fst::Connect(&out);
    return out.NumStates();
}

int reverse_openfst(const openfst_acceptor *in)
{
    fst::StdVectorFst out;
    fst::Reverse(in->fst, &out);
    return out.NumStates();
}

void free_openfst(openfst_acceptor *a)
{
    delete a;
}

}   // namespace qv_bench
