// Small MUL_L4 fixtures shared by the MUL_L4 tests; a program that includes this registers
// the library's kinds before its tests run.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvfs/repr/mul_l4.h"
#include "zade/l_list.h"
#include "qvfs/tests/qvfs_test_support.h"
#include "qvstd/file_cookies.h"
#include "qvtest/qv_test_support.h"

namespace mul_l4_test {

// Bodies hold alphabets, which register their stream for cookies: every stream is released
// before it closes, or the next one at the same address would take its cookies.
template <class Write>
std::string written(Write write)
{
    return qv_test::bytes_written_by([&](FILE *f) {
        write(f);
        release_file_file_cookies(f);
    });
}

template <class Read>
auto read_from(const std::string &bytes, Read read)
{
    FILE *in = qv_test::stream_of(bytes);
    auto result = read(in);
    p_fclose(in);
    return result;
}

// Streams the cookie registry holds open.
inline uint32_t open_cookie_streams()
{
    uint32_t open = 0;
    for (uint32_t i = 0; gf_cookies != nullptr && i < gf_cookies->nb_files; i++)
        open += gf_cookies->released[i] == 0 ? 1 : 0;
    return open;
}

struct FreeMulL4 {
    void operator()(mul_l4 *m) const { free_mul_l4(m); }
};
using MulL4Ptr = std::unique_ptr<mul_l4, FreeMulL4>;

struct Cell {
    std::vector<uint32_t> letters;
    uint32_t target;
    bool operator==(const Cell &) const = default;
};

inline void PrintTo(const Cell &c, std::ostream *os)
{
    *os << "(";
    for (size_t i = 0; i < c.letters.size(); i++)
        *os << (i ? "," : "") << c.letters[i];
    *os << " -> " << c.target << ")";
}

// The cells of s in list order.
inline std::vector<Cell> cells_of(const mul_l4 *m, uint32_t s)
{
    std::vector<Cell> out;
    for (const mul_l4_node *c = m->state[s]->trans; c != nullptr; c = c->next)
        out.push_back({std::vector<uint32_t>(c->cell, c->cell + m->nb_bands), c->cell[m->nb_bands]});
    return out;
}

inline std::vector<int32_t> rho_of(const mul_l4 *m, uint32_t s, uint32_t b)
{
    std::vector<int32_t> out;
    for (const l_list *r = rho_mul_l4(m, s, b); r != nullptr; r = r->next)
        out.push_back(r->value);
    return out;
}

// An automaton of the bands with n states and the cells added to state from.
inline MulL4Ptr automaton(uint32_t bands, uint32_t states, const std::vector<std::pair<uint32_t, Cell>> &cells = {})
{
    MulL4Ptr m(init_mul_l4(0, bands));
    for (uint32_t s = 0; s < states; s++)
        add_state_mul_l4(m.get());
    for (const auto &[from, cell] : cells)
        add_tr_mul_l4_ordered(m.get(), from, cell.letters.data(), cell.target);
    return m;
}

// Two bands, three states: 0 -(1,2)-> 1, 0 -(3,0)-> 2, 1 -(1,1)-> 2; state 2 final,
// rho letters 7 and 9 on band 1 of state 2.
inline MulL4Ptr small_automaton()
{
    MulL4Ptr m = automaton(2, 3, {{0, {{1, 2}, 1}}, {0, {{3, 0}, 2}}, {1, {{1, 1}, 2}}});
    m->state[2]->type = 5;
    add_rho_mul_l4(m.get(), 2, 1, 9);
    add_rho_mul_l4(m.get(), 2, 1, 7);
    return m;
}

inline void expect_same_automaton(const mul_l4 *a, const mul_l4 *b)
{
    ASSERT_EQ(a->nb_bands, b->nb_bands);
    ASSERT_EQ(a->nb_states, b->nb_states);
    EXPECT_EQ(a->nb_trans, b->nb_trans);
    for (uint32_t s = 0; s < a->nb_states; s++) {
        SCOPED_TRACE("state " + std::to_string(s));
        EXPECT_EQ(a->state[s]->type, b->state[s]->type);
        EXPECT_EQ(cells_of(a, s), cells_of(b, s));
        for (uint32_t band = 0; band < a->nb_bands; band++)
            EXPECT_EQ(rho_of(a, s, band), rho_of(b, s, band));
    }
}

}  // namespace mul_l4_test
