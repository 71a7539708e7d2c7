// Small TR_L143 fixtures shared by the transducer tests; a program that includes this
// registers the library's kinds before its tests run.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvfs/tests/qvfs_test_support.h"
#include "qvfs/repr/tr_l143.h"
#include "qvtest/qv_test_support.h"
#include "zade/l_list.h"

namespace tr_l143_test {

// Lets a test own a transducer through unique_ptr, which skips the deleter on null, so a failed
// read can be wrapped directly.
struct FreeTrL143 {
    void operator()(tr_l143 *tr) const { free_tr_l143(tr); }
};
using TrPtr = std::unique_ptr<tr_l143, FreeTrL143>;

// An unpacked copy of one transition, compared field by field.
struct Cell {
    uint32_t input, output, target;
    bool operator==(const Cell &) const = default;
};

// Keeps list order, so comparing two results also checks the sorting.
inline std::vector<Cell> cells_of(const tr_l143 *tr, uint32_t s)
{
    std::vector<Cell> cells;
    for (const tr_l143_cell *c = tr->state[s]->trans; c != nullptr; c = c->next)
        cells.push_back({cel_g1_l143(c), c->output, cel_d_l143(c)});
    return cells;
}

// Here the band comes before the state, while add_rho_tr_l143 takes the state first.
inline std::vector<int32_t> rho_of(const tr_l143 *tr, uint32_t band, uint32_t s)
{
    std::vector<int32_t> letters;
    for (const l_list *node = tr->rho[band][s]; node != nullptr; node = node->next)
        letters.push_back(node->value);
    return letters;
}

// GoogleTest finds this by argument lookup and prints cells as numbers in failures.
inline void PrintTo(const Cell &c, std::ostream *out) { *out << "(" << c.input << "," << c.output << "->" << c.target << ")"; }

// Three states: 0 -a:x-> 1, 0 -a:y-> 2 and 0 -a:x-> 2 (non-deterministic), 1 -b:z-> 2, 2
// terminal with rho outputs; output kind as given.
inline TrPtr sample(uint32_t kind = TR_L143_OUT_BYTES)
{
    // Three states in two slots force one growth, to 4.
    TrPtr tr(init_tr_l143(2));
    for (int i = 0; i < 3; i++)
        add_state_tr_l143(tr.get());
    // Only the kind is set: out_alph stays unset, and a caller that needs it must attach it.
    tr->output_kind = kind;
    add_tr_trl143_ordered(tr.get(), 0, 'a', 'x', 1);
    add_tr_trl143_ordered(tr.get(), 0, 'a', 'y', 2);
    add_tr_trl143_ordered(tr.get(), 0, 'a', 'x', 2);
    add_tr_trl143_ordered(tr.get(), 1, 'b', 'z', 2);
    set_type_tr_l143(tr.get(), 2, TR_L143_TERMINAL);
    add_rho_tr_l143(tr.get(), 2, 1, 'q');
    add_rho_tr_l143(tr.get(), 2, 1, 'r');
    add_rho_tr_l143(tr.get(), 2, 0, 'e');
    return tr;
}

inline std::string body_of(const tr_l143 *tr)
{
    return qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_tr_l143(f, tr), 1); });
}

// The caller owns the result, which is null when the read fails; the stream is closed either way.
inline tr_l143 *read_bytes(const std::string &bytes)
{
    FILE *in = qv_test::stream_of(bytes);
    tr_l143 *tr = read_tr_l143(in);
    p_fclose(in);
    return tr;
}

}  // namespace tr_l143_test
