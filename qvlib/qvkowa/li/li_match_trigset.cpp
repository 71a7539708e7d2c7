/*
 * Walks a trigger automaton over the lattice and writes a program record for each path that
 * reaches a program pointer. The walk is a depth-first expansion of nodes, each joining a lattice
 * state, automaton states with their origins, and three stacks: open operators, collected memory,
 * and constraint frames. The entry function stores a first node and pops ids until none is left;
 * expansion sends each transition to the operator side or the match side, depending on the kind of
 * the node. Each step builds its successor in one shared working node and stores a copy, so a step
 * must store before the next one begins. Stacks are shared between nodes by links to earlier ids,
 * so stored nodes must stay until the walk ends.
 */
#include "qvkowa/li/li_match_trigset.h"

#include <algorithm>

#include "qvkowa/li/li_constraints.h"
#include "qvkowa/li/li_context.h"
#include "qvkowa/li/li_engine.h"
#include "qvkowa/li/li_trigset.h"
#include "qvkowa/li/li_trigset_node.h"
#include "qvkowa/li_build/li_rule.h"
#include "qvkowa/ti/ti.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/dt_engine.h"

namespace {

constexpr const char *kModule = "VXQV.qvkowa.li.li_match";
constexpr uint32_t kNodeStackRoom = 100;
constexpr int32_t kGroupStart = 100000100;   // closes a group of item ids in a program record
constexpr uint64_t kSlack = 1u << 20;         // node words past twice the limit before every step stops

// Operator-kind letters that no step reads.
bool ignored_operator_letter(uint32_t a)
{
    // This list is consulted before operator_step's switch, so a letter that gets a case there
    // must not be listed here or the case is never reached. Letters from 61 up are dropped as
    // well: outside a match they do nothing.
    switch (a) {
    case 0: case 1: case 3: case 4: case 5: case 6: case 8: case 9: case 18: case 20: case 22:
    case 50: case 57: case 58:
        return true;
    default:
        return (a >= 28 && a <= 41) || a >= 61;
    }
}

// Words of the frame whose marker is at[0] (n words from there to the top), 1 for an entry
// that is no marker or a frame that does not fit.
uint32_t frame_words(const int32_t *at, uint32_t n)
{
    // An operand that lies past the top reads as 0, so a cut-off frame can be measured without
    // reading outside the table.
    auto operand = [&](uint32_t k) -> uint32_t { return k < n ? static_cast<uint32_t>(at[k]) : 0; };
    uint32_t words = 1;
    switch (at[0]) {
    case CON_SENT: case CON_ORD: case CON_PARA: case CON_DIST_OPEN: case CON_SENTN_OPEN: case CON_SENTSTART_OPEN:
    case CON_SENTEND_OPEN: case CON_BEFORE_FIRST: case CON_BEFORE: case CON_AFTER_FIRST: case CON_AFTER:
        words = 2;
        break;
    case CON_DIST: case CON_SENTN: case CON_SENTSTART: case CON_SENTEND:
        words = 4;
        break;
    // The marker and a count, followed by as many words as the count says.
    case CON_UNLESS_FIRST: case CON_UNLESS_REST:
        words = 2 + std::min(operand(1), n);
        break;
    case CON_UNLESS: {
        // Three counted lists follow the marker, each count just before its list. With lists of 2,
        // 1 and 3 words the counts sit at 1, 4 and 6, and the frame is 4 + 2 + 1 + 3 = 10 words.
        // Each count is capped at n so that a wild value cannot overflow the sum.
        uint64_t k = std::min(operand(1), n);
        uint64_t m = std::min<uint64_t>(operand(static_cast<uint32_t>(2 + k)), n);
        uint64_t ids = std::min<uint64_t>(operand(static_cast<uint32_t>(3 + k + m)), n);
        words = static_cast<uint32_t>(std::min<uint64_t>(4 + k + m + ids, n + 1));
        break;
    }
    default:
        break;
    }
    // The result is at least 1, so a caller stepping through a stack by it always moves on.
    return words <= n ? words : 1;
}

bool is_match_kind(int32_t kind)
{
    // Expansion uses this to choose the reading of a node's letters: nodes of these kinds take
    // items, and nodes of other kinds take operators.
    return kind == TN_IN_MATCH || kind == TN_IN_MATCH_PUSH || kind == TN_ALIGNED_MATCH_1 || kind == TN_ALIGNED ||
           kind == TN_ALIGNED_MATCH_2;
}

// A cursor over one state's transitions, for range-style loops.
struct trans_range {
    // Holds no copy of the transitions, only the automaton and a state. A state without
    // transitions gives an empty loop.
    const li_trigset *trigset;
    uint32_t state;
    struct iter {
        const li_trigset *trigset;
        li_trigset_cursor cursor;
        bool live;
        iter &operator++()
        {
            live = next_trans_li_trigset(trigset, &cursor) != 0;
            return *this;
        }
        // The other side is ignored: a loop ends when the cursor finds no further transition. The
        // comparison is therefore only good for a test against end().
        bool operator!=(const iter &) const { return live; }
        const li_trigset_cursor &operator*() const { return cursor; }
    };
    iter begin() const
    {
        iter it{trigset, {}, false};
        it.live = first_trans_li_trigset(trigset, &it.cursor, state) != 0;
        return it;
    }
    iter end() const { return {trigset, {}, false}; }
};

// Everything one walk works with. The popped node's header and pairs are copied out, since
// storing new nodes may move the storage.
struct walk {
    trigset_match_result *result;
    ti *lattice;
    const li *rules;
    const li_trigset *ts;
    li_engine *engine;
    bool dravik;
    uint32_t limit;
    node_set set;
    // Stored nodes, with the return table used by the OR steps.
    trigset_node node;
    dl_tab *stack;       // node ids still to expand
    uint32_t depth;
    dl_tab *pairs;       // the popped node's pairs
    dl_tab *flat;        // memory stack of a completed path
    dl_tab *cflat;       // constraint stack of a node closing an operator
    // Its transitions lead from the number of an alternative set to the state where that set
    // starts; entering an OR with a head of its own replaces it for the rest of the walk.
    uint32_t or_head;    // current OR head state
    // The popped node.
    uint32_t id;
    // Must be a copy and not a reference, because steps store new nodes while they still read it.
    trigset_node_header h;
    ti_state state;
    uint32_t origin;     // origin of the pair being expanded

