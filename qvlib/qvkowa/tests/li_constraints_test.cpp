/*
 * Checks applies_constraints, which takes the constraint stack of a stored node, tests its frames
 * against one event and writes the resulting stack to a working node. Tests go through the same
 * cycle: holding stores a stack in the node set, test runs the event on it, and stack_after reads
 * back what the working node now holds. Many cases are table rows fed to run_rows; others chain
 * the cycle by hand, storing one step's result as the next step's input. The working node is
 * shared by all three helpers, so its result has to be read before the next call to holding or
 * test.
 */
#include "qvkowa/li/li_constraints.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "qvkowa/li/li_engine.h"
#include "qvkowa/li/li_trigset_node.h"
#include "qvkowa/ti/ti.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"

namespace {

// An entry above a frame that tells a later argument from the match still being read. With it, a
// DIST window of 8 to 12 refuses an item at 13; without it, an item at 14 is taken into the same
// match and moves the high side to 16.
constexpr int32_t SEP = CON_MATCH_SEP;
// Stands in an UNLESS frame's label list when the exception consumed nothing, so the list still
// has one entry.
constexpr int32_t NONE_LABEL = CON_UNLESS_NONE;

// The event put to the stack: an item read, a transition that consumes nothing, a match being
// closed, or the final check when an UNLESS closes. The last two are told to the engine through
// flags; nothing is the case with neither a flag nor an item.
enum class when { item, nothing, closing, closing_unless };

// Word positions of an item, with end exclusive: the single word 10 is {10, 11}. Label and id
// matter only to the UNLESS rows, hence the defaults.
struct span {
    uint32_t start;
    uint32_t end;
    uint32_t label = 70;
    uint32_t id = 0;
};

// Twenty words: sentences 0-6, 7-13 and 14-19; paragraphs 0-13 and 14-19.
struct constraint_fixture : ::testing::Test {
    li_engine *engine = init_li_engine();
    ti *lattice = init_ti();
    node_set set{};
    trigset_node node{};

