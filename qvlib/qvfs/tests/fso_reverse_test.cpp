// Tests of mirror images and the A* L A* extension, per representation.
#include "qvfs/algo/fso_reverse.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "qvfs/algo/fso_epsilon.h"
#include "qvfs/tests/fso_reverse_test_support.h"
#include "qvtest/qv_test_support.h"

using namespace fso_rev_test;

namespace {

// Checks reverse_fso and ext_Astar_L_Astar on automata small enough to trace by hand. The sources
// are mostly built by make, in up to four representations, and an fso_ptr owns each source and
// each mirror. Many mirrors are judged by language: expect_mirror runs every word up to a short
// length through the source and the reversed word through the result, so state numbering does not
// matter there. Other tests fix state numbers, transition lists, epsilon letters and props
// exactly. A source's own epsilon or default letters are written into its props after the
// automaton is built and before the call under test.
word text(const char *s, uint32_t bands = 1)
{
    word w;
    for (; *s != 0; s++)
        w.push_back(tuple(bands, static_cast<uint8_t>(*s)));
    return w;
}

// Compares whole label tuples, so with several bands a transition counts only if every band
// carries that band's epsilon letter.
uint32_t count_epsilon_transitions(fso *r)
{
    props *p = r->slots.props(r);
    const uint32_t dim = r->slots.spaceDim(r);
    const tuple eps(p->epsilon, p->epsilon + dim);
    uint32_t n = 0;
    for (uint32_t s = 0; s < r->nb_states; s++)
        for (const auto &[L, to] : transitions_of(r, s))
            n += L == eps ? 1 : 0;
    return n;
}

// State 0 is the initial state. The position in types is the state number, and any nonzero type
// makes the state final: {0, 3, 4} has states 1 and 2 final.
struct Shape {
    const char *name;
    std::vector<int32_t> types;
    // Labels hold one letter here; make repeats it on the second band for the two-band kinds.
    std::vector<edge> edges;
};

// Shapes that exercise the choice of the new initial state and the epsilon transitions.
const Shape shapes[] = {
    {"ab", {0, 0, 5}, {{0, {'a'}, 1}, {1, {'b'}, 2}}},
    {"a|ab, two final states", {0, 3, 4}, {{0, {'a'}, 1}, {1, {'b'}, 2}}},
    {"final states all with transitions", {0, 5, 0}, {{0, {'a'}, 1}, {1, {'b'}, 2}, {2, {'a'}, 1}}},
    {"initial state final", {5, 0, 7}, {{0, {'a'}, 1}, {1, {'b'}, 2}, {0, {'b'}, 0}}},
    {"two sinks and a cycle", {0, 0, 5, 6}, {{0, {'a'}, 1}, {1, {'a'}, 0}, {1, {'b'}, 2}, {0, {'b'}, 3}, {0, {'c'}, 1}}},
    {"nondeterministic", {0, 0, 0, 5}, {{0, {'a'}, 1}, {0, {'a'}, 2}, {1, {'b'}, 3}, {2, {'c'}, 3}, {2, {'a'}, 2}}},
};

class FsoReverseByKind : public ::testing::TestWithParam<kind> {};

}   // namespace

// The mirror is checked by its language and its state count. These shapes have no default letter,
// and the mirror is expected to get by with the source's states, adding only epsilon transitions
// where several starts are needed.
TEST_P(FsoReverseByKind, AcceptsTheMirrorOfEveryWord)
{
    const kind k = GetParam();
    std::vector<tuple> letters;
    for (uint32_t c : {'a', 'b', 'c'})
        letters.push_back(tuple(bands_of(k), c));
    // Three letters up to length 5 give 1 + 3 + 9 + 27 + 81 + 243 = 364 words per shape and kind.
    // The scoped trace names the shape when one of them fails.
    for (const Shape &shape : shapes) {
        SCOPED_TRACE(shape.name);
        fso_ptr f(make(k, shape.types, shape.edges));
        fso_ptr r(reverse_fso(f.get()));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->type, f->type);
        EXPECT_EQ(r->nb_states, f->nb_states);
        expect_mirror(f.get(), r.get(), letters, 5);
    }
}

