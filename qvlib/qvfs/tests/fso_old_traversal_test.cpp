// The old traversal interface as the shell serves it over the X slots, checked over every
// registered kind that leaves it to the shell: the same transitions from every reached state,
// states numbered as the kind numbers them, one X call per step, no answer from a record
// freed before; and the release of a record whose tag no kind registered.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/repr/tr_l143_fso.h"
#include "qvfs/tests/fso_toy_support.h"
#include "qvfs/tests/qvfs_test_support.h"
#include "qvstd/plmr.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

namespace fso_old_traversal_test {

// First letters enough that state 0 has dozens of transitions (a rescan per step would
// cost their square), each followed by a few words so that deeper states exist as well.
const char kFirstLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

fso *acceptor_source()
{
    at_l13 *a = init_at_l13(0);
    add_state_atl13(a);
    uint32_t type = 1;
    for (const char *c = kFirstLetters; *c != 0; c++)
        for (const char *tail : {"", "q", "qr", "xyz"}) {
            const std::string word = std::string(1, *c) + tail;
            add_path_tree_atl13(a, 0, word.c_str(), 1 + type++ % 3);
        }
    return at_l13_to_fsobject(a);
}

// A tree of pairs: each first letter to a state with two more pairs, every leaf final.
fso *transducer_source()
{
    tr_l143 *tr = init_tr_l143(8);
    const uint32_t start = add_state_tr_l143(tr);
    uint32_t out = 10;
    for (const char *c = kFirstLetters; *c != 0; c++) {
        const uint32_t middle = add_state_tr_l143(tr);
        set_type_tr_l143(tr, middle, 1);
        add_tr_trl143_ordered(tr, start, static_cast<unsigned char>(*c), out++, middle);
        for (uint32_t l : {'a', 'b'}) {
            const uint32_t leaf = add_state_tr_l143(tr);
            set_type_tr_l143(tr, leaf, 2);
            add_tr_trl143_ordered(tr, middle, l, out++, leaf);
        }
    }
    return tr_l143_to_fsobject(tr);
}

fso *one_word_source()
{
    at_l13 *a = init_at_l13(0);
    add_state_atl13(a);
    add_path_tree_atl13(a, 0, "abcdef", 1);
    return at_l13_to_fsobject(a);
}

fso *source_for(fso_source made_from)
{
    switch (made_from) {
    case fso_source::acceptor:
        return acceptor_source();
    case fso_source::transducer:
        return transducer_source();
    case fso_source::one_word:
        return one_word_source();
    case fso_source::none:
        break;
    }
    return nullptr;
}

// The X slots of the kind under test, called through counters.
fso_slots counted_slots;
uint64_t x_calls = 0;
void *counted_first(fso *f, void *t, uint32_t s)
{
    x_calls++;
    return counted_slots.firstTransX(f, t, s);
}
void *counted_next(fso *f, void *t)
{
    x_calls++;
    return counted_slots.nextTransX(f, t);
}

struct step {
    std::vector<uint32_t> letters;
    uint32_t target;
    bool operator==(const step &) const = default;
};
void PrintTo(const step &st, std::ostream *out)
{
    for (uint32_t l : st.letters)
        *out << l << ":";
    *out << "->" << st.target;
}

std::vector<step> by_x(fso *f, uint32_t s)
{
    std::vector<step> steps;
    fso_trans_iterator t(f);
    for (void *x = t.first(s); x != nullptr; x = t.next()) {
        std::vector<uint32_t> L(f->slots.spaceDim(f));
        f->slots.labelsX(f, L.data(), x);
        steps.push_back({L, f->slots.arrStateX(f, x)});
    }
    return steps;
}

std::vector<step> by_handles(fso *f, uint32_t s)
{
    std::vector<step> steps;
    const uint32_t bands = f->slots.spaceDim(f);
    for (uint32_t h = firstTrans_fsobject(f, s); h != 0; h = nextTrans_fsobject(f, h)) {
        std::vector<uint32_t> L(bands), one_by_one(bands);
        labels_fsobject(f, L.data(), h);
        for (uint32_t b = 0; b < bands; b++)
            one_by_one[b] = label_fsobject(f, h, b);
        EXPECT_EQ(one_by_one, L);
        steps.push_back({L, arrState_fsobject(f, h)});
    }
    return steps;
}

// The states reachable from 0, breadth first, through the X slots.
std::vector<uint32_t> reached_states(fso *f)
{
    std::vector<uint32_t> order{0};
    std::vector<bool> seen(1, true);
    for (size_t i = 0; i < order.size(); i++)
        for (const step &st : by_x(f, order[i])) {
            if (st.target >= seen.size())
                seen.resize(st.target + 1);
            if (!seen[st.target]) {
                seen[st.target] = true;
                order.push_back(st.target);
            }
        }
    return order;
}

TEST(FsoOldTraversal, EveryKindWithoutOldSlotsIsWalkedByHandlesAsByItsXSlots)
{
    uint32_t walked = 0;
    for (const fso_kind &kind : fso_kinds()) {
        if (kind.facts.build == nullptr)
            continue;
        SCOPED_TRACE(kind.name);
        qv_test::ErrorRecorder errors;
        fso *source = source_for(kind.facts.made_from);
        ASSERT_NE(source, nullptr);
        fso *f = kind.facts.build(source);
        ASSERT_NE(f, nullptr);
        if (f->slots.firstTrans != nullptr) {   // the kind's own old slots serve the walk
            rm_fsobject(f);
            rm_fsobject(source);
            continue;
        }
        walked++;

        // The shell serves the old slots as one set: a kind that fills some of them
        // but not firstTrans has them bypassed, whatever handles they expect.
        const fso_slots &row = f->slots;
        EXPECT_EQ(row.nextTrans, nullptr);
        EXPECT_EQ(row.firstTransLet, nullptr);
        EXPECT_EQ(row.nextTransLet, nullptr);
        EXPECT_EQ(row.label, nullptr);
        EXPECT_EQ(row.labels, nullptr);
        EXPECT_EQ(row.arrState, nullptr);

        // A record of the kind whose X walks are counted; it borrows the representation.
        counted_slots = f->slots;
        fso_slots counting = f->slots;
        counting.firstTransX = counted_first;
        counting.nextTransX = counted_next;
        fso *g = wrap_fsobject_record(f->surface, f->type, counting, f->nb_states, f->nb_transitions, nullptr);
        ASSERT_NE(g, nullptr);

        const std::vector<uint32_t> states = reached_states(f);
        uint64_t transitions = 0;
        bool numbered_past_count = false;
        x_calls = 0;
        for (uint32_t s : states) {
            const std::vector<step> want = by_x(f, s);
            EXPECT_EQ(by_handles(g, s), want) << "state " << s;
            transitions += want.size();
            numbered_past_count |= s >= f->nb_states;
        }
        // One X call per transition and one more at each state's end; a rescan per step
        // or per label costs the square of state 0's transitions.
        EXPECT_LE(x_calls, 2 * (transitions + states.size())) << transitions << " transitions";

        // The states are the kind's: bases past the state count are walked, a number
        // that is no state has no transition.
        const bool numbered_apart = f->slots.consecutiveStates != nullptr && f->slots.consecutiveStates(f) == 0;
        if (numbered_apart) {
            EXPECT_TRUE(numbered_past_count) << "the fixture reaches no state numbered past the count";
        } else {
            EXPECT_EQ(firstTrans_fsobject(g, f->nb_states), 0u);
        }
        EXPECT_EQ(firstTrans_fsobject(g, 0x3FFFFF), 0u);
        EXPECT_EQ(errors.count(), 0u) << errors.last();

        free_fso_record(g);
        rm_fsobject(f);
        rm_fsobject(source);
    }
    EXPECT_GE(walked, 2u);   // MUL_DIR_4 and AT_DIR_13 at least
}

TEST(FsoOldTraversal, HandlesStayValidWhenTheyAreUsedOutOfOrder)
{
    // Back to an earlier handle after later ones, and across two automata walked in turns:
    // each handle still names its own transition.
    const fso_kind *kind = find_fso_kind(FSO_AT_DIR_13);
    ASSERT_NE(kind, nullptr);
    fso *source = acceptor_source();
    fso *a = kind->facts.build(source);
    fso *b = kind->facts.build(source);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    std::vector<uint32_t> handles;
    for (uint32_t h = firstTrans_fsobject(a, 0); h != 0; h = nextTrans_fsobject(a, h)) {
        handles.push_back(h);
        firstTrans_fsobject(b, 0);   // the other automaton's cursor of the same state
    }
    const std::vector<step> want = by_x(a, 0);
    ASSERT_EQ(handles.size(), want.size());
    for (size_t i = handles.size(); i-- > 0;) {
        EXPECT_EQ(label_fsobject(a, handles[i], 0), want[i].letters[0]);
        EXPECT_EQ(arrState_fsobject(a, handles[i]), want[i].target);
    }
    EXPECT_EQ(nextTrans_fsobject(a, handles.back()), 0u);
    EXPECT_EQ(nextTrans_fsobject(a, handles.front()), handles[1]);
    EXPECT_EQ(label_fsobject(a, 0, 0), 0u);
    EXPECT_EQ(arrState_fsobject(a, 0), QV_NONE);
    rm_fsobject(b);
    rm_fsobject(a);
    rm_fsobject(source);
}

// Two toys of the same counts (3 states, 4 transitions) that share out their transitions
// differently, so that a cursor of one stands elsewhere in the other.
const std::vector<int32_t> kSwitchTypes{0, 0, 1};
const std::vector<fso_toy::edge> kBefore{{0, 1, 0, 1}, {0, 2, 0, 2}, {0, 3, 0, 0}, {1, 4, 0, 2}};
const std::vector<fso_toy::edge> kAfter{{0, 5, 0, 1}, {1, 6, 0, 0}, {1, 7, 0, 1}, {1, 8, 0, 2}};

struct kept_handle {
    uint32_t state;
    uint32_t place;
    uint32_t handle;
};

// Leaves this thread with cursors on state 0's second transition and state 1's first.
std::vector<kept_handle> walk_before_switch(fso *f)
{
    const uint32_t first0 = firstTrans_fsobject(f, 0);
    const uint32_t second0 = nextTrans_fsobject(f, first0);
    const uint32_t first1 = firstTrans_fsobject(f, 1);
    EXPECT_NE(second0, 0u);
    EXPECT_NE(first1, 0u);
    EXPECT_EQ(label_fsobject(f, second0, 0), 2u);
    EXPECT_EQ(arrState_fsobject(f, first1), 2u);
    return {{0, 1, second0}, {1, 0, first1}};
}

// Each handle answers as the automaton now there says through its X slots.
void expect_answers_of(fso *f, const std::vector<kept_handle> &handles)
{
    for (const kept_handle &k : handles) {
        SCOPED_TRACE(testing::Message() << "state " << k.state << " place " << k.place);
        const std::vector<step> want = by_x(f, k.state);
        if (k.place < want.size()) {
            EXPECT_EQ(label_fsobject(f, k.handle, 0), want[k.place].letters[0]);
            EXPECT_EQ(arrState_fsobject(f, k.handle), want[k.place].target);
            EXPECT_EQ(nextTrans_fsobject(f, k.handle) != 0, k.place + 1 < want.size());
        } else {
            EXPECT_EQ(label_fsobject(f, k.handle, 0), 0u);
            EXPECT_EQ(arrState_fsobject(f, k.handle), QV_NONE);
            EXPECT_EQ(nextTrans_fsobject(f, k.handle), 0u);
        }
    }
}

TEST(FsoOldTraversal, AHandleKeptAcrossAFreeAnswersForTheAutomatonMadeAfter)
{
    // Through the allocator: the new record and representation often land where the old
    // ones were, and nothing may tell them apart but the record being another.
    {
        SCOPED_TRACE("freed and made again");
        fso *before = fso_toy::make_toy(kSwitchTypes, kBefore);
        const std::vector<kept_handle> handles = walk_before_switch(before);
        rm_fsobject(before);
        fso *after = fso_toy::make_toy(kSwitchTypes, kAfter);
        expect_answers_of(after, handles);
        rm_fsobject(after);
    }
    // In the same memory for certain: records from a cleared region over one representation
    // whose transitions are replaced in place.
    {
        SCOPED_TRACE("the same memory");
        fso *owner = fso_toy::make_toy(kSwitchTypes, kBefore);
        fso *replacement = fso_toy::make_toy(kSwitchTypes, kAfter);
        fso_toy::toy *a = fso_toy::surface_of(owner);
        const fso_toy::toy *b = fso_toy::surface_of(replacement);
        plmr *pool = init_plmr(4096);
        fso *before = wrap_fsobject_record(a, owner->type, owner->slots, a->nb_states, a->nb_trans, pool);
        ASSERT_NE(before, nullptr);
        const std::vector<kept_handle> handles = walk_before_switch(before);
        clear_plmr(pool);
        std::memcpy(a->first, b->first, 4 * (a->nb_states + 1));
        std::memcpy(a->labels, b->labels, 4 * a->nb_trans);
        std::memcpy(a->targets, b->targets, 4 * a->nb_trans);
        fso *after = wrap_fsobject_record(a, owner->type, owner->slots, a->nb_states, a->nb_trans, pool);
        ASSERT_NE(after, nullptr);
        expect_answers_of(after, handles);
        free_plmr(pool);
        rm_fsobject(replacement);
        rm_fsobject(owner);
    }
}

TEST(FsoOldTraversal, FreeSurfaceOfATagNoKindRegisteredRaisesAndKeepsTheRecord)
{
    constexpr uint32_t unregistered = 7700999;
    ASSERT_EQ(find_fso_kind(unregistered), nullptr);
    fso *f = fso_toy::make_toy({0, 5}, {{0, 1, 0, 1}}, 1, unregistered);
    fso *kept = f;
    qv_test::ErrorRecorder errors;
    free_fso_surface(&f);
    ASSERT_EQ(f, kept);
    EXPECT_EQ(errors.last(), "Unknown underlying object type (7700999)\n");
    EXPECT_EQ(fso_toy::surface_of(f)->count, 1u);
    rm_fsobject(f);
}

}  // namespace fso_old_traversal_test
