// Pruning over the fso slots: every case runs over an AT_L13 (X cursors) and over a small
// automaton that offers only the old handles, so both ways of walking give one answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "qvfs/repr/at_dir_13.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvfs/core/prune.h"
#include "qvfs/tests/at_l13_test_support.h"
#include "qvfs/tests/prune_test_support.h"
#include "qvmemd/mem.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"

namespace {

using at_l13_test::AtL13Ptr;

struct Edge {
    uint32_t from;
    char label;
    uint32_t to;
    bool operator==(const Edge &) const = default;
    friend void PrintTo(const Edge &e, std::ostream *out) { *out << e.from << '-' << e.label << "->" << e.to; }
};

// Edges listed state by state, each state's in their order.
std::vector<Edge> by_state(std::vector<Edge> edges)
{
    // Shapes may list states in mixed order while the automata are read back state by state. The
    // sort has to be stable: two edges of the same state must keep the order given, which is
    // compared as well.
    std::stable_sort(edges.begin(), edges.end(), [](const Edge &x, const Edge &y) { return x.from < y.from; });
    return edges;
}

struct Shape {
    uint32_t n;
    std::vector<Edge> edges;   // each state's transitions in this order (labels ascending)
    std::vector<uint32_t> finals;
    uint32_t trash = QV_NONE;
};

// Builds the list automaton in the order its calls need: all states first, because an edge may
// point to a higher state, then transitions, then final types.
AtL13Ptr build_at_l13(const Shape &shape)
{
    AtL13Ptr a(init_at_l13(shape.n + 1));
    for (uint32_t s = 0; s < shape.n; s++)
        add_state_atl13(a.get());
    // The label goes through unsigned char, so a character above 127 would not be widened to a
    // huge number.
    for (const Edge &e : shape.edges)
        add_tr_atl13_ordered(a.get(), e.from, static_cast<unsigned char>(e.label), e.to);
    for (uint32_t s : shape.finals)
        set_type_at_l13(a.get(), s, AT_L13_TERMINAL);
    a->props->trash_state = shape.trash;
    return a;
}

// Reads the states' transition lists directly, past the fso slots, so that the expectations do not
// lean on the interface under test.
std::vector<Edge> edges_of(const at_l13 *a)
{
    std::vector<Edge> edges;
    for (uint32_t s = 0; s < a->nb_states; s++)
        for (const at_l13_cell *c = a->state[s]->trans; c != nullptr; c = c->next)
            edges.push_back({s, static_cast<char>(cel_g_13(c)), cel_d_13(c)});
    return edges;
}

std::vector<uint32_t> finals_of(const at_l13 *a)
{
    std::vector<uint32_t> finals;
    for (uint32_t s = 0; s < a->nb_states; s++)
        if (get_type_at_l13(a, s) != 0)
            finals.push_back(s);
    return finals;
}

// ---- An automaton with the old handle interface only, deletions included. A handle is
// the state times 4096 plus the transition's position, from 1.
constexpr uint32_t OLD_TAG = 7700010;
constexpr uint32_t PER_STATE = 4096;

struct old_automaton {
    props *p = init_props(1);
    std::vector<int32_t> types;
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> trans;   // (label, target)
    ~old_automaton() { free_props(p); }
};

old_automaton *old_of(fso *f) { return static_cast<old_automaton *>(f->surface); }
// Handle 0 is kept to mean no transition, hence the added 1. Position 0 of state 2 gives 2 * 4096
// + 0 + 1 = 8193, and place turns it back with 8192 / 4096 = 2, remainder 0. A state may have at
// most 4096 transitions before its handles run into those of the next.
uint32_t handle(uint32_t s, size_t i) { return s * PER_STATE + static_cast<uint32_t>(i) + 1; }
std::pair<uint32_t, size_t> place(uint32_t h) { return {(h - 1) / PER_STATE, (h - 1) % PER_STATE}; }

// The slots not named here are left empty, among them the X cursors, so code that chooses by what
// is offered has to take the handle way.
const fso_slots old_slots = {
    .spaceDim = [](fso *) -> uint32_t { return 1; },
    .stateType = [](fso *f, uint32_t s) { return old_of(f)->types[s]; },
    .setStateType = [](fso *f, uint32_t s, int32_t v) { old_of(f)->types[s] = v; },
    .firstTrans = [](fso *f, uint32_t s) { return old_of(f)->trans[s].empty() ? 0u : handle(s, 0); },
    .nextTrans = [](fso *f, uint32_t h) {
        auto [s, i] = place(h);
        return i + 1 < old_of(f)->trans[s].size() ? handle(s, i + 1) : 0u;
    },
    .labels = [](fso *f, uint32_t *L, uint32_t h) {
        auto [s, i] = place(h);
        L[0] = old_of(f)->trans[s][i].first;
    },
    .arrState = [](fso *f, uint32_t h) {
        auto [s, i] = place(h);
        return old_of(f)->trans[s][i].second;
    },
    .deleteFirstTrans = [](fso *f, uint32_t s) { old_of(f)->trans[s].erase(old_of(f)->trans[s].begin()); },
    .deleteTrans = [](fso *f, uint32_t s, uint32_t, uint32_t h) {
        // The unnamed argument is not needed, because the handle itself gives the position.
        // Erasing shifts the later transitions down by one, so the same handle then names the one
        // that followed: after position 1 of three is erased, handle(s, 1) is the former position
        // 2.
        auto &list = old_of(f)->trans[s];
        list.erase(list.begin() + static_cast<long>(place(h).second));
    },
    .clear = [](fso *f) {
        // The count in the fso is separate from the vectors and has to be reset with them. The
        // props stay as they are.
        old_of(f)->types.clear();
        old_of(f)->trans.clear();
        f->nb_states = 0;
    },
    .props = [](fso *f) { return old_of(f)->p; },
};

struct OldFso {
    old_automaton automaton;
    fso *f = init_fso();
    explicit OldFso(const Shape &shape)
    {
        automaton.types.assign(shape.n, 0);
        automaton.trans.resize(shape.n);
        for (const Edge &e : shape.edges)
            automaton.trans[e.from].push_back({static_cast<unsigned char>(e.label), e.to});
        for (uint32_t s : shape.finals)
            automaton.types[s] = AT_L13_TERMINAL;
        automaton.p->trash_state = shape.trash;
        f->slots = old_slots;
        // The record points into this very object, so an OldFso must not move; Source keeps it
        // behind a unique_ptr.
        f->surface = &automaton;
        f->type = OLD_TAG;
        f->nb_states = shape.n;
    }
    // Only the record is freed here. The automaton is a member and is destroyed after this body,
    // with its props.
    ~OldFso() { free_fso_record(f); }
    std::vector<Edge> edges() const
    {
        std::vector<Edge> edges;
        for (uint32_t s = 0; s < automaton.trans.size(); s++)
            for (auto [label, to] : automaton.trans[s])
                edges.push_back({s, static_cast<char>(label), to});
        return edges;
    }
};

// ---- One source of either interface, seen through its fso and its edges.
enum class Walk { x_cursors, handles };

// Exactly one of a and old is set, and the accessors pick by that. The AT_L13 stays owned by a;
// the wrapper is a view that must go before it, which holds because the destructor body runs
// before the members are destroyed.
struct Source {
    AtL13Ptr a;
    fso *wrapper = nullptr;
    std::unique_ptr<OldFso> old;
    Source(const Shape &shape, Walk walk)
    {
        if (walk == Walk::x_cursors) {
            a = build_at_l13(shape);
            wrapper = at_l13_to_fsobject(a.get());
        } else {
            old = std::make_unique<OldFso>(shape);
        }
    }
    ~Source()
    {
        if (wrapper != nullptr)
            free_fso_surface(&wrapper);
    }
    fso *f() const { return wrapper != nullptr ? wrapper : old->f; }
    std::vector<Edge> edges() const { return a ? edges_of(a.get()) : old->edges(); }
    // Counts in the automaton itself, not in the fso record, so a test sees whether the states
    // really went away.
    uint32_t nb_states() const { return a ? a->nb_states : static_cast<uint32_t>(old->automaton.types.size()); }
    props *p() const { return f()->slots.props(f()); }
};

// A fresh AT_L13 result, held by its record.
struct Result {
    // Here the record owns the automaton: rm_fsobject releases both, unlike free_fso_surface,
    // after which other tests go on using the automaton.
    fso *f = at_l13_to_fsobject(init_at_l13(10));
    at_l13 *a() const { return static_cast<at_l13 *>(f->surface); }
    Result() = default;
    ~Result() { rm_fsobject(f); }
};

std::vector<uint32_t> numbers_in(const dl_tab *tab, uint32_t n)
{
    std::vector<uint32_t> numbers;
    for (uint32_t s = 0; s < n; s++)
        numbers.push_back(static_cast<uint32_t>(get_at_dl_tab(tab, s)));
    return numbers;
}

constexpr uint32_t X = QV_NONE;   // removed

// The member found is the expected return value; it can be 0 while state 0 still has a number, as
// in the case reaching only a cycle. In numbers the index is the source state: {0, X, 1, 2} drops
// state 1 and closes the gap, so the edge 2-c->3 becomes 1-c->2.
struct PruneCase {
    const char *name;
    Shape shape;
    int found;
    std::vector<uint32_t> numbers;   // every state's number in the result
};

// The cases draw the shapes pruning must tell apart: dead ends, unreachable parts, both,
// cycles without final states, transitions back to lower states, and the trash state.
const PruneCase kPrune[] = {
    {"already pruned", {3, {{0, 'a', 1}, {0, 'c', 2}, {1, 'b', 2}}, {2}}, 1, {0, 1, 2}},
    {"final initial state alone", {1, {}, {0}}, 1, {0}},
    {"dead state between useful ones", {4, {{0, 'a', 1}, {0, 'b', 2}, {2, 'c', 3}}, {3}}, 1, {0, X, 1, 2}},
    {"unreachable co-accessible state", {3, {{0, 'a', 1}, {2, 'b', 1}}, {1}}, 1, {0, 1, X}},
    {"dead ends and unreachable states together",
     {5, {{0, 'a', 1}, {0, 'b', 2}, {3, 'a', 1}, {4, 'a', 4}}, {1}},
     1,
     {0, 1, X, X, X}},
    {"transitions back to lower states",
     {6, {{0, 'a', 4}, {4, 'a', 3}, {3, 'a', 5}, {3, 'b', 2}, {2, 'a', 1}, {5, 'a', 5}}, {1}},
     1,
     {0, 1, 2, 3, 4, X}},
    {"only final state unreachable, initial state dead", {4, {{0, 'a', 1}, {0, 'b', 2}}, {3}}, 0, {X, X, X, X}},
    {"initial state reaching only a cycle", {2, {{0, 'a', 1}, {1, 'a', 1}}, {}}, 0, {0, X}},
    {"trash state kept unreached, its successors not walked",
     {5, {{0, 'a', 1}, {0, 'b', 3}, {2, 'a', 4}}, {3, 4}, 2},
     1,
     {0, X, 1, 2, X}},
};

class Prune : public ::testing::TestWithParam<Walk> {};

// What mode 0 should give: the kept states' edges renumbered, in the source's order.
std::vector<Edge> kept_edges(const Shape &shape, const std::vector<uint32_t> &numbers)
{
    // An edge survives only when both its ends do. The outer loop over states gives the order in
    // which the result is read back.
    std::vector<Edge> kept;
    for (uint32_t s = 0; s < shape.n; s++)
        for (const Edge &e : shape.edges)
            if (e.from == s && numbers[e.from] != X && numbers[e.to] != X)
                kept.push_back({numbers[e.from], e.label, numbers[e.to]});
    return kept;
}

TEST_P(Prune, IntoResultKeepsUsefulStatesRenumberedInOrder)
{
    prune_test::in_child_process_if(GetParam() == Walk::handles, [&] {
        for (const PruneCase &c : kPrune) {
            SCOPED_TRACE(c.name);
            Source source(c.shape, GetParam());
            const std::vector<Edge> before = source.edges();
            Result result;
            // The table starts with size 1 although the shapes have up to six states, so the call
            // itself must make room for all the numbers.
            dl_tab *tab = init_dl_tab(1);
            EXPECT_EQ(prune_fso_buff(result.f, source.f(), tab, PRUNE_INTO_RESULT), c.found);
            EXPECT_EQ(numbers_in(tab, c.shape.n), c.numbers);
            free_dl_tab(tab);

            uint32_t kept = 0;
            std::vector<uint32_t> finals;
            for (uint32_t s = 0; s < c.shape.n; s++)
                if (c.numbers[s] != X) {
                    kept++;
                    for (uint32_t fin : c.shape.finals)
                        if (fin == s)
                            finals.push_back(c.numbers[s]);
                }
            // The automaton and its record each keep a count; both must agree after the pruning.
            EXPECT_EQ(result.a()->nb_states, kept);
            EXPECT_EQ(result.f->nb_states, kept);
            EXPECT_EQ(edges_of(result.a()), kept_edges(c.shape, c.numbers));
            EXPECT_EQ(finals_of(result.a()), finals);
            // In the trash case state 2 is kept as number 1 though nothing leads to it, while
            // state 4, reached only from it, is gone.
            EXPECT_EQ(result.a()->props->trash_state, c.shape.trash == X ? X : c.numbers[c.shape.trash]);
            EXPECT_EQ(result.a()->props->pruned, PROP_YES);
            EXPECT_EQ(source.edges(), before);   // the source is only read
        }
    });
}

TEST_P(Prune, InPlaceDeletesOnlyTransitionsIntoUselessStates)
{
    prune_test::in_child_process_if(GetParam() == Walk::handles, [&] {
        for (const PruneCase &c : kPrune) {
            SCOPED_TRACE(c.name);
            Source source(c.shape, GetParam());
            // Set to unknown first, so the PROP_YES checked below can only come from the call.
            source.p()->pruned = PROP_UNKNOWN;
            dl_tab *tab = init_dl_tab(1);
            EXPECT_EQ(prune_fso_buff(nullptr, source.f(), tab, PRUNE_IN_PLACE), c.found);
            EXPECT_EQ(numbers_in(tab, c.shape.n), c.numbers);
            free_dl_tab(tab);
            EXPECT_EQ(source.p()->pruned, PROP_YES);

            // A return of 0 is not enough for this. In the case that reaches only a cycle, state 0
            // keeps number 0, so the source keeps both states and loses just the edge 0-a->1.
            if (c.numbers[0] == X && c.found == 0) {   // dead initial state: emptied
                EXPECT_EQ(source.nb_states(), 0u);
                EXPECT_TRUE(source.edges().empty());
                continue;
            }
            std::vector<Edge> want;
            // Only edges from a kept state into a removed one go. With the numbers {0, 1, 2, 3, 4,
            // X}, 3-a->5 is deleted, while 5-a->5 stays because it leaves a removed state.
            for (const Edge &e : c.shape.edges)
                if (c.numbers[e.from] == X || c.numbers[e.to] != X)
                    want.push_back(e);   // useless states keep their own transitions
            EXPECT_EQ(source.edges(), by_state(want));
            // No state is deleted and none changes its number; the new numbers exist in the table
            // alone.
            EXPECT_EQ(source.nb_states(), c.shape.n);
        }
    });
}

TEST_P(Prune, OtherModesOnlyComputeTheRenumbering)
{
    prune_test::in_child_process_if(GetParam() == Walk::handles, [&] {
        for (const PruneCase &c : kPrune) {
            SCOPED_TRACE(c.name);
            Source source(c.shape, GetParam());
            source.p()->pruned = PROP_UNKNOWN;
            const std::vector<Edge> before = source.edges();
            dl_tab *tab = init_dl_tab(1);
            // Mode 2 stands for the modes other than the two named ones; with nothing to build, a
            // null result is accepted.
            EXPECT_EQ(prune_fso_buff(nullptr, source.f(), tab, 2), c.found);
            EXPECT_EQ(numbers_in(tab, c.shape.n), c.numbers);
            free_dl_tab(tab);
            EXPECT_EQ(source.edges(), before);
            EXPECT_EQ(source.nb_states(), c.shape.n);
            EXPECT_EQ(source.p()->pruned, PROP_UNKNOWN);
        }
    });
}

INSTANTIATE_TEST_SUITE_P(BothInterfaces, Prune, ::testing::Values(Walk::x_cursors, Walk::handles),
                         [](const auto &info) { return info.param == Walk::x_cursors ? "XCursors" : "Handles"; });

TEST(PruneProps, ResultCarriesSourcePropsWithPrunedSetAndTrashRenumbered)
{
    // States 1 and 2 are dead and 3 is both final and trash, so the numbers are {0, X, X, 1}: two
    // states remain and the trash state becomes 1.
    const Shape shape{4, {{0, 'a', 1}, {0, 'b', 3}}, {3}, 3};
    AtL13Ptr a = build_at_l13(shape);
    props *p = a->props;
    p->pruned = PROP_UNKNOWN;
    p->accessible = PROP_NO;
    p->coaccessible = PROP_UNKNOWN;
    p->acyclic = PROP_YES;   // addTrans on the result lowers these: the copy keeps them
    p->tree = PROP_YES;
    p->minimal = PROP_NO;
    p->deterministic = PROP_YES;
    p->global_p = 7;
    p->epsilon[0] = 'e';
    fso *f = at_l13_to_fsobject(a.get());
    Result result;
    EXPECT_EQ(prune_fso_buff(result.f, f, nullptr, PRUNE_INTO_RESULT), 1);
    const props *q = result.a()->props;
    EXPECT_EQ(q->pruned, PROP_YES);
    EXPECT_EQ(q->accessible, PROP_NO);
    EXPECT_EQ(q->coaccessible, PROP_UNKNOWN);
    EXPECT_EQ(q->acyclic, PROP_YES);
    EXPECT_EQ(q->tree, PROP_YES);
    EXPECT_EQ(q->minimal, PROP_NO);
    EXPECT_EQ(q->deterministic, PROP_YES);
    EXPECT_EQ(q->global_p, 7u);
    EXPECT_EQ(q->epsilon[0], static_cast<uint32_t>('e'));
    EXPECT_EQ(q->trash_state, 1u);   // states 1 and 2 were removed before it
    EXPECT_EQ(result.a()->nb_states, 2u);

    // In place only pruned changes.
    EXPECT_EQ(prune_fso_buff(nullptr, f, nullptr, PRUNE_IN_PLACE), 1);
    EXPECT_EQ(p->pruned, PROP_YES);
    EXPECT_EQ(p->accessible, PROP_NO);
    EXPECT_EQ(p->coaccessible, PROP_UNKNOWN);
    // Without renumbering the trash state keeps its old number 3.
    EXPECT_EQ(p->trash_state, 3u);
    free_fso_surface(&f);
}

TEST(PruneEmpty, AutomatonWithoutStates)
{
    AtL13Ptr a(init_at_l13(4));
    a->props->pruned = PROP_UNKNOWN;
    // PROP_NO differs from the PROP_YES of a new automaton, so the checks below can tell copied
    // props from fresh ones.
    a->props->minimal = PROP_NO;
    fso *f = at_l13_to_fsobject(a.get());

    // prune_fso: a new empty record of the same kind, not touched further.
    fso *made = prune_fso(f, PRUNE_INTO_RESULT);
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, f);
    EXPECT_EQ(made->type, FSO_AT_L13);
    EXPECT_EQ(made->nb_states, 0u);
    EXPECT_EQ(static_cast<at_l13 *>(made->surface)->props->minimal, PROP_YES);   // a new automaton's own
    rm_fsobject(made);

