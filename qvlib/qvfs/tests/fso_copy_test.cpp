// Copies, projections, band exchanges, weights, letter edits and path insertion, run over
// the editable representations through their slots.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "qvfs/alph/alph_kinds.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_copy.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/core/props.h"
#include "qvfs/tests/fso_toy_support.h"
#include "qvfs/tests/qvfs_test_support.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "zade/alph_o.h"

namespace {

// Holds one count on an alphabet: the constructor adds it and the destructor gives it back through
// rm_alph_o. Copying is deleted because a second Held made by plain copy would give back a count
// that was never added.
struct Held {
    explicit Held(alph_o *a) : a(a) { add_count_alph_o(a); }
    ~Held() { rm_alph_o(a, 0); }
    Held(const Held &) = delete;
    Held &operator=(const Held &) = delete;
    alph_o *a;
};

alph_o *new_int_alphabet() { return new_alp_int_alph_o(ALP_INT_PLAIN); }

props *props_of(fso *f) { return f->slots.props(f); }

// "[state:type] l0/l1->target ..." for every state, transitions in stored order.
std::string listing(fso *f)
{
    // Only states and transitions get into the text, not props or alphabets, so the tests check
    // those separately. States follow each other without a space, so sample() as an AT_L13 gives
    // "[0:0] 97->1 98->2 99->0[1:5][2:0] 97->3[3:9]".
    std::string out;
    const uint32_t n = f->slots.spaceDim(f);
    std::vector<uint32_t> L(n);
    // One handle serves the walks of all the states and is given back once, after the last of
    // them.
    void *t = f->slots.getTransX(f);
    for (uint32_t s = 0; s < f->nb_states; s++) {
        out += "[" + std::to_string(s) + ":" + std::to_string(f->slots.stateType(f, s)) + "]";
        for (void *x = f->slots.firstTransX(f, t, s); x != nullptr; x = f->slots.nextTransX(f, x)) {
            f->slots.labelsX(f, L.data(), x);
            out += " ";
            for (uint32_t b = 0; b < n; b++)
                out += (b > 0 ? "/" : "") + std::to_string(L[b]);
            out += "->" + std::to_string(f->slots.arrStateX(f, x));
        }
    }
    f->slots.freeTransX(f, t);
    return out;
}

void add_states(fso *f, std::initializer_list<int32_t> types)
{
    for (int32_t type : types) {
        // The index is read before addState, which raises nb_states: the new state is appended and
        // so takes the old count as its number.
        const uint32_t s = f->nb_states;
        f->slots.addState(f);
        f->slots.setStateType(f, s, type);
    }
}

// Only a pointer reaches addTrans, so letters must hold one entry for each band of f; a shorter
// vector would be read past its end.
void add(fso *f, uint32_t s, std::vector<uint32_t> letters, uint32_t target)
{
    f->slots.addTrans(f, s, letters.data(), target);
}

// The editable representations, each made empty through the model table.
enum class Kind { at_l13, at_l44, tr_l143, mul_l4 };

// The kind selects what Alphabets::empty builds; type and dim are what the result must report.
// Both are written out by hand, so a model table that picks another representation fails the type
// check in the copy test.
struct KindCase {
    Kind kind;
    const char *name;
    uint32_t type;
    uint32_t dim;
};

const KindCase kinds[] = {
    {Kind::at_l13, "AtL13", FSO_AT_L13, 1},
    {Kind::at_l44, "AtL44", FSO_AT_L44, 1},
    {Kind::tr_l143, "TrL143", FSO_TR_L143, 2},
    {Kind::mul_l4, "MulL4", FSO_MUL_L4, 3},
};

// The automata of a test are built on the same two alphabets, which lets the tests compare
// alphabets by pointer. Each test declares this object before its automata, so the two counts held
// here last until the end of the test.
class Alphabets {
public:
    Alphabets() : bytes(get_alp_ascii_alph_o('e')), ints(new_int_alphabet()) {}
    fso *empty(Kind kind)
    {
        // The band alphabets alone decide the representation: one byte band gives AT_L13, one
        // integer band AT_L44, byte then integer TR_L143, and three bands MUL_L4. The order
        // matters too: integer then byte is no transducer and becomes a MUL_L4, as BandExchange
        // shows.
        alph_o *one_char[] = {bytes.a};
        alph_o *one_int[] = {ints.a};
        alph_o *transducer[] = {bytes.a, ints.a};
        alph_o *three[] = {bytes.a, ints.a, ints.a};
        switch (kind) {
        case Kind::at_l13:
            return init_fso_from_model(1, one_char, 1);
        case Kind::at_l44:
            return init_fso_from_model(1, one_int, 1);
        case Kind::tr_l143:
            return init_fso_from_model(2, transducer, 1);
        case Kind::mul_l4:
            return init_fso_from_model(3, three, 1);
        }
        return nullptr;
    }
    Held bytes;
    Held ints;
};

// Four states; state 0 has three transitions, one of which loops, so order and targets show.
fso *sample(Alphabets &alphabets, Kind kind)
{
    fso *f = alphabets.empty(kind);
    add_states(f, {0, 5, 0, 9});
    const uint32_t n = f->slots.spaceDim(f);
    // Each band gets its own letter, so exchanged or dropped bands show in a listing: letters('a')
    // on three bands is 97, 98, 99.
    auto letters = [n](uint32_t first) {
        std::vector<uint32_t> L(n);
        for (uint32_t b = 0; b < n; b++)
            L[b] = first + b;
        return L;
    };
    // The letters are added in ascending order. AT_L13 stores by label, so this gives the same
    // order whether a representation sorts its transitions or keeps them as added. States 1 and 3
    // stay without transitions, to check that such states and their types survive.
    add(f, 0, letters('a'), 1);
    add(f, 0, letters('b'), 2);
    add(f, 0, letters('c'), 0);
    add(f, 2, letters('a'), 3);
    return f;
}

class FsoCopyKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(FsoCopyKinds, CopiesKeepStatesTypesTransitionsAndAlphabets)
{
    Alphabets alphabets;
    fso *src = sample(alphabets, GetParam().kind);
    ASSERT_EQ(src->type, GetParam().type);
    const std::string want = listing(src);
    // The listing does not show props, so a recognisable trash state is set here and looked for in
    // the copy.
    props_of(src)->trash_state = 3;

