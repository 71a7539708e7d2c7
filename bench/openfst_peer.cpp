// The OpenFst side of the automaton benchmarks, kept to a C++17 translation unit.
#include "openfst_peer.h"

#include <fst/fstlib.h>

namespace qv_bench {

// Builds acceptors and transducers from plain arc lists and runs OpenFst's eager operations on
// them. The operations leave their input unchanged, so one input can serve repeated runs. They
// write to a local automaton and return just its state count, which makes destroying the result
// part of the call.
struct openfst_acceptor {
    fst::StdVectorFst fst;
};

openfst_acceptor *make_openfst(uint32_t states, const std::vector<byte_arc> &arcs, const std::vector<uint32_t> &finals)
{
    auto *a = new openfst_acceptor;
    a->fst.ReserveStates(static_cast<int>(states));
    // States must exist before the start, finals and arcs can name them; ids run from 0 to states
    // - 1.
    for (uint32_t s = 0; s < states; s++)
        a->fst.AddState();
    a->fst.SetStart(0);
    for (uint32_t s : finals)
        a->fst.SetFinal(static_cast<int>(s), fst::TropicalWeight::One());
    for (const byte_arc &arc : arcs) {
        // 'a' (97) is stored as 98; the same label on input and output makes this an acceptor.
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
    // Connect edits in place, so it is given a copy.
    fst::Connect(&out);
    return out.NumStates();
}

int reverse_openfst(const openfst_acceptor *in)
{
    fst::StdVectorFst out;
    // Reverse adds a new start state with epsilon arcs to the old final states, so 3 states give
    // 4.
    fst::Reverse(in->fst, &out);
    return out.NumStates();
}

int union_determinize_openfst(const openfst_acceptor *a, const openfst_acceptor *b)
{
    fst::StdVectorFst both(a->fst);
    fst::Union(&both, b->fst);
    // Union leaves epsilon arcs, which Determinize would take for an ordinary label, so they are
    // removed first.
    fst::RmEpsilon(&both);
    fst::StdVectorFst out;
    fst::Determinize(both, &out);
    return out.NumStates();
}

int minimal_word_list_openfst(const std::vector<std::string> &words)
{
    fst::StdVectorFst list;
    const int start = list.AddState();
    list.SetStart(start);
    // "ab" and "ac" give 1 + 2 + 2 = 5 states here, 4 once determinised and 3 once minimised. A
    // repeated word adds a parallel path that Determinize merges; an empty word makes the start
    // state final.
    for (const std::string &word : words) {
        int from = start;
        for (unsigned char byte : word) {
            const int to = list.AddState();
            list.AddArc(from, fst::StdArc(byte + 1, byte + 1, fst::TropicalWeight::One(), to));
            from = to;
        }
        list.SetFinal(from, fst::TropicalWeight::One());
    }
    fst::StdVectorFst out;
    fst::Determinize(list, &out);
    fst::Minimize(&out);
    return out.NumStates();
}

void free_openfst(openfst_acceptor *a)
{
    delete a;
}

struct openfst_transducer {
    fst::StdVectorFst fst;
};

openfst_transducer *make_openfst_transducer(uint32_t states, const std::vector<byte_pair_arc> &arcs,
                                            const std::vector<uint32_t> &finals)
{
    auto *t = new openfst_transducer;
    t->fst.ReserveStates(static_cast<int>(states));
    for (uint32_t s = 0; s < states; s++)
        t->fst.AddState();
    t->fst.SetStart(0);
    for (uint32_t s : finals)
        t->fst.SetFinal(static_cast<int>(s), fst::TropicalWeight::One());
    // Unlike in make_openfst, labels are used as given: the caller has already added the 1.
    for (const byte_pair_arc &arc : arcs)
        t->fst.AddArc(static_cast<int>(arc.from),
                      fst::StdArc(static_cast<int>(arc.input), static_cast<int>(arc.output),
                                  fst::TropicalWeight::One(), static_cast<int>(arc.to)));
    return t;
}

int determinize_functional_openfst(const openfst_transducer *in)
{
    fst::StdVectorFst out;
    fst::DeterminizeOptions<fst::StdArc> options;
    // Functional means one output per input word. If a gives x before b but y before c, the output
    // is held back after a until b or c is read.
    options.type = fst::DETERMINIZE_FUNCTIONAL;
    fst::Determinize(in->fst, &out, options);
    return out.NumStates();
}

void free_openfst_transducer(openfst_transducer *t)
{
    delete t;
}

}   // namespace qv_bench