    // prune_fso_buff into a result with states: cleared, given the source's props.
    Result result;
    // The state is added to the automaton directly, which the record does not notice, so its count
    // is set by hand.
    add_state_atl13(result.a());
    result.f->nb_states = 1;
    dl_tab *tab = init_dl_tab(3);
    // A mark to find out whether the table is written: with no states there is nothing to number,
    // and 77 must survive.
    set_at_dl_tab(tab, 0, 77);
    EXPECT_EQ(prune_fso_buff(result.f, f, tab, PRUNE_INTO_RESULT), 0);
    EXPECT_EQ(result.a()->nb_states, 0u);
    EXPECT_EQ(result.f->nb_states, 0u);
    EXPECT_EQ(result.a()->props->minimal, PROP_NO);
    EXPECT_EQ(result.a()->props->pruned, PROP_YES);
    EXPECT_EQ(get_at_dl_tab(tab, 0), 77);   // no mark consulted

    // In place: nothing changes.
    EXPECT_EQ(prune_fso_buff(nullptr, f, tab, PRUNE_IN_PLACE), 0);
    EXPECT_EQ(a->props->pruned, PROP_UNKNOWN);
    EXPECT_EQ(prune_fso(f, PRUNE_IN_PLACE), f);
    free_dl_tab(tab);
    free_fso_surface(&f);
}