// Without states there is nothing to reverse, but the result must still be an object of the same
// representation and band count, not null.
TEST_P(FsoReverseByKind, AnAutomatonWithoutStatesGivesAnEmptyOneOfItsKind)
{
    fso_ptr f(make(GetParam(), {}, {}));
    fso_ptr r(reverse_fso(f.get()));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->type, f->type);
    EXPECT_EQ(r->nb_states, 0u);
    EXPECT_EQ(r->slots.spaceDim(r.get()), f->slots.spaceDim(f.get()));
}

INSTANTIATE_TEST_SUITE_P(Kinds, FsoReverseByKind,
                         ::testing::Values(kind::at_l13, kind::at_l44, kind::mul_l4, kind::tr_l143),
                         [](const ::testing::TestParamInfo<kind> &info) { return std::string(name_of(info.param)); });

TEST(FsoReverse, OneFinalSinkNeedsNoEpsilon)
{
    // The only final state, 2, has no outgoing transitions, so it can trade places with state 0.
    // The mirror is 0 -b-> 1 -a-> 2, with state 2 final.
    fso_ptr f(make(kind::at_l13, {0, 0, 5}, {{0, {'a'}, 1}, {1, {'b'}, 2}}));
    fso_ptr r(reverse_fso(f.get()));
    EXPECT_TRUE(accepts(r.get(), text("ba")));
    EXPECT_FALSE(accepts(r.get(), text("ab")));
    // No epsilon letter is reserved when no epsilon transition is needed.
    EXPECT_EQ(get_epsilon_fso(r.get(), 0), QV_NONE);
    EXPECT_EQ(r->slots.stateType(r.get(), 2), FSO_FINAL);   // the image of the initial state
    EXPECT_EQ(r->slots.stateType(r.get(), 0), 0);
    // Compares pointers: the mirror refers to the same alphabet object as the source.
    EXPECT_EQ(r->slots.getAlph(r.get(), 0), f->slots.getAlph(f.get(), 0));
}

TEST(FsoReverse, TwoFinalStatesGiveOneEpsilonTransitionFromTheStart)
{
    // State 2 is a final sink and becomes the start. State 1 is final too but has a transition, so
    // the start reaches its image by epsilon. The word a then takes epsilon and a, while ba takes
    // b and a.
    fso_ptr f(make(kind::at_l13, {0, 3, 4}, {{0, {'a'}, 1}, {1, {'b'}, 2}}));
    fso_ptr r(reverse_fso(f.get()));
    EXPECT_TRUE(accepts(r.get(), text("a")));
    EXPECT_TRUE(accepts(r.get(), text("ba")));
    EXPECT_FALSE(accepts(r.get(), text("ab")));
    EXPECT_EQ(count_epsilon_transitions(r.get()), 1u);
    EXPECT_EQ(r->slots.props(r.get())->epsilon_transitions, PROP_YES);
    const auto start = transitions_of(r.get(), 0);
    ASSERT_EQ(start.size(), 2u);   // the epsilon to state 1's image, and b back from state 2
}

TEST(FsoReverse, WithoutAFinalStateNothingIsAccepted)
{
    // The source has two states, yet the mirror is reduced to a single nonfinal one, so a caller
    // gets an empty language and not a null pointer.
    fso_ptr f(make(kind::at_l13, {0, 0}, {{0, {'a'}, 1}}));
    fso_ptr r(reverse_fso(f.get()));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->nb_states, 1u);
    EXPECT_EQ(r->slots.stateType(r.get(), 0), 0);
}

