// Union by pairs of states over ordered cell lists, and reversal with an epsilon letter.
#include "qvfs/algo/at_l13_union.h"

#include <algorithm>

#include "qvfs/repr/at_l13.h"
#include "qvfs/core/props.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/slp.h"

namespace {

// Builds unions and reversals directly on cell lists. The union explores pairs of states from the
// two initial states: the pair table both numbers the result's states and serves as the work
// queue, and each pair's lists are merged by label. That merge relies on ascending labels, so
// order is checked before the result is touched. Reversal turns every cell round and adds a new
// initial state that reaches the former terminal states by epsilon.
bool ordered_or_report(at_l13 *a, const char *name)
{
    if (a->props->trans_ordered == PROP_YES)
        return true;
    uint32_t bad = 0;
    if (is_trans_ordered_l13(a, &bad) == 0) {
        QV_RAISE(QV_ERR_ERROR, "%s should have lexicographically ordered transitions\n", name);
        return false;
    }
    a->props->trans_ordered = PROP_YES;
    return true;
}

// A single PROP_NO decides the answer, even against an unknown; PROP_YES needs both sides.
uint8_t both_or_unknown(uint8_t x, uint8_t y)
{
    if (x == PROP_YES && y == PROP_YES)
        return PROP_YES;
    return x == PROP_NO || y == PROP_NO ? PROP_NO : PROP_UNKNOWN;
}

}  // namespace

void union_l13_buff(at_l13 *r, at_l13 *a, at_l13 *b, slp *pairs)
{
    if (QV_FAILED(r != nullptr) || QV_FAILED(a != nullptr) || QV_FAILED(b != nullptr) || QV_FAILED(pairs != nullptr))
        return;
    if (!ordered_or_report(a, "<aut1>") || !ordered_or_report(b, "<aut2>"))
        return;
    const auto none = static_cast<int32_t>(AT_L13_NO_STATE);
    auto pair_of = [&](uint32_t p, uint32_t q) {
        return in_add_slp(pairs, p == AT_L13_NO_STATE ? none : static_cast<int32_t>(p),
                          q == AT_L13_NO_STATE ? none : static_cast<int32_t>(q));
    };
    bool ok = pair_of(a->nb_states > 0 ? 0 : AT_L13_NO_STATE, b->nb_states > 0 ? 0 : AT_L13_NO_STATE) != QV_NONE;
    if (a->nb_states == 0 && b->nb_states == 0)
        ok = false;
    // The bound is read again on each turn because add appends newly met pairs. Pair n becomes
    // state n, which holds only if r was empty at the start.
    for (uint32_t n = 0; ok && n < nb_elts_slp(pairs); n++) {
        int32_t ip = 0, iq = 0;
        get_pair_slp(&ip, &iq, n, pairs);
        const auto p = static_cast<uint32_t>(ip), q = static_cast<uint32_t>(iq);
        if (add_state_atl13(r) == 0)
            break;
        const at_l13_cell *cp = p != AT_L13_NO_STATE ? a->state[p]->trans : nullptr;
        const at_l13_cell *cq = q != AT_L13_NO_STATE ? b->state[q]->trans : nullptr;
        uint32_t type = p != AT_L13_NO_STATE ? a->state[p]->type : 0;
        // Type 0 means not terminal, so b's type counts only when a's side is absent or not
        // terminal: types 0 and 7 give 7, types 5 and 7 give 5.
        if (type == 0 && q != AT_L13_NO_STATE)
            type = b->state[q]->type;
        set_type_at_l13(r, n, type);
        at_l13_cell *last = nullptr;
        auto add = [&](uint32_t label, uint32_t tp, uint32_t tq) {
            const uint32_t id = pair_of(tp, tq);
            if (id == QV_NONE) {
                ok = false;
                return;
            }
            // Labels arrive in ascending order, so the cell added last is passed on as the place
            // to insert after. Null means failure and ends both loops.
            last = add_tr_atl13_ordered_after(r, n, last, label, id);
            ok = last != nullptr;
        };
        while (ok && (cp != nullptr || cq != nullptr)) {
            // An exhausted list gets 256, above every byte label, so the other list is always
            // chosen. Lists a, c and b give a, b, c, with one side absent in each target pair.
            const uint32_t lp = cp != nullptr ? cel_g_13(cp) : 256, lq = cq != nullptr ? cel_g_13(cq) : 256;
            if (lp == lq) {
                add(lp, cel_d_13(cp), cel_d_13(cq));
                cp = cp->next;
                cq = cq->next;
            } else if (lp < lq) {
                add(lp, cel_d_13(cp), AT_L13_NO_STATE);
                cp = cp->next;
            } else {
                add(lq, AT_L13_NO_STATE, cel_d_13(cq));
                cq = cq->next;
            }
        }
    }
    clear_slp(pairs);
    props *pr = r->props;
    const props *pa = a->props, *pb = b->props;
    if (pa->deterministic == PROP_YES && pb->deterministic == PROP_YES) {
        pr->deterministic = PROP_YES;
        pr->subsequential[0] = PROP_YES;
        pr->ambiguous = PROP_NO;
    }
    pr->tree = both_or_unknown(pa->tree, pb->tree);
    pr->acyclic = both_or_unknown(pa->acyclic, pb->acyclic);
    pr->accessible = PROP_YES;
    pr->trans_ordered = PROP_YES;
    // One PROP_NO does not settle this: a state that reaches no terminal state in one input may be
    // paired with one that does in the other.
    pr->coaccessible = pa->coaccessible == PROP_YES && pb->coaccessible == PROP_YES ? PROP_YES : PROP_UNKNOWN;
}