    trans_range trans(uint32_t s) const { return {ts, s}; }
    // Leaves the target untouched when the letter is missing, so a caller must test the result
    // before using it.
    bool first_with(uint32_t s, uint32_t letter, uint32_t *target) const
    {
        li_trigset_cursor c{};
        if (first_trans_with_let_li_trigset(ts, &c, s, letter) == 0)
            return false;
        *target = c.target;
        return true;
    }
    bool has_trans(uint32_t s) const
    {
        li_trigset_cursor c{};
        return first_trans_li_trigset(ts, &c, s) != 0;
    }
    bool room() const { return set.used < limit; }
    // Past the limit, operator steps still run so that open paths can finish; a second bound
    // stops every step, since an automaton whose OR alternatives re-enter their own set makes
    // nodes without consuming anything, and node ids must stay within 31 bits.
    uint32_t hard_limit;

    // A fresh working node at lattice state st with the given field.
    void fresh(const ti_state *st, int32_t field)
    {
        // Wipes everything, stacks and registers included. What a successor should inherit has to
        // be copied or linked after this call, or it is lost.
        clear_trigset_node(&node);
        set_node_ti_state(&node, st);
        node.h.field = field;
    }
    // A node with no lattice position, like the first node of the walk. Steps use it once a match
    // is over, so the next match is not tied to where that one stopped.
    void fresh_cleared(int32_t field)
    {
        ti_state st;
        clear_ti_state(&st);
        fresh(&st, field);
    }
    // The lattice state becomes the one reached behind item, from which the following label of the
    // same match is looked up.
    void fresh_after(uint32_t item, int32_t field)
    {
        ti_state st;
        get_arr_ti_state(&st, item, lattice);
        fresh(&st, field);
    }
    void registers() { cp_registers_trigset_node(&node, &set, id); }
    // Carries the origin of the pair being expanded over to the new state, so that an alternative
    // can still find its origin when it ends.
    bool pair(uint32_t s) { return add_li_state_trigset_node(&node, s, origin) != 0; }
    uint32_t con_size() const { return get_size_con_stack_trigset_node(&set, id); }
    // Separator above existing frames, else the stack linked.
    bool sep_or_link(uint32_t from)
    {
        // The separator marks where the entries of a new match or operator begin above the frames
        // already open. With no frame open there is nothing to set apart.
        if (get_size_con_stack_trigset_node(&set, from) > 0)
            return push_con_stack_trigset_node(&node, CON_MATCH_SEP, &set, from) != 0;
        cp_con_stack_trigset_node(&node, &set, from);
        return true;
    }
    // Runs the frames of node from's stack over item (null: none); the working node gets the
    // rewritten stack. An empty stack is linked and always accepts.
    bool test(const ti_item *item, uint32_t from)
    {
        if (get_size_con_stack_trigset_node(&set, from) == 0) {
            cp_con_stack_trigset_node(&node, &set, from);
            return true;
        }
        return applies_constraints(rules, lattice, item, &set, &node, from, engine) != 0;
    }
    // Tests with no item and with the engine's flag raised, so that the constraint code can tell
    // the end of a match from a label that was not found. The flag must be down again before any
    // other test runs.
    bool closing_test(uint32_t from)
    {
        engine->closing_match = 1;
        bool ok = test(nullptr, from);
        engine->closing_match = 0;
        return ok;
    }
    // Copies the working node into the set and returns its id. With push false the node is kept
    // but never expanded: it only serves as something other nodes can link to or name as origin.
    uint32_t store(bool push)
    {
        if (set.used >= hard_limit)
            return TRIGSET_NODE_NONE;
        uint32_t nid = add_cp_node_node_set(&set, &node);
        if (nid == static_cast<uint32_t>(TRIGSET_NODE_NONE) || !push)
            return nid;
        // The depth grows only when the id was really written, so the walk does not pop a slot
        // that holds no node.
        if (set_at_dl_tab(stack, depth, static_cast<int32_t>(nid)) != nullptr)
            ++depth;
        return nid;
    }
    bool in_field(uint32_t item) const
    {
        return is_field_constraint_matched(static_cast<uint32_t>(h.field), item, lattice) != 0;
    }

