// A lattice for tests, released with its holder, and items added by span and letter.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <tuple>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvtcat/tei/tei.h"
#include "qvtcat/tei/tei_fso.h"

namespace tei_test {

using Arc = std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>;   // from, label0, label1, to

struct Lattice {
    tei *t = init_tei();

    Lattice() = default;
    ~Lattice() { rm_tei(t, nullptr, t->owner); }
    Lattice(const Lattice &) = delete;
    Lattice &operator=(const Lattice &) = delete;

    // A plain item over states [from, to) with the given letter and weight; its index.
    uint32_t add(uint32_t from, uint32_t to, uint32_t letter, int32_t weight = 1, int32_t kind = TEI_ITEM_PLAIN)
    {
        tei_item *item = get_new_item_tei(t);
        item->letter = letter;
        item->weight = weight;
        item->kind = kind;
        set_fixed_range_tei_item(item, from, to);
        EXPECT_EQ(add_item_tei(t, item), 0);
        return item->index;
    }
    // Every live transition of the lattice automaton, state by state, in list order.
    std::vector<Arc> arcs() const
    {
        std::vector<Arc> out;
        fso *view = t->graph_fso;
        fso_trans_iterator it(view);
        for (uint32_t s = 0; s < t->graph->nb_states; s++)
            for (void *c = it.first(s); c != nullptr; c = it.next())
                out.emplace_back(s, view->slots.labelX(view, c, 0), view->slots.labelX(view, c, 1),
                                 view->slots.arrStateX(view, c));
        return out;
    }
};

}  // namespace tei_test
