// Helpers of the lazy automata tests: sources made from tables and owned through rm_fsobject
// (the lazy record takes their use), word maps read through the X slots to a bounded
// length, and random small automata.
#pragma once

#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "qvfs/algo/fso_copy.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/repr/mul_l4.h"
#include "qvfs/algo/mul_l4_fso.h"
#include "qvfs/tests/fso_det_test_support.h"
#include "qvstd/qv_defs.h"

namespace fso_lazy_test {

using fso_det_test::Table;
using fso_det_test::Tr;
using Word = std::vector<std::vector<uint32_t>>;
using WordMap = std::map<Word, int32_t>;   // accepted words and their types

// A new automaton of the table (AT_L13 for one band, MUL_L4 for more), freed by rm_fsobject.
inline fso *make_source(const Table &t)
{
    fso *f = t.dim == 1 ? at_l13_to_fsobject(init_at_l13(0)) : mul_l4_to_fsobject(init_mul_l4(4, t.dim));
    for (size_t s = 0; s < t.types.size(); s++) {
        f->slots.addState(f);
        f->slots.setStateType(f, static_cast<uint32_t>(s), t.types[s]);
    }
    for (const Tr &tr : t.trans)
        f->slots.addTrans(f, tr.from, tr.labels.data(), tr.to);
    props *p = f->slots.props(f);
    for (uint32_t b = 0; b < t.dim; b++)
        p->epsilon[b] = t.epsilon;
    p->epsilon_transitions = t.epsilon == QV_NONE ? PROP_NO : PROP_UNKNOWN;
    p->deterministic = fso_det_test::deterministic(t) && t.epsilon == QV_NONE ? PROP_YES : PROP_UNKNOWN;
    return f;
}

// A copy of f of the same kind, props included.
inline fso *copy_of(fso *f)
{
    fso *c = init_fso_from_fso_model(f, 1);
    cp_fso(c, f);
    return c;
}

// The transitions of s (labels, target), read whole before anything else is asked.
inline std::vector<std::pair<std::vector<uint32_t>, uint32_t>> steps_of(fso *f, uint32_t s)
{
    std::vector<std::pair<std::vector<uint32_t>, uint32_t>> out;
    const uint32_t dim = f->slots.spaceDim(f);
    void *it = f->slots.getTransX(f);
    for (void *x = f->slots.firstTransX(f, it, s); x != nullptr; x = f->slots.nextTransX(f, it)) {
        std::vector<uint32_t> L(dim);
        f->slots.labelsX(f, L.data(), it);
        out.emplace_back(L, f->slots.arrStateX(f, it));
    }
    f->slots.freeTransX(f, it);
    return out;
}

// Every word of at most max_length letters a deterministic f accepts, with its type.
inline void words_from(fso *f, uint32_t s, Word &prefix, uint32_t max_length, WordMap &out)
{
    const int32_t type = f->slots.stateType(f, s);
    if (type != 0)
        out[prefix] = type;
    if (prefix.size() == max_length)
        return;
    for (const auto &[L, target] : steps_of(f, s)) {
        prefix.push_back(L);
        words_from(f, target, prefix, max_length, out);
        prefix.pop_back();
    }
}
inline WordMap words_of(fso *f, uint32_t max_length)
{
    WordMap out;
    Word prefix;
    words_from(f, 0, prefix, max_length, out);
    return out;
}

// Every state reachable from 0, walked breadth first (so a lazy automaton is built whole).
inline uint32_t walk_all(fso *f)
{
    std::set<uint32_t> seen{0};
    std::vector<uint32_t> todo{0};
    f->slots.stateType(f, 0);
    while (!todo.empty()) {
        const uint32_t s = todo.back();
        todo.pop_back();
        for (const auto &step : steps_of(f, s))
            if (seen.insert(step.second).second)
                todo.push_back(step.second);
    }
    return static_cast<uint32_t>(seen.size());
}

// Random automaton of the given bands over letters 1..letters (epsilon letter 0 when
// with_epsilon), final types drawn from {3, 5}.
inline Table random_table(std::mt19937 &rng, uint32_t dim, uint32_t states, uint32_t letters, bool with_epsilon,
                          bool deterministic)
{
    Table t;
    t.dim = dim;
    std::uniform_int_distribution<uint32_t> state(0, states - 1), letter(1, letters), coin(0, 3);
    for (uint32_t s = 0; s < states; s++)
        t.types.push_back(coin(rng) == 0 ? (coin(rng) < 2 ? 3 : 5) : 0);
    if (with_epsilon)
        t.epsilon = 0;
    std::set<std::pair<uint32_t, std::vector<uint32_t>>> used;
    for (uint32_t i = 0; i < states * 2; i++) {
        Tr tr{state(rng), std::vector<uint32_t>(dim), state(rng)};
        const bool eps = with_epsilon && coin(rng) == 0;
        for (uint32_t b = 0; b < dim; b++)
            tr.labels[b] = eps ? 0 : letter(rng);
        if (deterministic && !used.insert({tr.from, tr.labels}).second)
            continue;
        t.trans.push_back(tr);
    }
    return t;
}

// A trie of the words, each word's last state of the given type.
inline Table trie(const std::vector<std::pair<std::string, int32_t>> &words)
{
    Table t;
    t.types = {0};
    for (const auto &[word, type] : words) {
        uint32_t s = 0;
        for (char c : word) {
            uint32_t next = QV_NONE;
            for (const Tr &tr : t.trans)
                if (tr.from == s && tr.labels[0] == static_cast<uint32_t>(c))
                    next = tr.to;
            if (next == QV_NONE) {
                next = static_cast<uint32_t>(t.types.size());
                t.types.push_back(0);
                t.trans.push_back({s, {static_cast<uint32_t>(c)}, next});
            }
            s = next;
        }
        t.types[s] = type;
    }
    return t;
}

// One single-label letter per character of text.
inline Word word_of(const std::string &text)
{
    Word w;
    for (char c : text)
        w.push_back({static_cast<uint32_t>(c)});
    return w;
}

}  // namespace fso_lazy_test