    constraint_fixture()
    {
        // GoogleTest's ASSERT macros cannot be used in a constructor, so a failed set-up is
        // recorded here and the body still runs.
        EXPECT_EQ(init_node_set(&set, engine, nullptr, nullptr), 1);
        EXPECT_EQ(init_trigset_node(&node, engine->pool), 1);
        lattice->nb_words = 20;
        // The loop goes one past the last word, giving 21 entries for 20 words. Position 20 is a
        // legal exclusive end, and its own sentence (3) and paragraph (2) numbers make the end of
        // the last sentence visible as a change of value.
        for (uint32_t w = 0; w <= 20; ++w) {
            lattice->word_sentence.push_back(w < 7 ? 0 : w < 14 ? 1 : w < 20 ? 2 : 3);
            lattice->word_paragraph.push_back(w < 14 ? 0 : w < 20 ? 1 : 2);
        }
    }
    ~constraint_fixture() override
    {
        // The node goes back to the engine's pool and the set was set up with the engine, so both
        // are released before the engine itself.
        release_trigset_node(&node, engine->pool);
        release_node_set(&set);
        rm_ti(lattice, nullptr, 0);
        rm_li_engine(engine, nullptr, 0);
    }
    // A stored node whose constraint stack holds stack (bottom first), the entries from
    // split on in a segment of their own.
    uint32_t holding(const std::vector<int32_t> &stack, size_t split = SIZE_MAX)
    {
        // An empty-stack node is stored first, so the lowest pushed entry has a node below it to
        // refer to.
        clear_trigset_node(&node);
        add_li_state_trigset_node(&node, 0, 0);
        uint32_t below = add_cp_node_node_set(&set, &node);
        clear_trigset_node(&node);
        for (size_t i = 0; i < stack.size(); ++i) {
            // At split the entries so far are stored as one node and the rest are pushed onto a
            // cleared node that refers to it. The default SIZE_MAX is never reached by i, which
            // leaves the whole stack in one segment.
            if (i == split) {
                add_li_state_trigset_node(&node, 0, 0);
                below = add_cp_node_node_set(&set, &node);
                clear_trigset_node(&node);
            }
            push_con_stack_trigset_node(&node, stack[i], &set, below);
        }
        add_li_state_trigset_node(&node, 0, 0);
        return add_cp_node_node_set(&set, &node);
    }
    // Puts a real item in the lattice and hands back its id, for tests in which closing has to
    // look items up by the ids a frame has gathered.
    uint32_t add_item(uint32_t label, uint32_t start, uint32_t end)
    {
        ti_item *item = get_ti_item(lattice);
        item->label = label;
        item->start = start;
        item->end = end;
        EXPECT_EQ(add_item_ti(lattice, item), 1);
        return item->id;
    }
    int test(uint32_t popped, when w, const ti_item *item)
    {
        // holding leaves its last segment in this same node, so it must be emptied before the
        // result is written to it.
        clear_trigset_node(&node);
        // Both flags are set on every call, so at most one is up, and the item is passed on only
        // for when::item. The flags are lowered again afterwards because they live in the engine,
        // not in the call.
        engine->closing_match = w == when::closing ? 1 : 0;
        engine->closing_unless = w == when::closing_unless ? 1 : 0;
        int ok = applies_constraints(nullptr, lattice, w == when::item ? item : nullptr, &set, &node, popped, engine);
        engine->closing_match = 0;
        engine->closing_unless = 0;
        return ok;
    }
    // The working node's stack after a test, bottom first.
    std::vector<int32_t> stack_after()
    {
        // The flattening works on a stored node, so the working node is first given a state and
        // added to the set. That changes the node: checks on its own fields, such as con_len, have
        // to come before this call.
        add_li_state_trigset_node(&node, 0, 0);
        const uint32_t id = add_cp_node_node_set(&set, &node);
        dl_tab *t = init_dl_tab(4);
        const uint32_t n = flat_con_stack_node_set(t, &set, id);
        // The values are copied out before the table that owns them is freed.
        std::vector<int32_t> v(t->values, t->values + n);
        free_dl_tab(t);
        // The flattened stack comes top first, so it is reversed to compare with the rows, which
        // are written bottom first.
        return {v.rbegin(), v.rend()};
    }
};

using LiConstraints = constraint_fixture;

// One case: a stack, an event, and the expected verdict and stack. An empty item means that a null
// item is passed.
struct row {
    const char *what;
    std::vector<int32_t> stack;   // bottom first
    when event;
    std::optional<span> item;
    bool accepted;
    std::vector<int32_t> after;   // when accepted
};

// Stores each row's stack afresh, so rows do not build on one another, and uses EXPECT so that one
// failing row does not hide the rest.
void run_rows(constraint_fixture &f, const std::vector<row> &rows)
{
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        const uint32_t id = f.holding(r.stack);
        // This item is never added to the lattice. That is enough here because the rows need only
        // its positions, label and id; ids such as 9 and 11 are merely noted in the frame.
        ti_item item{};
        if (r.item) {
            item.id = r.item->id;
            item.label = r.item->label;
            item.start = r.item->start;
            item.end = r.item->end;
        }
        const int ok = f.test(id, r.event, r.item ? &item : nullptr);
        EXPECT_EQ(ok, r.accepted ? 1 : 0);
        // The stack is compared only when acceptance was both expected and given; a rejected event
        // leaves nothing that the rows make a promise about.
        if (ok == 1 && r.accepted) {
            EXPECT_EQ(f.stack_after(), r.after);
        }
    }
}

// An item belongs to the sentence of its words, not of its exclusive end: 5-7 covers words 5 and 6
// and binds sentence 0, although position 7 already starts sentence 1. The item 5-9 covers words
// on both sides of that boundary and is refused.
TEST_F(LiConstraints, SentenceAndParagraphFrames)
{
    run_rows(*this, {
        {"SENT binds the first item's sentence", {CON_SENT_OPEN, SEP}, when::item, span{2, 3}, true, {CON_SENT, 0, SEP}},
        {"an item ending its sentence", {CON_SENT_OPEN}, when::item, span{5, 7}, true, {CON_SENT, 0}},
        {"same sentence", {CON_SENT, 0, SEP}, when::item, span{5, 6}, true, {CON_SENT, 0, SEP}},
        {"next sentence dropped", {CON_SENT, 0, SEP}, when::item, span{8, 9}, false, {}},
        {"an item across a boundary never opens SENT", {CON_SENT_OPEN}, when::item, span{5, 9}, false, {}},
        {"nor satisfies a bound SENT", {CON_SENT, 1}, when::item, span{6, 8}, false, {}},
        {"closing keeps SENT", {CON_SENT, 1, SEP}, when::closing, {}, true, {CON_SENT, 1, SEP}},
        {"nothing consumed under SENT", {CON_SENT, 1}, when::nothing, {}, false, {}},
        {"PARA binds the paragraph", {CON_PARA_OPEN}, when::item, span{10, 12}, true, {CON_PARA, 0}},
        {"PARA in the same paragraph", {CON_PARA, 0}, when::item, span{2, 3}, true, {CON_PARA, 0}},
        {"PARA in the next paragraph", {CON_PARA, 0}, when::item, span{15, 16}, false, {}},
        {"an item across paragraphs", {CON_PARA_OPEN}, when::item, span{13, 15}, false, {}},
    });
}

