// Small automata for the determinisation tests, built through the fso slots over AT_L13
// (one band) or MUL_L4 (two bands), read back as plain tables, and a brute-force reader
// that follows epsilon and default transitions the slow way.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/mul_l4.h"
#include "qvfs/algo/mul_l4_fso.h"
#include "qvfs/core/props.h"
#include "qvfs/tests/qvfs_test_support.h"
#include "qvstd/qv_defs.h"

namespace fso_det_test {

struct Tr {
    uint32_t from;
    std::vector<uint32_t> labels;
    uint32_t to;
    bool operator==(const Tr &) const = default;
};

inline void PrintTo(const Tr &t, std::ostream *os)
{
    *os << "(" << t.from << " -";
    for (uint32_t l : t.labels)
        *os << " " << l;
    *os << " -> " << t.to << ")";
}

// An automaton as tables; the letters that have a meaning come from its properties.
struct Table {
    uint32_t dim = 1;
    std::vector<int32_t> types;   // one per state
    std::vector<Tr> trans;
    uint32_t epsilon = QV_NONE;   // the same epsilon letter on every band
    uint32_t default_letter = QV_NONE;   // on band 0, the default band, when set
    uint32_t trash = QV_NONE;
};

// An automaton made through the slots; the test owns the representation.
class Built {
  public:
    explicit Built(const Table &t)
    {
        if (t.dim == 1) {
            a_ = init_at_l13(0);
            f_ = at_l13_to_fsobject(a_);
        } else {
            m_ = init_mul_l4(4, t.dim);
            f_ = mul_l4_to_fsobject(m_);
        }
        for (size_t s = 0; s < t.types.size(); s++) {
            f_->slots.addState(f_);
            f_->slots.setStateType(f_, static_cast<uint32_t>(s), t.types[s]);
        }
        for (const Tr &tr : t.trans)
            f_->slots.addTrans(f_, tr.from, tr.labels.data(), tr.to);
        props *p = f_->slots.props(f_);
        for (uint32_t b = 0; b < t.dim; b++)
            p->epsilon[b] = t.epsilon;
        p->epsilon_transitions = t.epsilon == QV_NONE ? PROP_NO : PROP_UNKNOWN;
        if (t.default_letter != QV_NONE) {
            p->default_band = 0;
            p->defaults[0] = t.default_letter;
        }
        p->trash_state = t.trash;
    }
    ~Built()
    {
        free_fso_surface(&f_);
        free_at_l13(a_);
        free_mul_l4(m_);
    }
    Built(const Built &) = delete;
    Built &operator=(const Built &) = delete;
    fso *get() const { return f_; }

  private:
    at_l13 *a_ = nullptr;
    mul_l4 *m_ = nullptr;
    fso *f_ = nullptr;
};

struct FsoDeleter {
    void operator()(fso *f) const { rm_fsobject(f); }
};
using FsoPtr = std::unique_ptr<fso, FsoDeleter>;

// The transitions of f in the representation's order, and its types.
inline Table read_back(fso *f)
{
    Table t;
    t.dim = f->slots.spaceDim(f);
    void *it = f->slots.getTransX(f);
    std::vector<uint32_t> L(t.dim);
    for (uint32_t s = 0; s < f->nb_states; s++) {
        t.types.push_back(f->slots.stateType(f, s));
        for (void *c = f->slots.firstTransX(f, it, s); c != nullptr; c = f->slots.nextTransX(f, it)) {
            f->slots.labelsX(f, L.data(), it);
            t.trans.push_back({s, L, f->slots.arrStateX(f, it)});
        }
    }
    f->slots.freeTransX(f, it);
    return t;
}

inline std::vector<Tr> from_state(const Table &t, uint32_t s)
{
    std::vector<Tr> out;
    for (const Tr &tr : t.trans)
        if (tr.from == s)
            out.push_back(tr);
    return out;
}

// The reading of a word the slow way: epsilon closures, then per state either the
// explicit transitions on the letter or, without any, the default ones.
class Reader {
  public:
    explicit Reader(const Table &t) : t_(t) {}

    std::set<uint32_t> closure(std::set<uint32_t> s) const
    {
        std::vector<uint32_t> todo(s.begin(), s.end());
        while (!todo.empty()) {
            uint32_t q = todo.back();
            todo.pop_back();
            for (const Tr &tr : t_.trans)
                if (tr.from == q && is_eps(tr.labels) && s.insert(tr.to).second)
                    todo.push_back(tr.to);
        }
        return s;
    }
    std::set<uint32_t> step(const std::set<uint32_t> &s, const std::vector<uint32_t> &letter) const
    {
        std::set<uint32_t> next;
        for (uint32_t q : s) {
            bool explicit_letter = false;
            for (const Tr &tr : t_.trans)
                if (tr.from == q && !is_eps(tr.labels) && tr.labels[0] == letter[0] &&
                    tr.labels[0] != t_.default_letter) {
                    explicit_letter = true;
                    if (tr.labels == letter)
                        next.insert(tr.to);
                }
            if (!explicit_letter && t_.default_letter != QV_NONE)
                for (const Tr &tr : t_.trans)
                    if (tr.from == q && tr.labels[0] == t_.default_letter && !is_eps(tr.labels))
                        next.insert(tr.to);
        }
        return closure(next);
    }
    bool accepts(const std::vector<std::vector<uint32_t>> &word) const
    {
        if (t_.types.empty())
            return false;
        std::set<uint32_t> s = closure({0});
        for (const auto &letter : word)
            s = step(s, letter);
        return std::any_of(s.begin(), s.end(), [&](uint32_t q) { return t_.types[q] != 0; });
    }

  private:
    bool is_eps(const std::vector<uint32_t> &L) const
    {
        return t_.epsilon != QV_NONE && std::all_of(L.begin(), L.end(), [&](uint32_t l) { return l == t_.epsilon; });
    }
    const Table &t_;
};

// No state of t has two transitions with the same labels.
inline bool deterministic(const Table &t)
{
    for (size_t i = 0; i < t.trans.size(); i++)
        for (size_t j = i + 1; j < t.trans.size(); j++)
            if (t.trans[i].from == t.trans[j].from && t.trans[i].labels == t.trans[j].labels)
                return false;
    return true;
}

}  // namespace fso_det_test