TEST(PruneFso, NewResultSharesTheSourceAlphabetAndIsIndependent)
{
    // State 1 is a dead end. Into a new result, 0-b->2 and 2-c->3 become 0-b->1 and 1-c->2; in
    // place, as checked last, they keep their numbers.
    AtL13Ptr a = build_at_l13({4, {{0, 'a', 1}, {0, 'b', 2}, {2, 'c', 3}}, {3}});
    fso *f = at_l13_to_fsobject(a.get());
    alph_o *alphabet = f->slots.getAlph(f, 0);
    ASSERT_NE(alphabet, nullptr);
    fso *pruned = prune_fso(f, PRUNE_INTO_RESULT);
    ASSERT_NE(pruned, nullptr);
    EXPECT_EQ(pruned->type, FSO_AT_L13);
    EXPECT_EQ(pruned->slots.getAlph(pruned, 0), alphabet);
    const at_l13 *p = static_cast<const at_l13 *>(pruned->surface);
    EXPECT_EQ(edges_of(p), (std::vector<Edge>{{0, 'b', 1}, {1, 'c', 2}}));
    EXPECT_EQ(finals_of(p), std::vector<uint32_t>{2});
    EXPECT_EQ(a->nb_states, 4u);
    rm_fsobject(pruned);
    // The source and its alphabet outlive the result.
    EXPECT_EQ(f->slots.getAlph(f, 0), alphabet);
    free_fso_surface(&f);

    // Another mode treats the source itself.
    f = at_l13_to_fsobject(a.get());
    EXPECT_EQ(prune_fso(f, PRUNE_IN_PLACE), f);
    EXPECT_EQ(edges_of(a.get()), (std::vector<Edge>{{0, 'b', 2}, {2, 'c', 3}}));
    free_fso_surface(&f);
}

