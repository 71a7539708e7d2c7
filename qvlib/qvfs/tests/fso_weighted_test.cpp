// Weighted application of rule automata to text lattices: the listed cases, and on random
// small lattices every result path against an enumeration of the admissible application sets.
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "qvfs/algo/fso_weighted.h"
#include "qvfs/algo/mul_l4_fso.h"
#include "qvfs/alph/alph_kinds.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvfs/repr/mul_l4.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/lset.h"

namespace {

struct FsoDeleter {
    void operator()(fso *f) const { rm_fsobject(f); }
};
using FsoPtr = std::unique_ptr<fso, FsoDeleter>;

struct WEdge {
    uint32_t from;
    char letter;
    uint32_t weight;   // raw band-1 letter
    uint32_t to;
};

uint32_t fw(float f) { return std::bit_cast<uint32_t>(f); }

// A two-band MUL_L4: byte letters, weights of an INT (or FLOAT) alphabet.
FsoPtr weighted(const std::vector<int32_t> &types, const std::vector<WEdge> &edges, bool floats = false,
                uint32_t default_letter = QV_NONE)
{
    FsoPtr f(mul_l4_to_fsobject(init_mul_l4(4, 2)));
    f->slots.setAlph(f.get(), 0, get_alp_ascii_alph_o(0));
    f->slots.setAlph(f.get(), 1,
                     floats ? new_alp_float_alph_o(ALP_FLOAT_ADDITIVE) : new_alp_int_alph_o(ALP_INT_ADDITIVE));
    for (size_t s = 0; s < types.size(); s++)
        f->slots.addState(f.get());
    for (size_t s = 0; s < types.size(); s++)
        f->slots.setStateType(f.get(), static_cast<uint32_t>(s), types[s]);
    for (const WEdge &e : edges) {
        const uint32_t L[2] = {static_cast<unsigned char>(e.letter), e.weight};
        f->slots.addTrans(f.get(), e.from, L, e.to);
    }
    if (default_letter != QV_NONE) {
        props *p = f->slots.props(f.get());
        p->defaults[0] = default_letter;
        p->default_band = 0;
    }
    return f;
}

FsoPtr empty_result() { return FsoPtr(mul_l4_to_fsobject(init_mul_l4(4, 2))); }

struct Path {
    std::string letters;
    std::vector<uint32_t> weights;
    bool operator<(const Path &o) const
    {
        return letters != o.letters ? letters < o.letters : weights < o.weights;
    }
    bool operator==(const Path &o) const { return letters == o.letters && weights == o.weights; }
};

void PrintTo(const Path &p, std::ostream *os)
{
    *os << '"' << p.letters << "\" [";
    for (uint32_t w : p.weights)
        *os << ' ' << w;
    *os << " ]";
}

std::vector<std::vector<WEdge>> out_edges(fso *f)
{
    std::vector<std::vector<WEdge>> out(f->nb_states);
    fso_trans_iterator it(f);
    uint32_t L[2];
    for (uint32_t s = 0; s < f->nb_states; s++)
        for (void *t = it.first(s); t != nullptr; t = it.next()) {
            f->slots.labelsX(f, L, it.get());
            out[s].push_back({s, static_cast<char>(L[0]), L[1], f->slots.arrStateX(f, it.get())});
        }
    return out;
}

// Every path from state 0 to a final state of an acyclic automaton.
std::multiset<Path> accepted_paths(fso *f)
{
    std::multiset<Path> paths;
    if (f->nb_states == 0)
        return paths;
    const auto out = out_edges(f);
    Path p;
    std::function<void(uint32_t)> walk = [&](uint32_t s) {
        if (f->slots.stateType(f, s) != 0)
            paths.insert(p);
        for (const WEdge &e : out[s]) {
            p.letters.push_back(e.letter);
            p.weights.push_back(e.weight);
            walk(e.to);
            p.letters.pop_back();
            p.weights.pop_back();
        }
    };
    walk(0);
    return paths;
}

std::multiset<Path> apply(fso *text, fso *rules)
{
    FsoPtr result = empty_result();
    apply_weighted_aut_to_aut(result.get(), text, rules);
    return accepted_paths(result.get());
}

TEST(WeightedApplication, ListedCases)
{
    // A text without transitions: one state, final as the text's state 0 is.
    FsoPtr rule_a = weighted({0, 5}, {{0, 'a', 5, 1}});
    for (int32_t type : {0, 5}) {
        FsoPtr text = weighted({type}, {});
        FsoPtr result = empty_result();
        apply_weighted_aut_to_aut(result.get(), text.get(), rule_a.get());
        ASSERT_EQ(result->nb_states, 1u);
        EXPECT_EQ(result->slots.stateType(result.get(), 0) != 0, type != 0);
    }

    struct Case {
        const char *name;
        std::vector<int32_t> text_types;
        std::vector<WEdge> text;
        std::vector<int32_t> rule_types;
        std::vector<WEdge> rules;
        std::multiset<Path> expected;
    };
    const std::vector<Case> cases = {
        // No rule matches: the text's paths with the text weights.
        {"no match", {0, 0, 5}, {{0, 'a', 3, 1}, {1, 'b', 4, 2}}, {0, 5}, {{0, 'c', 9, 1}}, {{"ab", {3, 4}}}},
        // One letter, rule weight 5 over text weight 2: applied 7, declined 2.
        {"one letter", {0, 5}, {{0, 'a', 2, 1}}, {0, 5}, {{0, 'a', 5, 1}}, {{"a", {7}}, {"a", {2}}}},
        // Two letters: applied on both; the declined branch dies on the second letter.
        {"two letters", {0, 0, 5}, {{0, 'a', 10, 1}, {1, 'b', 20, 2}}, {0, 0, 5}, {{0, 'a', 1, 1}, {1, 'b', 2, 2}},
         {{"ab", {11, 22}}}},
        // An applied occurrence that cannot follow the next letter loses that branch.
        {"blocked", {0, 0, 5}, {{0, 'a', 10, 1}, {1, 'c', 20, 2}}, {0, 0, 5}, {{0, 'a', 1, 1}, {1, 'b', 2, 2}},
         {{"ac", {10, 20}}}},
        // Rules a and ab over ab: the applied a must run on to ab, and declining ab kills.
        {"must run on", {0, 0, 5}, {{0, 'a', 0, 1}, {1, 'b', 0, 2}}, {0, 5, 5}, {{0, 'a', 1, 1}, {1, 'b', 2, 2}},
         {{"ab", {1, 2}}}},
        // Rules a and aa over aa: the second a may be declined as a one-letter rule while
        // aa runs on through it, or applied as well.
        {"one letter declined beside a continuation", {0, 0, 5}, {{0, 'a', 0, 1}, {1, 'a', 0, 2}}, {0, 5, 5},
         {{0, 'a', 1, 1}, {1, 'a', 2, 2}}, {{"aa", {1, 2}}, {"aa", {1, 3}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FsoPtr text = weighted(c.text_types, c.text);
        FsoPtr rules = weighted(c.rule_types, c.rules);
        EXPECT_EQ(apply(text.get(), rules.get()), c.expected);
    }

    // The two-letter case's declined branch has its own state with nothing out of it.
    FsoPtr text = weighted({0, 0, 5}, {{0, 'a', 10, 1}, {1, 'b', 20, 2}});
    FsoPtr rules = weighted({0, 0, 5}, {{0, 'a', 1, 1}, {1, 'b', 2, 2}});
    FsoPtr result = empty_result();
    lset *set = init_lset(100, 100);
    apply_weighted_aut_to_aut_buff(result.get(), text.get(), rules.get(), set);
    const auto out = out_edges(result.get());
    ASSERT_EQ(out[0].size(), 2u);
    for (const WEdge &e : out[0]) {
        if (e.weight == 10) {
            EXPECT_TRUE(out[e.to].empty());
        }
    }
    // Reusing the set gives the same result.
    const std::multiset<Path> first = accepted_paths(result.get());
    apply_weighted_aut_to_aut_buff(result.get(), text.get(), rules.get(), set);
    EXPECT_EQ(accepted_paths(result.get()), first);
    free_lset(set);
}

TEST(WeightedApplication, FloatWeights)
{
    FsoPtr text = weighted({0, 5}, {{0, 'a', fw(0.5f), 1}}, true);
    FsoPtr rules = weighted({0, 5}, {{0, 'a', fw(1.25f), 1}}, true);
    EXPECT_EQ(apply(text.get(), rules.get()), (std::multiset<Path>{{"a", {fw(1.75f)}}, {"a", {fw(0.5f)}}}));
}

TEST(WeightedApplication, DefaultLetterAndProps)
{
    // The rules' default letter z stands for any letter a state has no transition on.
    FsoPtr text = weighted({0, 0, 5}, {{0, 'a', 0, 1}, {1, 'q', 0, 2}});
    FsoPtr rules = weighted({0, 0, 5}, {{0, 'a', 1, 1}, {1, 'z', 2, 2}}, false, 'z');
    text->slots.props(text.get())->default_band = 0;
    FsoPtr result = empty_result();
    apply_weighted_aut_to_aut(result.get(), text.get(), rules.get());
    EXPECT_EQ(accepted_paths(result.get()), (std::multiset<Path>{{"aq", {1, 2}}}));
    props *p = result->slots.props(result.get());
    EXPECT_EQ(p->defaults[0], static_cast<uint32_t>('z'));   // the rules' props
    // A text without a default band clears every default of the result.
    text->slots.props(text.get())->default_band = QV_NONE;
    text->slots.props(text.get())->acyclic = PROP_YES;
    apply_weighted_aut_to_aut(result.get(), text.get(), rules.get());
    p = result->slots.props(result.get());
    EXPECT_EQ(p->defaults[0], QV_NONE);
    EXPECT_EQ(p->default_band, QV_NONE);
    EXPECT_EQ(p->acyclic, PROP_YES);
}

TEST(WeightedApplication, AResultKeepsItsOwnWeightAlphabetOfTheSameKind)
{
    // The rules may be shared by threads: their weight alphabet's use count is not touched
    // when the result already has integer weights of its own.
    FsoPtr text(mul_l4_to_fsobject(init_mul_l4(4, 1)));
    text->slots.setAlph(text.get(), 0, get_alp_ascii_alph_o(0));
    text->slots.addState(text.get());
    text->slots.addState(text.get());
    const uint32_t a = 'a';
    text->slots.addTrans(text.get(), 0, &a, 1);
    text->slots.setStateType(text.get(), 1, 5);
    FsoPtr rules = weighted({0, 5}, {{0, 'a', 5, 1}});
    alph_o *shared = rules->slots.getAlph(rules.get(), 1);
    const uint32_t uses = shared->count;
    FsoPtr result = empty_result();
    alph_o *own = new_alp_int_alph_o(ALP_INT_PLAIN);
    result->slots.setAlph(result.get(), 1, own);
    apply_weighted_aut_to_aut(result.get(), text.get(), rules.get());
    EXPECT_EQ(result->slots.getAlph(result.get(), 1), own);
    EXPECT_EQ(shared->count, uses);
    EXPECT_EQ(accepted_paths(result.get()), (std::multiset<Path>{{"a", {5}}, {"a", {0}}}));
    // Float rules over a result of integers: the result takes the rules' kind.
    FsoPtr float_rules = weighted({0, 5}, {{0, 'a', fw(1.5f), 1}}, true);
    apply_weighted_aut_to_aut(result.get(), text.get(), float_rules.get());
    EXPECT_EQ(result->slots.getAlph(result.get(), 1), float_rules->slots.getAlph(float_rules.get(), 1));
}

TEST(WeightedApplication, RefusesAOneBandResult)
{
    qv_test::ErrorRecorder errors;
    FsoPtr text = weighted({0, 5}, {{0, 'a', 2, 1}});
    FsoPtr result(mul_l4_to_fsobject(init_mul_l4(4, 1)));
    apply_weighted_aut_to_aut(result.get(), text.get(), text.get());
    EXPECT_TRUE(errors.any_contains("two bands"));
    EXPECT_EQ(result->nb_states, 0u);
}

// A random rule trie over a, b and the default letter z: a rule state's depth is the
// number of letters read since its start, so distinct occurrences never share a state.
struct Trie {
    std::vector<std::map<char, std::pair<uint32_t, uint32_t>>> child;   // letter -> (state, weight)
    std::vector<int32_t> types;
    bool with_default = false;

    bool follow(uint32_t q, char x, uint32_t *to, uint32_t *w) const
    {
        auto it = child[q].find(x);
        if (it == child[q].end() && with_default)
            it = child[q].find('z');
        if (it == child[q].end())
            return false;
        *to = it->second.first;
        *w = it->second.second;
        return true;
    }
};

Trie random_trie(std::mt19937 &rng)
{
    Trie t;
    t.with_default = rng() % 2 == 0;
    t.child.emplace_back();
    t.types.push_back(0);
    std::vector<uint32_t> depth{0};
    for (uint32_t q = 0; q < t.child.size() && t.child.size() < 7; q++) {
        if (depth[q] >= 3)
            continue;
        for (char x : {'a', 'b', 'z'}) {
            if (rng() % 3 != 0 || t.child.size() >= 7)
                continue;
            const uint32_t n = static_cast<uint32_t>(t.child.size());
            t.child[q][x] = {n, static_cast<uint32_t>(rng() % 10)};
            t.child.emplace_back();
            t.types.push_back(rng() % 2 == 0 ? 5 : 0);
            depth.push_back(depth[q] + 1);
        }
    }
    return t;
}

// The enumeration the header states: for each text path to a final state, every choice at
// each start position (apply the longest occurrence from there, or decline when no
// occurrence of two or more letters from there exists), weights added along applications.
std::multiset<Path> enumerate(const std::vector<WEdge> &text, const std::vector<int32_t> &text_types,
                              const Trie &rules)
{
    std::multiset<Path> out;
    std::vector<const WEdge *> path;
    std::function<void(uint32_t)> each_path;
    auto choose = [&]() {
        const size_t m = path.size();
        struct Start {
            size_t at;
            bool can_apply;
            size_t end;
            std::vector<uint32_t> weights;   // of the applied steps
            bool can_decline;
        };
        std::vector<Start> starts;
        for (size_t i = 0; i < m; i++) {
            uint32_t q = 0, to = 0, w = 0;
            Start s{i, false, 0, {}, true};
            std::vector<uint32_t> ws;
            for (size_t j = i; j < m && rules.follow(q, path[j]->letter, &to, &w); j++) {
                q = to;
                ws.push_back(w);
                if (rules.types[q] != 0) {
                    s.can_apply = true;
                    s.end = j + 1;
                    s.weights = ws;
                    if (j + 1 >= i + 2)
                        s.can_decline = false;
                }
            }
            if (ws.empty())
                continue;   // the rule start cannot follow this letter
            starts.push_back(s);
        }
        std::function<void(size_t, std::vector<uint32_t> &)> pick = [&](size_t k, std::vector<uint32_t> &weights) {
            if (k == starts.size()) {
                Path p;
                for (size_t j = 0; j < m; j++)
                    p.letters.push_back(path[j]->letter);
                p.weights = weights;
                out.insert(p);
                return;
            }
            const Start &s = starts[k];
            if (s.can_decline)
                pick(k + 1, weights);
            if (s.can_apply) {
                std::vector<uint32_t> with = weights;
                for (size_t j = s.at; j < s.end; j++)
                    with[j] += s.weights[j - s.at];
                pick(k + 1, with);
            }
        };
        std::vector<uint32_t> weights;
        for (size_t j = 0; j < m; j++)
            weights.push_back(path[j]->weight);
        pick(0, weights);
    };
    each_path = [&](uint32_t s) {
        if (text_types[s] != 0)
            choose();
        for (const WEdge &e : text)
            if (e.from == s) {
                path.push_back(&e);
                each_path(e.to);
                path.pop_back();
            }
    };
    each_path(0);
    return out;
}

TEST(WeightedApplication, RandomLatticesMatchEnumeration)
{
    std::mt19937 rng(58185);
    for (int trial = 0; trial < 400; trial++) {
        const uint32_t n = 1 + rng() % 6;
        std::vector<int32_t> types(n, 0);
        for (uint32_t s = 0; s < n; s++)
            types[s] = rng() % 3 == 0 ? 5 : 0;
        types[n - 1] = 5;
        std::vector<WEdge> edges;
        for (uint32_t s = 0; s + 1 < n; s++) {
            const uint32_t count = 1 + rng() % 2;
            for (uint32_t c = 0; c < count; c++) {
                const uint32_t to = s + 1 + rng() % std::min<uint32_t>(2, n - 1 - s);
                const WEdge e{s, "abc"[rng() % 3], static_cast<uint32_t>(rng() % 10), to};
                // The representation keeps one of identical transitions.
                if (std::none_of(edges.begin(), edges.end(), [&](const WEdge &o) {
                        return o.from == e.from && o.letter == e.letter && o.weight == e.weight && o.to == e.to;
                    }))
                    edges.push_back(e);
            }
        }
        const Trie trie = random_trie(rng);
        std::vector<WEdge> rule_edges;
        for (uint32_t q = 0; q < trie.child.size(); q++)
            for (const auto &[x, cw] : trie.child[q])
                rule_edges.push_back({q, x, cw.second, cw.first});
        FsoPtr text = weighted(types, edges);
        FsoPtr rules = weighted(trie.types, rule_edges, false, trie.with_default ? 'z' : QV_NONE);
        SCOPED_TRACE(trial);
        ASSERT_EQ(apply(text.get(), rules.get()), enumerate(edges, types, trie));
    }
}

}   // namespace
