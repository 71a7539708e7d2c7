// Small automata for the direct-access automaton's tests: rows written out by hand, and
// dictionaries built as AT_L13 trees from word lists, with the AT_L13 walk the compiled
// automaton must agree with. A program that includes this registers the library's kinds
// before its tests run (qvfs_test_support.h).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "qvfs/repr/at_dir_13.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/tests/qvfs_test_support.h"
#include "qvstd/qv_defs.h"

namespace dir_test {

// One state of a hand-written automaton: its type and its transitions (label, target).
struct State {
    int32_t type;
    std::vector<std::pair<uint8_t, uint32_t>> trans;
};

// The rows of a list of states, kept alive with the view.
struct Rows {
    std::vector<int32_t> types;
    std::vector<uint32_t> starts;
    std::vector<uint8_t> labels;
    std::vector<uint32_t> targets;
    at_dir_13_rows view{};

    explicit Rows(const std::vector<State> &states)
    {
        for (const State &s : states) {
            types.push_back(s.type);
            starts.push_back(static_cast<uint32_t>(labels.size()));
            for (auto [label, target] : s.trans) {
                labels.push_back(label);
                targets.push_back(target);
            }
        }
        starts.push_back(static_cast<uint32_t>(labels.size()));
        view = {static_cast<uint32_t>(types.size()), types.data(), starts.data(), labels.data(), targets.data()};
    }
};

// A tree of the words, word i ending in a state of type types[i] (i + 1 when none given).
inline at_l13 *dictionary(const std::vector<std::string> &words, const std::vector<uint32_t> &types = {})
{
    at_l13 *a = init_at_l13(10);
    add_state_atl13(a);
    for (size_t i = 0; i < words.size(); i++)
        add_path_tree_atl13(a, 0, words[i].c_str(), types.empty() ? static_cast<uint32_t>(i + 1) : types[i]);
    return a;
}

// The AT_L13 answer: the type where the word ends, QV_NONE when it is not accepted.
inline uint32_t walk_at_l13(const at_l13 *a, const std::string &word)
{
    uint32_t s = 0;
    for (unsigned char x : word) {
        const at_l13_cell *c = first_cell_at_l13(a, s);
        while (c != nullptr && cel_g_13(c) != x)
            c = c->next;
        if (c == nullptr)
            return QV_NONE;
        s = cel_d_13(c);
    }
    const uint32_t type = get_type_at_l13(a, s);
    return type != 0 ? type : QV_NONE;
}

}  // namespace dir_test