TEST(PruneFso, WorkTableIsReusedAcrossCallsOfAnySize)
{
    dl_tab *tab = init_dl_tab(1);
    // From 50 to 3 to 200: the table first holds stale numbers beyond the new size and then has to
    // grow.
    for (uint32_t n : {50u, 3u, 200u}) {
        SCOPED_TRACE(n);
        Shape chain{n, {}, {n - 1}};
        for (uint32_t s = 0; s + 1 < n; s++)
            chain.edges.push_back({s, 'a', s + 1});
        chain.edges.push_back({0, 'z', n - 1});
        AtL13Ptr a = build_at_l13(chain);
        add_state_atl13(a.get());   // one dead state more, at the end
        // State n is reached from state 1 but leads nowhere. Being last, it shifts no other
        // number, so every kept state keeps its own.
        add_tr_atl13_ordered(a.get(), 1, 'q', n);
        fso *f = at_l13_to_fsobject(a.get());
        Result result;
        EXPECT_EQ(prune_fso_buff(result.f, f, tab, PRUNE_INTO_RESULT), 1);
        EXPECT_EQ(result.a()->nb_states, n);
        EXPECT_EQ(static_cast<uint32_t>(get_at_dl_tab(tab, n - 1)), n - 1);
        EXPECT_EQ(static_cast<uint32_t>(get_at_dl_tab(tab, n)), X);
        free_fso_surface(&f);
    }
    free_dl_tab(tab);
}