    fso *dst = init_fso_from_fso_model(src, 1);
    // If cp_fso did not empty its target, this state of type 7 would stay in front and shift the
    // copied numbers, and the listings would differ.
    add_states(dst, {7});   // emptied first
    cp_fso(dst, src);
    EXPECT_EQ(listing(dst), want);
    EXPECT_EQ(dst->nb_transitions, 4u);
    EXPECT_EQ(props_of(dst)->trash_state, 3u);
    for (uint32_t b = 0; b < GetParam().dim; b++)
        EXPECT_EQ(dst->slots.getAlph(dst, b), src->slots.getAlph(src, b));

    // The copy behind the substitution of auxiliary automata: the same, props aside.
    fso *sub = init_fso_from_fso_model(src, 1);
    // Set to something other than the source's 3, so that a copy which also took the props would
    // be noticed.
    props_of(sub)->trash_state = QV_NONE;
    substitute_auxilliary_fsos_fsobject(sub, src, nullptr, nullptr, 0);
    EXPECT_EQ(listing(sub), want);
    EXPECT_EQ(props_of(sub)->trash_state, QV_NONE);
    rm_fsobject(sub);
    rm_fsobject(dst);
    rm_fsobject(src);
}

// The old interface is reached through the deprecated-call shims, whose warnings are once
// per process: these walks run in a child and leave the flags alone.
void in_child(void (*body)())
{
    // In this style the child starts the test binary afresh instead of continuing from a fork, so
    // it begins with its own once-per-process flags. Failed expectations inside the child do not
    // reach the parent by themselves; the exit code 1 carries them over.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            body();
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(FsoCopyDeathTest, OldInterfaceCopyLeavesPropsAlone)
{
    in_child([] {
        qv_test::ErrorRecorder errors;
        for (const KindCase &k : kinds) {
            SCOPED_TRACE(k.name);
            Alphabets alphabets;
            fso *src = sample(alphabets, k.kind);
            props_of(src)->trash_state = 3;
            fso *old = init_fso_from_fso_model(src, 1);
            props_of(old)->trash_state = QV_NONE;
            add_states(old, {7});   // emptied first
            fso_cpy(old, src);
            // MUL_L4 and TR_L143 serve no handle walk: their states come, their transitions do not.
            const bool handles = k.kind == Kind::at_l13 || k.kind == Kind::at_l44;
            // The literal is sample() with its transitions taken away: four states with types 0,
            // 5, 0 and 9. It also shows that the state of type 7 added beforehand is gone.
            EXPECT_EQ(listing(old), handles ? listing(src) : "[0:0][1:5][2:0][3:9]");
            EXPECT_EQ(props_of(old)->trash_state, QV_NONE);
            for (uint32_t b = 0; b < k.dim; b++)
                EXPECT_EQ(old->slots.getAlph(old, b), src->slots.getAlph(src, b));
            rm_fsobject(old);
            rm_fsobject(src);
        }
    });
}

// Removes one letter from band 0 of state 0 and checks both the order of what is left and the
// transition counter. The cases put the letter at the head, in the middle, at the tail,
// everywhere, nowhere and in repeated runs, since unlinking neighbouring cells is where a walk can
// lose its place.
TEST_P(FsoCopyKinds, RemovingALetterKeepsTheOthersInOrder)
{
    Alphabets alphabets;
    const uint32_t n = GetParam().dim;
    struct Case {
        const char *name;
        std::vector<uint32_t> labels;   // band-0 letters of state 0's transitions, in order
        uint32_t removed;
        std::string left;
    };
    const Case cases[] = {
        {"all", {'x', 'x', 'x'}, 'x', ""},
        {"first", {'x', 'y', 'z'}, 'x', "y z"},
        {"middle", {'w', 'x', 'y'}, 'x', "w y"},
        {"last", {'w', 'y', 'x'}, 'x', "w y"},
        {"none", {'w', 'y'}, 'x', "w y"},
        {"runs", {'x', 'x', 'y', 'x', 'x', 'z', 'x'}, 'x', "y z"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fso *f = alphabets.empty(GetParam().kind);
        add_states(f, {0, 5});
        // Other bands differ per transition, so equal band-0 letters make distinct cells.
        for (uint32_t i = 0; i < c.labels.size(); i++) {
            std::vector<uint32_t> L(n, i);
            L[0] = c.labels[i];
            add(f, 0, L, 1);
        }
        // State 1 carries the removed letter as well. It is counted in before but not in matching,
        // so a removal that reached beyond state 0 would make the counter check fail.
        add(f, 1, std::vector<uint32_t>(n, 'x'), 0);
        // AT_L13 keeps one cell per (letter, target): count what it holds.
        const uint32_t before = f->nb_transitions;
        // For the "runs" case MUL_L4 holds 7 + 1 transitions, of which 5 match, leaving 3. AT_L13
        // merges the equal ones into 3 + 1, of which 1 matches, and also ends at 3.
        uint32_t matching = 0;
        void *t = f->slots.getTransX(f);
        for (void *x = f->slots.firstTransX(f, t, 0); x != nullptr; x = f->slots.nextTransX(f, x))
            matching += f->slots.labelX(f, x, 0) == c.removed ? 1 : 0;
        remove_transitions_with_let_fsobject(f, 0, c.removed, 0);
        std::string left;
        for (void *x = f->slots.firstTransX(f, t, 0); x != nullptr; x = f->slots.nextTransX(f, x))
            left += (left.empty() ? "" : " ") + std::string(1, static_cast<char>(f->slots.labelX(f, x, 0)));
        f->slots.freeTransX(f, t);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(f->nb_transitions, before - matching);
        EXPECT_EQ(nb_transitions_fsobject(f), f->nb_transitions);
        rm_fsobject(f);
    }
}

TEST_P(FsoCopyKinds, PathsGoIntoATree)
{
    Alphabets alphabets;
    const uint32_t n = GetParam().dim;
    fso *f = alphabets.empty(GetParam().kind);
    // Spells a path position by position, with the letters of all bands side by side, and closes
    // it with QV_END_OF_LIST. On two bands "ab" becomes 97, 98, 98, 99 and the end mark; "" is the
    // end mark alone.
    auto path = [n](std::string letters) {
        std::vector<uint32_t> p;
        for (char c : letters)
            for (uint32_t b = 0; b < n; b++)
                p.push_back(static_cast<uint32_t>(c) + b);
        p.push_back(QV_END_OF_LIST);
        return p;
    };
    // Set to unknown first, so that the PROP_YES seen below must come from the call, even though
    // the empty path adds no state.
    props_of(f)->tree = PROP_UNKNOWN;
    add_path_tree_fso(f, 0, path("").data(), 7);   // nothing but the flag
    EXPECT_EQ(f->nb_states, 0u);
    EXPECT_EQ(props_of(f)->tree, PROP_YES);

    // "ab" makes states 0, 1 and 2. "ac" follows the existing a to state 1 and adds only state 3,
    // which gives 4 states and 3 transitions.
    add_path_tree_fso(f, 0, path("ab").data(), 7);   // state 0 made first
    add_path_tree_fso(f, 0, path("ac").data(), 8);   // shares the a
    EXPECT_EQ(f->nb_states, 4u);
    EXPECT_EQ(f->nb_transitions, 3u);
    add_path_tree_fso(f, 0, path("ab").data(), 9);   // known: only its end's type
    add_path_tree_fso(f, 0, path("a").data(), 4);
    EXPECT_EQ(f->nb_states, 4u);
    EXPECT_EQ(f->nb_transitions, 3u);
    // The later call wins: state 2, the end of "ab", goes from type 7 to 9. State 1, the inner
    // node after a, gets its type only once "a" itself is inserted.
    EXPECT_EQ(f->slots.stateType(f, 2), 9);
    EXPECT_EQ(f->slots.stateType(f, 3), 8);
    EXPECT_EQ(f->slots.stateType(f, 1), 4);
    // Below another state.
    add_path_tree_fso(f, 3, path("d").data(), 5);
    EXPECT_EQ(f->nb_states, 5u);
    EXPECT_EQ(f->slots.stateType(f, 4), 5);
    rm_fsobject(f);
}

// The name becomes the suffix of each test's name, so it must be unique and hold only letters,
// digits or underscores, as googletest requires.
INSTANTIATE_TEST_SUITE_P(Representations, FsoCopyKinds, ::testing::ValuesIn(kinds),
                         [](const ::testing::TestParamInfo<KindCase> &info) { return std::string(info.param.name); });

TEST(FsoCopy, CopyOfALazyAutomatonWalksTheStatesItGrows)
{
    // A source that makes state s + 1 when state s is first walked, up to 4 states.
    fso *src = fso_toy::make_edit_toy(1);
    add_states(src, {0});
    // The slots are copied, changed and written back, so only this automaton grows states;
    // edit_toy_slots() keeps its own functions.
    fso_slots slots = src->slots;
    slots.resetXFSO = [](fso *) {};
    slots.firstTransX = [](fso *f, void *t, uint32_t s) -> void * {
        // Only the first walk of the newest state adds anything, so walking a state again does not
        // grow it twice. State 0 makes state 1 and the transition on 'a' to it, and so on; s < 3
        // stops the growth at state 3, the fourth state.
        if (s + 1 == f->nb_states && s < 3) {
            f->slots.addState(f);
            f->slots.setStateType(f, s + 1, static_cast<int32_t>(s + 1));
            const uint32_t L[] = {'a' + s};
            f->slots.addTrans(f, s, L, s + 1);
        }
        // The new transition is already in place when the ordinary walk begins, so it is returned
        // at once. Calling f->slots.firstTransX here would call this same function without end.
        return fso_toy::edit_toy_slots().firstTransX(f, t, s);
    };
    src->slots = slots;
    Alphabets alphabets;
    fso *dst = alphabets.empty(Kind::at_l13);
    // The source has a single state at this point. A copy that read nb_states once, before its
    // loop, would stop after state 0.
    cp_fso(dst, src);
    EXPECT_EQ(listing(dst), "[0:0] 97->1[1:1] 98->2[2:2] 99->3[3:3]");
    rm_fsobject(dst);
    rm_fsobject(src);
}

TEST(FsoCopyDeathTest, LowerCasedCopyKeepsTheFirstOfCollidingLetters)
{
    in_child([] {
        Alphabets alphabets;
        fso *src = alphabets.empty(Kind::at_l13);
        // AT_L13 walks by label, here '1', 'A', 'B', 'a', 'b', whatever the order of adding. Both
        // capitals therefore arrive first and keep their targets: 97 goes to 3 and 98 to 2.
        add_states(src, {0, 0, 0, 0, 5});
        add(src, 0, {'A'}, 3);
        add(src, 0, {'a'}, 1);   // after A in label order: dropped, other target
        add(src, 0, {'B'}, 2);
        add(src, 0, {'b'}, 2);   // same target: dropped silently
        add(src, 0, {'1'}, 4);
        add(src, 1, {'Z'}, 4);
        fso *dst = alphabets.empty(Kind::at_l13);
        qv_test::ErrorRecorder errors;
        fso_tolower(dst, src);
        std::vector<std::string> raised;
        // Only entries of code QV_ERR_ERROR are compared, and exactly one must be there: the a/A
        // clash with targets 1 and 3, not the b/B pair with its shared target.
        for (const auto &e : qv_test::ErrorRecorder::raised())
            if (e.code == QV_ERR_ERROR)
                raised.push_back(e.text);
        EXPECT_EQ(raised, std::vector<std::string>{"incompatible arrival states on transitions on a and A\n"});
        EXPECT_EQ(listing(dst), "[0:0] 49->4 97->3 98->2[1:0] 122->4[2:0][3:0][4:5]");
        rm_fsobject(dst);
        rm_fsobject(src);
    });
}

TEST(FsoCopy, ProjectionTakesTheChosenBandsAndTheirModel)
{
    Alphabets alphabets;
    fso *tr = sample(alphabets, Kind::tr_l143);
    // Props kept per band must move with their band: epsilon[1] of the transducer has to turn up
    // as epsilon[0] of the projection, while acyclic belongs to the whole automaton and keeps its
    // index-free value.
    props_of(tr)->epsilon[1] = 0;
    props_of(tr)->acyclic = PROP_NO;
    const uint32_t output[] = {1};
    fso *p = proj_fso(tr, 1, output);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->type, FSO_AT_L44);
    EXPECT_EQ(p->slots.getAlph(p, 0), tr->slots.getAlph(tr, 1));
    EXPECT_EQ(listing(p), "[0:0] 98->1 99->2 100->0[1:5][2:0] 98->3[3:9]");
    EXPECT_EQ(props_of(p)->epsilon[0], 0u);
    EXPECT_EQ(props_of(p)->acyclic, PROP_NO);
    rm_fsobject(p);

    fso *m = sample(alphabets, Kind::mul_l4);
    // The list gives the order as well as the choice of bands: 97/98/99 with bands 2 and 0 becomes
    // 99/97.
    const uint32_t picked[] = {2, 0};
    fso *q = proj_fso(m, 2, picked);   // INT, CHAR: a two-band MUL_L4
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->type, FSO_MUL_L4);
    EXPECT_EQ(listing(q), "[0:0] 99/97->1 100/98->2 101/99->0[1:5][2:0] 99/97->3[3:9]");

    qv_test::ErrorRecorder errors;
    // Bands count from 0, so 3 is the first index outside a three-band automaton. The call returns
    // null and leaves nothing to remove.
    const uint32_t outside[] = {3};
    EXPECT_EQ(proj_fso(m, 1, outside), nullptr);
    EXPECT_EQ(errors.last(), "Band 3 is outside the 3 bands of <fso>\n");
    rm_fsobject(q);
    rm_fsobject(m);
    rm_fsobject(tr);
}

TEST(FsoCopy, BandExchange)
{
    Alphabets alphabets;
    fso *tr = sample(alphabets, Kind::tr_l143);
    // Exchanging a band with itself is accepted and gives a separate automaton of the same type,
    // which has to be removed like any other result.
    fso *same = swb_fso(tr, 0, 0);
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->type, FSO_TR_L143);
    EXPECT_EQ(listing(same), listing(tr));