// The byte 0 is a letter of the source: the epsilon made for the mirror must not take it.
TEST(FsoReverse, TheNewEpsilonAvoidsTheSourceLetters)
{
    // States 1 and 2 are both final, so the mirror needs an epsilon. Letters 0 and 1 are taken by
    // the source, which leaves 2 as the lowest free one.
    fso_ptr f(make(kind::at_l13, {0, 5, 5}, {{0, {0}, 1}, {1, {1}, 2}}));
    fso_ptr r(reverse_fso(f.get()));
    EXPECT_EQ(get_epsilon_fso(r.get(), 0), 2u);
    // Letter 2 is included on purpose: as the mirror's epsilon it must not be accepted as an
    // ordinary letter.
    expect_mirror(f.get(), r.get(), {{0}, {1}, {2}}, 3);
    EXPECT_FALSE(accepts(r.get(), {}));
}

// An epsilon transition of the source stays one in the mirror.
TEST(FsoReverse, SourceEpsilonTransitionsStayEpsilon)
{
    fso_ptr f(make(kind::at_l13, {0, 0, 5, 5}, {{0, {'e'}, 1}, {1, {'a'}, 2}, {2, {'b'}, 3}}));
    // make stored e as an ordinary label; this line turns the transition 0 -e-> 1 into an epsilon
    // one. It has to come before the reversal, which reads the props.
    f->slots.props(f.get())->epsilon[0] = 'e';
    fso_ptr r(reverse_fso(f.get()));
    // The mirror needs an epsilon of its own for the two final states and reuses e. A second
    // letter would turn the reversed e transition into one that consumes input.
    EXPECT_EQ(get_epsilon_fso(r.get(), 0), uint32_t{'e'});
    EXPECT_TRUE(accepts(r.get(), text("a")));
    EXPECT_TRUE(accepts(r.get(), text("ba")));
    EXPECT_FALSE(accepts(r.get(), text("ae")));
}

TEST(FsoReverse, EpsilonCyclesEndInTheAcceptanceWalk)
{
    // States 0 and 1 form an epsilon cycle and 2 returns to 0 by epsilon, so the language is one
    // or more a. The final state is not a sink here. The acceptance walk ends because a state
    // enters its closure only once.
    fso_ptr f(make(kind::at_l13, {0, 0, 5}, {{0, {'e'}, 1}, {1, {'e'}, 0}, {1, {'a'}, 2}, {2, {'e'}, 0}}));
    f->slots.props(f.get())->epsilon[0] = 'e';
    fso_ptr r(reverse_fso(f.get()));
    ASSERT_NE(r, nullptr);
    expect_mirror(f.get(), r.get(), {{'a'}, {'b'}}, 4);
}

// Over a default band: 0 -?-> 1 (final), 0 -a-> 2, 2 -b-> 1, 2 -?-> 3, the trash 3 loops on ?.
// The words are the letters other than a, and ab.
TEST(FsoReverse, DefaultLettersKeepTheirMeaning)
{
    const uint32_t dl = '?';
    fso_ptr f(make(kind::at_l13, {0, 5, 0, 0},
                   {{0, {dl}, 1}, {0, {'a'}, 2}, {2, {'b'}, 1}, {2, {dl}, 3}, {3, {dl}, 3}}));
    // The label ? only acts as a default once the props name band 0 and its letter; until then it
    // is a plain letter.
    props *p = f->slots.props(f.get());
    p->default_band = 0;
    p->defaults[0] = dl;
    p->trash_state = 3;
    fso_ptr r(reverse_fso(f.get()));
    ASSERT_NE(r, nullptr);
    props *q = r->slots.props(r.get());
    EXPECT_EQ(q->default_band, 0u);
    EXPECT_EQ(q->defaults[0], dl);
    ASSERT_EQ(q->trash_state, 4u);   // a new state: the image of 3 is not dead in the mirror
    EXPECT_TRUE(transitions_of(r.get(), 4).empty());
    EXPECT_EQ(r->slots.stateType(r.get(), 4), 0);
    EXPECT_TRUE(accepts(r.get(), text("x")));
    EXPECT_TRUE(accepts(r.get(), text("ba")));
    // Turning 0 -?-> 1 around without care would give 1 -?-> 0. The image of 1 would not list a
    // there, so a would slip through, although the source sends a from 0 only to state 2.
    EXPECT_FALSE(accepts(r.get(), text("a")));
    EXPECT_FALSE(accepts(r.get(), text("axa")));   // through the image of the old trash
    // The letter x is on no transition, so it can only travel through defaults.
    expect_mirror(f.get(), r.get(), {{'a'}, {'b'}, {'x'}}, 4);
}