TEST(PruneFso, FailedAllocationsGiveNullAndLeakNothing)
{
    // Nothing to remove (the copy fills the new automaton's table exactly) and something to remove.
    std::vector<AtL13Ptr> sources;
    sources.push_back(at_l13_test::dictionary({{"a", 5}, {"abc", 5}, {"abd", 5}, {"b", 5}}));
    // Here states 0 and 1 remain with 0-a->1 and 1-e->1: 2 and 4 are dead ends and 3 is never
    // reached.
    sources.push_back(build_at_l13({5, {{0, 'a', 1}, {0, 'b', 2}, {3, 'c', 1}, {1, 'd', 4}, {1, 'e', 1}}, {1}}));
    for (const AtL13Ptr &a : sources) {
        fso *f = at_l13_to_fsobject(a.get());
        // A run without failures gives the reference that each successful run in the loop is
        // compared with.
        fso *whole = prune_fso(f, PRUNE_INTO_RESULT);
        ASSERT_NE(whole, nullptr);
        const std::vector<Edge> want = edges_of(static_cast<at_l13 *>(whole->surface));
        rm_fsobject(whole);
        qv_test::run_fault_loop([&] { return prune_fso(f, PRUNE_INTO_RESULT); },
                                [&](fso *made) {
                                    EXPECT_EQ(edges_of(static_cast<at_l13 *>(made->surface)), want);
                                    rm_fsobject(made);
                                });
        free_fso_surface(&f);
    }
}