// The recorded start only moves forward: from 4, an item at 9 makes it 9, one at 4 leaves it, and
// one at 3 is refused.
TEST_F(LiConstraints, OrderFrames)
{
    run_rows(*this, {
        {"ORD records the start", {CON_ORD_OPEN}, when::item, span{4, 5}, true, {CON_ORD, 4}},
        {"equal start passes", {CON_ORD, 4}, when::item, span{4, 6}, true, {CON_ORD, 4}},
        {"earlier start fails", {CON_ORD, 4}, when::item, span{3, 4}, false, {}},
        {"later start moves on", {CON_ORD, 4}, when::item, span{9, 10}, true, {CON_ORD, 9}},
        {"closing keeps ORD", {CON_ORD, 9}, when::closing, {}, true, {CON_ORD, 9}},
        // Positions compare unsigned: a bound past 2^31 is above every real start.
        {"unsigned bound", {CON_ORD, INT32_MIN}, when::item, span{5, 6}, false, {}},
    });
}

TEST_F(LiConstraints, DistanceWindow)
{
    // DIST_2 around a one-word item at 10: starts 8 to 12 pass, 7 and 13 fail.
    run_rows(*this, {
        {"window 8-12", {CON_DIST_OPEN, 2, SEP}, when::item, span{10, 11}, true, {CON_DIST, 2, 8, 12, SEP}},
        {"low bound stops at 0", {CON_DIST_OPEN, 2}, when::item, span{1, 2}, true, {CON_DIST, 2, 0, 3}},
        {"7 fails", {CON_DIST, 2, 8, 12, SEP}, when::item, span{7, 8}, false, {}},
        {"8 narrows the high side", {CON_DIST, 2, 8, 12, SEP}, when::item, span{8, 9}, true, {CON_DIST, 2, 8, 10, SEP}},
        {"10 keeps the window", {CON_DIST, 2, 8, 12, SEP}, when::item, span{10, 11}, true, {CON_DIST, 2, 8, 12, SEP}},
        {"12 raises the low side", {CON_DIST, 2, 8, 12, SEP}, when::item, span{12, 13}, true, {CON_DIST, 2, 10, 12, SEP}},
        {"13 fails", {CON_DIST, 2, 8, 12, SEP}, when::item, span{13, 14}, false, {}},
        // Without a later separator the item belongs to the match that set the window.
        {"same match moves the high side", {CON_DIST, 2, 8, 12}, when::item, span{14, 15}, true, {CON_DIST, 2, 8, 16}},
        {"closing keeps DIST", {CON_DIST, 2, 8, 12, SEP}, when::closing, {}, true, {CON_DIST, 2, 8, 12, SEP}},
        {"nothing consumed", {CON_DIST_OPEN, 2}, when::nothing, {}, false, {}},
    });
}

TEST_F(LiConstraints, SentenceCountWindow)
{
    // The two numbers after N are sentence numbers, not word positions. With N = 1, an item in
    // sentence 1 gives 0 to 1. A later argument in sentence 0 pulls the high side down to 0, while
    // an item in sentence 2 that still belongs to the same match raises it to 2.
    run_rows(*this, {
        {"SENT_1 over sentence 1", {CON_SENTN_OPEN, 1, SEP}, when::item, span{8, 9}, true, {CON_SENTN, 1, 0, 1, SEP}},
        {"sentence 2 is out", {CON_SENTN, 1, 0, 1, SEP}, when::item, span{15, 16}, false, {}},
        {"sentence 0 narrows", {CON_SENTN, 1, 0, 1, SEP}, when::item, span{3, 4}, true, {CON_SENTN, 1, 0, 0, SEP}},
        {"same match", {CON_SENTN, 1, 0, 1}, when::item, span{15, 16}, true, {CON_SENTN, 1, 0, 2}},
    });
}

