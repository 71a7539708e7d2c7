// Small transducers for the tests of the compiled transducers: TR_L143s written out by
// hand, the word-numbering TR_L143 of a dictionary built the way dictionaries number their
// words, and the TR_L143 walks the compiled forms must agree with. A program that includes
// this registers the library's kinds before its tests run (qvfs_test_support.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_checks.h"
#include "qvfs/core/props.h"
#include "qvfs/tests/qvfs_test_support.h"
#include "qvfs/repr/tr_l143.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"

namespace trc_test {

struct L143Deleter {
    void operator()(tr_l143 *tr) const { free_tr_l143(tr); }
};
using L143Ptr = std::unique_ptr<tr_l143, L143Deleter>;
struct L13Deleter {
    void operator()(at_l13 *a) const { free_at_l13(a); }
};
using L13Ptr = std::unique_ptr<at_l13, L13Deleter>;

// One state written by hand: its type and its cells (input, output, target) in order.
struct State {
    uint32_t type;
    std::vector<std::tuple<uint8_t, uint32_t, uint32_t>> cells;
};

// The transducer of the states, marked pruned and accessible when asked (the caller
// vouches for it), otherwise with what init_tr_l143 says.
inline L143Ptr transducer(const std::vector<State> &states, bool pruned = true)
{
    tr_l143 *tr = init_tr_l143(static_cast<uint32_t>(states.size()) + 1);
    for (size_t s = 0; s < states.size(); s++)
        add_state_tr_l143(tr);
    for (size_t s = 0; s < states.size(); s++) {
        set_type_tr_l143(tr, static_cast<uint32_t>(s), states[s].type);
        for (auto [in, out, target] : states[s].cells)
            add_tr_trl143_ordered(tr, static_cast<uint32_t>(s), in, out, target);
    }
    if (pruned) {
        tr->props->pruned = PROP_YES;
        tr->props->accessible = PROP_YES;
    }
    return L143Ptr(tr);
}

// A tree of the words, word i ending in a state of type types[i] (5 when none given).
inline L13Ptr dictionary(const std::vector<std::string> &words, const std::vector<uint32_t> &types = {})
{
    at_l13 *a = init_at_l13(10);
    add_state_atl13(a);
    for (size_t i = 0; i < words.size(); i++)
        add_path_tree_atl13(a, 0, words[i].c_str(), types.empty() ? 5 : types[i]);
    return L13Ptr(a);
}

// The word-numbering transducer of an acyclic automaton: from each state, a terminal
// state counts 1, then each transition carries the words of the transitions before it.
inline L143Ptr numbering(at_l13 *a)
{
    fso *f = at_l13_to_fsobject(a);
    dl_tab *cards = init_dl_tab(a->nb_states);
    EXPECT_EQ(state_card_fso(cards, f), 1);
    free_fso_surface(&f);
    tr_l143 *tr = init_tr_l143(a->nb_states + 1);
    for (uint32_t s = 0; s < a->nb_states; s++)
        add_state_tr_l143(tr);
    for (uint32_t s = 0; s < a->nb_states; s++) {
        set_type_tr_l143(tr, s, get_type_at_l13(a, s));
        uint32_t running = get_type_at_l13(a, s) != 0 ? 1 : 0;
        for (const at_l13_cell *c = first_cell_at_l13(a, s); c != nullptr; c = c->next) {
            add_tr_trl143_ordered(tr, s, cel_g_13(c), running, cel_d_13(c));
            running += static_cast<uint32_t>(get_at_dl_tab(cards, cel_d_13(c)));
        }
    }
    free_dl_tab(cards);
    tr->output_kind = TR_L143_OUT_INTEGERS;
    tr->props->pruned = PROP_YES;
    tr->props->accessible = PROP_YES;
    return L143Ptr(tr);
}

// The TR_L143 answer of a deterministic transducer: the sum of the outputs along the word,
// QV_NONE when a byte has no cell; *type the end state's type (0 when not terminal).
inline uint32_t walk(const tr_l143 *tr, const std::string &word, uint32_t *type)
{
    uint32_t s = 0, sum = 0;
    for (unsigned char x : word) {
        const tr_l143_cell *c = first_cell_tr_l143(tr, s);
        while (c != nullptr && cel_g1_l143(c) != x)
            c = c->next;
        if (c == nullptr)
            return QV_NONE;
        sum += c->output;
        s = cel_d_l143(c);
    }
    *type = get_type_tr_l143(tr, s);
    return sum;
}

}  // namespace trc_test