at_l13 *union_l13(at_l13 *a, at_l13 *b)
{
    if (QV_FAILED(a != nullptr) || QV_FAILED(b != nullptr))
        return nullptr;
    // The minimum of 2 keeps the capacity above zero when both inputs are empty.
    const uint32_t room = std::max<uint32_t>(2 * (a->nb_states + b->nb_states), 2);
    at_l13 *r = new_at_l13(room);
    slp *pairs = r != nullptr ? init_slp(room) : nullptr;
    if (pairs == nullptr) {
        free_at_l13(r);
        return nullptr;
    }
    union_l13_buff(r, a, b, pairs);
    free_slp(pairs);
    return r;
}

void reverse_at_l13_buff(at_l13 *r, at_l13 *a, uint32_t eps)
{
    if (QV_FAILED(r != nullptr) || QV_FAILED(a != nullptr))
        return;
    clear_at_l13(r);
    adjust_to_size_atl13(r, a->nb_states + 2);
    // The inclusive bound creates one state more than a has, the extra one being the new initial
    // state 0.
    for (uint32_t s = 0; s <= a->nb_states; s++)
        if (add_state_atl13(r) == 0)
            return;
    if (a->nb_states > 0)
        set_type_at_l13(r, 1, AT_L13_TERMINAL);
    for (uint32_t s = 0; s < a->nb_states; s++) {
        if (a->state[s]->type != 0 && add_tr_atl13_ordered(r, 0, eps, s + 1) == nullptr)
            return;
        // Each cell is entered at its target's list and points back to its source. If a has one
        // cell x from 0 to terminal state 1, r reads eps from 0 to 2, then x from 2 to 1.
        for (const at_l13_cell *c = a->state[s]->trans; c != nullptr; c = c->next)
            if (add_tr_atl13_ordered(r, cel_d_13(c) + 1, cel_g_13(c), s + 1) == nullptr)
                return;
    }
    r->props->epsilon[0] = eps & 0xFFu;
}

at_l13 *reverse_at_l13(at_l13 *a, uint32_t eps)
{
    if (QV_FAILED(a != nullptr))
        return nullptr;
    // An epsilon letter already set for a takes precedence over the argument.
    if (a->props->epsilon[0] != QV_NONE) {
        eps = a->props->epsilon[0];
    } else if (eps == AT_L13_NO_EPSILON) {
        bool used[256] = {};
        for (uint32_t s = 0; s < a->nb_states; s++)
            for (const at_l13_cell *c = a->state[s]->trans; c != nullptr; c = c->next)
                used[cel_g_13(c)] = true;
        eps = 0;
        // The search starts at 1 so that 0 can stand for "none found yet".
        for (uint32_t l = 1; l < 256 && eps == 0; l++)
            if (!used[l])
                eps = l;
        if (eps == 0)
            QV_RAISE(QV_ERR_ERROR, "I can't find an epsilson label in reverse_at_l13");
    }
    at_l13 *r = new_at_l13(a->nb_states + 1);
    if (r != nullptr)
        reverse_at_l13_buff(r, a, eps);
    return r;
}
