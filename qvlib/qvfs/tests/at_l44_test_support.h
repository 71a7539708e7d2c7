// Small AT_L44 fixtures shared by the AT_L44 tests; a program that includes this registers
// the library's kinds before its tests run.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "qvfs/repr/at_l44.h"
#include "qvfs/tests/qvfs_test_support.h"

namespace at_l44_test {

struct FreeAtL44 {
    void operator()(at_l44 *a) const { free_at_l44(a); }
};
using AtL44Ptr = std::unique_ptr<at_l44, FreeAtL44>;

// An automaton of n states, none final, no transition.
inline AtL44Ptr with_states(uint32_t n)
{
    AtL44Ptr a(init_at_l44(0));
    for (uint32_t i = 0; i < n; i++)
        add_state_at_l44(a.get());
    return a;
}

// The label sequence ended by the end mark.
inline std::vector<uint32_t> seq(std::initializer_list<uint32_t> labels)
{
    std::vector<uint32_t> out(labels);
    out.push_back(AT_L44_END_MARK);
    return out;
}

// (label, target) of s's transitions in list order.
inline std::vector<std::pair<uint32_t, uint32_t>> pairs_of(const at_l44 *a, uint32_t s)
{
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const at_l44_trans *t = a->states[s]->trans; t != nullptr; t = t->next)
        out.emplace_back(t->label, t->target);
    return out;
}

inline std::vector<uint32_t> labels_of(const at_l44 *a, uint32_t s)
{
    std::vector<uint32_t> out;
    for (const at_l44_trans *t = a->states[s]->trans; t != nullptr; t = t->next)
        out.push_back(t->label);
    return out;
}

// The same states, types and transition lists.
inline void expect_same_automaton(const at_l44 *a, const at_l44 *b)
{
    ASSERT_EQ(a->nb_states, b->nb_states);
    EXPECT_EQ(a->nb_trans, b->nb_trans);
    for (uint32_t s = 0; s < a->nb_states; s++) {
        EXPECT_EQ(a->states[s]->type, b->states[s]->type) << "state " << s;
        EXPECT_EQ(pairs_of(a, s), pairs_of(b, s)) << "state " << s;
    }
}

}  // namespace at_l44_test