    fso *swapped = swb_fso(tr, 0, 1);   // INT, CHAR: no transducer shape
    ASSERT_NE(swapped, nullptr);
    EXPECT_EQ(swapped->type, FSO_MUL_L4);
    EXPECT_EQ(swapped->slots.getAlph(swapped, 0), tr->slots.getAlph(tr, 1));
    EXPECT_EQ(swapped->slots.getAlph(swapped, 1), tr->slots.getAlph(tr, 0));
    EXPECT_EQ(listing(swapped), "[0:0] 98/97->1 99/98->2 100/99->0[1:5][2:0] 98/97->3[3:9]");

    // Each argument is checked on its own and the message names the one at fault; 2 is already too
    // large, since the valid bands are 0 and 1.
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(swb_fso(tr, 2, 0), nullptr);
    EXPECT_EQ(errors.last(), "Argument for first band is 2, but <fso> only has 2 bands (dimensions)\n");
    EXPECT_EQ(swb_fso(tr, 1, 5), nullptr);
    EXPECT_EQ(errors.last(), "Argument for second band is 5, but <fso> only has 2 bands (dimensions)\n");
    rm_fsobject(swapped);
    rm_fsobject(same);
    rm_fsobject(tr);
}

TEST(FsoCopy, WeightBandCountsDeparturesFromTheStart)
{
    Alphabets alphabets;
    for (Kind kind : {Kind::at_l13, Kind::mul_l4}) {
        fso *f = sample(alphabets, kind);
        fso *w = add_weight_to_fso(f, 7);
        ASSERT_NE(w, nullptr);
        const uint32_t n = f->slots.spaceDim(f);
        EXPECT_EQ(w->slots.spaceDim(w), n + 1);
        EXPECT_EQ(w->slots.getAlph(w, n)->type, ALPH_INT);
        void *t = w->slots.getTransX(w);
        // The weight hangs on the state a transition leaves, not on the one it reaches: the loop
        // on state 0 carries 7 too, while the transition from 2 to 3 gets 0.
        for (uint32_t s = 0; s < w->nb_states; s++)
            for (void *x = w->slots.firstTransX(w, t, s); x != nullptr; x = w->slots.nextTransX(w, x))
                EXPECT_EQ(w->slots.labelX(w, x, n), s == 0 ? 7u : 0u) << s;
        w->slots.freeTransX(w, t);
        EXPECT_EQ(w->nb_transitions, f->nb_transitions);
        rm_fsobject(w);
        rm_fsobject(f);
    }
    // A one-band byte automaton plus a weight band is a transducer.
    fso *f = sample(alphabets, Kind::at_l13);
    fso *w = add_weight_to_fso(f, 2);
    EXPECT_EQ(w->type, FSO_TR_L143);
    EXPECT_EQ(listing(w), "[0:0] 97/2->1 98/2->2 99/2->0[1:5][2:0] 97/0->3[3:9]");
    rm_fsobject(w);
    rm_fsobject(f);
}