TEST_F(LiConstraints, SentenceStartAndEndWindows)
{
    // These windows hang on a sentence boundary rather than on the item. For N = 2, sentence 1
    // starts at 7 and gives 7 to 9, and sentence 0 stops at 7 and gives 5 to 7 at its end. A later
    // argument must fit inside as a whole: 8-9 passes in 7 to 9, 8-10 does not. With N = 30 the
    // low side stops at 0 and the high side is 30, past the twenty words.
    run_rows(*this, {
        // The sentence is read at the item's end position.
        {"start of sentence 1", {CON_SENTSTART_OPEN, 2}, when::item, span{7, 8}, true, {CON_SENTSTART, 2, 7, 9}},
        {"too far from the start", {CON_SENTSTART_OPEN, 2}, when::item, span{10, 11}, false, {}},
        {"N reaching the end", {CON_SENTSTART_OPEN, 5}, when::item, span{1, 2}, true, {CON_SENTSTART, 5, 0, 5}},
        {"first sentence", {CON_SENTSTART_OPEN, 2}, when::item, span{0, 3}, true, {CON_SENTSTART, 2, 0, 2}},
        {"later argument inside", {CON_SENTSTART, 2, 7, 9, SEP}, when::item, span{8, 9}, true,
         {CON_SENTSTART, 2, 7, 9, SEP}},
        {"later argument past it", {CON_SENTSTART, 2, 7, 9, SEP}, when::item, span{8, 10}, false, {}},
        {"end of sentence 0", {CON_SENTEND_OPEN, 2}, when::item, span{5, 6}, true, {CON_SENTEND, 2, 5, 7}},
        {"sentence goes on", {CON_SENTEND_OPEN, 2}, when::item, span{3, 4}, false, {}},
        {"near the text's end", {CON_SENTEND_OPEN, 3}, when::item, span{18, 19}, true, {CON_SENTEND, 3, 17, 20}},
        {"N past the text", {CON_SENTEND_OPEN, 30}, when::item, span{2, 3}, true, {CON_SENTEND, 30, 0, 30}},
        {"later argument inside the end", {CON_SENTEND, 2, 5, 7, SEP}, when::item, span{6, 7}, true,
         {CON_SENTEND, 2, 5, 7, SEP}},
        {"later argument before it", {CON_SENTEND, 2, 5, 7, SEP}, when::item, span{4, 5}, false, {}},
    });
}

// A match closed before any item leaves the window operators' frames open and accepted.
TEST_F(LiConstraints, EmptyWindowArgumentsAreAccepted)
{
    for (int32_t opener : {CON_DIST_OPEN, CON_SENTN_OPEN, CON_SENTSTART_OPEN, CON_SENTEND_OPEN}) {
        SCOPED_TRACE(opener);
        // The frame keeps its opening code and its N, so the first item of a later argument can
        // still set the window.
        run_rows(*this, {{"closing", {opener, 3, SEP}, when::closing, {}, true, {opener, 3, SEP}}});
    }
    // SENT and ORD have no such case: an argument without items cannot place them.
    run_rows(*this, {
        {"empty SENT", {CON_SENT_OPEN, SEP}, when::closing, {}, false, {}},
        {"empty ORD", {CON_ORD_OPEN, SEP}, when::closing, {}, false, {}},
    });
}

