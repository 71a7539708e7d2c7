// Tests of bimachines split from two-band transducers.
#include "qvfs/algo/fso_bim.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "qvfs/tests/loc_rule_test_support.h"
#include "qvtest/qv_test_support.h"

using namespace loc_rule_test;

namespace {

struct Arc {
    uint32_t from, in, out, to;
    bool operator<(const Arc &o) const
    {
        return std::tie(from, in, out, to) < std::tie(o.from, o.in, o.out, o.to);
    }
    bool operator==(const Arc &) const = default;
};

std::set<Arc> arcs(fso *f)
{
    std::set<Arc> all;
    uint32_t L[2];
    fso_trans_iterator it(f);
    for (uint32_t s = 0; s < f->nb_states; s++)
        for (void *t = it.first(s); t != nullptr; t = it.next()) {
            f->slots.labelsX(f, L, it.get());
            all.insert({s, L[0], L[1], f->slots.arrStateX(f, it.get())});
        }
    return all;
}

// A TR_L143 of the transitions given; final states typed 5.
FsoPtr transducer(uint32_t states, const std::vector<Arc> &edges, const std::vector<uint32_t> &finals)
{
    tr_l143 *tr = init_tr_l143(10);
    for (uint32_t s = 0; s < states; s++)
        add_state_tr_l143(tr);
    for (const Arc &a : edges)
        add_tr_trl143_ordered(tr, a.from, a.in, a.out, a.to);
    for (uint32_t s : finals)
        set_type_tr_l143(tr, s, FSO_FINAL);
    return FsoPtr(tr_l143_to_fsobject(tr));
}

struct Bim {
    bim *b;
    explicit Bim(bim *made) : b(made) {}
    ~Bim()
    {
        if (b == nullptr)
            return;
        rm_fsobject(b->right);
        rm_fsobject(b->left);
        rm_bim(b, 0);
    }
};

// The output of a text: R read from the right end gives each position its right state, L
// then reads the numbers of the R transitions left to right. Null outputs: no path.
std::set<std::string> bim_outputs(bim *b, const std::string &text)
{
    fso *R = b->right, *L = b->left;
    const std::set<Arc> r = arcs(R), l = arcs(L);
    std::vector<uint32_t> numbers(text.size());
    uint32_t s = 0;
    for (size_t i = text.size(); i-- > 0;) {
        bool moved = false;
        for (const Arc &a : r)
            if (a.from == s && a.in == static_cast<uint8_t>(text[i])) {
                numbers[i] = a.out;
                s = a.to;
                moved = true;
                break;
            }
        if (!moved)
            return {};
    }
    if (R->slots.stateType(R, s) == 0)
        return {};
    std::string out;
    uint32_t q = 0;
    for (size_t i = 0; i < text.size(); i++) {
        bool moved = false;
        for (const Arc &a : l)
            if (a.from == q && a.in == numbers[i]) {
                out += static_cast<char>(a.out);
                q = a.to;
                moved = true;
                break;
            }
        if (!moved)
            return {};
    }
    if (L->slots.stateType(L, q) == 0)
        return {};
    return {out};
}

TEST(Bimachine, WordCopiedToItself)
{
    FsoPtr T = transducer(3, {{0, 'a', 'a', 1}, {1, 'b', 'b', 2}}, {2});
    Bim m(build_from_fso_bim(T.get()));
    ASSERT_NE(m.b, nullptr);
    EXPECT_EQ(arcs(m.b->right), (std::set<Arc>{{0, 'b', 0, 1}, {1, 'a', 1, 2}}));
    EXPECT_EQ(m.b->right->nb_states, 3u);
    EXPECT_EQ(m.b->right->slots.stateType(m.b->right, 2), FSO_FINAL);
    EXPECT_EQ(m.b->right->slots.stateType(m.b->right, 0), 0);
    EXPECT_EQ(arcs(m.b->left), (std::set<Arc>{{0, 1, 'a', 1}, {1, 0, 'b', 2}}));
    EXPECT_EQ(m.b->left->nb_states, 3u);
    EXPECT_EQ(m.b->left->slots.stateType(m.b->left, 2), FSO_FINAL);
    EXPECT_EQ(m.b->right->count, 1u);
    EXPECT_EQ(bim_outputs(m.b, "ab"), std::set<std::string>{"ab"});
    EXPECT_EQ(bim_outputs(m.b, "ba"), std::set<std::string>{});
}

TEST(Bimachine, TwoOutputsForOneRightTransitionAreAmbiguous)
{
    FsoPtr T = transducer(3, {{0, 'a', 'x', 1}, {0, 'a', 'y', 2}}, {1, 2});
    qv_test::ErrorRecorder errors;
    Bim m(build_from_fso_bim(T.get()));
    ASSERT_NE(m.b, nullptr);
    ASSERT_EQ(errors.count(), 1u);
    EXPECT_EQ(errors.last(), "the grammar is abiguous");
    EXPECT_EQ(arcs(m.b->left).size(), 1u);
}

TEST(Bimachine, RightStartIsFinalExactlyWhenTheTransducerStartIs)
{
    FsoPtr with(transducer(2, {{0, 'a', 'b', 1}}, {0, 1}));
    Bim a(build_from_fso_bim(with.get()));
    ASSERT_NE(a.b, nullptr);
    EXPECT_EQ(a.b->right->slots.stateType(a.b->right, 0), FSO_FINAL);
    FsoPtr without(transducer(2, {{0, 'a', 'b', 1}}, {1}));
    Bim b(build_from_fso_bim(without.get()));
    ASSERT_NE(b.b, nullptr);
    EXPECT_EQ(b.b->right->slots.stateType(b.b->right, 0), 0);
}

TEST(Bimachine, OwnerAndHolders)
{
    bim *b = init_bim();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->right, nullptr);
    b->count = 2;
    b->owner = 3;
    rm_bim(b, 0);   // another owner: nothing
    EXPECT_EQ(b->count, 2u);
    rm_bim(b, 3);
    EXPECT_EQ(b->count, 1u);
    rm_bim(b, 3);   // freed
}