TEST(FsoCopy, LetterReplacement)
{
    Alphabets alphabets;
    fso *m = sample(alphabets, Kind::mul_l4);
    // Only band 1 is touched: 97/98/99 becomes 97/122/99 in states 0 and 2, while the 98 on band 0
    // of the second transition stays.
    replace_let_fso(m, 'b', 'z', 1);   // band 1 holds a + 1, b + 1, ...
    EXPECT_EQ(listing(m), "[0:0] 97/122/99->1 98/99/100->2 99/100/101->0[1:5][2:0] 97/122/99->3[3:9]");
    rm_fsobject(m);

    fso *a = sample(alphabets, Kind::at_l44);
    // The relabelled transition keeps its place, so 113 is listed ahead of 98 and 99 instead of
    // being sorted after them.
    replace_let_fso(a, 'a', 'q', 0);
    EXPECT_EQ(listing(a), "[0:0] 113->1 98->2 99->0[1:5][2:0] 113->3[3:9]");
    rm_fsobject(a);

    // AT_L13 cells cannot be relabelled in place: refused, nothing changed.
    fso *l = sample(alphabets, Kind::at_l13);
    const std::string before = listing(l);
    qv_test::ErrorRecorder errors;
    replace_let_fso(l, 'a', 'q', 0);
    EXPECT_EQ(errors.last(), "<fso> of type 24 lacks the chgLabelX slot needed by replace_let_fso\n");
    EXPECT_EQ(listing(l), before);
    rm_fsobject(l);
}