// While the first argument is being read, BEFORE follows the end of its latest item and AFTER
// keeps the start of its first. Closing turns the _FIRST frame into the final one with that
// position. From then on BEFORE 5 wants items starting at 5 or later, and AFTER 6 wants items
// ending at 6 or earlier, so touching the first argument is allowed in both.
TEST_F(LiConstraints, BeforeAndAfter)
{
    run_rows(*this, {
        {"BEFORE follows the first argument", {CON_BEFORE_OPEN}, when::item, span{3, 5}, true, {CON_BEFORE_FIRST, 5}},
        {"to its last item", {CON_BEFORE_FIRST, 5}, when::item, span{5, 6}, true, {CON_BEFORE_FIRST, 6}},
        {"closing fixes the end", {CON_BEFORE_FIRST, 5, SEP}, when::closing, {}, true, {CON_BEFORE, 5, SEP}},
        {"later item at 5", {CON_BEFORE, 5, SEP}, when::item, span{5, 6}, true, {CON_BEFORE, 5, SEP}},
        {"later item at 4", {CON_BEFORE, 5, SEP}, when::item, span{4, 5}, false, {}},
        {"nothing consumed", {CON_BEFORE, 5}, when::nothing, {}, true, {CON_BEFORE, 5}},
        {"AFTER keeps the first start", {CON_AFTER_OPEN}, when::item, span{6, 8}, true, {CON_AFTER_FIRST, 6}},
        {"through the first argument", {CON_AFTER_FIRST, 6}, when::item, span{8, 9}, true, {CON_AFTER_FIRST, 6}},
        {"closing fixes the start", {CON_AFTER_FIRST, 6}, when::closing, {}, true, {CON_AFTER, 6}},
        {"later item ending at 6", {CON_AFTER, 6, SEP}, when::item, span{4, 6}, true, {CON_AFTER, 6, SEP}},
        {"later item ending at 7", {CON_AFTER, 6, SEP}, when::item, span{5, 7}, false, {}},
    });
}

// An item is refused in either state, while an event without one turns the open frame into CON_NOT
// and leaves CON_NOT as it is.
TEST_F(LiConstraints, NotAcceptsOnlyWhatConsumesNothing)
{
    run_rows(*this, {
        {"open, nothing", {CON_NOT_OPEN, SEP}, when::nothing, {}, true, {CON_NOT, SEP}},
        {"open, closing", {CON_NOT_OPEN}, when::closing, {}, true, {CON_NOT}},
        {"in progress, nothing", {CON_NOT}, when::nothing, {}, true, {CON_NOT}},
        {"open, item", {CON_NOT_OPEN}, when::item, span{1, 2}, false, {}},
        {"in progress, item", {CON_NOT, SEP}, when::item, span{1, 2}, false, {}},
    });
}

// The frame goes through four stages: open, _FIRST while the exception's labels are gathered,
// _REST once the exception is closed, then the full frame at the first argument item. The full
// layout is a label count and labels, a bound count and bounds, and an item count and ids. So 1,
// 71, 0, 2, 9, 11 reads as one label, no bounds yet, and two items with ids 9 and 11.
TEST_F(LiConstraints, UnlessFramesGatherLabelsAndArgumentItems)
{
    run_rows(*this, {
        {"first exception item", {CON_UNLESS_OPEN, SEP}, when::item, span{1, 2, 71, 0}, true,
         {CON_UNLESS_FIRST, 1, 71, SEP}},
        {"no exception item", {CON_UNLESS_OPEN, SEP}, when::nothing, {}, true, {CON_UNLESS_FIRST, 1, NONE_LABEL, SEP}},
        {"second exception item", {CON_UNLESS_FIRST, 1, 71}, when::item, span{2, 3, 72, 1}, true,
         {CON_UNLESS_FIRST, 2, 71, 72}},
        {"after none, no label", {CON_UNLESS_FIRST, 1, NONE_LABEL}, when::item, span{2, 3, 72, 1}, true,
         {CON_UNLESS_FIRST, 1, NONE_LABEL}},
        {"exception closed", {CON_UNLESS_FIRST, 2, 71, 72, SEP}, when::closing, {}, true,
         {CON_UNLESS_REST, 2, 71, 72, SEP}},
        {"first argument item", {CON_UNLESS_REST, 1, 71, SEP}, when::item, span{4, 5, 73, 9}, true,
         {CON_UNLESS, 1, 71, 0, 1, 9, SEP}},
        {"next argument item", {CON_UNLESS, 1, 71, 0, 1, 9}, when::item, span{5, 6, 73, 11}, true,
         {CON_UNLESS, 1, 71, 0, 2, 9, 11}},
        {"nothing consumed", {CON_UNLESS, 1, 71, 0, 1, 9}, when::nothing, {}, false, {}},
        {"closing without items", {CON_UNLESS, 1, 71, 2, 3, 4, 0}, when::closing, {}, true,
         {CON_UNLESS, 1, 71, 2, 3, 4, 0}},
    });
}