// Every unambiguous functional transducer of this family: a letter's output depends on the
// letter that follows it (a needs look-ahead), over {a, b} up to length 5.
TEST(Bimachine, LookAheadOutputsAgreeWithTheTransducer)
{
    // a followed by b writes x, a at the end or before a writes y; b copies itself.
    // States: 0 free, 1 after an a that a b must follow, 2 after one that a b must not.
    FsoPtr T = transducer(3,
                          {{0, 'a', 'x', 1}, {0, 'a', 'y', 2}, {0, 'b', 'b', 0}, {1, 'b', 'b', 0}, {2, 'a', 'x', 1},
                           {2, 'a', 'y', 2}},
                          {0, 2});
    qv_test::ErrorRecorder errors;
    Bim m(build_from_fso_bim(T.get()));
    ASSERT_NE(m.b, nullptr);
    for (const std::string &text : texts("ab", 5)) {
        std::string want;
        for (size_t i = 0; i < text.size(); i++)
            want += text[i] == 'b' ? 'b' : i + 1 < text.size() && text[i + 1] == 'b' ? 'x' : 'y';
        EXPECT_EQ(bim_outputs(m.b, text), std::set<std::string>{want}) << text;
    }
    EXPECT_EQ(errors.count(), 0u);
}

// Every allocation of the split refused in turn: null after the memory report, or a
// bimachine that still writes every output; never one that lost states or transitions.
TEST(Bimachine, RefusedAllocationsGiveNullOrAWholeBimachine)
{
    FsoPtr T = transducer(3,
                          {{0, 'a', 'x', 1}, {0, 'a', 'y', 2}, {0, 'b', 'b', 0}, {1, 'b', 'b', 0}, {2, 'a', 'x', 1},
                           {2, 'a', 'y', 2}},
                          {0, 2});
    uint64_t total = 0;
    {
        qv_test::FailNthAllocation counting(0);
        Bim m(build_from_fso_bim(T.get()));
        total = qv_test::alloc_calls();
    }
    ASSERT_GT(total, 0u);
    for (uint64_t nth = 1; nth <= total; nth++) {
        SCOPED_TRACE(nth);
        bim *made = nullptr;
        {
            qv_test::FailNthAllocation failing(nth);
            made = build_from_fso_bim(T.get());
        }
        Bim m(made);
        if (made == nullptr) {
            EXPECT_FALSE(qv_test::memory_reports().empty());
            continue;
        }
        for (const std::string &text : texts("ab", 4)) {
            std::string want;
            for (size_t i = 0; i < text.size(); i++)
                want += text[i] == 'b' ? 'b' : i + 1 < text.size() && text[i + 1] == 'b' ? 'x' : 'y';
            EXPECT_EQ(bim_outputs(m.b, text), std::set<std::string>{want}) << text;
        }
    }
}

}   // namespace

