// The OpenFst side of the dictionary benchmarks: a word list compiled into an immutable
// acceptor (ConstFst, arcs sorted by label) and looked up with a sorted matcher. In a
// translation unit of its own: the Debian OpenFst headers build only as C++17.
#pragma once

#include <cstdint>
#include <vector>

#include "openfst_peer.h"

namespace qv_bench {

struct openfst_dictionary;

// The acceptor of the given states (0 initial), arcs and final states, made immutable.
openfst_dictionary *make_openfst_dictionary(uint32_t states, const std::vector<byte_arc> &arcs,
                                            const std::vector<uint32_t> &finals);
bool lookup_openfst_dictionary(const openfst_dictionary *d, const char *word);
uint64_t bytes_openfst_dictionary(const openfst_dictionary *d);   // its stored form
void free_openfst_dictionary(openfst_dictionary *d);

}   // namespace qv_bench