TEST(FsoReverse, DefaultsOnSeveralStatesKeepTheirMeaning)
{
    const uint32_t dl = '?';
    // In the last case sx and ta reach state 3 but sa ends in 6. Read backwards from 3, a must
    // lead to the image of 2 and not to those of 1 and 4, while x leads to 1 and 4.
    const Shape cases[] = {
        {"two defaults into one state", {0, 0, 5}, {{0, {dl}, 1}, {0, {'a'}, 2}, {1, {dl}, 2}, {1, {'b'}, 0}}},
        {"default and letters into one state", {0, 5}, {{0, {dl}, 1}, {0, {'a'}, 1}, {1, {'b'}, 0}}},
        {"default loop", {0, 5}, {{0, {dl}, 0}, {0, {'a'}, 1}}},
        // 1 and 4 default into 3 but list a themselves; 2 reaches 3 on a.
        {"a default whose state lists the letter",
         {0, 0, 0, 5, 0, 0, 0},
         {{0, {'s'}, 1}, {0, {'t'}, 2}, {0, {'u'}, 4}, {1, {dl}, 3}, {1, {'a'}, 6}, {2, {'a'}, 3}, {4, {dl}, 3},
          {4, {'a'}, 5}}},
    };
    for (const Shape &c : cases) {
        SCOPED_TRACE(c.name);
        fso_ptr f(make(kind::at_l13, c.types, c.edges));
        props *p = f->slots.props(f.get());
        p->default_band = 0;
        p->defaults[0] = dl;
        fso_ptr r(reverse_fso(f.get()));
        ASSERT_NE(r, nullptr);
        // Six letters up to length 3 give 259 words. Most letters are listed at some states and
        // not at others, and x is listed nowhere.
        expect_mirror(f.get(), r.get(), {{'a'}, {'b'}, {'s'}, {'t'}, {'u'}, {'x'}}, 3);
    }
}

TEST(FsoReverse, AnAlphabetWithoutEpsilonsFailsCleanly)
{
    fso_ptr f(at_l44_to_fsobject(init_at_l44(2)));   // no alphabet: no epsilon can be made
    f->slots.addState(f.get());
    f->slots.addState(f.get());
    f->slots.setStateType(f.get(), 0, 5);
    // With both states final and state 0 having a transition, the mirror cannot do without an
    // epsilon. With a single final sink the missing alphabet would not come into play.
    f->slots.setStateType(f.get(), 1, 5);
    const uint32_t a = 7;
    f->slots.addTrans(f.get(), 0, &a, 1);
    // The recorder has to exist before the call to catch its message. The source stays owned by f
    // after the failure.
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(reverse_fso(f.get()), nullptr);
    EXPECT_EQ(errors.last(), "Unknown alphabet type.\n");
}

TEST(FsoExtAstarLAstar, WithoutADefaultLetterNothingChanges)
{
    fso_ptr f(make(kind::mul_l4, {0, 5}, {{0, {'a'}, 1}}));
    // The kind has two bands, and the check must come before any edit: a partial run would leave
    // state 0 final or add a loop.
    f->slots.props(f.get())->defaults[0] = '?';   // band 1 has none
    qv_test::ErrorRecorder errors;
    ext_Astar_L_Astar(f.get());
    EXPECT_EQ(errors.last(), "The object does not have a default symbol in all dimensions\n");
    EXPECT_EQ(f->nb_transitions, 1u);
    EXPECT_EQ(f->slots.stateType(f.get(), 0), 0);
}

