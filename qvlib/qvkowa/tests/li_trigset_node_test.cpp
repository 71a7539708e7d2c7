/*
 * Exercises the store in which a matcher's walk keeps its nodes. A working node is cleared, filled
 * by pushing onto or copying from the stacks of a stored node, and then added to the store, which
 * answers with its id. Each record holds only its own part of the operation, memory and constraint
 * stacks and links to an earlier record for the rest, so reading a whole stack means following a
 * chain. The tables behind the store belong to the engine and are used again by the next walk, so
 * the store has to be released before the engine is. Expected errors are caught by a trap set
 * around the failing call.
 */
#include "qvkowa/li/li_trigset_node.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qvkowa/li/li.h"
#include "qvkowa/li/li_constraints.h"
#include "qvkowa/li/li_engine.h"
#include "qvkowa/ti/ti.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvtest/qv_test_support.h"

namespace {

// Signed like the header links it is compared with; in a link it means that there is nothing
// below.
constexpr int32_t kNone = TRIGSET_NODE_NONE;
// The answer of a failed add, unsigned as node ids are.
constexpr uint32_t kNoNode = 100000000;

// One walk's store over a fresh engine, with one working node.
struct node_fixture : ::testing::Test {
    // Made in the member initialiser, so that it exists before the constructor body draws on its
    // pool.
    li_engine *engine = init_li_engine();
    node_set set{};
    trigset_node node{};