// The final UNLESS test over real lattice items: argument matches at 2-3 and 9-10 fail
// exactly when the exception's label sequence lies between them.
TEST_F(LiConstraints, UnlessFailsOnAnExceptionBetweenItsArguments)
{
    // The arguments leave the stretch from 3 to 9 between them. Labels 80 and 81 are adjacent
    // inside it, so they can also be found as a two-label sequence; 82 lies past the second
    // argument.
    const uint32_t a = add_item(73, 2, 3);
    const uint32_t b = add_item(74, 9, 10);
    add_item(80, 5, 6);
    add_item(81, 6, 7);
    add_item(82, 11, 12);

    // Build the frame the way the walk does: first argument, close, second argument, close.
    uint32_t id = holding({CON_UNLESS_REST, 1, 80, SEP});
    ti_item *ia = get_item_at_ti(lattice, a);
    ti_item *ib = get_item_at_ti(lattice, b);
    ASSERT_EQ(test(id, when::item, ia), 1);
    std::vector<int32_t> s = stack_after();
    ASSERT_EQ(test(holding(s), when::closing, nullptr), 1);
    s = stack_after();
    // Closing looked up the gathered item and replaced its id with the match's start and end: two
    // bounds, 2 and 3, and an item count back at 0.
    EXPECT_EQ(s, (std::vector<int32_t>{CON_UNLESS, 1, 80, 2, 2, 3, 0, SEP}));
    ASSERT_EQ(test(holding(s), when::item, ib), 1);
    ASSERT_EQ(test(holding(stack_after()), when::closing, nullptr), 1);
    s = stack_after();
    // The second match appends its own pair, giving four bounds, 2-3 and 9-10, with the item list
    // empty again.
    EXPECT_EQ(s, (std::vector<int32_t>{CON_UNLESS, 1, 80, 4, 2, 3, 9, 10, 0, SEP}));

    struct verdict {
        const char *what;
        std::vector<int32_t> labels;
        bool accepted;
    };
    for (const verdict &v : std::vector<verdict>{
             {"exception between", {80}, false},
             {"two-label exception between", {80, 81}, false},
             {"exception after the last argument", {82}, true},
             {"exception absent", {83}, true},
             {"exception that consumed nothing", {NONE_LABEL}, true},
         }) {
        SCOPED_TRACE(v.what);
        // The frame is written out directly in the form just reached by the walk, so only the
        // label list varies between verdicts.
        std::vector<int32_t> frame = {CON_UNLESS, static_cast<int32_t>(v.labels.size())};
        frame.insert(frame.end(), v.labels.begin(), v.labels.end());
        frame.insert(frame.end(), {4, 2, 3, 9, 10, 0, SEP});
        const uint32_t at = holding(frame);
        EXPECT_EQ(test(at, when::closing_unless, nullptr), v.accepted ? 1 : 0);
        if (v.accepted) {
            EXPECT_EQ(stack_after(), frame);   // written back unchanged
        }
    }
    // No recorded bounds: nothing to look between.
    EXPECT_EQ(test(holding({CON_UNLESS, 1, 80, 0, 0}), when::closing_unless, nullptr), 1);
    // Argument matches in the other order give the same stretch.
    EXPECT_EQ(test(holding({CON_UNLESS, 1, 80, 4, 9, 10, 2, 3, 0}), when::closing_unless, nullptr), 0);
}

// Closing an UNLESS re-tests only UNLESS frames: an enclosing SENT keeps its state.
TEST_F(LiConstraints, ClosingAnUnlessLeavesEnclosingFrames)
{
    // The UNLESS frame has no bounds and its exception consumed nothing, so it passes by itself
    // and the row shows only that SENT comes through untouched.
    run_rows(*this, {{"SENT around UNLESS", {CON_SENT, 1, SEP, CON_UNLESS, 1, NONE_LABEL, 0, 0, SEP},
                      when::closing_unless, {}, true, {CON_SENT, 1, SEP, CON_UNLESS, 1, NONE_LABEL, 0, 0, SEP}}});
}