namespace {

// The outputs of T for a text, by brute force over its paths.
std::set<std::string> transducer_outputs(const std::vector<Arc> &edges, const std::set<uint32_t> &finals,
                                         const std::string &text)
{
    std::set<std::string> result;
    auto go = [&](auto &&self, uint32_t s, size_t pos, const std::string &out) -> void {
        if (pos == text.size()) {
            if (finals.count(s) != 0)
                result.insert(out);
            return;
        }
        for (const Arc &a : edges)
            if (a.from == s && a.in == static_cast<uint8_t>(text[pos]))
                self(self, a.to, pos + 1, out + static_cast<char>(a.out));
    };
    go(go, 0, 0, "");
    return result;
}

// Random transducers of up to four states over {a, b} writing x or y: whenever T gives every
// text at most one output and the construction finds no ambiguity, the bimachine gives
// exactly T's outputs on every text up to length 5.
TEST(Bimachine, AgreesWithFunctionalTransducers)
{
    std::mt19937 gen(120);
    const std::vector<std::string> all = texts("ab", 5);
    int checked = 0;
    for (int round = 0; round < 400; round++) {
        const uint32_t states = std::uniform_int_distribution<uint32_t>(1, 4)(gen);
        std::vector<Arc> edges;
        std::set<Arc> seen;
        const int n = std::uniform_int_distribution<int>(1, 6)(gen);
        for (int i = 0; i < n; i++) {
            Arc a{std::uniform_int_distribution<uint32_t>(0, states - 1)(gen),
                  std::uniform_int_distribution<uint32_t>(0, 1)(gen) != 0 ? uint32_t{'a'} : uint32_t{'b'},
                  std::uniform_int_distribution<uint32_t>(0, 1)(gen) != 0 ? uint32_t{'x'} : uint32_t{'y'},
                  std::uniform_int_distribution<uint32_t>(0, states - 1)(gen)};
            if (seen.insert(a).second)
                edges.push_back(a);
        }
        std::set<uint32_t> finals;
        for (uint32_t s = 0; s < states; s++)
            if (std::uniform_int_distribution<int>(0, 1)(gen) != 0)
                finals.insert(s);
        bool functional = true;
        for (const std::string &text : all)
            functional = functional && transducer_outputs(edges, finals, text).size() <= 1;
        if (!functional)
            continue;
        FsoPtr T = transducer(states, edges, std::vector<uint32_t>(finals.begin(), finals.end()));
        qv_test::ErrorRecorder errors;
        Bim m(build_from_fso_bim(T.get()));
        ASSERT_NE(m.b, nullptr);
        if (errors.count() != 0)
            continue;
        checked++;
        for (const std::string &text : all)
            ASSERT_EQ(bim_outputs(m.b, text), transducer_outputs(edges, finals, text)) << "round " << round << " on '" << text << "'";
    }
    EXPECT_GT(checked, 50);
}

}   // namespace