TEST(PruneFso, RefusesResultsThatCannotBeEdited)
{
    qv_test::ErrorRecorder errors;
    AtL13Ptr a = build_at_l13({2, {{0, 'a', 1}}, {1}});
    fso *f = at_l13_to_fsobject(a.get());
    // All four calls return 0, which is also the answer for a dead initial state; the error count
    // below is what shows a refusal.
    EXPECT_EQ(prune_fso_buff(nullptr, f, nullptr, PRUNE_INTO_RESULT), 0);
    EXPECT_EQ(prune_fso_buff(f, f, nullptr, PRUNE_INTO_RESULT), 0);
    // A direct-access automaton can be neither built into nor edited in place.
    fso *frozen = at_dir_13_to_fsobject(at_l13_to_at_dir_13(a.get(), nullptr, 0));
    ASSERT_NE(frozen, nullptr);
    EXPECT_EQ(prune_fso_buff(frozen, f, nullptr, PRUNE_INTO_RESULT), 0);
    EXPECT_EQ(prune_fso_buff(nullptr, frozen, nullptr, PRUNE_IN_PLACE), 0);
    EXPECT_EQ(errors.count(), 4u);
    EXPECT_EQ(a->nb_states, 2u);
    EXPECT_EQ(edges_of(a.get()).size(), 1u);
    EXPECT_EQ(frozen->nb_states, 2u);
    rm_fsobject(frozen);
    free_fso_surface(&f);
}

TEST(PruneTrace, NamesEveryStateOnStandardError)
{
    // 0 useful; 1 reaches 0 but is not reached; 2 is dead.
    AtL13Ptr a = build_at_l13({3, {{1, 'a', 0}}, {0}});
    fso *f = at_l13_to_fsobject(a.get());
    set_trace_prune_fso_buff(1);
    ::testing::internal::CaptureStderr();
    // Mode 2 changes nothing, so the same wrapper can be traced and then run again silently.
    prune_fso_buff(nullptr, f, nullptr, 2);
    const std::string trace = ::testing::internal::GetCapturedStderr();
    // The switch outlives the call, so it is turned off before the second run, which must print
    // nothing.
    set_trace_prune_fso_buff(0);
    EXPECT_EQ(trace, "states:\n0 :USEFUL STATE\n1 :COACCESSIBLE but not ACCESSIBLE\n2 :DEAD STATE\n");
    ::testing::internal::CaptureStderr();
    prune_fso_buff(nullptr, f, nullptr, 2);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    free_fso_surface(&f);
}

