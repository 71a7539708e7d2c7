// Small automata of every editable kind for the epsilon and reversal tests, and a word
// acceptance that follows epsilon transitions and default letters the way the library
// means them: a default letter stands for every letter a state does not list.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "qvfs/alph/alph_kinds.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/mul_l4.h"
#include "qvfs/algo/mul_l4_fso.h"
#include "qvfs/core/props.h"
#include "qvfs/tests/qvfs_test_support.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/repr/tr_l143_fso.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"

namespace fso_rev_test {

using tuple = std::vector<uint32_t>;   // one letter per band
using word = std::vector<tuple>;

struct edge {
    uint32_t from;
    tuple labels;
    uint32_t to;
};

enum class kind { at_l13, at_l44, mul_l4, tr_l143 };

inline const char *name_of(kind k)
{
    switch (k) {
    case kind::at_l13: return "AT_L13";
    case kind::at_l44: return "AT_L44";
    case kind::mul_l4: return "MUL_L4";
    case kind::tr_l143: return "TR_L143";
    }
    return "?";
}

inline uint32_t bands_of(kind k) { return k == kind::mul_l4 || k == kind::tr_l143 ? 2 : 1; }

// A dictionary alphabet for the tests: a growable table of texts carrying the dictionary
// kind's tag (the kind's own table is not part of this library).
inline alph_o *dictionary_alphabet(std::initializer_list<const char *> texts = {})
{
    alph_o *a = hash_string_to_alph_o(init_hash_string(64, 1));
    a->type = ALPH_DICTIONARY;
    for (const char *t : texts)
        inAddString_alph_o(a, t);
    return a;
}

// An empty automaton of the kind; AT_L44 gets a dictionary alphabet whose letters 0 .. 255
// are the byte texts, so byte letters mean the same in every kind.
inline fso *empty_of(kind k)
{
    switch (k) {
    case kind::at_l13: return at_l13_to_fsobject(init_at_l13(10));
    case kind::at_l44: {
        fso *f = at_l44_to_fsobject(init_at_l44(10));
        alph_o *a = dictionary_alphabet();
        for (uint32_t c = 0; c < 256; c++) {
            const char text[2] = {static_cast<char>(c == 0 ? 1 : c), 0};
            inAddString_alph_o(a, c == 0 ? "\\0" : text);
        }
        f->slots.setAlph(f, 0, a);   // the automaton holds the new alphabet's only use
        return f;
    }
    case kind::mul_l4: {
        fso *f = mul_l4_to_fsobject(init_mul_l4(10, 2));
        for (uint32_t b = 0; b < 2; b++) {
            alph_o *a = get_alp_ascii_alph_o(0);
            f->slots.setAlph(f, b, a);
        }
        return f;
    }
    case kind::tr_l143: return tr_l143_to_fsobject(init_tr_l143(10));
    }
    return nullptr;
}

// An automaton of the kind with the state types and transitions given; one-band labels are
// repeated on a second band when the kind has two.
inline fso *make(kind k, const std::vector<int32_t> &types, const std::vector<edge> &edges)
{
    fso *f = empty_of(k);
    for (size_t s = 0; s < types.size(); s++) {
        f->slots.addState(f);
        f->slots.setStateType(f, static_cast<uint32_t>(s), types[s]);
    }
    for (const edge &e : edges) {
        tuple L = e.labels;
        while (L.size() < bands_of(k))
            L.push_back(L[0]);
        f->slots.addTrans(f, e.from, L.data(), e.to);
    }
    return f;
}

struct fso_deleter {
    void operator()(fso *f) const { rm_fsobject(f); }
};
using fso_ptr = std::unique_ptr<fso, fso_deleter>;

// Transitions of s as (labels, target), in the representation's order.
inline std::vector<std::pair<tuple, uint32_t>> transitions_of(fso *f, uint32_t s)
{
    std::vector<std::pair<tuple, uint32_t>> out;
    const uint32_t dim = f->slots.spaceDim(f);
    void *t = f->slots.getTransX(f);
    for (void *it = f->slots.firstTransX(f, t, s); it != nullptr; it = f->slots.nextTransX(f, t)) {
        tuple L(dim);
        f->slots.labelsX(f, L.data(), t);
        out.emplace_back(L, f->slots.arrStateX(f, t));
    }
    f->slots.freeTransX(f, t);
    return out;
}

// States reached from the set through epsilon transitions (a visited set: epsilon cycles end).
inline void close_over_epsilon(fso *f, std::set<uint32_t> &states)
{
    props *p = f->slots.props(f);
    const uint32_t dim = f->slots.spaceDim(f);
    tuple eps(p->epsilon, p->epsilon + dim);
    if (std::find(eps.begin(), eps.end(), QV_NONE) != eps.end())
        return;
    std::vector<uint32_t> todo(states.begin(), states.end());
    while (!todo.empty()) {
        const uint32_t s = todo.back();
        todo.pop_back();
        for (const auto &[L, to] : transitions_of(f, s))
            if (L == eps && states.insert(to).second)
                todo.push_back(to);
    }
}

// Whether f accepts w; at a state, a default transition takes the letters it does not list
// on the default band.
inline bool accepts(fso *f, const word &w)
{
    if (f->nb_states == 0)
        return false;
    props *p = f->slots.props(f);
    const uint32_t db = p->default_band;
    const uint32_t dl = db == QV_NONE ? QV_NONE : p->defaults[db];
    const uint32_t dim = f->slots.spaceDim(f);
    const tuple eps(p->epsilon, p->epsilon + dim);
    std::set<uint32_t> now{0};
    close_over_epsilon(f, now);
    for (const tuple &x : w) {
        std::set<uint32_t> next;
        for (uint32_t s : now) {
            const auto out = transitions_of(f, s);
            bool listed = false;
            for (const auto &[L, to] : out) {
                if (L == eps)
                    continue;   // consumes nothing: followed by the closure
                if (L == x)
                    next.insert(to);
                listed = listed || (db != QV_NONE && L[db] == x[db]);
            }
            if (db != QV_NONE && !listed)
                for (const auto &[L, to] : out)
                    if (L[db] == dl)
                        next.insert(to);
        }
        close_over_epsilon(f, next);
        now = std::move(next);
    }
    for (uint32_t s : now)
        if (f->slots.stateType(f, s) != 0)
            return true;
    return false;
}

// Every word up to max_length over the letters.
inline std::vector<word> all_words(const std::vector<tuple> &letters, size_t max_length)
{
    std::vector<word> out{word{}};
    for (size_t start = 0; start < out.size(); start++) {
        if (out[start].size() == max_length)
            continue;
        for (const tuple &l : letters) {
            word w = out[start];
            w.push_back(l);
            out.push_back(w);
        }
    }
    return out;
}

inline std::string text_of(const word &w)
{
    std::string s;
    for (const tuple &t : w) {
        s += "(";
        for (size_t b = 0; b < t.size(); b++)
            s += (b ? "," : "") + std::to_string(t[b]);
        s += ")";
    }
    return s;
}

// r accepts the mirror of exactly the words of f, up to max_length.
inline void expect_mirror(fso *f, fso *r, const std::vector<tuple> &letters, size_t max_length)
{
    for (const word &w : all_words(letters, max_length)) {
        word mirrored(w.rbegin(), w.rend());
        EXPECT_EQ(accepts(f, w), accepts(r, mirrored)) << text_of(w);
    }
}

}   // namespace fso_rev_test