TEST(FsoExtAstarLAstar, LoopsAtTheStartAndReturnsAfterEachMatch)
{
    const uint32_t dl = '?';
    // a and ab: state 1 is final with a transition, state 2 a final sink.
    fso_ptr f(make(kind::at_l13, {0, 5, 5}, {{0, {'a'}, 1}, {1, {'b'}, 2}}));
    f->slots.props(f.get())->defaults[0] = dl;
    ext_Astar_L_Astar(f.get());
    using trans = std::vector<std::pair<tuple, uint32_t>>;
    EXPECT_EQ(f->slots.stateType(f.get(), 0), FSO_FINAL);
    // The letter ? (63) sorts before a (97), so the loop is listed first.
    EXPECT_EQ(transitions_of(f.get(), 0), (trans{{{dl}, 0}, {{'a'}, 1}}));
    // State 1 took state 0's transitions, and b now leads back to the start.
    EXPECT_EQ(transitions_of(f.get(), 1), (trans{{{dl}, 0}, {{'a'}, 1}, {{'b'}, 0}}));
    // The final sink stays in the automaton without transitions; its incoming b was redirected to
    // state 0.
    EXPECT_TRUE(transitions_of(f.get(), 2).empty());
}

TEST(FsoExtAstarLAstar, AnAutomatonWithoutStatesIsLeftAlone)
{
    fso_ptr f(make(kind::at_l13, {}, {}));
    // The default letter is set so that the call gets past that check and meets the missing
    // initial state. No error is raised and no state is added.
    f->slots.props(f.get())->defaults[0] = '?';
    qv_test::ErrorRecorder errors;
    ext_Astar_L_Astar(f.get());
    EXPECT_EQ(errors.count(), 0u);
    EXPECT_EQ(f->nb_states, 0u);
}

// MUL_L4 and TR_L143 results start from a copy of the source's props.
TEST(FsoReverse, TheMirrorDoesNotInheritDeterminismOrMinimality)
{
    for (kind k : {kind::mul_l4, kind::tr_l143}) {
        SCOPED_TRACE(name_of(k));
        fso_ptr f(make(k, {0, 5, 5}, {{0, {'a'}, 1}, {0, {'b'}, 2}}));
        // The flags are set by hand so that a plain copy would show up as PROP_YES in the mirror.
        // The source is deterministic, but its mirror starts with an epsilon choice.
        props *p = f->slots.props(f.get());
        p->deterministic = PROP_YES;
        p->minimal = PROP_YES;
        p->subsequential[0] = PROP_YES;
        fso_ptr r(reverse_fso(f.get()));
        props *q = r->slots.props(r.get());
        EXPECT_EQ(q->deterministic, PROP_UNKNOWN);
        EXPECT_EQ(q->minimal, PROP_UNKNOWN);
        EXPECT_EQ(q->subsequential[0], PROP_UNKNOWN);
        EXPECT_EQ(q->epsilon_transitions, PROP_YES);   // two final sinks
    }
}