// Every frame of the stack is tested, bottom to top, whatever segments it is spread over.
TEST_F(LiConstraints, NestedFramesAcrossSegments)
{
    const std::vector<int32_t> stack = {CON_SENT_OPEN, SEP, CON_DIST_OPEN, 2, SEP};
    // The splits fall between SENT and its separator, between the two frames, and between DIST's N
    // and its separator; SIZE_MAX keeps everything in one segment.
    for (size_t split : {size_t{1}, size_t{2}, size_t{4}, SIZE_MAX}) {
        SCOPED_TRACE(split);
        const uint32_t id = holding(stack, split);
        ti_item item{};
        item.start = 10;
        item.end = 11;
        ASSERT_EQ(test(id, when::item, &item), 1);
        EXPECT_EQ(stack_after(), (std::vector<int32_t>{CON_SENT, 1, SEP, CON_DIST, 2, 8, 12, SEP}));
        // The bound stack has eight entries instead of five, so the same split points now cut
        // inside frames: 1 parts SENT from its sentence number and 4 parts DIST from its N.
        const uint32_t bound = holding(stack_after(), split);
        struct probe {
            uint32_t start;
            int accepted;
        };
        // The stored node is used for all three probes, so a test must not alter it. Word 13 is
        // still in sentence 1, which means only the distance window can refuse it.
        for (probe p : {probe{12, 1}, probe{3, 0} /* SENT */, probe{13, 0} /* DIST */}) {
            item.start = p.start;
            item.end = p.start + 1;
            EXPECT_EQ(test(bound, when::item, &item), p.accepted) << p.start;
        }
    }
}

// When no frame changes, the new node links the popped node's stack instead of a copy.
TEST_F(LiConstraints, UnchangedStackIsShared)
{
    const uint32_t id = holding({CON_SENT, 0, SEP, CON_BEFORE, 2}, 3);
    ti_item item{};
    item.start = 3;
    item.end = 4;
    ASSERT_EQ(test(id, when::item, &item), 1);
    // The working node has no entries of its own, yet cons_size is 5 because it counts the entries
    // reached through prev_con as well. The stored stack is itself in two segments, and linking to
    // its top node covers both.
    EXPECT_EQ(node.con_len, 0u);
    EXPECT_EQ(node.h.prev_con, static_cast<int32_t>(id));
    EXPECT_EQ(node.h.cons_size, 5);

    // The item starts at 3, so ORD moves from 1 to 3. One changed frame is enough for the stack to
    // be written out in full, with no link to the popped node.
    ASSERT_EQ(test(holding({CON_ORD, 1}), when::item, &item), 1);   // changed: one own segment
    EXPECT_EQ(node.h.prev_con, TRIGSET_NODE_NONE);
    EXPECT_EQ(node.con_len, 2u);
    EXPECT_EQ(node.h.cons_size, 2);
}

TEST_F(LiConstraints, UnknownEntriesRaiseAndAreSkipped)
{
    qv_error_trap trap{};
    set_qv_error_trap(&trap);
    const uint32_t id = holding({12345, CON_NOT_OPEN});
    // The unknown entry raises one error and is left out of the new stack, but the walk goes on:
    // NOT_OPEN above it is still tested and becomes NOT.
    EXPECT_EQ(test(id, when::nothing, nullptr), 1);
    unset_qv_error_trap(&trap);
    EXPECT_EQ(trap.nb_errors, 1u);
    EXPECT_NE(std::string(trap.first).find("unrecognized constraints in the stack"), std::string::npos) << trap.first;
    EXPECT_NE(std::string(trap.first).find("applies_constraints"), std::string::npos);
    EXPECT_EQ(stack_after(), (std::vector<int32_t>{CON_NOT}));

    // A frame cut short by the stack's end cannot be tested: it raises and rejects.
    set_qv_error_trap(&trap);
    ti_item item{};
    item.start = 9;
    item.end = 10;
    // DIST lacks its high side, UNLESS announces three labels but holds one, and UNLESS_FIRST has
    // a negative label count. The counts come from the stack itself, so they have to be checked
    // before they are used to step over entries.
    EXPECT_EQ(test(holding({CON_DIST, 2, 8}), when::item, &item), 0);
    EXPECT_EQ(test(holding({CON_UNLESS, 3, 70}), when::item, &item), 0);
    EXPECT_EQ(test(holding({CON_UNLESS_FIRST, -1}), when::item, &item), 0);
    unset_qv_error_trap(&trap);
    EXPECT_EQ(trap.nb_errors, 3u);
}

}  // namespace
