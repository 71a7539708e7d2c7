// A lattice for tests, released with its holder, and items added by span and letter.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <tuple>
#include <vector>

#include <initializer_list>
#include <string>

#include "qvfs/core/fso.h"
#include "qvmrph/mrph_engine.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtcat/tei/tei.h"
#include "qvtcat/tei/tei_fso.h"
#include "zade/alph_o.h"
#include "zade/dt_engine.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"

namespace tei_test {

using Arc = std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>;   // from, label0, label1, to

struct Lattice {
    tei *t = init_tei();

    Lattice() = default;
    ~Lattice()
    {
        if (t != nullptr)
            rm_tei(t, nullptr, t->owner);
    }
    Lattice(const Lattice &) = delete;
    Lattice &operator=(const Lattice &) = delete;

    // A plain item over states [from, to) with the given letter and weight; its index.
    uint32_t add(uint32_t from, uint32_t to, uint32_t letter, int32_t weight = 1, int32_t kind = TEI_ITEM_PLAIN)
    {
        tei_item *item = get_new_item_tei(t);
        if (item == nullptr)
            return QV_NONE;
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
        EXPECT_TRUE(it.ok());
        for (uint32_t s = 0; it.ok() && s < t->graph->nb_states; s++)
            for (void *c = it.first(s); c != nullptr; c = it.next())
                out.emplace_back(s, view->slots.labelX(view, c, 0), view->slots.labelX(view, c, 1),
                                 view->slots.arrStateX(view, c));
        return out;
    }
};

// The parts of a fact-engine scratch record the lattice uses: morphology pools (for the
// alphabet copies) and scratch tables.
struct Scratch {
    lei_engine e{};
    Scratch()
    {
        e.mrph_engine = init_mrph_engine();
        e.dt_engine = init_dt_engine();
    }
    ~Scratch()
    {
        if (e.mrph_engine != nullptr)
            rm_mrph_engine(e.mrph_engine, 0);
        if (e.dt_engine != nullptr)
            rm_dt_engine(e.dt_engine, 0);
    }
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;
};

// A dictionary alphabet whose letters read back as their texts; the caller holds one use.
inline alph_o *words_alphabet(std::initializer_list<const char *> words)
{
    hash_string *table = init_hash_string(20, 0);
    set_id_mapping_hash_string(table);
    for (const char *w : words)
        add_if_absent_hash_string_id(w, table);
    alph_o *a = hash_string_to_alph_o(table);
    a->count = 1;
    return a;
}

// A lattice over a working copy of an engine alphabet, given back before the engine goes.
struct Labelled {
    alph_o *engine_alphabet;
    Scratch scratch;
    Lattice l;
    explicit Labelled(std::initializer_list<const char *> words = {"#wp"}) : engine_alphabet(words_alphabet(words))
    {
        set_alph_tei(l.t, engine_alphabet, &scratch.e);
    }
    ~Labelled()
    {
        release_tei(l.t, &scratch.e);
        rm_tei(l.t, nullptr, l.t->owner);
        l.t = nullptr;
        rm_mrph_engine(scratch.e.mrph_engine, 0);   // its copies before their source
        scratch.e.mrph_engine = nullptr;
        rm_alph_o(engine_alphabet, 0);
    }
    Labelled(const Labelled &) = delete;
    Labelled &operator=(const Labelled &) = delete;
    uint32_t letter(const char *text) const { return inAddString_alph_o(l.t->alphabet, text); }
    uint32_t add(uint32_t from, uint32_t to, const char *label, int32_t weight = 1)
    {
        return l.add(from, to, letter(label), weight);
    }
};

// What display_tei prints, as one string.
inline std::string displayed(const tei *t)
{
    char *buffer = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&buffer, &size);
    display_tei(out, t);
    fclose(out);
    std::string text(buffer, size);
    free(buffer);
    return text;
}

}  // namespace tei_test
