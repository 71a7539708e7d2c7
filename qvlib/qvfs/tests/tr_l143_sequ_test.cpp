// Sequentialisation of byte-output list transducers: delayed outputs, final outputs, the
// refused output kind, the bound, and random sources transduced alike.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "qvfs/algo/tr_l143_sequ.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvfs/repr/mul_l4.h"
#include "qvfs/repr/tr_l143.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"
#include "zade/l_list.h"

namespace {

constexpr char NONE_OUT = '0';   // the byte alphabet's epsilon

struct Edge {
    uint32_t from;
    char in, out;
    uint32_t to;
};

struct Source {
    uint32_t states;
    std::vector<Edge> edges;
    std::set<uint32_t> finals;
};

struct TrHolder {
    tr_l143 *tr;
    explicit TrHolder(const Source &s) : tr(init_tr_l143(s.states))
    {
        for (uint32_t i = 0; i < s.states; i++)
            add_state_tr_l143(tr);
        for (const Edge &e : s.edges)
            add_tr_trl143_ordered(tr, e.from, static_cast<uint8_t>(e.in), static_cast<uint8_t>(e.out), e.to);
        for (uint32_t f : s.finals)
            set_type_tr_l143(tr, f, TR_L143_TERMINAL);
    }
    ~TrHolder() { free_tr_l143(tr); }
};

struct FsoHolder {
    fso *f;
    explicit FsoHolder(fso *made) : f(made) {}
    ~FsoHolder()
    {
        if (f != nullptr)
            rm_fsobject(f);
    }
};

std::string text_of(alph_o *a, uint32_t letter)
{
    d_string *ds = init_d_string(16);
    getDString_alph_o(a, ds, letter);
    std::string text(get_buff_d_string(ds), last_c_d_string(ds));
    free_d_string(ds);
    return text;
}

std::set<std::string> finals_of(fso *r, uint32_t s)
{
    std::set<std::string> out;
    const l_list *l = r->type == FSO_MUL_L4 ? rho_mul_l4(static_cast<mul_l4 *>(r->surface), s, 1)
                                            : static_cast<tr_l143 *>(r->surface)->rho[1][s];
    for (; l != nullptr; l = l->next)
        out.insert(text_of(r->slots.getAlph(r, 1), static_cast<uint32_t>(l->value)));
    return out;
}

// The outputs of word through the source (every path) and through the deterministic result.
std::set<std::string> through_source(const Source &t, const std::string &word)
{
    std::set<std::pair<uint32_t, std::string>> now = {{0, ""}};
    for (char c : word) {
        std::set<std::pair<uint32_t, std::string>> next;
        for (const auto &[s, done] : now)
            for (const Edge &e : t.edges)
                if (e.from == s && e.in == c)
                    next.insert({e.to, e.out == NONE_OUT ? done : done + e.out});
        now.swap(next);
    }
    std::set<std::string> out;
    for (const auto &[s, done] : now)
        if (t.finals.count(s))
            out.insert(done);
    return out;
}

std::set<std::string> through_result(fso *r, const std::string &word)
{
    fso_trans_iterator t(r);
    uint32_t s = 0;
    std::string emitted;
    for (char c : word) {
        if (r->slots.firstTransLetX(r, t.get(), s, static_cast<uint8_t>(c), 0) == nullptr)
            return {};
        emitted += text_of(r->slots.getAlph(r, 1), r->slots.labelX(r, t.get(), 1));
        const uint32_t target = r->slots.arrStateX(r, t.get());
        EXPECT_EQ(r->slots.nextTransLetX(r, t.get(), static_cast<uint8_t>(c), 0), nullptr) << "not deterministic";
        s = target;
    }
    if (r->slots.stateType(r, s) == 0)
        return {};
    std::set<std::string> out;
    for (const std::string &f : finals_of(r, s))
        out.insert(emitted + f);
    if (out.empty())
        out.insert(emitted);
    return out;
}

// What state s emits on letter c, and where it goes.
std::pair<std::string, uint32_t> step(fso *r, uint32_t s, char c)
{
    fso_trans_iterator t(r);
    if (r->slots.firstTransLetX(r, t.get(), s, static_cast<uint8_t>(c), 0) == nullptr)
        return {"<none>", 0};
    return {text_of(r->slots.getAlph(r, 1), r->slots.labelX(r, t.get(), 1)), r->slots.arrStateX(r, t.get())};
}

TEST(SequTrL143Ascii, EmitsWhatIsCertainAndOwesTheRest)
{
    TrHolder split(Source{4, {{0, 'a', 'x', 1}, {1, 'b', 'y', 2}, {1, 'c', 'z', 3}}, {2, 3}});
    FsoHolder r(sequ_tr_l143_ascii(split.tr));
    ASSERT_NE(r.f, nullptr);
    auto [on_a, after_a] = step(r.f, 0, 'a');
    EXPECT_EQ(on_a, "x");
    EXPECT_EQ(step(r.f, after_a, 'b').first, "y");
    EXPECT_EQ(step(r.f, after_a, 'c').first, "z");
    EXPECT_EQ(r.f->slots.getAlph(r.f, 1)->type, ALPH_DICTIONARY);

    // ab:xy and ab:zy: nothing is certain; the end owes both, and P becomes 2.
    TrHolder two(Source{5, {{0, 'a', 'x', 1}, {1, 'b', 'y', 2}, {0, 'a', 'z', 3}, {3, 'b', 'y', 4}}, {2, 4}});
    FsoHolder t(sequ_tr_l143_ascii_unbound(two.tr));
    ASSERT_NE(t.f, nullptr);
    auto [a_out, s1] = step(t.f, 0, 'a');
    auto [b_out, s2] = step(t.f, s1, 'b');
    EXPECT_EQ(a_out, "");
    EXPECT_EQ(b_out, "");
    EXPECT_NE(t.f->slots.stateType(t.f, s2), 0);
    EXPECT_EQ(finals_of(t.f, s2), (std::set<std::string>{"xy", "zy"}));
    props *p = t.f->slots.props(t.f);
    EXPECT_EQ(p->p_subsequentiality[1], 2u);
    EXPECT_EQ(p->subsequential[0], PROP_YES);
    EXPECT_EQ(p->deterministic, PROP_YES);
    EXPECT_EQ(p->minimal, PROP_NO);

    // Outputs that are all the epsilon byte: every output is the empty string.
    TrHolder silent(Source{3, {{0, 'a', NONE_OUT, 1}, {1, 'b', NONE_OUT, 2}, {0, 'a', NONE_OUT, 2}}, {1, 2}});
    FsoHolder e(sequ_tr_l143_ascii(silent.tr));
    ASSERT_NE(e.f, nullptr);
    EXPECT_EQ(through_result(e.f, "a"), (std::set<std::string>{""}));
    EXPECT_EQ(through_result(e.f, "ab"), (std::set<std::string>{""}));
}

TEST(SequTrL143Ascii, RefusesIntegerOutputsAndStopsAtTheBound)
{
    TrHolder ints(Source{2, {{0, 'a', 1, 1}}, {1}});
    ints.tr->output_kind = TR_L143_OUT_INTEGERS;
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(sequ_tr_l143_ascii(ints.tr), nullptr);
    EXPECT_EQ(errors.last(), "sequ_tr_l143_ascii: The type of alp2 should be T_ALP_ASCII\n");

    // a*b -> x*y and a*c -> z*z: the first output waits for the last letter, without end.
    TrHolder endless(Source{4, {{0, 'a', 'x', 1}, {1, 'a', 'x', 1}, {1, 'b', 'y', 3}, {0, 'a', 'z', 2},
                                {2, 'a', 'z', 2}, {2, 'c', 'z', 3}},
                            {3}});
    EXPECT_EQ(sequ_tr_l143_ascii(endless.tr, 200), nullptr);
    EXPECT_NE(errors.last().find("stopped at"), std::string::npos);
    EXPECT_EQ(endless.tr->count, 0u);   // the caller's transducer is left as it was
}

// After a, each c keeps two pairs, one owing x... and one owing y..., each delay a letter
// longer: which one counts waits for a later a (2 goes on to 1 on it). The bound on pairs
// alone let this build ten thousand states of ever longer delays; their letters are
// bounded too.
TEST(SequTrL143Ascii, StopsWhenDelaysGrowWhileThePairsStayFew)
{
    const Source growing{3,
                         {{2, 'a', 'x', 1}, {0, 'a', 'x', 2}, {0, 'c', 'y', 1}, {2, 'c', 'x', 2}, {1, 'c', 'y', 1},
                          {0, 'a', 'y', 1}},
                         {0, 1}};
    TrHolder tr(growing);
    tr.tr->props->acyclic = PROP_NO;
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(sequ_tr_l143_ascii(tr.tr, 20000, 500), nullptr);
    EXPECT_TRUE(errors.any_starts_with("Sequentialisation on band 0 stopped at ")) << errors.last();
    EXPECT_NE(errors.last().find("whose delayed outputs hold"), std::string::npos) << errors.last();
    EXPECT_EQ(tr.tr->count, 0u);
}

TEST(SequTrL143Ascii, RandomSourcesAreTransducedAlike)
{
    std::mt19937 rng(164);
    uint32_t compared = 0, cyclic_compared = 0;
    for (int round = 0; round < 200; round++) {
        const bool acyclic = round % 2 == 0;
        Source s{2 + static_cast<uint32_t>(rng() % 4), {}, {}};
        const uint32_t edges = s.states + rng() % (2 * s.states);
        for (uint32_t i = 0; i < edges; i++) {
            const uint32_t from = rng() % s.states;
            if (acyclic && from + 1 == s.states)
                continue;
            const uint32_t to = acyclic ? from + 1 + rng() % (s.states - from - 1) : rng() % s.states;
            s.edges.push_back({from, "abc"[rng() % 3], "xy0"[rng() % 3], to});
        }
        for (uint32_t q = 0; q < s.states; q++)
            if (rng() % 2)
                s.finals.insert(q);
        TrHolder tr(s);
        tr.tr->props->acyclic = acyclic ? PROP_YES : PROP_NO;
        qv_test::ErrorRecorder errors;   // cyclic sources without a sequential form stop at a bound
        FsoHolder r(sequ_tr_l143_ascii(tr.tr, 20000, 20000));
        if (r.f == nullptr) {
            ASSERT_FALSE(acyclic) << "round " << round;
            ASSERT_TRUE(errors.any_starts_with("Sequentialisation on band 0 stopped at ")) << errors.last();
            continue;
        }
        compared++;
        cyclic_compared += acyclic ? 0 : 1;
        std::vector<std::string> words = {""};
        for (size_t i = 0; i < words.size() && words.size() < 364; i++)
            for (char c : std::string("abc"))
                if (words[i].size() < 5)
                    words.push_back(words[i] + c);
        for (const std::string &w : words)
            ASSERT_EQ(through_result(r.f, w), through_source(s, w)) << "round " << round << " word " << w;
    }
    EXPECT_GT(compared, 150u);
    EXPECT_GE(cyclic_compared, 50u);   // of the 100 cyclic sources
}

}   // namespace
