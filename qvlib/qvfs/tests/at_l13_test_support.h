// Small AT_L13 fixtures and output helpers shared by the AT_L13 tests; a program that
// includes this registers the library's kinds before its tests run.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvfs/repr/at_l13.h"
#include "qvfs/tests/qvfs_test_support.h"
#include "qvtest/qv_test_support.h"

namespace at_l13_test {

struct FreeAtL13 {
    void operator()(at_l13 *a) const { free_at_l13(a); }
};
using AtL13Ptr = std::unique_ptr<at_l13, FreeAtL13>;

struct Word {
    const char *text;
    uint32_t type;
};

// A tree dictionary of the words, added in order below state 0.
inline AtL13Ptr dictionary(const std::vector<Word> &words)
{
    AtL13Ptr a(init_at_l13(0));
    add_state_atl13(a.get());
    for (const Word &w : words)
        add_path_tree_atl13(a.get(), 0, w.text, w.type);
    return a;
}

// The dictionary a (5), ab (7), b (5), built in that order.
inline AtL13Ptr small_dictionary() { return dictionary({{"a", 5}, {"ab", 7}, {"b", 5}}); }

// Labels of a state's cells in list order, as text, and their targets.
inline std::string labels_of(const at_l13 *a, uint32_t s)
{
    std::string labels;
    for (const at_l13_cell *c = a->state[s]->trans; c != nullptr; c = c->next)
        labels += static_cast<char>(cel_g_13(c));
    return labels;
}
inline std::vector<uint32_t> targets_of(const at_l13 *a, uint32_t s)
{
    std::vector<uint32_t> targets;
    for (const at_l13_cell *c = a->state[s]->trans; c != nullptr; c = c->next)
        targets.push_back(cel_d_13(c));
    return targets;
}

// What print(stream) writes.
template <class Print>
std::string printed(Print print)
{
    return qv_test::bytes_written_by(print);
}

// Same states, types and cells in the same order.
inline void expect_same_automaton(const at_l13 *x, const at_l13 *y)
{
    ASSERT_EQ(x->nb_states, y->nb_states);
    EXPECT_EQ(x->nb_trans, y->nb_trans);
    for (uint32_t s = 0; s < x->nb_states; s++) {
        SCOPED_TRACE("state " + std::to_string(s));
        EXPECT_EQ(x->state[s]->type, y->state[s]->type);
        std::vector<uint32_t> cx, cy;
        for (const at_l13_cell *c = x->state[s]->trans; c != nullptr; c = c->next)
            cx.push_back(c->cell);
        for (const at_l13_cell *c = y->state[s]->trans; c != nullptr; c = c->next)
            cy.push_back(c->cell);
        EXPECT_EQ(cx, cy);
    }
}

}   // namespace at_l13_test