    node_fixture()
    {
        // No rule set and no stream are given, so this store prints nothing.
        EXPECT_EQ(init_node_set(&set, engine, nullptr, nullptr), 1);
        EXPECT_EQ(init_trigset_node(&node, engine->pool), 1);
    }
    ~node_fixture() override
    {
        // The engine goes last, because the working node returns its tables to the engine's pool
        // and the store works on the engine's tables.
        release_trigset_node(&node, engine->pool);
        release_node_set(&set);
        rm_li_engine(engine, nullptr, 0);
    }
    uint32_t store()
    {
        // The id is the word offset of the new record: the first is 0 and the next starts where
        // that record ends.
        uint32_t id = add_cp_node_node_set(&set, &node);
        EXPECT_NE(id, kNoNode);
        return id;
    }
    // A node on top of from: its memory and constraint stacks linked, the given pushes.
    uint32_t child(uint32_t from, std::vector<int32_t> ops, std::vector<int32_t> mem, std::vector<int32_t> con)
    {
        clear_trigset_node(&node);
        // The operation stack is copied rather than linked: a node without kinds of its own
        // repeats those of from, along with their link.
        if (ops.empty())
            cp_op_stack_trigset_node(&node, &set, from);
        for (int32_t k : ops)   // the first pushed kind links to from, which holds the rest
            push_op_stack_trigset_node(&node, from, k);
        // Sets the link to the memory below, which a child without own values needs too. The
        // constraints are handled the same way.
        cp_mem_stack_trigset_node(&node, &set, from);
        for (int32_t v : mem)
            push_mem_stack_trigset_node(&node, v, &set, from);
        cp_con_stack_trigset_node(&node, &set, from);
        for (int32_t v : con)
            push_con_stack_trigset_node(&node, v, &set, from);
        // One pair of li_state 1 and node id 0; a root has li_state 0 instead.
        add_li_state_trigset_node(&node, 1, 0);
        return store();
    }
    uint32_t root()
    {
        clear_trigset_node(&node);
        add_li_state_trigset_node(&node, 0, 0);
        return store();
    }
    // Reads the working node, not a stored one, and only its own segment; own_con does the same
    // for constraints.
    std::vector<int32_t> ops() const { return {node.ops->values, node.ops->values + node.op_len}; }
    std::vector<int32_t> own_con() const { return {node.con->values, node.con->values + node.con_len}; }
    // The whole memory stack of a stored node across its links, last pushed value first. The
    // returned count says how much of the table is filled.
    std::vector<int32_t> flat_mem(uint32_t id)
    {
        dl_tab *t = init_dl_tab(4);
        uint32_t n = flat_mem_stack_node_set(t, &set, id);
        std::vector<int32_t> v(t->values, t->values + n);
        free_dl_tab(t);
        return v;
    }
    // The same for the constraint stack, again with the last pushed entry first.
    std::vector<int32_t> flat_con(uint32_t id)
    {
        dl_tab *t = init_dl_tab(4);
        uint32_t n = flat_con_stack_node_set(t, &set, id);
        std::vector<int32_t> v(t->values, t->values + n);
        free_dl_tab(t);
        return v;
    }
};

using TrigsetNode = node_fixture;

TEST_F(TrigsetNode, ClearedNodeHasNoLinksAndAnyField)
{
    // Fields are dirtied first, so that the checks below show the clearing and not the state of a
    // new node.
    node.h.type = 5;
    node.h.reg2 = 9;
    node.op_len = 3;
    add_li_state_trigset_node(&node, 4, 4);
    clear_trigset_node(&node);
    EXPECT_EQ(node.h.type, 0);
    EXPECT_EQ(node.h.reg2, 0);
    EXPECT_EQ(node.h.prev_op, kNone);
    EXPECT_EQ(node.h.prev_mem, kNone);
    EXPECT_EQ(node.h.prev_con, kNone);
    // No field set stands for any field.
    EXPECT_EQ(node.h.field, kNone);
    // The four lengths are unsigned, so a sum of 0 means that each one is 0.
    EXPECT_EQ(node.nb_pairs + node.op_len + node.mem_len + node.con_len, 0u);
}

TEST_F(TrigsetNode, RecordsAreLaidOutAtTheirIdsWithPairsInThePairTable)
{
    const uint32_t a = root();
    EXPECT_EQ(a, 0u);
    clear_trigset_node(&node);
    push_op_stack_trigset_node(&node, a, TN_IN_MATCH);
    push_mem_stack_trigset_node(&node, 100000100, &set, a);
    push_mem_stack_trigset_node(&node, 7, &set, a);
    push_con_stack_trigset_node(&node, CON_SENT_OPEN, &set, a);
    node.h.reg1 = 3;
    node.h.field = 2;
    add_li_state_trigset_node(&node, 11, 0);
    // A second pair, pointing at node a, whose id is 0; it accounts for the second 0 in the pair
    // list read back below.
    add_li_state_trigset_node(&node, 12, a);
    const uint32_t b = store();
    // The root has only its 15 header words, so the next record starts at 15.
    EXPECT_EQ(b, TRIGSET_NODE_HEADER_WORDS);   // the root has empty segments
    // 15 header words, one op, two mem values, one constraint offset.
    EXPECT_EQ(set.used, b + 15 + 1 + 2 + 1);
    // The sizes are indexed by node id and hold the record length, 15 + 1 + 2 + 1.
    EXPECT_EQ(set.sizes->values[b], 19);
    const trigset_node_header *h = header_node_set(&set, b);
    EXPECT_EQ(h->type, TN_IN_MATCH);
    EXPECT_EQ(h->prev_op, 0);
    EXPECT_EQ(h->op_size, 1);
    EXPECT_EQ(h->mem_size, 2);
    EXPECT_EQ(h->con_size, 1);
    // Counts the entries of the whole chain, while con_size counts the node's own; they agree here
    // because the root has none.
    EXPECT_EQ(h->cons_size, 1);
    EXPECT_EQ(h->reg1, 3);
    EXPECT_EQ(h->field, 2);
    EXPECT_EQ(word_node_set(&set, b, TN_FIELD), 2);
    const int32_t *pairs = li_states_node_set(&set, b);
    // The list has no length word: pairs of state and node id follow each other until kNone.
    EXPECT_EQ((std::vector<int32_t>(pairs, pairs + 5)), (std::vector<int32_t>{11, 0, 12, 0, kNone}));
    dl_tab *t = init_dl_tab(1);
    // Returns the number of pairs, not of values, so with 2 pairs the end mark is at index 4.
    EXPECT_EQ(get_li_states_node_set(t, &set, b), 2u);
    EXPECT_EQ(t->values[4], kNone);
    EXPECT_EQ(get_li_states_node_set(t, &set, a), 1u);
    EXPECT_EQ((std::vector<int32_t>(t->values, t->values + 3)), (std::vector<int32_t>{0, 0, kNone}));
    free_dl_tab(t);
    EXPECT_EQ(flat_mem(b), (std::vector<int32_t>{7, 100000100}));
    EXPECT_EQ(flat_con(b), (std::vector<int32_t>{CON_SENT_OPEN}));
}

// A root, a node with one own kind, and one with two: popping gives back exactly what lies
// below.
TEST_F(TrigsetNode, PoppingTheOperationStackRestoresTheNodeBelow)
{
    const uint32_t r = root();
    const uint32_t one = child(r, {TN_IN_SENT}, {}, {});
    // Two kinds in one record: node two holds both and links to node one, which links to the root.
    const uint32_t two = child(one, {TN_IN_MATCH, TN_IN_MATCH_PUSH}, {}, {});
    ASSERT_EQ(header_node_set(&set, two)->op_size, 2);

    clear_trigset_node(&node);
    // With two own kinds the first stays in the segment, so the link does not move.
    ASSERT_EQ(pop_op_stack_trigset_node(&node, &set, two), 1);
    EXPECT_EQ(ops(), (std::vector<int32_t>{TN_IN_MATCH}));
    EXPECT_EQ(node.h.type, TN_IN_MATCH);
    EXPECT_EQ(node.h.prev_op, static_cast<int32_t>(one));   // the same link

    const uint32_t popped_once = store();
    clear_trigset_node(&node);
    // The only own kind goes, so the node takes over the kinds and the link of node one, instead
    // of linking to it with an empty segment.
    ASSERT_EQ(pop_op_stack_trigset_node(&node, &set, popped_once), 1);
    EXPECT_EQ(ops(), (std::vector<int32_t>{TN_IN_SENT}));   // node one's kind and link
    EXPECT_EQ(node.h.type, TN_IN_SENT);
    EXPECT_EQ(node.h.prev_op, static_cast<int32_t>(r));

    clear_trigset_node(&node);
    ASSERT_EQ(pop_op_stack_trigset_node(&node, &set, one), 1);
    EXPECT_EQ(node.op_len, 0u);   // the root's empty stack
    EXPECT_EQ(node.h.type, TN_DEFAULT);
    EXPECT_EQ(node.h.prev_op, kNone);

    clear_trigset_node(&node);
    // Popping an empty operation stack succeeds and leaves it empty, whereas an empty constraint
    // stack raises an error.
    ASSERT_EQ(pop_op_stack_trigset_node(&node, &set, r), 1);   // nothing below the root
    EXPECT_EQ(node.h.prev_op, kNone);

    clear_trigset_node(&node);
    // A copy keeps the segment, the top kind and the link as they are in node two.
    ASSERT_EQ(cp_op_stack_trigset_node(&node, &set, two), 1);
    EXPECT_EQ(ops(), (std::vector<int32_t>{TN_IN_MATCH, TN_IN_MATCH_PUSH}));
    EXPECT_EQ(node.h.type, TN_IN_MATCH_PUSH);
    EXPECT_EQ(node.h.prev_op, static_cast<int32_t>(one));
}

TEST_F(TrigsetNode, ReplacingTheTopNeedsAnOwnSegment)
{
    const uint32_t r = root();
    const uint32_t a = child(r, {TN_IN_MATCH, TN_ALIGNED_MATCH_1}, {}, {});
    clear_trigset_node(&node);
    // Only the top kind is exchanged; TN_IN_MATCH below it stays.
    ASSERT_EQ(replace_op_stack_trigset_node(&node, &set, a, TN_ALIGNED), 1);
    EXPECT_EQ(ops(), (std::vector<int32_t>{TN_IN_MATCH, TN_ALIGNED}));
    EXPECT_EQ(node.h.type, TN_ALIGNED);

    qv_error_trap trap{};
    set_qv_error_trap(&trap);
    clear_trigset_node(&node);
    // The root has no kind of its own to replace, so the call gives 0 and raises one error that
    // names the function.
    EXPECT_EQ(replace_op_stack_trigset_node(&node, &set, r, TN_ALIGNED), 0);
    unset_qv_error_trap(&trap);
    EXPECT_EQ(trap.nb_errors, 1u);
    EXPECT_NE(std::string(trap.first).find("Incorrect op stack size"), std::string::npos) << trap.first;
    EXPECT_NE(std::string(trap.first).find("replace_op_stack_trigset_node"), std::string::npos);
}

// Nodes without own memory values are skipped by later links, so a chain never holds an
// empty segment and the flattened stack reads top first.
TEST_F(TrigsetNode, MemoryChainsSkipNodesWithoutOwnValues)
{
    const uint32_t r = root();
    const uint32_t a = child(r, {}, {100000100, 4}, {});
    const uint32_t empty = child(a, {}, {}, {});
    EXPECT_EQ(header_node_set(&set, empty)->prev_mem, static_cast<int32_t>(a));
    const uint32_t b = child(empty, {}, {5}, {});
    EXPECT_EQ(header_node_set(&set, b)->prev_mem, static_cast<int32_t>(a));   // not the empty one
    const uint32_t c = child(b, {}, {9, 20}, {});
    EXPECT_EQ(header_node_set(&set, c)->prev_mem, static_cast<int32_t>(b));
    // Reading runs from c (20, 9) through b (5) to a (4, 100000100), each segment backwards.
    EXPECT_EQ(flat_mem(c), (std::vector<int32_t>{20, 9, 5, 4, 100000100}));
    // A node without own values reads as the one its link reaches.
    EXPECT_EQ(flat_mem(empty), (std::vector<int32_t>{4, 100000100}));
    EXPECT_TRUE(flat_mem(r).empty());
    // The root holds no values either, so there is nothing to link to.
    EXPECT_EQ(header_node_set(&set, child(r, {}, {}, {}))->prev_mem, kNone);
}

TEST_F(TrigsetNode, ConstraintChainsCountEveryEntry)
{
    const uint32_t r = root();
    const uint32_t a = child(r, {}, {}, {CON_DIST_OPEN, 2});
    const uint32_t linked = child(a, {}, {}, {});
    EXPECT_EQ(header_node_set(&set, linked)->prev_con, static_cast<int32_t>(a));
    // Counts along the chain: the node owns no entry, but its link leads to the two of a.
    EXPECT_EQ(get_size_con_stack_trigset_node(&set, linked), 2u);
    const uint32_t b = child(linked, {}, {}, {CON_MATCH_SEP, CON_SENT_OPEN});
    EXPECT_EQ(header_node_set(&set, b)->prev_con, static_cast<int32_t>(a));
    // Two own entries and two from a; the node between them is skipped, as in the memory chains.
    EXPECT_EQ(get_size_con_stack_trigset_node(&set, b), 4u);
    EXPECT_EQ(flat_con(b), (std::vector<int32_t>{CON_SENT_OPEN, CON_MATCH_SEP, 2, CON_DIST_OPEN}));
    EXPECT_EQ(get_size_con_stack_trigset_node(&set, r), 0u);
}

// Removing the innermost frame, by where its opener stands in the top segment.
TEST_F(TrigsetNode, PoppingAFrameCutsAtTheLastOpener)
{
    // One frame removal: the segment on top, what must be left of it, and the size of the whole
    // stack afterwards. That size is the kept entries plus one for the base's ORD_OPEN.
    struct row {
        const char *what;
        std::vector<int32_t> top;        // the top segment, over a base segment of [ORD_OPEN]
        std::vector<int32_t> kept;       // the working segment after the pop
        bool continues_at_base;          // linked to the base node (else its prev_con)
        int32_t cons_size;
    };
    // The cut falls at the last opener or tested kind, and everything from there on goes. In
    // "UNLESS above ORD" that is index 2, so UNLESS leaves with its five arguments and {CON_ORD,
    // 1} stays: 2 + 1 = 3 entries in all. When only separators are found, the whole segment goes
    // and the base remains.
    const std::vector<row> rows = {
        {"opener inside", {CON_MATCH_SEP, CON_DIST_OPEN, 3}, {CON_MATCH_SEP}, true, 2},
        {"opener first", {CON_SENT_OPEN, CON_MATCH_SEP}, {}, true, 1},
        {"last of two openers", {CON_SENT, 4, CON_MATCH_SEP, CON_PARA_OPEN}, {CON_SENT, 4, CON_MATCH_SEP}, true, 4},
        {"separators only", {CON_MATCH_SEP, CON_MATCH_SEP}, {}, true, 1},
        // A tested stack is one segment: the frame closed last must come off alone, whatever
        // its kind, so the frames around it stay.
        {"BEFORE above SENT", {CON_SENT, 4, CON_MATCH_SEP, CON_BEFORE, 6, CON_MATCH_SEP}, {CON_SENT, 4, CON_MATCH_SEP},
         true, 4},
        {"NOT above SENT_N", {CON_SENTN, 2, 0, 3, CON_MATCH_SEP, CON_NOT}, {CON_SENTN, 2, 0, 3, CON_MATCH_SEP}, true, 6},
        {"UNLESS above ORD", {CON_ORD, 1, CON_UNLESS, 1, 70, 0, 1, 9}, {CON_ORD, 1}, true, 3},
        {"AFTER alone", {CON_AFTER, 6, CON_MATCH_SEP}, {}, true, 1},
    };
    for (const row &t : rows) {
        SCOPED_TRACE(t.what);
        const uint32_t r = root();
        const uint32_t base = child(r, {}, {}, {CON_ORD_OPEN});
        const uint32_t top = child(base, {}, {}, t.top);
        const uint32_t plain = child(top, {}, {}, {});   // popping through a node without own segment
        // Node plain has no constraints of its own, so the pop has to find the segment of top
        // through the link and give the same result.
        for (uint32_t id : {top, plain}) {
            clear_trigset_node(&node);
            ASSERT_EQ(pop_con_stack_trigset_node(&node, &set, id), 1);
            EXPECT_EQ(own_con(), t.kept);
            EXPECT_EQ(node.h.con_size, static_cast<int32_t>(t.kept.size()));
            // The kept part becomes the working node's own segment and is linked below top; a link
            // to top would bring the removed frame back.
            EXPECT_EQ(node.h.prev_con, static_cast<int32_t>(base));
            EXPECT_EQ(node.h.cons_size, t.cons_size);
        }
    }
}

TEST_F(TrigsetNode, PoppingTheLastFrameEmptiesTheStackAndAnEmptyStackRaises)
{
    const uint32_t r = root();
    const uint32_t a = child(r, {}, {}, {CON_SENT_OPEN});
    clear_trigset_node(&node);
    // The only frame of the stack goes, so neither an own segment nor a link is left.
    ASSERT_EQ(pop_con_stack_trigset_node(&node, &set, a), 1);
    EXPECT_EQ(node.con_len, 0u);
    EXPECT_EQ(node.h.prev_con, kNone);
    EXPECT_EQ(node.h.cons_size, 0);
    add_li_state_trigset_node(&node, 1, 0);
    const uint32_t emptied = store();

    // A stack that was never filled and one that was emptied by a pop must be refused alike. The
    // trap is new in each round, so one error is expected each time.
    for (uint32_t id : {r, emptied}) {
        qv_error_trap trap{};
        set_qv_error_trap(&trap);
        clear_trigset_node(&node);
        EXPECT_EQ(pop_con_stack_trigset_node(&node, &set, id), 0);
        unset_qv_error_trap(&trap);
        EXPECT_EQ(trap.nb_errors, 1u);
        EXPECT_NE(std::string(trap.first).find("pop an empty constraint stack"), std::string::npos) << trap.first;
        EXPECT_NE(std::string(trap.first).find("VXQV.qvkowa.li.li_match"), std::string::npos);
        EXPECT_NE(std::string(trap.first).find("pop_con_stack_trigset_node"), std::string::npos);
    }
}

TEST_F(TrigsetNode, EqualConsecutiveConstraintSegmentsShareOneCopy)
{
    const uint32_t r = root();
    const uint32_t a = child(r, {}, {}, {CON_SENT, 3, CON_MATCH_SEP});
    const uint32_t end_after_a = set.con_end;
    EXPECT_EQ(end_after_a, 4u);   // length word and three entries
    const uint32_t b = child(r, {}, {}, {CON_SENT, 3, CON_MATCH_SEP});
    // The end has not moved, so nothing was written for b.
    EXPECT_EQ(set.con_end, end_after_a);
    uint32_t la = 0, lb = 0;
    // Both nodes point at the same stored entries, not just at equal ones.
    EXPECT_EQ(con_segment_node_set(&set, a, &la), con_segment_node_set(&set, b, &lb));
    EXPECT_EQ(lb, 3u);
    // A different segment is stored, and the next equal one only matches the latest copy.
    const uint32_t c = child(r, {}, {}, {CON_SENT, 4, CON_MATCH_SEP});
    EXPECT_EQ(set.con_end, 8u);
    // Equal to the segment of a, but the latest copy is that of c, so another four words are
    // written: 8 + 4 = 12.
    const uint32_t d = child(r, {}, {}, {CON_SENT, 3, CON_MATCH_SEP});
    EXPECT_EQ(set.con_end, 12u);
    EXPECT_EQ(flat_con(c), (std::vector<int32_t>{CON_MATCH_SEP, 4, CON_SENT}));
    EXPECT_EQ(flat_con(d), (std::vector<int32_t>{CON_MATCH_SEP, 3, CON_SENT}));
    // A longer segment with the same beginning is not the same segment.
    child(r, {}, {}, {CON_SENT, 3, CON_MATCH_SEP, CON_MATCH_SEP});
    // One length word and four entries, 12 + 5. Comparing only the three entries of the latest
    // copy would have taken this for a repeat.
    EXPECT_EQ(set.con_end, 17u);
}

TEST_F(TrigsetNode, RegistersAndLatticeStateAreCopied)
{
    clear_trigset_node(&node);
    ti_state st{5, 9};
    set_node_ti_state(&node, &st);
    node.h.reg1 = 1;
    node.h.reg2 = 2;
    node.h.reg3 = 3;
    add_li_state_trigset_node(&node, 0, 0);
    const uint32_t a = store();
    // Clears the working node, so that the values checked below can only come from the store.
    clear_trigset_node(&node);
    cp_registers_trigset_node(&node, &set, a);
    EXPECT_EQ((std::vector<int32_t>{node.h.reg1, node.h.reg2, node.h.reg3}), (std::vector<int32_t>{1, 2, 3}));
    ti_state back{};
    // The lattice state is read straight from the stored node, without passing through the working
    // one.
    get_node_ti_state_node_set(&back, a, &set);
    EXPECT_EQ(back.last_item, 5u);
    EXPECT_EQ(back.graph_state, 9u);
}

// The state after an item continues at the item's graph successor; an item the graph does
// not hold keeps itself as the last item.
TEST_F(TrigsetNode, StateAfterAnItem)
{
    ti *lattice = init_ti();
    ti_item *item = get_ti_item(lattice);
    item->label = 70;
    item->start = 0;
    item->end = 2;
    // The item covers 0 to 2 and is given its id by the lattice; the state below is derived from
    // that id.
    ASSERT_EQ(add_item_ti(lattice, item), 1);
    ti_state st{};
    get_arr_ti_state(&st, item->id, lattice);
    EXPECT_EQ(st.last_item, item->id);
    ASSERT_NE(st.graph_state, TI_NONE);
    // From that state the lattice offers the items that start where this one ends.
    ti_item *next = get_ti_item(lattice);
    next->label = 71;
    next->start = 2;
    next->end = 3;
    ASSERT_EQ(add_item_ti(lattice, next), 1);
    ti_item_iterator cursor{};
    // The state was taken before this item was added, and it still finds it: the item starts at 2,
    // where the first one ends.
    EXPECT_EQ(first_item_with_label_ti(lattice, &cursor, &st, 71), next->id);
    // No item has the id 4000. It is kept as the last item all the same, and only the graph state
    // is none.
    get_arr_ti_state(&st, 4000, lattice);
    EXPECT_EQ(st.last_item, 4000u);
    EXPECT_EQ(st.graph_state, TI_NONE);
    rm_ti(lattice, nullptr, 0);
}

// A second walk over the same engine starts again at id 0 with an empty store.
TEST_F(TrigsetNode, StoreIsReusedByTheNextWalk)
{
    root();
    child(0, {TN_IN_MATCH}, {1}, {CON_NOT_OPEN});
    // Taken after the first walk, to show further down that the second one works in the same room.
    const uint32_t capacity = engine->nodes->size;
    release_node_set(&set);
    // Opened again on the same engine; the fixture's destructor then has an open store to release.
    ASSERT_EQ(init_node_set(&set, engine, nullptr, nullptr), 1);
    EXPECT_EQ(set.used, 0u);
    EXPECT_EQ(set.con_end, 0u);
    EXPECT_EQ(set.pairs_used, 0u);
    EXPECT_EQ(root(), 0u);
    EXPECT_EQ(engine->nodes->size, capacity);
    // The first segment of the new walk is stored, never matched against the old walk's.
    EXPECT_EQ(header_node_set(&set, child(0, {}, {}, {CON_NOT_OPEN}))->con_size, 1);
    EXPECT_EQ(set.con_end, 2u);
}

TEST_F(TrigsetNode, LongChainsAndLongSegmentsGrowTheTables)
{
    const uint32_t r = root();
    std::vector<int32_t> many(250);
    for (int32_t i = 0; i < 250; ++i)
        many[i] = i;
    const uint32_t wide = child(r, {}, many, many);   // past the working tables' first room
    EXPECT_EQ(flat_mem(wide).size(), 250u);
    // The last value pushed comes first.
    EXPECT_EQ(flat_con(wide).front(), 249);
    uint32_t last = r;
    // Each of the 200 nodes adds one memory value and two constraint entries, which gives the 200
    // and 400 below. The reads have to follow a chain of 200 links.
    for (int i = 0; i < 200; ++i)
        last = child(last, {TN_IN_MATCH}, {i}, {CON_ORD, i});
    EXPECT_EQ(flat_mem(last).size(), 200u);
    EXPECT_EQ(flat_mem(last).front(), 199);
    EXPECT_EQ(get_size_con_stack_trigset_node(&set, last), 400u);
    clear_trigset_node(&node);
    // The only own kind goes, and the node below has the same kind on top.
    ASSERT_EQ(pop_op_stack_trigset_node(&node, &set, last), 1);
    EXPECT_EQ(node.h.type, TN_IN_MATCH);
}

TEST_F(TrigsetNode, TracesPrintNodesAndTheWholeStore)
{
    const uint32_t r = root();
    clear_trigset_node(&node);
    push_op_stack_trigset_node(&node, r, TN_IN_NOT);
    push_mem_stack_trigset_node(&node, 100000100, &set, r);
    push_mem_stack_trigset_node(&node, 3, &set, r);
    push_con_stack_trigset_node(&node, CON_NOT_OPEN, &set, r);
    add_li_state_trigset_node(&node, 6, 0);
    add_li_state_trigset_node(&node, 8, 15);
    // The working node prints its pairs in full and its stacks in the order of pushing, unlike the
    // flattened form, which starts at the top.
    const std::string working = qv_test::bytes_written_by([&](FILE *out) { display_trigset_node_std(out, &node); });
    EXPECT_EQ(working, "NODE: TI(last_item=0,graph_state=0) X2([li_state:6,trigset_node_id:0],"
                       "[li_state:8,trigset_node_id:15],)\n"
                       "OPS\t\t[ tp=(IN_NOT) prevop=(0) opst_len=(1) ]\n"
                       "MSINFO\t\t[ prev=(OUT) memst_len=(2) ]\n"
                       "OPSTACK\t\t[17]\n"
                       "MEMSTACK\t[100000100,3]\n");
    const uint32_t a = store();

    // A stored node prints where its pairs begin in the pair table, not the pairs. The root's one
    // pair and its end mark fill 0 to 2, so this list starts at 3.
    EXPECT_EQ(qv_test::bytes_written_by([&](FILE *out) { display_node_in_node_set_std(out, &set, a); }),
              "NODE: TI(last_item=0,graph_state=0) X2(3)\nOPS\t\t[ tp=17(IN_NOT)0]\n");
    EXPECT_EQ(qv_test::bytes_written_by([&](FILE *out) { display_node_in_node_set_std(out, &set, r); }),
              "NODE: TI(last_item=0,graph_state=0) X2(0)\nOPS\t\t[ tp=0(DEFAULT)OUT]\n");

    // One line for each record, led by its id; the second is 15 because the root takes just its
    // header. An absent link prints as 100000000.
    const std::string dump = qv_test::bytes_written_by([&](FILE *out) { display_node_set_std(out, &set); });
    EXPECT_EQ(dump, "==========================================>\n"
                    "node_id:ti/trans_pos/x2/type/prev_op/op_size/prev_mem/mem_size/prev_con/con_size/cons_size/"
                    "reg1/reg2/reg3/[ops]/[mem]/[con]\n"
                    "0:0/0/0/0/100000000/0/100000000/0/100000000/0/0/0/0/0/100000000\tOP:\tMEM:\tCON:\n"
                    "15:0/0/3/17/0/1/100000000/2/100000000/1/1/0/0/0/100000000\tOP:17\tMEM:100000100,3\t"
                    "CON:80089032\n");
    EXPECT_STREQ(name_trigset_node_kind(TN_IN_UNLESS), "IN_UNLESS");
    // The number of kinds is one past the last kind, so it has no name.
    EXPECT_STREQ(name_trigset_node_kind(TN_NB_KINDS), "UNKNOWN");
}

// With the rule set's debug switch on, every stored node reprints the store on the caller's
// stream; without a stream nothing is printed.
TEST_F(TrigsetNode, StoringPrintsTheStoreWhenTheRuleSetDebugs)
{
    li rules{};
    rules.debug = 1;
    FILE *out = tmpfile();
    ASSERT_NE(out, nullptr);
    // The fixture has already opened the store without a rule set; it is released before being
    // opened again with one.
    release_node_set(&set);
    ASSERT_EQ(init_node_set(&set, engine, &rules, out), 1);
    EXPECT_EQ(set.trace, 1);
    root();
    child(0, {TN_IN_MATCH}, {}, {});
    const std::string text = qv_test::bytes_of_stream(out);
    std::fclose(out);
    size_t banners = 0;
    // Each banner holds this text once, at its end, so the matches count how often the store was
    // printed: once for each of the two stored nodes.
    for (size_t at = text.find("====>"); at != std::string::npos; at = text.find("====>", at + 1))
        ++banners;
    EXPECT_EQ(banners, 2u);
    // The second record starts at 15, so this line can only come from the print after the child
    // was stored.
    EXPECT_NE(text.find("\n15:"), std::string::npos);

    release_node_set(&set);
    // The debug switch is still on, but without a stream the trace stays off.
    ASSERT_EQ(init_node_set(&set, engine, &rules, nullptr), 1);
    EXPECT_EQ(set.trace, 0);
}

}  // namespace