TEST(FsoExtAstarLAstar, EveryEditableKindIsExtendedAlike)
{
    const uint32_t dl = '?';
    for (kind k : {kind::at_l13, kind::at_l44, kind::mul_l4, kind::tr_l143}) {
        SCOPED_TRACE(name_of(k));
        fso_ptr f(make(k, {0, 5, 5}, {{0, {'a'}, 1}, {1, {'b'}, 2}}));
        props *p = f->slots.props(f.get());
        // Every band needs a default letter, or the call reports an error and changes nothing.
        for (uint32_t b = 0; b < p->dim; b++)
            p->defaults[b] = dl;
        ext_Astar_L_Astar(f.get());
        const tuple loop(bands_of(k), dl), a(bands_of(k), 'a'), b(bands_of(k), 'b');
        using trans = std::vector<std::pair<tuple, uint32_t>>;
        // The representations may list the same transitions in different orders, so both sides are
        // sorted before they are compared.
        auto sorted = [](trans t) {
            std::sort(t.begin(), t.end());
            return t;
        };
        EXPECT_EQ(f->slots.stateType(f.get(), 0), FSO_FINAL);
        EXPECT_EQ(sorted(transitions_of(f.get(), 0)), sorted(trans{{loop, 0}, {a, 1}}));
        EXPECT_EQ(sorted(transitions_of(f.get(), 1)), sorted(trans{{loop, 0}, {a, 1}, {b, 0}}));
        // Two transitions at state 0, three at state 1 and none at state 2; the source had two in
        // all.
        EXPECT_EQ(f->nb_transitions, 5u);
    }
}

// The byte automaton's mirror lays each state's cells at once; the lists must come out as
// one-by-one ordered insertion gives them on AT_L44, equal labels in the order they were met.
TEST(FsoReverse, ByteMirrorListsCellsAsOrderedInsertionDoes)
{
    std::vector<int32_t> types(40, 0);
    std::vector<edge> edges;
    // A fixed seed and unsigned wraparound give the same automaton on every run and platform.
    uint32_t seed = 7;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (uint32_t s = 0; s < 40; s++) {
        types[s] = next(3) == 0 ? static_cast<int32_t>(3 + next(3)) : 0;
        // Gives 160 transitions over three letters into 40 states, about four per target, so equal
        // labels often meet at one state. Braced initialisers are evaluated left to right, which
        // keeps the draws in a fixed order.
        for (uint32_t k = 0; k < 4; k++)
            edges.push_back({s, {static_cast<uint32_t>('a' + next(3))}, next(40)});
    }
    // Guarantees a final state whatever was drawn; without one the mirror would shrink to a single
    // state and test nothing.
    types[39] = 5;
    std::vector<Shape> cases(std::begin(shapes), std::end(shapes));
    cases.push_back({"random, many equal labels into each state", types, edges});
    for (const Shape &shape : cases) {
        SCOPED_TRACE(shape.name);
        fso_ptr byte(make(kind::at_l13, shape.types, shape.edges));
        fso_ptr wide(make(kind::at_l44, shape.types, shape.edges));
        fso_ptr rb(reverse_fso(byte.get()));
        fso_ptr rw(reverse_fso(wide.get()));
        ASSERT_NE(rb, nullptr);
        ASSERT_NE(rw, nullptr);
        // Must hold before the loop below, which uses one state number for both mirrors.
        ASSERT_EQ(rb->nb_states, rw->nb_states);
        EXPECT_EQ(rb->nb_transitions, rw->nb_transitions);
        const uint32_t eb = get_epsilon_fso(rb.get(), 0), ew = get_epsilon_fso(rw.get(), 0);
        // The kinds may pick different epsilon letters, which then sort elsewhere: compare
        // the targets of each label in list order, and that the byte lists are sorted.
        for (uint32_t s = 0; s < rb->nb_states; s++) {
            // The map drops the order between labels but keeps the order of targets within one
            // label: targets 3, 1 against 1, 3 is a failure.
            std::map<uint32_t, std::vector<uint32_t>> by_label_byte, by_label_wide;
            uint32_t previous = 0;
            for (const auto &[L, to] : transitions_of(rb.get(), s)) {
                EXPECT_LE(previous, L[0]) << "state " << s;
                previous = L[0];
                by_label_byte[L[0]].push_back(to);
            }
            // The wide mirror's epsilon is renamed to the byte mirror's, so that both land under
            // the same key.
            for (const auto &[L, to] : transitions_of(rw.get(), s))
                by_label_wide[L[0] == ew ? eb : L[0]].push_back(to);
            EXPECT_EQ(by_label_byte, by_label_wide) << "state " << s;
        }
    }
}
