// li_constraints: the constraint frames of the proximity and context operators (SENT, PARA,
// ORD, DIST_N, SENT_N, SENTSTART_N, SENTEND_N, BEFORE, AFTER, NOT, UNLESS). These operators
// are not paths of the automaton: the walk opens a frame on a node's constraint stack, and
// every consumed item, match close and UNLESS close re-tests all open frames, rewriting each
// into its next state. A failed test drops the node.
#pragma once

#include <cstdint>

struct li;
struct li_engine;
struct node_set;
struct ti;
struct ti_item;
struct trigset_node;

// Frame markers, each followed on the stack (towards the top) by its operands.
constexpr int32_t CON_SENT_OPEN = 80089010;        // -
constexpr int32_t CON_SENT = 80089011;             // sentence id
constexpr int32_t CON_ORD_OPEN = 80089012;         // -
constexpr int32_t CON_ORD = 80089013;              // start of the last item
constexpr int32_t CON_DIST_OPEN = 80089014;        // N
constexpr int32_t CON_DIST = 80089015;             // N, low, high (positions)
constexpr int32_t CON_MATCH_SEP = 80089016;        // separator: a later match or operator opened above
constexpr int32_t CON_PARA_OPEN = 80089017;        // -
constexpr int32_t CON_PARA = 80089018;             // paragraph id
constexpr int32_t CON_SENTN_OPEN = 80089019;       // N
constexpr int32_t CON_SENTN = 80089020;            // N, low, high (sentence ids)
constexpr int32_t CON_SENTSTART_OPEN = 80089021;   // N
constexpr int32_t CON_SENTSTART = 80089022;        // N, low, high (positions)
constexpr int32_t CON_SENTEND_OPEN = 80089023;     // N
constexpr int32_t CON_SENTEND = 80089024;          // N, low, high (positions)
constexpr int32_t CON_BEFORE_OPEN = 80089026;      // -
constexpr int32_t CON_BEFORE_FIRST = 80089027;     // end of the first argument's last item
constexpr int32_t CON_BEFORE = 80089028;           // that end, first argument closed
constexpr int32_t CON_AFTER_OPEN = 80089029;       // -
constexpr int32_t CON_AFTER_FIRST = 80089030;      // start of the first argument's first item
constexpr int32_t CON_AFTER = 80089031;            // that start, first argument closed
constexpr int32_t CON_NOT_OPEN = 80089032;         // -
constexpr int32_t CON_NOT = 80089033;              // -
constexpr int32_t CON_UNLESS_OPEN = 80089034;      // -
constexpr int32_t CON_UNLESS_FIRST = 80089035;     // k, k labels
constexpr int32_t CON_UNLESS_REST = 80089036;      // k, k labels
constexpr int32_t CON_UNLESS = 80089037;           // k, k labels, m, m bounds, n, n item ids
// Not a marker: stands in an UNLESS label list when the exception argument had no item.
constexpr int32_t CON_UNLESS_NONE = 80089038;

// The markers that begin a frame: every marker but the separator. Closing an operator removes
// the innermost one with what lies above it. (Frames rewritten by a test share one segment,
// so a BEFORE, AFTER, NOT or UNLESS frame must be found inside it too, or the frames around
// it would go with it.)
constexpr bool is_frame_start_con(int32_t value)
{
    return value >= CON_SENT_OPEN && value <= CON_UNLESS && value != CON_MATCH_SEP && value != 80089025;
}

// Tests every open frame of the popped node's constraint stack against item (null: no item),
// under the engine's closing-match and closing-UNLESS flags. 1 when every frame accepts,
// else 0; the working node's constraint stack is left as the rewritten stack (sharing the
// popped node's when no frame changed). An entry that is no marker raises "unrecognized
// constraints in the stack" and is skipped. Call only with a non-empty popped stack.
int applies_constraints(const li *rules, ti *lattice, const ti_item *item, const node_set *set, trigset_node *node,
                        uint32_t popped, li_engine *engine);
