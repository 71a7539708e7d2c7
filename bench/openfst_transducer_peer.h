// The OpenFst side of the compiled-transducer benchmark, in a translation unit of its own:
// the Debian OpenFst headers build only as C++17. A word-numbering transducer becomes a
// ConstFst over the tropical semiring whose arc weights are the outputs, so a word's
// number is the sum of the weights along its path, found with a sorted matcher per byte.
#pragma once

#include <cstdint>
#include <vector>

namespace qv_bench {

struct numbering_arc {
    uint32_t from;
    uint32_t byte;     // stored as byte + 1: OpenFst keeps 0 for epsilon
    uint32_t output;   // the arc's weight
    uint32_t to;
};

struct openfst_numbering;

// The transducer of the given states (0 initial), arcs and final states, arc-sorted and
// frozen; free with free_openfst_numbering.
openfst_numbering *make_openfst_numbering(uint32_t states, const std::vector<numbering_arc> &arcs,
                                          const std::vector<uint32_t> &finals);
// The number of a NUL-terminated word, or 100000000 when it has no path or does not end on
// a final state.
uint32_t lookup_openfst_numbering(openfst_numbering *t, const char *word);
void free_openfst_numbering(openfst_numbering *t);

}   // namespace qv_bench