    bool pop_frame(uint32_t from);
    void expand();
    void operator_step(uint32_t s, uint32_t a, uint32_t t);
    void match_step(uint32_t a, uint32_t t);
    void start_match(uint32_t t);
    void start_match_node(uint32_t target, int32_t field);
    void complete(uint32_t t);
    void open_frame(uint32_t t, int32_t kind, int32_t opener, int32_t opener2, const int32_t *operand);
    void close_frame(uint32_t t);
    void close_orddist(uint32_t t);
    void close_unless(uint32_t t);
    void enter_or(uint32_t s);
    void leave_or(uint32_t t);
    uint32_t predictor(uint32_t s, uint32_t org);
    uint32_t aligned_base(uint32_t t);
    void aligned_first(uint32_t label, uint32_t target, int32_t field, bool group, uint32_t base);
    void aligned_first_from(uint32_t t2, int32_t field, uint32_t base);
    void start_aligned(uint32_t t);
    void aligned_second(uint32_t label, uint32_t target, int32_t field, bool group);
    void aligned_step(uint32_t a, uint32_t t);
    void end_match(uint32_t t);
    void end_push(uint32_t t);
    void group_node(uint32_t name, uint32_t target, bool exported);
    void consume_label(uint32_t a, uint32_t t);
};

// Closing an operator removes its frame, the innermost one, with everything pushed above it
// since (separators of its arguments' matches). The frame need not lie in the top segment:
// a match that left every frame unchanged put only its separator there.
bool walk::pop_frame(uint32_t from)
{
    if (get_size_con_stack_trigset_node(&set, from) == 0)
        return pop_con_stack_trigset_node(&node, &set, from) != 0;   // raises
    uint32_t n = flat_con_stack_node_set(cflat, &set, from);
    // Top first in cflat: bring it bottom first.
    int32_t *v = cflat->values;
    // Swaps from both ends inwards, since frames can be measured only from their marker upwards.
    for (uint32_t i = 0, j = n; i + 1 < j; ++i, --j)
        std::swap(v[i], v[j - 1]);
    uint32_t innermost = n;
    // Steps a whole frame at a time so that an operand is not taken for a marker. For SENT_OPEN,
    // separator, DIST_OPEN, 5, separator it stops at 0, 1, 2 and 4, and the innermost frame starts
    // at 2.
    for (uint32_t k = 0; k < n; k += frame_words(v + k, n - k))
        if (is_frame_start_con(v[k]))
            innermost = k;
    if (innermost == n)
        return pop_con_stack_trigset_node(&node, &set, from) != 0;   // no frame: the top segment goes
    // Find the segment holding the frame's marker; what lies below stays shared.
    const trigset_node_header *top = header_node_set(&set, from);
    // A node without entries of its own only links to the node whose segment is on top.
    uint32_t holder = top->con_size != 0 ? from : static_cast<uint32_t>(top->prev_con);
    uint32_t end = n;
    while (holder != static_cast<uint32_t>(TRIGSET_NODE_NONE)) {
        uint32_t length = 0;
        con_segment_node_set(&set, holder, &length);
        // The segment covers the places from start up to end. If the top one in the five-entry
        // example has 3 entries, it covers 2 to 4 and contains the marker.
        uint32_t start = end - std::min(length, end);
        uint32_t below = static_cast<uint32_t>(header_node_set(&set, holder)->prev_con);
        // In that example none of the segment's entries lie below the marker: the working node
        // gets no entries of its own, links to the segment below and has a total depth of 2.
        if (innermost >= start) {
            // Kept: the segments below as they are, and this one's entries before the marker.
            uint32_t own = innermost - start;
            if (own > 0 && dl_tab_adapt_size(node.con, own) == 0)
                return false;
            for (uint32_t k = 0; k < own; ++k)
                node.con->values[k] = v[start + k];
            node.con_len = own;
            node.h.con_size = static_cast<int32_t>(own);
            node.h.prev_con = static_cast<int32_t>(below);
            node.h.cons_size = static_cast<int32_t>(innermost);
            return true;
        }
        // The marker lies deeper, so the whole segment goes and the search continues in the one
        // below.
        end = start;
        holder = below;
    }
    return false;
}

// OR predictor: one pair per alternative set entered from s, each recorded in the return
// table with the continuation after the set.
uint32_t walk::predictor(uint32_t s, uint32_t org)
{
    // The transitions after START_RTN name the alternative sets, each with the state where the
    // path continues once the set is done. The result is the number of alternatives entered; with
    // 0 the callers store no node.
    uint32_t r = 0;
    if (!first_with(s, LI_TOP_START_RTN, &r)) {
        QV_RAISE_AT(kModule, __LINE__, "applies_predictor", "[3243] Incorrect LI in match_li");
        return 0;
    }
    uint32_t n = 0;
    for (const auto &c : trans(r)) {
        uint32_t z = 0;
        if (!first_with(or_head, c.letter, &z)) {
            QV_RAISE_AT(kModule, __LINE__, "applies_predictor", "[3244] Missing rec");
            continue;
        }
        // The state is kept one up, so that 0 (a slot never written) reads as no entry.
        if (set_at_dl_tab(set.returns, 2 * c.letter, static_cast<int32_t>(c.target) + 1) == nullptr ||
            set_at_dl_tab(set.returns, 2 * c.letter + 1, static_cast<int32_t>(org)) == nullptr)
            continue;
        // The pair starts at the beginning of the set. If set 7 continues at state 40 with origin
        // 3, slots 14 and 15 of the return table now hold 41 and 3.
        if (add_li_state_trigset_node(&node, z, org) != 0)
            ++n;
    }
    return n;
}

void walk::start_match_node(uint32_t target, int32_t field)
{
    fresh(&state, field);
    // When the match begins with an OR, the node gets the starts of the alternatives in place of
    // the state in front of them.
    if (state_has_rtn_li(ts, target) != 0) {
        if (predictor(target, origin) == 0)
            return;
    } else if (!pair(target)) {
        return;
    }
    cp_mem_stack_trigset_node(&node, &set, id);
    // The frames of the enclosing operators stay visible to this match, below the separator, and
    // the pushed kind makes expansion treat the new node as a match.
    if (!sep_or_link(id) || push_op_stack_trigset_node(&node, id, TN_IN_MATCH) == 0)
        return;
    store(true);
}

void walk::start_match(uint32_t t)
{
    bool field_node = false;
    bool other = false;
    // Each field named after the opener gives a node of its own, restricted to that field. All
    // other letters share one node without a field, because its state already carries every one of
    // them.
    for (const auto &c : trans(t)) {
        if (c.letter != LI_START_FIELD) {
            other = true;
            continue;
        }
        for (const auto &f : trans(c.target)) {
            start_match_node(f.target, static_cast<int32_t>(f.letter));
            field_node = true;
        }
    }
    // The field-only option: a match that names fields is not tried outside them.
    if (other && !(dravik && field_node))
        start_match_node(t, TRIGSET_NODE_NONE);
}

// A completed path: one program record per (type, argument) after the program pointer.
void walk::complete(uint32_t t)
{
    // The first letter is the record's type and the second its argument. Nothing is stored for
    // expansion: the path ends here.
    for (const auto &p : trans(t)) {
        for (const auto &q : trans(p.target)) {
            pli_prog_env *env = next_prog_trigset_match_result(result);
            if (env == nullptr)
                return;
            env->type = p.letter;
            env->arg = q.letter;
            uint32_t n = 0;
            li_trigset_cursor c{};
            // Follows the single chain of letters behind the argument until a state without
            // transitions, and keeps the letters as the record's trailing codes.
            for (uint32_t s = q.target; first_trans_li_trigset(ts, &c, s) != 0; s = c.target)
                if (set_at_dl_tab(env->trailing, n, static_cast<int32_t>(c.letter)) != nullptr)
                    ++n;
            env->nb_trailing = n;
            // The memory gathered along the whole path, from the stacks of all the nodes it links
            // to, is laid out in one piece. If it cannot be copied the record is left with an
            // empty memory, not with part of one.
            uint32_t m = flat_mem_stack_node_set(flat, &set, id);
            if (m > 0 && lcpy_from_to_dl_tab(env->mem, 0, m, flat->values) == 0)
                m = 0;
            env->nb_mem = m;
        }
    }
}

// An operator opening a frame: kind pushed, separator above existing frames, then the opener
// (and a second one, or the operand).
void walk::open_frame(uint32_t t, int32_t kind, int32_t opener, int32_t opener2, const int32_t *operand)
{
    fresh(&state, TRIGSET_NODE_NONE);
    if (!pair(t))
        return;
    cp_mem_stack_trigset_node(&node, &set, id);
    // The order of the pushes fixes the frame's layout, which the frame measuring relies on: a
    // distance of 5 inside another operator adds the separator, DIST_OPEN and then 5.
    if (con_size() > 0 && push_con_stack_trigset_node(&node, CON_MATCH_SEP, &set, id) == 0)
        return;
    if (push_con_stack_trigset_node(&node, opener, &set, id) == 0)
        return;
    if (opener2 != 0 && push_con_stack_trigset_node(&node, opener2, &set, id) == 0)
        return;
    if (operand != nullptr && push_con_stack_trigset_node(&node, *operand, &set, id) == 0)
        return;
    if (push_op_stack_trigset_node(&node, id, kind) == 0)
        return;
    store(true);
}

void walk::close_frame(uint32_t t)
{
    // Only takes the operator's kind and frame away. No constraint is run here, so a path that
    // gets this far is kept whenever its stacks can be popped.
    fresh(&state, TRIGSET_NODE_NONE);
    if (!pair(t))
        return;
    cp_mem_stack_trigset_node(&node, &set, id);
    if (pop_op_stack_trigset_node(&node, &set, id) == 0 || !pop_frame(id))
        return;
    store(true);
}

// ORDDIST holds two frames (ORD then DIST): an unlisted node closes the first, a second the other.
void walk::close_orddist(uint32_t t)
{
    fresh(&state, TRIGSET_NODE_NONE);
    if (!pair(t))
        return;
    cp_mem_stack_trigset_node(&node, &set, id);
    // The operator pushed one kind for its two frames, so the kind is popped once, here. DIST lies
    // on top and is the frame this first removal takes.
    if (pop_op_stack_trigset_node(&node, &set, id) == 0 || !pop_frame(id))
        return;
    // A frame can only be removed from a stored node's stack, so the half-closed state has to be
    // stored before the second removal.
    uint32_t first = store(false);
    if (first == static_cast<uint32_t>(TRIGSET_NODE_NONE))
        return;
    fresh(&state, TRIGSET_NODE_NONE);
    if (!pair(t))
        return;
    cp_mem_stack_trigset_node(&node, &set, first);
    // The operator stack is copied this time, not popped, because the node stored above has
    // already lost the kind.
    if (cp_op_stack_trigset_node(&node, &set, first) == 0 || !pop_frame(first))
        return;
    store(true);
}

void walk::close_unless(uint32_t t)
{
    fresh(&state, TRIGSET_NODE_NONE);
    if (!pair(t))
        return;
    if (con_size() > 0) {
        // The flag tells the constraint code that the operator itself is closing. It is lowered
        // before the result is looked at, so a rejected path does not leave it raised for the next
        // test.
        engine->closing_unless = 1;
        bool ok = applies_constraints(rules, lattice, nullptr, &set, &node, id, engine) != 0;
        engine->closing_unless = 0;
        if (!ok)
            return;
        // The test only decides; the frame is removed from the stack as it was stored.
        node.con_len = 0;
        node.h.con_size = 0;
        node.h.cons_size = 0;
        node.h.prev_con = TRIGSET_NODE_NONE;
    }
    cp_mem_stack_trigset_node(&node, &set, id);
    if (pop_op_stack_trigset_node(&node, &set, id) == 0 || !pop_frame(id))
        return;
    store(true);
}

void walk::enter_or(uint32_t s)
{
    // Replaces the current head only if the state has one; otherwise the alternatives are looked
    // up under the head already in force.
    uint32_t head = 0;
    if (first_with(s, LI_TOP_CF_RTN_HEAD, &head))
        or_head = head;
    if (state_has_rtn_li(ts, s) == 0)
        return;
    fresh_cleared(h.field);
    // Taken before the store, with nothing stored in between: the node names itself as its origin,
    // and the next free place in the set is the id it will get.
    uint32_t own = set.used;
    if (add_li_state_trigset_node(&node, s, own) == 0)
        return;
    cp_op_stack_trigset_node(&node, &set, id);
    cp_mem_stack_trigset_node(&node, &set, id);
    cp_con_stack_trigset_node(&node, &set, id);
    registers();
    // Stored but not expanded. The alternatives name it as their origin, and the step that ends an
    // alternative reads its states.
    uint32_t org = store(false);
    if (org == static_cast<uint32_t>(TRIGSET_NODE_NONE))
        return;
    // The second node is the one that goes on: it holds one state per alternative and takes the
    // same stacks and registers as the popped node.
    fresh_cleared(h.field);
    if (predictor(s, org) == 0)
        return;
    cp_op_stack_trigset_node(&node, &set, id);
    cp_mem_stack_trigset_node(&node, &set, id);
    cp_con_stack_trigset_node(&node, &set, id);
    registers();
    store(true);
}

// OR completer: the alternative is done; go on after its set with the origin recorded there.
void walk::leave_or(uint32_t t)
{
    li_trigset_cursor c{};
    if (first_trans_li_trigset(ts, &c, t) == 0) {
        QV_RAISE_AT(kModule, __LINE__, "applies_completer", "[1347] Incorrect internal");
        return;
    }
    uint32_t x = c.letter;
    // The return table reaches only as far as the highest set entered so far, so an index beyond
    // it means that set x was not entered.
    if (2 * x + 1 >= set.returns->size)
        return;
    // Undoes the shift made when the entry was written: a stored 41 is state 40, and an unwritten
    // 0 becomes -1.
    int32_t back = set.returns->values[2 * x] - 1;
    int32_t back_origin = set.returns->values[2 * x + 1];
    if (back < 0)
        return;   // no alternative of set x was entered in this walk
    fresh(&state, h.field);
    // An origin is usable only if it lies within the stored nodes. Without states there, nothing
    // is resumed.
    uint32_t n = origin < set.used ? get_li_states_node_set(flat, &set, origin) : 0;
    for (uint32_t k = 0; k < n; ++k)
        if (add_li_state_trigset_node(&node, static_cast<uint32_t>(back), static_cast<uint32_t>(back_origin)) == 0)
            return;
    if (n == 0)
        return;
    // The stacks come from the node that finished the alternative, not from the origin, so
    // whatever the alternative collected is kept.
    cp_op_stack_trigset_node(&node, &set, id);
    cp_mem_stack_trigset_node(&node, &set, id);
    cp_con_stack_trigset_node(&node, &set, id);
    registers();
    store(true);
}

// START_ALIGNED's first argument: its first item is consumed at once. The frames it is tested
// against are those of a stored (never expanded) node with the match separator above them,
// as for an ordinary match.
uint32_t walk::aligned_base(uint32_t t)
{
    // With no frames open there is nothing to separate, and the popped node itself can serve.
    if (con_size() == 0)
        return id;
    fresh(&state, TRIGSET_NODE_NONE);
    if (!pair(t))
        return TRIGSET_NODE_NONE;
    cp_op_stack_trigset_node(&node, &set, id);
    cp_mem_stack_trigset_node(&node, &set, id);
    if (push_con_stack_trigset_node(&node, CON_MATCH_SEP, &set, id) == 0)
        return TRIGSET_NODE_NONE;
    // Not listed for expansion: its only use is to supply the constraint stack for testing the
    // first items.
    return store(false);
}

// Tries each item with the label that can be reached from the current state, and stores one node
// for each item that fits the field and passes the frames.
void walk::aligned_first(uint32_t label, uint32_t target, int32_t field, bool group, uint32_t base)
{
    ti_item_iterator it{};
    for (uint32_t item = first_item_with_label_ti(lattice, &it, &state, label); item != TI_NONE;
         item = next_item_with_label_ti(lattice, &it)) {
        if (is_field_constraint_matched(static_cast<uint32_t>(field), item, lattice) == 0 || !room())
            continue;
        const ti_item *rec = get_item_at_ti(lattice, item);
        fresh_after(item, field);
        if (!pair(target) || !test(rec, base))
            continue;
        // Register 1 keeps the start for the second argument to match, and register 2 the id of
        // the last item. For item 17 over words [4, 6) they hold 4 and 17, until the end of the
        // argument turns the 17 into 6.
        node.h.reg1 = static_cast<int32_t>(rec->start);
        node.h.reg2 = static_cast<int32_t>(item);
        if (push_op_stack_trigset_node(&node, id, TN_ALIGNED_MATCH_1) == 0)
            continue;
        // A group adds a second kind above the first, so its end uncovers the aligned match again.
        // Its memory begins with the group mark and this first item.
        if (group && (push_op_stack_trigset_node(&node, id, TN_IN_MATCH_PUSH) == 0 ||
                      push_mem_stack_trigset_node(&node, kGroupStart, &set, id) == 0 ||
                      push_mem_stack_trigset_node(&node, static_cast<int32_t>(item), &set, id) == 0))
            continue;
        if (!group)
            cp_mem_stack_trigset_node(&node, &set, id);
        store(true);
    }
}

// From the state after the match opener (and field) of ALIGNED's first argument.
void walk::aligned_first_from(uint32_t t2, int32_t field, uint32_t base)
{
    for (const auto &c : trans(t2)) {
        if (c.letter == LI_TOP_START_PUSH) {
            for (const auto &l : trans(c.target))
                aligned_first(l.letter, l.target, field, true, base);
        } else if (c.letter >= LI_TOP_NB_CODES) {
            // Only letters from LI_TOP_NB_CODES up are term labels; smaller ones are control codes
            // and are not looked up in the lattice.
            aligned_first(c.letter, c.target, field, false, base);
        }
    }
}

void walk::start_aligned(uint32_t t)
{
    uint32_t t2 = 0;
    if (!first_with(t, LI_TOP_START_MATCH, &t2))
        return;
    // Built once and used by every label and field below, so that they all test against the same
    // stack.
    uint32_t base = aligned_base(t);
    if (base == static_cast<uint32_t>(TRIGSET_NODE_NONE))
        return;
    // The first argument can begin with a group, a field or a plain label; each way ends in
    // aligned_first with the field and group setting that belong to it.
    for (const auto &c : trans(t2)) {
        if (c.letter == LI_TOP_START_PUSH) {
            for (const auto &l : trans(c.target))
                aligned_first(l.letter, l.target, TRIGSET_NODE_NONE, true, base);
        } else if (c.letter == LI_START_FIELD) {
            for (const auto &f : trans(c.target))
                aligned_first_from(f.target, static_cast<int32_t>(f.letter), base);
        } else if (c.letter >= LI_TOP_NB_CODES) {
            aligned_first(c.letter, c.target, TRIGSET_NODE_NONE, false, base);
        }
    }
}

// ALIGNED's second argument: its items start where the first argument's did (reg1).
void walk::aligned_second(uint32_t label, uint32_t target, int32_t field, bool group)
{
    ti_item_iterator it{};
    // After the first argument this register holds the word where it started, and only items that
    // start at that word are tried.
    uint32_t at = static_cast<uint32_t>(h.reg1);
    for (uint32_t item = first_item_with_label_and_start_pos_ti(lattice, &it, &state, label, at); item != TI_NONE;
         item = next_item_with_label_and_start_pos_ti(lattice, &it)) {
        if (is_field_constraint_matched(static_cast<uint32_t>(field), item, lattice) == 0 || !room())
            continue;
        const ti_item *rec = get_item_at_ti(lattice, item);
        if (rec == nullptr || rec->start != at)
            continue;
        fresh_after(item, field);
        if (!pair(target))
            continue;
        // Brings over the first argument's start and end, which the end of this argument compares
        // with its own.
        registers();
        // The frames are linked without being run over this item; they are tested when the match
        // closes.
        cp_con_stack_trigset_node(&node, &set, id);
        if (push_op_stack_trigset_node(&node, id, TN_ALIGNED_MATCH_2) == 0)
            continue;
        if (group) {
            // The group needs these registers for its own items, so the first argument's values
            // are overwritten here. They are taken back from the earlier node when the group is
            // named.
            node.h.reg1 = static_cast<int32_t>(rec->start);
            node.h.reg2 = static_cast<int32_t>(item);
            if (push_op_stack_trigset_node(&node, id, TN_IN_MATCH_PUSH) == 0 ||
                push_mem_stack_trigset_node(&node, kGroupStart, &set, id) == 0 ||
                push_mem_stack_trigset_node(&node, static_cast<int32_t>(item), &set, id) == 0)
                continue;
        } else {
            // If the first argument covered [4, 6), register 2 holds 6 and this item must bring
            // register 3 to 6, alone or with those after it, for the match to be accepted.
            node.h.reg3 = static_cast<int32_t>(rec->end);
            cp_mem_stack_trigset_node(&node, &set, id);
        }
        store(true);
    }
}

void walk::aligned_step(uint32_t a, uint32_t t)
{
    // Both arguments are done: the aligned kind goes, while memory and frames pass on unchanged
    // because the operator has no frame of its own.
    if (a == LI_TOP_END_ALIGNED) {
        fresh_cleared(TRIGSET_NODE_NONE);
        if (!pair(t))
            return;
        cp_mem_stack_trigset_node(&node, &set, id);
        cp_con_stack_trigset_node(&node, &set, id);
        if (pop_op_stack_trigset_node(&node, &set, id) == 0)
            return;
        store(true);
        return;
    }
    if (a != LI_TOP_START_MATCH)
        return;
    // The same three beginnings as for the first argument, now leading to items bound to the
    // recorded start.
    for (const auto &b : trans(t)) {
        if (b.letter == LI_TOP_START_PUSH) {
            for (const auto &l : trans(b.target))
                aligned_second(l.letter, l.target, TRIGSET_NODE_NONE, true);
        } else if (b.letter == LI_START_FIELD) {
            for (const auto &f : trans(b.target))
                for (const auto &c : trans(f.target)) {
                    if (c.letter == LI_TOP_START_PUSH) {
                        for (const auto &l : trans(c.target))
                            aligned_second(l.letter, l.target, static_cast<int32_t>(f.letter), true);
                    } else if (c.letter >= LI_TOP_NB_CODES) {
                        aligned_second(c.letter, c.target, static_cast<int32_t>(f.letter), false);
                    }
                }
        } else if (b.letter >= LI_TOP_NB_CODES) {
            aligned_second(b.letter, b.target, TRIGSET_NODE_NONE, false);
        }
    }
}

// LI_TOP_END_MATCH from IN_MATCH, ALIGNED_MATCH_1 or ALIGNED_MATCH_2.
void walk::end_match(uint32_t t)
{
    if (h.type == TN_ALIGNED_MATCH_2 && h.reg2 != h.reg3)
        return;   // the second argument of ALIGNED must end where the first did
    // The lattice position is dropped, since the next match may begin elsewhere; how the matches
    // must lie to each other is left to the frames.
    fresh_cleared(TRIGSET_NODE_NONE);
    if (!pair(t))
        return;
    cp_mem_stack_trigset_node(&node, &set, id);
    if (h.type == TN_ALIGNED_MATCH_1) {
        registers();
        const ti_item *rec = get_item_at_ti(lattice, static_cast<uint32_t>(h.reg2));
        // From here on register 2 means the end of the first argument instead of an item id, which
        // is the form the comparison at the end of the second argument needs.
        node.h.reg2 = rec != nullptr ? static_cast<int32_t>(rec->end) : h.reg2;
        // The kind is exchanged and not popped, because the operator stays open and now waits for
        // its second argument.
        if (replace_op_stack_trigset_node(&node, &set, id, TN_ALIGNED) == 0)
            return;
    } else {
        if (h.type == TN_ALIGNED_MATCH_2)
            registers();
        if (pop_op_stack_trigset_node(&node, &set, id) == 0)
            return;
    }
    // The frames see the finished match before the path goes on. If one of them refuses, no node
    // is stored and the path ends here.
    if (!closing_test(id))
        return;
    store(true);
}

// LI_TOP_END_PUSH: the marked group is named, and exported when an EXPORT follows the name.
void walk::end_push(uint32_t t)
{
    for (const auto &g : trans(t)) {
        bool plain = false;
        // Each EXPORT after the name gives a node that continues behind it. Any other letters
        // together give a single node at the name's own target, since that state carries them all.
        for (const auto &x : trans(g.target)) {
            if (x.letter != LI_TOP_EXPORT) {
                plain = true;
                continue;
            }
            group_node(g.letter, x.target, true);
        }
        if (plain)
            group_node(g.letter, g.target, false);
    }
}

void walk::group_node(uint32_t name, uint32_t target, bool exported)
{
    fresh(&state, h.field);
    if (!pair(target))
        return;
    registers();
    cp_con_stack_trigset_node(&node, &set, id);
    if (pop_op_stack_trigset_node(&node, &set, id) == 0)
        return;
    // The name is pushed after the items: a group of items 17 and 18 named 205 reads 100000100,
    // 17, 18, 205 from the bottom up, with the export code behind it when there is one.
    if (push_mem_stack_trigset_node(&node, static_cast<int32_t>(name), &set, id) == 0)
        return;
    if (exported && push_mem_stack_trigset_node(&node, LI_TOP_EXPORT, &set, id) == 0)
        return;
    // The group was the second argument of ALIGNED: take the first argument's registers back
    // and note where this one ended.
    if (node.op_len > 0 && node.ops->values[0] == TN_ALIGNED_MATCH_2) {
        // The node linked through the operator stack was stored before the group opened, so its
        // registers still hold the first argument's start and end.
        if (h.prev_op != TRIGSET_NODE_NONE)
            cp_registers_trigset_node(&node, &set, static_cast<uint32_t>(h.prev_op));
        // Inside a group register 2 follows the last item taken, so its end is also the end of the
        // group.
        const ti_item *rec = get_item_at_ti(lattice, static_cast<uint32_t>(h.reg2));
        if (rec != nullptr)
            node.h.reg3 = static_cast<int32_t>(rec->end);
    }
    store(true);
}

// A term label inside a match: one node per item of that label in the field, and a node that
// consumes nothing when none was and frames are open (only NOT accepts it).
void walk::consume_label(uint32_t a, uint32_t t)
{
    bool consumed = false;
    ti_item_iterator it{};
    for (uint32_t item = first_item_with_label_ti(lattice, &it, &state, a); item != TI_NONE;
         item = next_item_with_label_ti(lattice, &it)) {
        if (!in_field(item))
            continue;
        // Set before the limit and the frames are looked at: an item refused by either still means
        // that the label is present, and the path for a missing label must not be taken.
        consumed = true;
        if (!room())
            continue;
        const ti_item *rec = get_item_at_ti(lattice, item);
        fresh_after(item, h.field);
        if (!pair(t))
            continue;
        if (h.type != TN_IN_MATCH)
            registers();
        // Records what the end of the match will need: the last item where its end is read later,
        // or the end itself for the second aligned argument.
        if (h.type == TN_ALIGNED_MATCH_1 || h.type == TN_IN_MATCH_PUSH)
            node.h.reg2 = static_cast<int32_t>(item);
        else if (h.type == TN_ALIGNED_MATCH_2)
            node.h.reg3 = static_cast<int32_t>(rec->end);
        // The item is tested against the popped node's frames, and the stack they rewrite goes
        // into the new node, so each later item sees the effect of the earlier ones.
        if (!test(rec, id) || cp_op_stack_trigset_node(&node, &set, id) == 0)
            continue;
        // Only items inside a group are remembered; a label outside one moves the path on without
        // leaving its id in memory.
        if (h.type == TN_IN_MATCH_PUSH) {
            if (push_mem_stack_trigset_node(&node, static_cast<int32_t>(item), &set, id) == 0)
                continue;
        } else {
            cp_mem_stack_trigset_node(&node, &set, id);
        }
        store(true);
    }
    // A group needs real items, and without frames no operator could accept an absence, so in both
    // cases the path simply ends.
    if (consumed || h.type == TN_IN_MATCH_PUSH || con_size() == 0)
        return;
    // The lattice state stays: the next match goes on from where this one stood.
    fresh(&state, h.field);
    if (!pair(t))
        return;
    if (h.type != TN_IN_MATCH)
        registers();
    // The null item tells the frames that the label was not found, and they decide whether the
    // path may go on.
    if (!test(nullptr, id) || cp_op_stack_trigset_node(&node, &set, id) == 0)
        return;
    cp_mem_stack_trigset_node(&node, &set, id);
    store(true);
}

void walk::match_step(uint32_t a, uint32_t t)
{
    // Between its two arguments an aligned operator accepts only the start of the second one or
    // its own end.
    if (h.type == TN_ALIGNED) {
        aligned_step(a, t);
        return;
    }
    if (a == LI_TOP_START_PUSH) {
        // Groups do not nest: a second opener inside a group ends this path.
        if (h.type == TN_IN_MATCH_PUSH)
            return;
        if (h.type == TN_ALIGNED_MATCH_1) {
            // The group's first item is the argument's first: consumed at once.
            for (const auto &l : trans(t)) {
                ti_item_iterator it{};
                for (uint32_t item = first_item_with_label_ti(lattice, &it, &state, l.letter); item != TI_NONE;
                     item = next_item_with_label_ti(lattice, &it)) {
                    if (!in_field(item) || !room())
                        continue;
                    const ti_item *rec = get_item_at_ti(lattice, item);
                    fresh_after(item, h.field);
                    if (!pair(l.target))
                        continue;
                    registers();
                    // Register 2 must move to the group's item, since the end of the first
                    // argument is read from the last item taken.
                    node.h.reg2 = static_cast<int32_t>(item);
                    if (!test(rec, id) || push_op_stack_trigset_node(&node, id, TN_IN_MATCH_PUSH) == 0 ||
                        push_mem_stack_trigset_node(&node, kGroupStart, &set, id) == 0 ||
                        push_mem_stack_trigset_node(&node, static_cast<int32_t>(item), &set, id) == 0)
                        continue;
                    store(true);
                }
            }
            return;
        }
        // An ordinary group opens without taking an item. Its mark goes to memory now and the ids
        // follow as the labels are consumed.
        fresh(&state, h.field);
        if (!pair(t))
            return;
        registers();
        cp_con_stack_trigset_node(&node, &set, id);
        if (push_op_stack_trigset_node(&node, id, TN_IN_MATCH_PUSH) == 0 ||
            push_mem_stack_trigset_node(&node, kGroupStart, &set, id) == 0)
            return;
        store(true);
        return;
    }
    if (a == LI_TOP_END_MATCH) {
        if (h.type != TN_IN_MATCH_PUSH) {
            end_match(t);
            return;
        }
        fresh_cleared(TRIGSET_NODE_NONE);
        if (!pair(t))
            return;
        cp_mem_stack_trigset_node(&node, &set, id);
        cp_con_stack_trigset_node(&node, &set, id);
        if (pop_op_stack_trigset_node(&node, &set, id) == 0)
            return;
        store(true);
        return;
    }
    if (a == LI_TOP_END_PUSH) {
        if (h.type == TN_IN_MATCH_PUSH)
            end_push(t);
        return;
    }
    // Control codes not handled above fall through here without a successor; only term labels
    // reach the lattice.
    if (a >= LI_TOP_NB_CODES)
        consume_label(a, t);
}

void walk::operator_step(uint32_t s, uint32_t a, uint32_t t)
{
    if (ignored_operator_letter(a))
        return;
    switch (a) {
    case LI_TOP_START_MATCH:
        start_match(t);
        return;
    case LI_TOP_SET_PROG_POINTER:
        complete(t);
        return;
    case LI_TOP_START_AND:
        // AND has no frame of its own. It pushes its kind and, above open frames, a separator,
        // which is why its end links the constraint stack instead of removing a frame.
        fresh(&state, TRIGSET_NODE_NONE);
        if (!pair(t))
            return;
        cp_mem_stack_trigset_node(&node, &set, id);
        if (!sep_or_link(id) || push_op_stack_trigset_node(&node, id, TN_IN_AND) == 0)
            return;
        store(true);
        return;
    case LI_TOP_END_AND:
        fresh(&state, TRIGSET_NODE_NONE);
        if (!pair(t))
            return;
        cp_mem_stack_trigset_node(&node, &set, id);
        cp_con_stack_trigset_node(&node, &set, id);
        if (pop_op_stack_trigset_node(&node, &set, id) == 0)
            return;
        store(true);
        return;
    case LI_TOP_START_SENT: open_frame(t, TN_IN_SENT, CON_SENT_OPEN, 0, nullptr); return;
    case LI_TOP_START_ORD: open_frame(t, TN_IN_ORD, CON_ORD_OPEN, 0, nullptr); return;
    case LI_TOP_START_PARA: open_frame(t, TN_IN_PARA, CON_PARA_OPEN, 0, nullptr); return;
    case LI_START_BEFORE: open_frame(t, TN_IN_BEFORE, CON_BEFORE_OPEN, 0, nullptr); return;
    case LI_START_AFTER: open_frame(t, TN_IN_AFTER, CON_AFTER_OPEN, 0, nullptr); return;
    case LI_START_NOT: open_frame(t, TN_IN_NOT, CON_NOT_OPEN, 0, nullptr); return;
    case LI_START_UNLESS: open_frame(t, TN_IN_UNLESS, CON_UNLESS_OPEN, 0, nullptr); return;
    case LI_TOP_START_DIST:
    case LI_TOP_START_ORDDIST:
    case LI_TOP_START_SENTN:
    case LI_TOP_START_SENTSTART:
    case LI_TOP_START_SENTEND:
        // The operand is stored in the automaton as the letter after the opener, so each different
        // number gives a frame and a path of its own.
        for (const auto &n : trans(t)) {
            int32_t operand = static_cast<int32_t>(n.letter);
            switch (a) {
            case LI_TOP_START_DIST: open_frame(n.target, TN_IN_DIST, CON_DIST_OPEN, 0, &operand); break;
            case LI_TOP_START_ORDDIST:
                open_frame(n.target, TN_IN_ORDDIST, CON_ORD_OPEN, CON_DIST_OPEN, &operand);
                break;
            case LI_TOP_START_SENTN: open_frame(n.target, TN_IN_SENTN, CON_SENTN_OPEN, 0, &operand); break;
            case LI_TOP_START_SENTSTART:
                open_frame(n.target, TN_IN_SENTSTART, CON_SENTSTART_OPEN, 0, &operand);
                break;
            default: open_frame(n.target, TN_IN_SENTEND, CON_SENTEND_OPEN, 0, &operand); break;
            }
        }
        return;
    case LI_TOP_END_DIST:
    case LI_TOP_END_SENT:
    case LI_TOP_END_ORD:
    case LI_TOP_END_PARA:
    case LI_TOP_END_SENTN:
    case LI_TOP_END_SENTSTART:
    case LI_TOP_END_SENTEND:
    case LI_END_BEFORE:
    case LI_END_AFTER:
    case LI_END_NOT:
        close_frame(t);
        return;
    case LI_TOP_END_ORDDIST:
        close_orddist(t);
        return;
    case LI_END_UNLESS:
        close_unless(t);
        return;
    case LI_TOP_PUSH_STACK:
    case LI_TOP_REMOVE_ITEM:
        // The letter behind the code is a value. PUSH_STACK puts it on the memory stack for the
        // programs, while REMOVE_ITEM steps over it and leaves the memory as it was.
        for (const auto &v : trans(t)) {
            fresh(&state, TRIGSET_NODE_NONE);
            if (!pair(v.target) || cp_op_stack_trigset_node(&node, &set, id) == 0)
                continue;
            cp_con_stack_trigset_node(&node, &set, id);
            if (a == LI_TOP_PUSH_STACK) {
                if (push_mem_stack_trigset_node(&node, static_cast<int32_t>(v.letter), &set, id) == 0)
                    continue;
            } else {
                cp_mem_stack_trigset_node(&node, &set, id);
            }
            store(true);
        }
        return;
    case LI_TOP_START_RTN:
        // Gets the state itself and not the target, because the alternatives and the head are both
        // looked up from the state where the OR stands.
        enter_or(s);
        return;
    case LI_TOP_CF_RTN_TAIL:
        leave_or(t);
        return;
    case LI_TOP_START_ALIGNED:
        start_aligned(t);
        return;
    default:
        return;
    }
}

void walk::expand()
{
    h = *header_node_set(&set, id);
    // A node whose kind is out of range is dropped without being expanded.
    if (h.type < 0 || h.type >= TN_NB_KINDS)
        return;
    get_node_ti_state_node_set(&state, id, &set);
    // The pairs go to a table of their own; steps that read another node's states or stacks use a
    // different one and so cannot disturb this loop.
    uint32_t n = get_li_states_node_set(pairs, &set, id);
    bool match = is_match_kind(h.type);
    for (uint32_t k = 0; k < n; ++k) {
        uint32_t s = static_cast<uint32_t>(pairs->values[2 * k]);
        origin = static_cast<uint32_t>(pairs->values[2 * k + 1]);
        for (const auto &c : trans(s)) {
            if (match)
                match_step(c.letter, c.target);
            else
                operator_step(s, c.letter, c.target);
        }
    }
}

}  // namespace