// ---- Co-accessible reduction.

struct ReducCase {
    const char *name;
    Shape shape;
    int found;
    // Reachability does not count here: in the second case state 2 keeps number 2 although nothing
    // leads to it, and only state 3, a dead end, is dropped.
    std::vector<uint32_t> numbers;   // mode 0: every state's number, X when not co-accessible
};

const ReducCase kReduc[] = {
    {"all co-accessible", {3, {{0, 'a', 1}, {1, 'b', 2}, {2, 'c', 0}}, {2}}, 1, {0, 1, 2}},
    {"unreachable co-accessible states stay", {4, {{0, 'a', 1}, {2, 'b', 1}, {0, 'c', 3}}, {1}}, 1, {0, 1, 2, X}},
    {"cycle without final states", {4, {{0, 'a', 1}, {0, 'b', 3}, {1, 'a', 2}, {2, 'a', 1}}, {3}}, 1, {0, X, X, 1}},
    {"initial state not co-accessible", {3, {{0, 'a', 1}, {2, 'a', 2}}, {2}}, 0, {X, X, 0}},
    {"trash state counts as co-accessible", {3, {{0, 'a', 1}, {0, 'b', 2}}, {}, 1}, 1, {0, 1, X}},
};

class Reduc : public ::testing::TestWithParam<Walk> {};

TEST_P(Reduc, IntoResultKeepsCoAccessibleStates)
{
    prune_test::in_child_process_if(GetParam() == Walk::handles, [&] {
        for (const ReducCase &c : kReduc) {
            SCOPED_TRACE(c.name);
            Source source(c.shape, GetParam());
            Result result;
            dl_tab *tab = init_dl_tab(1);
            EXPECT_EQ(reduc_coacc_fso_buff(result.f, source.f(), tab, PRUNE_INTO_RESULT), c.found);
            EXPECT_EQ(numbers_in(tab, c.shape.n), c.numbers);
            free_dl_tab(tab);
            // A return of 0 does not mean an empty result: when state 0 is not co-accessible, the
            // numbers {X, X, 0} turn source state 2 into state 0 of the result, with its loop.
            EXPECT_EQ(edges_of(result.a()), kept_edges(c.shape, c.numbers));
            EXPECT_EQ(result.a()->props->trash_state, c.shape.trash == X ? X : c.numbers[c.shape.trash]);
            EXPECT_EQ(result.a()->props->pruned, PROP_YES);
        }
    });
}

TEST_P(Reduc, InPlaceDeletesTransitionsIntoStatesNotCoAccessible)
{
    prune_test::in_child_process_if(GetParam() == Walk::handles, [&] {
        for (const ReducCase &c : kReduc) {
            SCOPED_TRACE(c.name);
            Source source(c.shape, GetParam());
            source.p()->pruned = PROP_UNKNOWN;
            EXPECT_EQ(reduc_coacc_fso_buff(nullptr, source.f(), nullptr, PRUNE_IN_PLACE), c.found);
            std::vector<Edge> want;
            // There is no emptying here, unlike pruning in place: the case with return 0 is held
            // to the same rule, and 0-a->1 stays because it leaves a removed state.
            for (const Edge &e : c.shape.edges)
                if (c.numbers[e.from] == X || c.numbers[e.to] != X)
                    want.push_back(e);
            EXPECT_EQ(source.edges(), by_state(want));
            EXPECT_EQ(source.nb_states(), c.shape.n);
            // The in-place form leaves the flag alone, while the form with a result sets it.
            EXPECT_EQ(source.p()->pruned, PROP_UNKNOWN);
        }
    });
}

INSTANTIATE_TEST_SUITE_P(BothInterfaces, Reduc, ::testing::Values(Walk::x_cursors, Walk::handles),
                         [](const auto &info) { return info.param == Walk::x_cursors ? "XCursors" : "Handles"; });

TEST(ReducEmpty, ResultIsClearedAndMarkedPruned)
{
    AtL13Ptr a(init_at_l13(1));
    a->props->minimal = PROP_NO;
    fso *f = at_l13_to_fsobject(a.get());
    Result result;
    add_state_atl13(result.a());
    result.f->nb_states = 1;
    // The result had one state and must lose it, while its props, apart from pruned, are taken
    // from the source.
    EXPECT_EQ(reduc_coacc_fso_buff(result.f, f, nullptr, PRUNE_INTO_RESULT), 0);
    EXPECT_EQ(result.a()->nb_states, 0u);
    EXPECT_EQ(result.a()->props->minimal, PROP_NO);
    EXPECT_EQ(result.a()->props->pruned, PROP_YES);
    free_fso_surface(&f);
}

