// The OpenFst side of the automaton benchmarks, in a translation unit of its own: the
// Debian OpenFst headers build only as C++17.
#pragma once

#include <cstdint>
#include <string>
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
// The union of a and b made deterministic (Union, RmEpsilon, Determinize); its state count.
int union_determinize_openfst(const openfst_acceptor *a, const openfst_acceptor *b);
// The word list compiled into an acceptor (one path per word from the start state), then
// Determinize and Minimize; the minimal acceptor's state count.
int minimal_word_list_openfst(const std::vector<std::string> &words);
void free_openfst(openfst_acceptor *a);

struct byte_pair_arc {
    uint32_t from;
    uint32_t input;    // bytes stored as label + 1, as for acceptors
    uint32_t output;   // a byte stored as label + 1, or 0 for no output
    uint32_t to;
};

struct openfst_transducer;

// A transducer of the given states (0 initial), arcs and final states; free with
// free_openfst_transducer.
openfst_transducer *make_openfst_transducer(uint32_t states, const std::vector<byte_pair_arc> &arcs,
                                            const std::vector<uint32_t> &finals);
// Determinises a functional transducer (outputs delayed as strings, DETERMINIZE_FUNCTIONAL)
// into a fresh transducer; its state count.
int determinize_functional_openfst(const openfst_transducer *in);
void free_openfst_transducer(openfst_transducer *t);

}   // namespace qv_bench
