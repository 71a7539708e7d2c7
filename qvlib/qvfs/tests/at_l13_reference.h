// Plain reference answers for AT_L13 tests: the words an automaton accepts and the number of
// states of its minimal automaton, computed the textbook way without the library.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "qvfs/repr/at_l13.h"

namespace at_l13_test {

// Every accepted word of at most max_len bytes with its type (words by paths from state 0).
inline std::map<std::string, uint32_t> language(const at_l13 *a, size_t max_len = 64)
{
    std::map<std::string, uint32_t> words;
    if (a->nb_states == 0)
        return words;
    std::string word;
    // Each stack entry is a state and the next of its cells to try. The word spells the path to
    // the top entry, so it is one byte shorter than the stack is high.
    std::vector<std::pair<uint32_t, const at_l13_cell *>> stack{{0, a->state[0]->trans}};
    if (a->state[0]->type != 0)
        words[""] = a->state[0]->type;
    while (!stack.empty()) {
        auto &[s, c] = stack.back();
        // The length limit is what ends the walk on a cyclic automaton. A word of exactly max_len
        // bytes is still recorded, because its type is read when its state is pushed.
        if (c == nullptr || word.size() >= max_len) {
            stack.pop_back();
            // The entry for state 0 has no byte of its own, so popping it finds the word already
            // empty.
            if (!word.empty())
                word.pop_back();
            continue;
        }
        const uint32_t t = cel_d_13(c);
        word += static_cast<char>(cel_g_13(c));
        // The cursor moves on before the push below, which may move the stack's storage and leave
        // s and c dangling.
        c = c->next;
        if (a->state[t]->type != 0)
            words.emplace(word, a->state[t]->type);
        stack.emplace_back(t, a->state[t]->trans);
    }
    return words;
}

inline std::vector<uint32_t> reachable_states(const at_l13 *a)
{
    std::vector<char> seen(a->nb_states, 0);
    std::vector<uint32_t> todo{0}, out;
    // This check has to come before seen[0] is written, as there is no such element without
    // states.
    if (a->nb_states == 0)
        return out;
    seen[0] = 1;
    while (!todo.empty()) {
        const uint32_t s = todo.back();
        todo.pop_back();
        out.push_back(s);
        for (const at_l13_cell *c = a->state[s]->trans; c != nullptr; c = c->next)
            if (!seen[cel_d_13(c)]) {
                // A state is marked when it is queued, not when it is taken out, so two cells into
                // it cannot list it twice.
                seen[cel_d_13(c)] = 1;
                todo.push_back(cel_d_13(c));
            }
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Moore refinement over the reachable states of a deterministic automaton: states start in
// classes by type and split by (label, target class) sets until nothing changes.
inline size_t reference_minimal_states(const at_l13 *a)
{
    const std::vector<uint32_t> states = reachable_states(a);
    // Unreachable states keep class 0, which does no harm: a cell of a reachable state leads to a
    // reachable state, so their entries are not read.
    std::vector<uint32_t> cls(a->nb_states, 0);
    size_t count = 0;
    {
        std::map<uint32_t, uint32_t> by_type;
        for (uint32_t s : states)
            cls[s] = by_type.emplace(a->state[s]->type, static_cast<uint32_t>(by_type.size())).first->second;
        count = by_type.size();
    }
    for (;;) {
        std::map<std::vector<uint32_t>, uint32_t> by_sig;
        std::vector<uint32_t> next(a->nb_states, 0);
        for (uint32_t s : states) {
            // The old class comes first in the signature, so a round can split classes but not
            // merge them. An unchanged count therefore means unchanged classes. For a:5 and ab:5
            // the types give 2 classes, the b cell splits off a third, and the next round finds 3
            // again and stops.
            std::vector<uint32_t> sig{cls[s]};
            std::vector<std::pair<uint32_t, uint32_t>> cells;
            for (const at_l13_cell *c = a->state[s]->trans; c != nullptr; c = c->next)
                cells.emplace_back(cel_g_13(c), cls[cel_d_13(c)]);
            // Sorting makes the signature independent of the order of the cells in the list.
            std::sort(cells.begin(), cells.end());
            for (auto [l, t] : cells) {
                sig.push_back(l);
                sig.push_back(t);
            }
            next[s] = by_sig.emplace(std::move(sig), static_cast<uint32_t>(by_sig.size())).first->second;
        }
        cls.swap(next);
        if (by_sig.size() == count)
            return count;
        count = by_sig.size();
    }
}

// For acyclic automata: bottom-up sharing of identical (type, cells) states, in one pass.
inline size_t reference_minimal_states_acyclic(const at_l13 *a)
{
    // An id is set when a state is finished. Without cycles, targets finish before the states that
    // lead to them, so no signature below contains the UINT32_MAX mark.
    std::vector<uint32_t> id(a->nb_states, UINT32_MAX);
    std::map<std::vector<uint32_t>, uint32_t> known;
    std::vector<std::pair<uint32_t, const at_l13_cell *>> stack;
    if (a->nb_states == 0)
        return 0;
    stack.emplace_back(0, a->state[0]->trans);
    std::vector<char> entered(a->nb_states, 0);
    entered[0] = 1;
    while (!stack.empty()) {
        auto &[s, c] = stack.back();
        if (c != nullptr) {
            const uint32_t t = cel_d_13(c);
            c = c->next;
            // A target entered earlier is already finished, since only a cycle could lead back to
            // a state still on the stack.
            if (!entered[t]) {
                entered[t] = 1;
                stack.emplace_back(t, a->state[t]->trans);
            }
            continue;
        }
        std::vector<uint32_t> sig{a->state[s]->type};
        std::vector<std::pair<uint32_t, uint32_t>> cells;
        for (const at_l13_cell *d = a->state[s]->trans; d != nullptr; d = d->next)
            cells.emplace_back(cel_g_13(d), id[cel_d_13(d)]);
        std::sort(cells.begin(), cells.end());
        for (auto [l, t] : cells) {
            sig.push_back(l);
            sig.push_back(t);
        }
        // Equal signatures share one id. For a:5 and b:5 in separate end states, both ends get id
        // 0 and state 0 gets id 1, so the answer is 2.
        id[s] = known.emplace(std::move(sig), static_cast<uint32_t>(known.size())).first->second;
        stack.pop_back();
    }
    return known.size();
}

}   // namespace at_l13_test
