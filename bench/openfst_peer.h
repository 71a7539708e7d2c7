// The OpenFst side of the automaton benchmarks, in a translation unit of its own: the
// Debian OpenFst headers build only as C++17.
#pragma once

#include <cstdint>
#include <vector>

namespace qv_bench {

struct byte_arc {
    uint32_t from;
    uint32_t label;   // a byte; OpenFst keeps 0 for epsilon, so it is stored as label + 1
    uint32_t to;
};

struct openfst_acceptor;

// An acceptor of the given states (0 initial), arcs and final states; free with free_openfst.
openfst_acceptor *make_openfst(uint32_t states, const std::vector<byte_arc> &arcs, const std::vector<uint32_t> &finals);
// Determinises into a fresh acceptor; its state count.
int determinize_openfst(const openfst_acceptor *in);
// Determinises, then minimises the result; the minimal state count.
int determinize_minimize_openfst(const openfst_acceptor *in);
// A copy keeping only the states both reachable and leading to a final state; its states.
int connect_openfst(const openfst_acceptor *in);
// The mirror image; its state count.
int reverse_openfst(const openfst_acceptor *in);
void free_openfst(openfst_acceptor *a);

}   // namespace qv_bench
