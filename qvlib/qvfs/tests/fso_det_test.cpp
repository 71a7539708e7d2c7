// Tests of determinisation through the fso slots and in-place epsilon removal.
#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <tuple>
#include <string>

#include <gtest/gtest.h>

#include "qvfs/algo/fso_det.h"
#include "qvfs/algo/fso_det_default.h"
#include "qvfs/tests/fso_det_test_support.h"
#include "qvstd/dl_tab.h"
#include "qvstd/plmr.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_long.h"
#include "zade/keyed_heaps.h"
#include "zade/lset.h"

using namespace fso_det_test;

namespace {

constexpr uint32_t EPS = 8;
constexpr uint32_t DEF = 9;

// Every word up to length max over the letters.
void for_each_word(const std::vector<std::vector<uint32_t>> &letters, size_t max,
                   const std::function<void(const std::vector<std::vector<uint32_t>> &)> &visit)
{
    std::vector<std::vector<uint32_t>> word;
    std::function<void()> grow = [&] {
        visit(word);
        if (word.size() == max)
            return;
        for (const auto &l : letters) {
            word.push_back(l);
            grow();
            word.pop_back();
        }
    };
    grow();
}

// Subset construction the plain way, numbering sets as they are met: set by set, member by
// member, each member's transitions in the source's order.
std::vector<Tr> numbered_subsets(const Table &t)
{
    std::vector<std::set<uint32_t>> sets{{0}};
    std::vector<Tr> out;
    for (uint32_t n = 0; n < sets.size(); n++) {
        std::vector<std::vector<uint32_t>> done;
        for (uint32_t q : std::set<uint32_t>(sets[n]))
            for (const Tr &tr : from_state(t, q)) {
                if (std::find(done.begin(), done.end(), tr.labels) != done.end())
                    continue;
                done.push_back(tr.labels);
                std::set<uint32_t> target;
                for (const Tr &other : t.trans)
                    if (sets[n].count(other.from) != 0 && other.labels == tr.labels)
                        target.insert(other.to);
                auto known = std::find(sets.begin(), sets.end(), target);
                out.push_back({n, tr.labels, static_cast<uint32_t>(known - sets.begin())});
                if (known == sets.end())
                    sets.push_back(target);
            }
    }
    return out;
}

std::vector<Tr> sorted(std::vector<Tr> v)
{
    std::sort(v.begin(), v.end(), [](const Tr &x, const Tr &y) {
        return std::tie(x.from, x.labels, x.to) < std::tie(y.from, y.labels, y.to);
    });
    return v;
}

struct RandomCase {
    const char *name;
    uint32_t dim;
    bool epsilon;
    bool with_default;
};

class DetRandom : public ::testing::TestWithParam<RandomCase> {};

// Determinisation keeps the language, on small random automata, with epsilon cycles and
// default transitions among them; the result is deterministic.
TEST_P(DetRandom, KeepsTheLanguage)
{
    const RandomCase c = GetParam();
    std::mt19937 rng(1234);
    std::vector<std::vector<uint32_t>> letters;
    if (c.dim == 1)
        letters = {{0}, {1}, {2}, {3}};   // 3 only ever read through a default
    else
        letters = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    for (int round = 0; round < 150; round++) {
        Table t;
        t.dim = c.dim;
        uint32_t n = 1 + rng() % 6;
        for (uint32_t s = 0; s < n; s++)
            t.types.push_back(rng() % 3 == 0 ? 5 : 0);
        uint32_t m = rng() % 13;
        for (uint32_t k = 0; k < m; k++) {
            std::vector<uint32_t> L(c.dim);
            uint32_t kind = rng() % 6;
            for (uint32_t b = 0; b < c.dim; b++)
                L[b] = rng() % (c.dim == 1 ? 3 : 2);
            if (c.epsilon && kind == 0)
                std::fill(L.begin(), L.end(), EPS);
            if (c.with_default && kind == 1)
                L[0] = DEF;
            uint32_t from = static_cast<uint32_t>(rng() % n), to = static_cast<uint32_t>(rng() % n);
            t.trans.push_back({from, L, to});
        }
        if (c.epsilon)
            t.epsilon = EPS;
        if (c.with_default)
            t.default_letter = DEF;
        SCOPED_TRACE("round " + std::to_string(round));
        Built in(t);
        FsoPtr out(det_fsobject(nullptr, in.get(), 0));
        ASSERT_NE(out, nullptr);
        Table r = read_back(out.get());
        r.default_letter = t.default_letter;
        EXPECT_TRUE(deterministic(r));
        // Without default letters the numbering is the order of discovery over the source
        // as it stands after losing its epsilon transitions.
        if (!c.with_default) {
            EXPECT_EQ(sorted(r.trans), sorted(numbered_subsets(read_back(in.get()))));
        }
        Reader source(t), result(r);
        for_each_word(letters, 4, [&](const auto &w) {
            ASSERT_EQ(source.accepts(w), result.accepts(w)) << "word of length " << w.size();
        });
        if (HasFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Det, DetRandom,
                         ::testing::Values(RandomCase{"OneBand", 1, false, false},
                                           RandomCase{"OneBandEpsilon", 1, true, false},
                                           RandomCase{"OneBandDefault", 1, false, true},
                                           RandomCase{"OneBandEpsilonDefault", 1, true, true},
                                           RandomCase{"TwoBands", 2, false, false},
                                           RandomCase{"TwoBandsEpsilon", 2, true, false}),
                         [](const auto &info) { return std::string(info.param.name); });

Table one_band(std::vector<int32_t> types, std::vector<Tr> trans)
{
    Table t;
    t.types = std::move(types);
    t.trans = std::move(trans);
    return t;
}

TEST(Det, NumbersResultStatesInDiscoveryOrder)
{
    // State 0: a to 1 and 2, then b to 3; {1,2} is met first, so it becomes state 1.
    Table t = one_band({0, 0, 0, 5, 5},
                       {{0, {'a'}, 1}, {0, {'a'}, 2}, {0, {'b'}, 3}, {1, {'c'}, 4}, {2, {'c'}, 3}});
    Built in(t);
    FsoPtr out(det_fsobject(nullptr, in.get(), 0));
    ASSERT_NE(out, nullptr);
    Table r = read_back(out.get());
    std::vector<Tr> expected{{0, {'a'}, 1}, {0, {'b'}, 2}, {1, {'c'}, 3}};
    std::sort(r.trans.begin(), r.trans.end(), [](const Tr &x, const Tr &y) {
        return std::tie(x.from, x.labels) < std::tie(y.from, y.labels);
    });
    EXPECT_EQ(r.trans, expected);
    EXPECT_EQ(r.types, (std::vector<int32_t>{0, 0, 5, 5}));
    props *p = out->slots.props(out.get());
    EXPECT_EQ(p->deterministic, PROP_YES);
    EXPECT_EQ(p->subsequential[0], PROP_YES);
}

TEST(Det, SingleStateAndEmptySource)
{
    Built one(one_band({7}, {}));
    FsoPtr out(det_fsobject(nullptr, one.get(), 0));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(read_back(out.get()).types, std::vector<int32_t>{7});

    Built none(one_band({}, {}));
    FsoPtr empty(det_fsobject(nullptr, none.get(), 0));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->nb_states, 0u);
}

TEST(Det, ConflictingTerminalTypes)
{
    Table t = one_band({0, 0, 0, 2, 0, 0, 0, 5}, {{0, {'a'}, 3}, {0, {'a'}, 7}});
    {
        qv_test::ErrorRecorder errors;
        Built in(t);
        FsoPtr out(det_fsobject(nullptr, in.get(), 0));
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(errors.last(),
                  "Two different terminal states with different values cannot be merged during determinization\n");
        EXPECT_EQ(out->slots.stateType(out.get(), 1), 5);
    }
    {
        qv_test::ErrorRecorder errors;
        Built in(t);
        FsoPtr out(det_fsobject(nullptr, in.get(), 1));
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(errors.count(), 0u);
        EXPECT_EQ(out->slots.stateType(out.get(), 1), 2);
    }
}

TEST(Det, TwoBandsCompareWholeLabelVectors)
{
    Table t;
    t.dim = 2;
    t.types = {0, 5, 5};
    t.trans = {{0, {'a', 'x'}, 1}, {0, {'a', 'y'}, 2}};
    Built in(t);
    FsoPtr out(det_fsobject(nullptr, in.get(), 0));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(read_back(out.get()).trans.size(), 2u);
    props *p = out->slots.props(out.get());
    EXPECT_EQ(p->deterministic, PROP_YES);
    EXPECT_NE(p->subsequential[0], PROP_YES);
}

// The caller's working objects serve again: the second result is numbered afresh.
TEST(Det, WorkingObjectsAreReused)
{
    lset *sets = init_lset(4, 8);
    long_heap *heap = init_long_heap(100, 1);
    dl_tab *dl = init_dl_tab(100);
    hash_long *hash = init_hash_long(1000);
    Table t = one_band({0, 0, 5}, {{0, {'a'}, 1}, {0, {'a'}, 2}, {1, {'b'}, 2}});
    for (int i = 0; i < 2; i++) {
        Built in(t);
        FsoPtr out(det_fsobject(nullptr, in.get(), 0));
        Built again(t);
        ASSERT_EQ(det_fsobject_buff(out.get(), again.get(), nullptr, sets, heap, dl, hash, 0), out.get());
        EXPECT_EQ(out->nb_states, 3u);
        EXPECT_EQ(nb_elts_lset(sets), 0u);
    }
    free_hash_long(hash);
    free_dl_tab(dl);
    free_long_heap(heap);
    free_lset(sets);
}

TEST(SuppEpsi, FinalityAndTransitionsComeThroughTheClosure)
{
    Table t = one_band({0, 3, 0}, {{0, {EPS}, 1}, {1, {'a'}, 2}});
    t.epsilon = EPS;
    Built in(t);
    supp_epsi_fsobject(in.get(), nullptr);
    Table r = read_back(in.get());
    EXPECT_EQ(r.types[0], 3);
    EXPECT_EQ(from_state(r, 0), (std::vector<Tr>{{0, {'a'}, 2}}));
    props *p = in.get()->slots.props(in.get());
    EXPECT_EQ(p->epsilon_transitions, PROP_NO);
    EXPECT_EQ(p->subsequential[0], PROP_NO);
}

// Enough transitions on one state that the records of its transitions must grow. A refusal
// gives every transition once, or stops with the epsilon transitions and the language kept.
TEST(SuppEpsi, ARefusedRecordGivesEveryTransitionOnce)
{
    std::vector<Tr> trans{{0, {EPS}, 1}};
    for (uint32_t x = 'A'; x < 'A' + 150; x++) {
        trans.push_back({0, {x}, 2});
        trans.push_back({1, {x}, x % 2 == 0 ? 2u : 3u});
    }
    Table t = one_band({0, 0, 5, 6}, trans);
    t.epsilon = EPS;
    Built whole(t);
    supp_epsi_fsobject(whole.get(), nullptr);
    const std::vector<Tr> want = sorted(read_back(whole.get()).trans);
    const std::vector<Tr> before = sorted(t.trans);
    bool refused = true;
    for (uint64_t nth = 1; refused && nth < 5000; nth++) {
        SCOPED_TRACE(nth);
        Built in(t);
        {
            qv_test::FailNthAllocation failing(nth);
            supp_epsi_fsobject(in.get(), nullptr);
            refused = failing.failed();
        }
        const std::vector<Tr> got = sorted(read_back(in.get()).trans);
        if (refused && got != want) {
            // Stopped early: the epsilon transitions stay, so the language does, and what
            // was added belongs to the whole answer.
            ASSERT_EQ(std::adjacent_find(got.begin(), got.end()), got.end());
            for (const Tr &tr : got)
                ASSERT_TRUE(std::count(before.begin(), before.end(), tr) + std::count(want.begin(), want.end(), tr) > 0)
                    << testing::PrintToString(tr);
            for (const Tr &tr : before)
                ASSERT_EQ(std::count(got.begin(), got.end(), tr), 1) << testing::PrintToString(tr);
            EXPECT_NE(in.get()->slots.props(in.get())->epsilon_transitions, PROP_NO);
            continue;
        }
        ASSERT_EQ(got, want);
    }
    EXPECT_FALSE(refused);
}

// A cycle of epsilon transitions only: each closure visits a state once and ends.
TEST(SuppEpsi, EpsilonCycleEnds)
{
    Table t = one_band({0, 0, 0, 4}, {{0, {EPS}, 1}, {1, {EPS}, 2}, {2, {EPS}, 0}, {2, {'a'}, 3}});
    t.epsilon = EPS;
    Built in(t);
    supp_epsi_simple_fsobject(in.get(), nullptr);
    Table r = read_back(in.get());
    for (uint32_t s = 0; s < 3; s++)
        EXPECT_EQ(from_state(r, s), (std::vector<Tr>{{s, {'a'}, 3}})) << "state " << s;
}

// Without an epsilon letter nothing is an epsilon transition: only the properties change.
TEST(SuppEpsi, NoEpsilonLetterOnlyResetsProperties)
{
    Table t = one_band({0, 5}, {{0, {EPS}, 1}});
    Built in(t);
    props *p = in.get()->slots.props(in.get());
    p->epsilon_transitions = PROP_YES;
    p->deterministic = PROP_YES;
    supp_epsi_fsobject(in.get(), nullptr);
    EXPECT_EQ(read_back(in.get()).trans.size(), 1u);
    EXPECT_EQ(p->epsilon_transitions, PROP_NO);
    EXPECT_EQ(p->deterministic, PROP_NO);
}

TEST(SuppEpsi, DefaultTargetCoversLettersMadeExplicit)
{
    // q0 default to q5 and epsilon to q1, q1 b to q2: q0 gets b to q2 and b to q5.
    Table t = one_band({0, 0, 5, 0, 0, 5}, {{0, {DEF}, 5}, {0, {EPS}, 1}, {1, {'b'}, 2}});
    t.epsilon = EPS;
    t.default_letter = DEF;
    Built in(t);
    supp_epsi_fsobject(in.get(), nullptr);
    std::vector<Tr> got = from_state(read_back(in.get()), 0);
    EXPECT_NE(std::find(got.begin(), got.end(), Tr{0, {'b'}, 2}), got.end());
    EXPECT_NE(std::find(got.begin(), got.end(), Tr{0, {'b'}, 5}), got.end());
    // Its own b transition keeps the default away from b.
    t.trans.push_back({0, {'b'}, 3});
    Built own(t);
    supp_epsi_fsobject(own.get(), nullptr);
    got = from_state(read_back(own.get()), 0);
    EXPECT_EQ(std::find(got.begin(), got.end(), Tr{0, {'b'}, 5}), got.end());
}

// The default of a state reached through epsilon still covers the letters that only the
// state at the start of the closure makes explicit: q0 b to q3, q0 epsilon to q1, q1 default
// to q2 (final); reading b reaches q2, so q0 gets b to q2.
TEST(SuppEpsi, DefaultOfAClosureStateCoversLettersOfTheOthers)
{
    Table t = one_band({0, 0, 5, 0}, {{0, {'b'}, 3}, {0, {EPS}, 1}, {1, {DEF}, 2}});
    t.epsilon = EPS;
    t.default_letter = DEF;
    Built in(t);
    supp_epsi_fsobject(in.get(), nullptr);
    Table r = read_back(in.get());
    EXPECT_EQ(sorted(from_state(r, 0)), sorted({{0, {DEF}, 2}, {0, {'b'}, 2}, {0, {'b'}, 3}}));
    r.default_letter = DEF;
    EXPECT_TRUE(Reader(r).accepts({{'b'}}));
}

}  // namespace

// A thread's work budget: ample, it changes no result; spent, epsilon removal keeps its
// epsilon transitions and the language, and determinisation gives null.
TEST(WorkBudget, BoundsEpsilonRemovalAndDeterminisation)
{
    Table t = one_band({0, 0, 0, 5}, {{0, {EPS}, 1}, {0, {'a'}, 2}, {1, {'a'}, 3}, {2, {'b'}, 3}, {1, {EPS}, 2}});
    t.epsilon = EPS;
    Built plain(t);
    FsoPtr want(det_fsobject(nullptr, plain.get(), 0));
    ASSERT_NE(want, nullptr);

    fso_work_budget ample{1000000, 0};
    EXPECT_EQ(set_work_budget_fso(&ample), nullptr);
    Built in(t);
    FsoPtr got(det_fsobject(nullptr, in.get(), 0));
    EXPECT_EQ(set_work_budget_fso(nullptr), &ample);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(read_back(got.get()).trans, read_back(want.get()).trans);
    EXPECT_EQ(read_back(got.get()).types, read_back(want.get()).types);
    EXPECT_LT(ample.left, 1000000u);
    EXPECT_EQ(ample.exhausted, 0);

    for (uint64_t units : {0u, 1u, 5u}) {
        SCOPED_TRACE(units);
        fso_work_budget small{units, 0};
        set_work_budget_fso(&small);
        Built cut(t);
        supp_epsi_simple_fsobject(cut.get(), nullptr);
        const Table r = read_back(cut.get());
        FsoPtr none(det_fsobject(nullptr, cut.get(), 0));
        set_work_budget_fso(nullptr);
        EXPECT_EQ(small.exhausted, 1);
        EXPECT_EQ(none, nullptr);
        // Whatever the removal added before it stopped, every epsilon transition is still there.
        EXPECT_EQ(std::count_if(r.trans.begin(), r.trans.end(), [](const Tr &x) { return x.labels[0] == EPS; }), 2);
        EXPECT_NE(cut.get()->slots.props(cut.get())->epsilon_transitions, PROP_NO);
    }
}