int match_trigset_li(trigset_match_result *result, ti *lattice, const li *rules, const li_trigset *trigset,
                     const li_context *context, li_engine *engine, uint32_t storage_limit, FILE *trace_out)
{
    if (result == nullptr || lattice == nullptr || trigset == nullptr || engine == nullptr)
        return 0;
    // Entries left by an earlier walk would refer to that walk's state, so the map starts empty
    // each time.
    clear_label_seq_map_li_engine(engine);
    walk w{};
    w.result = result;
    w.lattice = lattice;
    w.rules = rules;
    w.ts = trigset;
    w.engine = engine;
    w.dravik = context != nullptr && get_match_dravik_li_context(context) == 1;
    w.limit = storage_limit;
    constexpr uint64_t kIdRange = 0x7fffffffu - (1u << 20);
    // For a limit of 1,000,000 every step stops at 2,000,000 + 1,048,576 = 3,048,576. The sum is
    // formed in 64 bits so that a large limit cannot wrap, and the cap leaves room below the
    // 31-bit range for the node stored last.
    w.hard_limit = static_cast<uint32_t>(std::min<uint64_t>(2 * static_cast<uint64_t>(storage_limit) + kSlack, kIdRange));
    if (init_node_set(&w.set, engine, rules, trace_out) == 0)
        return 0;
    if (init_trigset_node(&w.node, engine->pool) == 0) {
        release_node_set(&w.set);
        return 0;
    }
    w.stack = get_dl_dt_engine(engine->pool);
    w.pairs = get_dl_dt_engine(engine->pool);
    w.flat = get_dl_dt_engine(engine->pool);
    w.cflat = get_dl_dt_engine(engine->pool);
    if (w.stack != nullptr && w.pairs != nullptr && w.flat != nullptr && w.cflat != nullptr && dl_tab_adjust_size(w.stack, kNodeStackRoom)) {
        uint32_t head = 0;
        // An automaton without a head uses 0.
        w.or_head = w.first_with(0, LI_TOP_CF_RTN_HEAD, &head) ? head : 0;
        ti_state cleared;
        clear_ti_state(&cleared);
        // The walk starts at automaton state 0 with no lattice position, no field and empty
        // stacks.
        w.fresh(&cleared, TRIGSET_NODE_NONE);
        if (add_li_state_trigset_node(&w.node, 0, 0) != 0)
            w.store(true);
        while (w.depth > 0) {
            // Taking the newest id first follows one path to its end before its siblings, which
            // keeps the stack short and fixes the order in which program records are written.
            w.id = static_cast<uint32_t>(w.stack->values[--w.depth]);
            w.expand();
        }
    }
    release_dl_dt_engine(engine->pool, w.cflat);
    release_dl_dt_engine(engine->pool, w.flat);
    release_dl_dt_engine(engine->pool, w.pairs);
    release_dl_dt_engine(engine->pool, w.stack);
    release_trigset_node(&w.node, engine->pool);
    release_node_set(&w.set);
    // Also returned when a limit cut the walk short, so 1 means that the walk ran and not that
    // every path was followed.
    return 1;
}

