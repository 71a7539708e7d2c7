// Rules as small word sets and the brute-force rewriters that the compiled context rules
// are held against: the rewrite transducer as a list of (input, output) pairs, the contexts
// as lists of words, and every output a compiled rule gives a text, read off its paths.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvfs/tests/qvfs_test_support.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/repr/tr_l143_fso.h"
#include "qvstd/qv_defs.h"

namespace loc_rule_test {

using pairs = std::vector<std::pair<std::string, std::string>>;
using words = std::vector<std::string>;

struct FsoDeleter {
    void operator()(fso *f) const { rm_fsobject(f); }
};
using FsoPtr = std::unique_ptr<fso, FsoDeleter>;

constexpr uint32_t EPS = 0;   // the epsilon letter of the rule transducers built here

// A TR_L143 tree of the pairs from state 0, input and output letters paired position by
// position and padded with the epsilon letter 0; a path's end is final. Pairs sharing a
// start share states, so a final state may go on.
inline tr_l143 *rule_tr_l143(const pairs &rule)
{
    tr_l143 *tr = init_tr_l143(10);
    add_state_tr_l143(tr);
    for (const auto &[u, v] : rule) {
        uint32_t s = 0;
        const size_t n = std::max(u.size(), v.size());
        for (size_t i = 0; i < n; i++) {
            const uint32_t in = i < u.size() ? static_cast<uint8_t>(u[i]) : EPS;
            const uint32_t out = i < v.size() ? static_cast<uint8_t>(v[i]) : EPS;
            uint32_t t = QV_NONE;
            for (const tr_l143_cell *c = first_cell_tr_l143(tr, s); c != nullptr; c = c->next)
                if (cel_g1_l143(c) == in && c->output == out)
                    t = cel_d_l143(c);
            if (t == QV_NONE) {
                t = add_state_tr_l143(tr) - 1;
                add_tr_trl143_ordered(tr, s, in, out, t);
            }
            s = t;
        }
        set_type_tr_l143(tr, s, FSO_FINAL);
    }
    tr->props->epsilon[0] = EPS;
    tr->props->epsilon[1] = EPS;
    return tr;
}
inline FsoPtr rule_transducer(const pairs &rule) { return FsoPtr(tr_l143_to_fsobject(rule_tr_l143(rule))); }

// A deterministic tree of the words, or with apart one path of new states per word (not
// deterministic when two words share a first letter); the empty word makes state 0 final.
inline at_l13 *context_at_l13(const words &ws, bool apart = false)
{
    at_l13 *a = init_at_l13(10);
    add_state_atl13(a);
    for (const std::string &w : ws) {
        if (w.empty()) {
            set_type_at_l13(a, 0, FSO_FINAL);
        } else if (!apart) {
            add_path_tree_atl13(a, 0, w.c_str(), FSO_FINAL);
        } else {
            uint32_t s = 0;
            for (char c : w) {
                const uint32_t t = add_state_atl13(a) - 1;
                add_tr_atl13_ordered(a, s, static_cast<uint8_t>(c), t);
                s = t;
            }
            set_type_at_l13(a, s, FSO_FINAL);
        }
    }
    return a;
}
// Null for no context (it always holds).
inline FsoPtr context(const words *ws, bool apart = false)
{
    return FsoPtr(ws != nullptr ? at_l13_to_fsobject(context_at_l13(*ws, apart)) : nullptr);
}

// The outputs of text through a transducer of input band 0 and output band 1 (a third band,
// the mark band, is ignored): band 0's epsilon letter reads nothing, its default letter
// stands for every letter the state does not spell out, band 1's default copies the letter
// read, its epsilon writes nothing.
inline std::set<std::string> outputs(fso *f, const std::string &text)
{
    const props *p = f->slots.props(f);
    const uint32_t dim = f->slots.spaceDim(f);
    const uint32_t e = p->epsilon[0], d = p->defaults[0];
    const uint32_t e1 = p->epsilon[1], d1 = p->defaults[1];
    std::set<std::string> result;
    std::vector<uint32_t> L(dim);
    const size_t limit = 3 * text.size() + 8;   // no epsilon loop runs away
    auto walk = [&](auto &&self, uint32_t s, size_t pos, const std::string &out, size_t steps) -> void {
        if (steps > limit)
            return;
        if (pos == text.size() && f->slots.stateType(f, s) != 0)
            result.insert(out);
        struct step {
            uint32_t in, out, target;
        };
        std::vector<step> all;
        fso_trans_iterator it(f);
        for (void *t = it.first(s); t != nullptr; t = it.next()) {
            f->slots.labelsX(f, L.data(), it.get());
            all.push_back({L[0], L[1], f->slots.arrStateX(f, it.get())});
        }
        const uint32_t x = pos < text.size() ? static_cast<uint8_t>(text[pos]) : QV_NONE;
        bool explicit_x = false;
        for (const step &st : all)
            explicit_x = explicit_x || (x != QV_NONE && st.in == x);
        for (const step &st : all) {
            const bool reads_nothing = st.in == e;
            if (!reads_nothing && !(x != QV_NONE && (st.in == x || (!explicit_x && st.in == d))))
                continue;
            std::string next = out;
            if (st.out == d1 && !reads_nothing)
                next += static_cast<char>(x);
            else if (st.out != e1)
                next += static_cast<char>(st.out);
            self(self, st.target, reads_nothing ? pos : pos + 1, next, steps + 1);
        }
    };
    walk(walk, 0, 0, "", 0);
    return result;
}

// Does a word of ws end text (left context) or begin it (right context)? Null: always.
inline bool ends_with_one(const words *ws, const std::string &text)
{
    if (ws == nullptr)
        return true;
    for (const std::string &w : *ws)
        if (w.size() <= text.size() && text.compare(text.size() - w.size(), w.size(), w) == 0)
            return true;
    return false;
}
inline bool begins_with_one(const words *ws, const std::string &text)
{
    if (ws == nullptr)
        return true;
    for (const std::string &w : *ws)
        if (text.compare(0, w.size(), w) == 0)
            return true;
    return false;
}

// Does a stretch of the rule's input start at pos with both contexts holding around it?
inline bool match_at(const pairs &rule, const words *left, const words *right, const std::string &text, size_t pos)
{
    for (const auto &pr : rule) {
        const std::string &u = pr.first;
        if (text.compare(pos, u.size(), u) == 0 && ends_with_one(left, text.substr(0, pos)) &&
            begins_with_one(right, text.substr(pos + u.size())))
            return true;
    }
    return false;
}

// Every way of rewriting: each stretch u of a pair (u, v) whose contexts hold on the input
// may be replaced by v or copied; rewritten stretches do not overlap. With obligatory, a
// text position that is copied (not inside or at the start of a rewritten stretch) must not
// be where a stretch of the rule could start with its contexts holding.
inline std::set<std::string> reference(const pairs &rule, const words *left, const words *right,
                                       const std::string &text, bool obligatory)
{
    std::set<std::string> result;
    auto go = [&](auto &&self, size_t pos, const std::string &out) -> void {
        if (pos == text.size()) {
            result.insert(out);
            return;
        }
        if (!obligatory || !match_at(rule, left, right, text, pos))
            self(self, pos + 1, out + text[pos]);
        for (const auto &[u, v] : rule)
            if (!u.empty() && text.compare(pos, u.size(), u) == 0 && ends_with_one(left, text.substr(0, pos)) &&
                begins_with_one(right, text.substr(pos + u.size())))
                self(self, pos + u.size(), out + v);
    };
    go(go, 0, "");
    return result;
}

// Every text over the letters of length up to n.
inline std::vector<std::string> texts(const std::string &letters, size_t n)
{
    std::vector<std::string> all{""};
    for (size_t i = 0; i < all.size(); i++)
        if (all[i].size() < n)
            for (char c : letters)
                all.push_back(all[i] + c);
    return all;
}

// A random small rule over the letters: one or two pairs of inputs of length 1 to 3 and
// outputs of length 0 to 2, each context absent or one or two words of length 0 to 2.
struct random_rule {
    pairs rule;
    words left, right;
    bool has_left = false, has_right = false;
    bool apart = false;   // contexts built one path per word

