// Small automata of several representations built through their fso slots, for the tests
// of matching, product and concatenation: one edge list gives the same automaton as an
// AT_L13, an AT_L44, a one-band MUL_L4 or a TR_L143 whose output copies its input.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvfs/alph/alph_kinds.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/mul_l4.h"
#include "qvfs/algo/mul_l4_fso.h"
#include "qvfs/tests/qvfs_test_support.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/repr/tr_l143_fso.h"
#include "qvstd/qv_defs.h"

namespace fso_match_test {

struct FsoDeleter {
    void operator()(fso *f) const { rm_fsobject(f); }
};
using FsoPtr = std::unique_ptr<fso, FsoDeleter>;

enum class Rep { AtL13, AtL44, MulL4, TrL143 };

inline std::string rep_name(const testing::TestParamInfo<Rep> &info)
{
    switch (info.param) {
    case Rep::AtL13: return "AtL13";
    case Rep::AtL44: return "AtL44";
    case Rep::MulL4: return "MulL4";
    case Rep::TrL143: return "TrL143";
    }
    return "unknown";
}

struct Edge {
    uint32_t from;
    uint32_t label;
    uint32_t to;
};

// An empty automaton of the representation (the caller's; release with rm_fsobject).
inline fso *empty_of(Rep rep)
{
    switch (rep) {
    case Rep::AtL13: return at_l13_to_fsobject(init_at_l13(4));
    case Rep::AtL44: return at_l44_to_fsobject(init_at_l44(4));
    case Rep::MulL4: return mul_l4_to_fsobject(init_mul_l4(4, 1));
    case Rep::TrL143: return tr_l143_to_fsobject(init_tr_l143(4));
    }
    return nullptr;
}

// States 0 .. types.size() - 1 with those types and the edges (a transducer copies the
// letter onto its output band).
inline FsoPtr automaton(Rep rep, const std::vector<int32_t> &types, const std::vector<Edge> &edges)
{
    FsoPtr f(empty_of(rep));
    // Representations that make no alphabet of their own get a byte alphabet per band.
    for (uint32_t b = 0; b < f->slots.spaceDim(f.get()); b++)
        if (f->slots.getAlph(f.get(), b) == nullptr)
            f->slots.setAlph(f.get(), b, get_alp_ascii_alph_o(0));
    for (size_t s = 0; s < types.size(); s++)
        f->slots.addState(f.get());
    EXPECT_EQ(f->nb_states, types.size());
    for (size_t s = 0; s < types.size(); s++)
        f->slots.setStateType(f.get(), static_cast<uint32_t>(s), types[s]);
    for (const Edge &e : edges) {
        const uint32_t L[2] = {e.label, e.label};
        f->slots.addTrans(f.get(), e.from, L, e.to);
    }
    return f;
}

// The linear automaton of a byte word, its end typed type.
inline FsoPtr word(Rep rep, const std::string &w, int32_t type = 5)
{
    std::vector<int32_t> types(w.size() + 1, 0);
    types.back() = type;
    std::vector<Edge> edges;
    for (size_t i = 0; i < w.size(); i++)
        edges.push_back({static_cast<uint32_t>(i), static_cast<unsigned char>(w[i]), static_cast<uint32_t>(i + 1)});
    return automaton(rep, types, edges);
}

}   // namespace fso_match_test