int is_field_constraint_matched(uint32_t field, uint32_t item, const ti *lattice)
{
    // No field was asked for, so any item will do.
    if (field == QV_NONE)
        return 1;
    if (lattice == nullptr)
        return 0;
    // A lattice without XML fields belongs as a whole to one field, and the item's position does
    // not matter.
    if (lattice->nb_xml_fields == 0 || lattice->field_first_span.empty())
        return field == lattice->field_id ? 1 : 0;
    const ti_item *rec = get_item_at_ti(lattice, item);
    if (rec == nullptr || field >= lattice->field_first_span.size() || field >= lattice->field_span_count.size())
        return 0;
    // Field spans are kept as character positions of the whole input, so the item's words are
    // converted before the comparison.
    uint32_t first = get_absolute_char_start_pos_ti(rec->start, lattice);
    uint32_t last = get_absolute_char_end_pos_ti(rec->end, lattice);
    if (first == TI_NONE || last == TI_NONE)
        return 0;
    uint32_t at = lattice->field_first_span[field];
    for (uint32_t k = 0; k < lattice->field_span_count[field]; ++k) {
        // Spans are stored as start and end pairs. A field whose first span is 3 and whose count
        // is 2 uses slots 6 and 7, then 8 and 9.
        size_t p = 2 * (static_cast<size_t>(at) + k);
        if (p + 1 >= lattice->field_spans.size())
            break;
        // The item must lie wholly inside one span; an item that begins in one span of the field
        // and ends in the next does not match.
        if (lattice->field_spans[p] <= first && lattice->field_spans[p + 1] >= last)
            return 1;
    }
    return 0;
}