// ---- Quick tests and path counts.

struct CheckCase {
    const char *name;
    Shape shape;
    // Asks less than full co-accessibility: two states in a cycle with no final state still give
    // 1, because each of them has a transition.
    int coacc;          // check_coacc_fso
    // An answer of 1 does not promise that every transition is useful: in the third case 0-a->1
    // ends in a dead state. The cases with 0 are those where state 0 has transitions but cannot
    // reach a final state.
    int trans_pruned;   // are_trans_pruned_fso
};

const CheckCase kChecks[] = {
    {"no state", {0, {}, {}}, 1, 1},
    {"every non-final state has a transition", {3, {{0, 'a', 1}, {1, 'a', 2}}, {2}}, 1, 1},
    {"a non-final state without transitions", {3, {{0, 'a', 1}, {0, 'b', 2}}, {2}}, 0, 1},
    {"the trash state needs no transition", {3, {{0, 'a', 2}}, {2}, 1}, 1, 1},
    {"no final state, state 0 without transitions", {1, {}, {}}, 0, 1},
    {"no final state, state 0 with a transition", {2, {{0, 'a', 1}, {1, 'a', 0}}, {}}, 1, 0},
    {"initial state not co-accessible", {3, {{0, 'a', 0}, {1, 'a', 2}}, {2}}, 1, 0},
};

TEST(PruneChecks, CoAccessibilityAndPrunedTransitions)
{
    // check_coacc_fso walks old handles whenever they are offered.
    prune_test::in_child_process([&] {
        for (Walk walk : {Walk::x_cursors, Walk::handles})
            for (const CheckCase &c : kChecks) {
                SCOPED_TRACE(std::string(c.name) + (walk == Walk::handles ? " (handles)" : ""));
                Source source(c.shape, walk);
                EXPECT_EQ(check_coacc_fso(source.f()), c.coacc);
                EXPECT_EQ(are_trans_pruned_fso(source.f()), c.trans_pruned);
            }
    });
}

TEST(PruneChecks, TransitionsOfDirectAccessAutomataCountAsPruned)
{
    // The same edges and final state give 0 as an AT_L13 in the table above; the direct-access
    // form answers 1.
    AtL13Ptr a = build_at_l13({3, {{0, 'a', 0}, {1, 'a', 2}}, {2}});
    at_dir_13 *d = at_l13_to_at_dir_13(a.get(), nullptr, 0);
    ASSERT_NE(d, nullptr);
    fso *f = at_dir_13_to_fsobject(d);
    EXPECT_EQ(are_trans_pruned_fso(f), 1);
    rm_fsobject(f);

    fso *unknown = at_l13_to_fsobject(a.get());
    // QV_NONE as the count stands for a number of states not known; only the wrapper is changed,
    // the automaton keeps its three states.
    unknown->nb_states = QV_NONE;
    EXPECT_EQ(are_trans_pruned_fso(unknown), 0);
    free_fso_surface(&unknown);
}

TEST(PathCounts, WordsFromEveryStateOfAnAcyclicAutomaton)
{
    AtL13Ptr dict = at_l13_test::dictionary({{"a", 5}, {"ab", 5}, {"abc", 5}, {"b", 5}, {"bc", 5}, {"c", 5}});
    fso *f = at_l13_to_fsobject(dict.get());
    std::vector<uint32_t> counts(dict->nb_states);
    pthnb_fsobject(counts.data(), f);
    // Three words begin with a, two with b and one with c.
    EXPECT_EQ(counts[0], 6u);
    for (uint32_t s = 0; s < dict->nb_states; s++) {
        if (dict->state[s]->trans == nullptr) {
            EXPECT_EQ(counts[s], get_type_at_l13(dict.get(), s) != 0 ? 1u : 0u);
        }
    }
    free_fso_surface(&f);

    // A cycle leaves its states and those before it undecided; states after it count.
    AtL13Ptr cyclic = build_at_l13({4, {{0, 'a', 1}, {1, 'a', 2}, {2, 'a', 1}, {2, 'b', 3}, {0, 'b', 3}}, {3}});
    f = at_l13_to_fsobject(cyclic.get());
    // Zeros first, so the X in three places must have been written by the call. States 1 and 2
    // form the cycle, 0 leads into it, and 3 lies behind it.
    counts.assign(4, 0);
    pthnb_fsobject(counts.data(), f);
    EXPECT_EQ(counts, (std::vector<uint32_t>{X, X, X, 1}));
    free_fso_surface(&f);
}

}  // namespace