    const words *l() const { return has_left ? &left : nullptr; }
    const words *r() const { return has_right ? &right : nullptr; }
    std::string describe() const
    {
        std::string s;
        for (const auto &[u, v] : rule)
            s += u + "->" + v + " ";
        s += "/ ";
        if (has_left)
            for (const auto &w : left)
                s += "'" + w + "' ";
        s += "_ ";
        if (has_right)
            for (const auto &w : right)
                s += "'" + w + "' ";
        return s;
    }
};

inline random_rule make_random_rule(std::mt19937 &gen, const std::string &letters)
{
    auto word = [&](size_t lo, size_t hi) {
        std::string w(std::uniform_int_distribution<size_t>(lo, hi)(gen), ' ');
        for (char &c : w)
            c = letters[std::uniform_int_distribution<size_t>(0, letters.size() - 1)(gen)];
        return w;
    };
    random_rule r;
    const int n = std::uniform_int_distribution<int>(1, 2)(gen);
    for (int i = 0; i < n; i++)
        r.rule.emplace_back(word(1, 3), word(0, 2));
    auto ctx = [&](words &ws) {
        if (std::uniform_int_distribution<int>(0, 2)(gen) == 0)
            return false;
        const int m = std::uniform_int_distribution<int>(1, 2)(gen);
        for (int i = 0; i < m; i++)
            ws.push_back(word(0, 2));
        return true;
    };
    r.has_left = ctx(r.left);
    r.has_right = ctx(r.right);
    r.apart = std::uniform_int_distribution<int>(0, 1)(gen) == 1;
    return r;
}

}   // namespace loc_rule_test