TEST(FsoCopy, BareAtL13TakesTheFirstByteOfEachLetterText)
{
    Held words(fso_toy::word_alphabet({"", "xy", "q"}));
    // A letter here is an index into the texts: 0 is "", 1 is "xy" and 2 is "q". The conversion
    // turns them into the bytes 0, 120 ('x') and 113 ('q'), and since AT_L13 orders by byte, "q"
    // is listed before "xy".
    at_l44 *a = init_at_l44(4);
    set_alph_o_at_l44(a, words.a);
    for (int i = 0; i < 3; i++)
        add_state_at_l44(a);
    a->states[2]->type = 6;
    add_tr_at_l44_ordered(a, 0, 1, 1);   // "xy"
    add_tr_at_l44_ordered(a, 0, 2, 2);   // "q"
    add_tr_at_l44_ordered(a, 1, 0, 2);   // ""
    a->props->acyclic = PROP_YES;
    a->props->epsilon[0] = 0;
    fso *f = at_l44_to_fsobject(a);
    at_l13 *bare = to_at_l13_fsobject(f);
    ASSERT_NE(bare, nullptr);
    // The bare AT_L13 is wrapped again so that listing and props_of can read it; the test then
    // removes the two wrappers and makes no separate call for a or bare.
    fso *g = at_l13_to_fsobject(bare);
    EXPECT_EQ(listing(g), "[0:0] 113->2 120->1[1:0] 0->2[2:6]");
    EXPECT_EQ(props_of(g)->acyclic, PROP_YES);
    EXPECT_EQ(props_of(g)->epsilon[0], 0u);
    rm_fsobject(g);
    rm_fsobject(f);
}

}   // namespace
