// Synchronised products over the fso slots; pairs of states are numbered in order of
// first sight, so the result's states come in the order they were discovered.
#include "qvfs/algo/fso_inter.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <cstdint>
#include <memory>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvfs/core/fso_local_iterator.h"
#include "qvfs/algo/fso_det.h"
#include "qvfs/algo/fso_epsilon.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/algo/fso_union.h"
#include "qvfs/core/props.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_diag.h"
#include "zade/alph_o.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/slp.h"

namespace {

// A representation without a spaceDim slot counts as one band, so code that sizes label buffers by
// this number still gets room for a letter.
uint32_t bands_of(fso *f) { return f->slots.spaceDim != nullptr ? f->slots.spaceDim(f) : 1; }

uint32_t global_p_of(fso *f)
{
    // A missing props slot and a null props both read as 0, the value for which match_pairs marks
    // a final pair directly with its type instead of spelling out final outputs.
    const props *p = f->slots.props != nullptr ? f->slots.props(f) : nullptr;
    return p != nullptr ? p->global_p : 0;
}

// A lent pair table, or one of the call's own; emptied on entry and on exit either way.
class pair_table {
public:
    // When own_ is true the table came from init_slp, with room for at least 1 pair even if the
    // operand is empty. If that allocation fails set_ stays null, so callers test get() before
    // using it.
    pair_table(slp *lent, uint32_t room) : set_(lent != nullptr ? lent : init_slp(std::max<uint32_t>(room, 1))), own_(lent == nullptr)
    {
        if (set_ != nullptr)
            clear_slp(set_);
    }
    ~pair_table()
    {
        if (set_ == nullptr)
            return;
        // Only a table made here is freed. A lent one goes back empty to its owner, so pair
        // numbers must not be read from it after the call.
        if (own_)
            free_slp(set_);
        else
            clear_slp(set_);
    }
    // Copying is ruled out because two objects holding the same own table would both free it.
    pair_table(const pair_table &) = delete;
    pair_table &operator=(const pair_table &) = delete;
    slp *get() const { return set_; }

private:
    slp *set_;
    bool own_;
};

// The final outputs of a state on a band, all of them, or the band's epsilon letter alone
// when the state has none or the representation keeps none. A cursor of 100000000 is the
// end as well as null: some representations hand out their first output and no more.
std::vector<uint32_t> final_outputs(fso *f, uint32_t s, uint32_t band, uint32_t epsilon)
{
    // The cursor is compared as an integer because QV_NONE can arrive in a pointer variable
    // without being an address; it must not be dereferenced or passed back to nextRho.
    const auto at_end = [](void *c) { return c == nullptr || reinterpret_cast<uintptr_t>(c) == QV_NONE; };
    std::vector<uint32_t> outs;
    if (f->slots.firstRho != nullptr && f->slots.nextRho != nullptr) {
        uint32_t out = QV_NONE;
        void *c = f->slots.firstRho(f, &out, s, band);
        while (out != QV_NONE) {
            outs.push_back(out);
            // Reset before the next call, so that a nextRho which writes no output ends the loop
            // instead of having the previous output pushed again. The output that came with an
            // ending cursor has already been kept.
            out = QV_NONE;
            if (at_end(c))
                break;
            c = f->slots.nextRho(f, &out, c);
        }
    }
    // The list returned is never empty. The output enumeration in match_pairs relies on this,
    // since it reads entry 0 of each band's list before testing any size.
    if (outs.empty())
        outs.push_back(epsilon);
    return outs;
}

const props *props_of(fso *f) { return f->slots.props != nullptr ? f->slots.props(f) : nullptr; }

// Band k's default letter when f has a default band, else QV_NONE.
uint32_t default_letter(fso *f, uint32_t k)
{
    // Three things must hold: props exist, they name a default band, and k lies inside their
    // table. The last test keeps defaults from being read past dim.
    const props *p = props_of(f);
    return p != nullptr && p->default_band != QV_NONE && k < p->dim ? p->defaults[k] : QV_NONE;
}

uint32_t trash_of(fso *f)
{
    const props *p = props_of(f);
    return p != nullptr ? p->trash_state : QV_NONE;
}


// Process-wide trace switches; the listings go to standard error.
std::atomic<int> trace_plain{0};
std::atomic<int> trace_defaults{0};

// The text of a letter through its band's alphabet, else its number.
std::string letter_text(fso *f, uint32_t b, uint32_t l, d_string *scratch)
{
    // The scratch buffer is reused from one letter to the next; returning std::string copies the
    // text out before the next call overwrites it.
    alph_o *alph = f->slots.getAlph != nullptr ? f->slots.getAlph(f, b) : nullptr;
    if (alph != nullptr && scratch != nullptr && getDString_alph_o(alph, scratch, l) == 1)
        return get_buff_d_string(scratch);
    return std::to_string(l);
}

// Lists the result's states with the pair each stands for and their transitions.
void trace_product(fso *result, const slp *pairs, bool defaults)
{
    qv_diag_text(QV_DIAG_PROGRESS, defaults ? "** FUNCTION inter_match_1_fso_with_defaults **\n"
                                            : "** FUNCTION trace_inter_match_1_fso **\n");
    qv_diag_text(QV_DIAG_PROGRESS, "[q,n],(x1,x2)\n");
    const uint32_t dR = bands_of(result), ids = nb_elts_slp(pairs);
    std::vector<uint32_t> L(dR);
    d_string *scratch = init_d_string(32);
    fso_local_iterator t(result);
    // Bounded by both counts because a walk that stopped early can leave pairs that were numbered
    // but whose state was not added.
    for (uint32_t i = 0; i < ids && i < result->nb_states && t.ok(); i++) {
        int32_t p = 0, q = 0;
        get_pair_slp(&p, &q, i, pairs);
        qv_diag(QV_DIAG_PROGRESS, "[%u,%u](%d,%d):", i, ids, p, q);
        for (void *x = t.first(i); x != nullptr; x = t.next()) {
            result->slots.labelsX(result, L.data(), x);
            qv_diag_text(QV_DIAG_PROGRESS, "- ");
            for (uint32_t b = 0; b < dR; b++)
                qv_diag(QV_DIAG_PROGRESS, "%s,", letter_text(result, b, L[b], scratch).c_str());
            qv_diag(QV_DIAG_PROGRESS, "->%u,", result->slots.arrStateX(result, x));
        }
        qv_diag_text(QV_DIAG_PROGRESS, "\n");
    }
    free_d_string(scratch);
    qv_diag_text(QV_DIAG_PROGRESS, "** END OF FUNCTION **\n");
}

// The walk over the pairs of states reached together, for both entries. With defaults, the
// matched bands' default letters meet the letters the other side spells out, the result
// takes the default letters and a trash state; without, d_A and d_B are QV_NONE and the
// result's defaults, trash state and flags are left alone.
uint32_t match_pairs(fso *result, fso *A, fso *B, uint32_t a, uint32_t b, const inter_band *map, slp *lent,
                     uint32_t d_A, uint32_t d_B, bool defaults)
{
    // Pairs double as the work queue: pair number i is result state i, and the walk ends when it
    // catches up with the last pair discovered. Everything below depends on states being added in
    // exactly that order.
    const uint32_t dA = bands_of(A), dB = bands_of(B), dR = bands_of(result);
    // Clearing comes before the return for empty operands, so a result that has a clear slot does
    // not keep states from an earlier use.
    if (result->slots.clear != nullptr)
        result->slots.clear(result);
    props *rp = result->slots.props != nullptr ? result->slots.props(result) : nullptr;
    const uint32_t eps_A = get_epsilon_fso(A, a), eps_B = get_epsilon_fso(B, b);
    std::vector<uint32_t> eps_R(dR);
    bool result_default = false;
    for (uint32_t i = 0; i < dR; i++) {
        fso *side = map[i].source == 0 ? A : B;
        eps_R[i] = get_epsilon_fso(side, map[i].band);
        // A matched band without an epsilon letter of its own carries the other matched
        // band's on the other side's lone moves: the two read the same letters. (Without
        // either, no side moves alone.)
        if (eps_R[i] == QV_NONE && map[i].band == (map[i].source == 0 ? a : b))
            eps_R[i] = map[i].source == 0 ? eps_B : eps_A;
        // The props table may be shorter than the result's band count. eps_R is filled for every
        // band all the same, since the walk reads it for each letter it writes.
        if (rp == nullptr || i >= rp->dim)
            continue;
        rp->epsilon[i] = eps_R[i];
        const props *sp = props_of(side);
        // A default letter is carried over just when the operand's default band is the very band
        // mapped here. If two result bands qualify, both get their letter but default_band stays
        // with the first: with bands 0 and 2 qualifying it is 0.
        if (defaults && sp != nullptr && sp->default_band != QV_NONE && sp->default_band == map[i].band) {
            rp->defaults[i] = sp->defaults[map[i].band];
            if (!result_default)
                rp->default_band = i;
            result_default = true;
        }
    }
    // B's setting has priority and A's serves when B's is 0. In the walk, 0 marks the pair itself
    // final, 1 writes one combination of final outputs, and more than 1 writes them all.
    const uint32_t P = global_p_of(B) != 0 ? global_p_of(B) : global_p_of(A);
    const uint32_t trash_A = trash_of(A), trash_B = trash_of(B);
    // A single trash state makes sense here once the result has a default band and at least one
    // operand brings a trash state. It is number 1 because its pair is entered right after the
    // start pair below.
    const bool trash = result_default && (trash_A != QV_NONE || trash_B != QV_NONE);
    if (defaults && rp != nullptr)
        rp->trash_state = trash ? 1 : QV_NONE;

    // The result's epsilon and default letters are already set at this point, so an empty operand
    // still leaves them filled in.
    if (A->nb_states == 0 || B->nb_states == 0)
        return QV_NONE;
    pair_table table(lent, A->nb_states);
    slp *pairs = table.get();
    // Two iterators per operand, as each keeps its own position: a_has and b_has, and the inner
    // default loops, run while the outer loop is in the middle of the other operand's transitions.
    // Sharing one between nested walks of the same operand would lose the outer place.
    fso_local_iterator ta(A), tb(B), ta2(A), tb2(B);
    if (pairs == nullptr || !ta.ok() || !tb.ok() || !ta2.ok() || !tb2.ok())
        return QV_NONE;

    std::vector<uint32_t> LA(dA), LB(dB), LR(dR);
    // Builds one result label in LR. A null side is the operand that stays put, and its bands take
    // eps_R. With the map {0,0},{1,1}, LA = (3,7) and LB = (7,9) give (3,9); with LB null, the
    // second letter is eps_R[1].
    auto letters = [&](const uint32_t *from_a, const uint32_t *from_b) {
        for (uint32_t i = 0; i < dR; i++) {
            const uint32_t *side = map[i].source == 0 ? from_a : from_b;
            LR[i] = side != nullptr ? side[map[i].band] : eps_R[i];
        }
    };
    // The extra final state is keyed by a pair one past the last state of both operands, so no
    // reachable pair of real states equals it. For operands of 3 and 5 states it is (3,5).
    const auto extra = std::make_pair(static_cast<int32_t>(A->nb_states), static_cast<int32_t>(B->nb_states));
    const auto trash_pair = std::make_pair(static_cast<int32_t>(trash_A), static_cast<int32_t>(trash_B));
    bool ok = true;
    // Adds a transition labelled with the current LR, so LR must be filled first. Pairs with the
    // trash state on either side are folded into one: with trash states 4 and 2, both (4,0) and
    // (3,2) become (4,2). The extra pair is exempt.
    auto add = [&](uint32_t from, int32_t p2, int32_t q2) {
        if (trash && std::make_pair(p2, q2) != extra &&
            (static_cast<uint32_t>(p2) == trash_A || static_cast<uint32_t>(q2) == trash_B)) {
            p2 = trash_pair.first;
            q2 = trash_pair.second;
        }
        const uint32_t to = in_add_slp(pairs, p2, q2);
        // ok also guards the transition loops and the outer loop, so a refused pair ends the whole
        // walk. No transition is written, as there is no number to point it at.
        if (to == QV_NONE) {
            ok = false;
            return;
        }
        // The target number may be ahead of the states added so far; its state comes when the
        // outer loop reaches that number.
        result->slots.addTrans(result, from, LR.data(), to);
    };
    // Tells whether state p spells out letter l. It moves ta2, so it must not be called inside a
    // ta2 loop whose position still matters.
    auto a_has = [&](uint32_t p, uint32_t l) {
        for (void *x = ta2.first(p); x != nullptr; x = ta2.next())
            if (A->slots.labelX(A, x, a) == l)
                return true;
        return false;
    };
    auto b_has = [&](uint32_t q, uint32_t l) {
        for (void *y = tb2.first(q); y != nullptr; y = tb2.next())
            if (B->slots.labelX(B, y, b) == l)
                return true;
        return false;
    };

    // Each final pair overwrites this, so the value returned is A's type at the last final pair in
    // numbering order. QV_NONE means none was met.
    uint32_t found = QV_NONE;
    // The start pair must go in first, so that it gets number 0 and becomes the result's start
    // state.
    in_add_slp(pairs, 0, 0);
    if (trash)
        in_add_slp(pairs, trash_pair.first, trash_pair.second);
    // The element count is read again on every turn because add appends pairs during the loop. A
    // pair already known keeps its number, which is what makes the walk end on cyclic operands.
    for (uint32_t i = 0; ok && i < nb_elts_slp(pairs); i++) {
        int32_t p_pair = 0, q_pair = 0;
        get_pair_slp(&p_pair, &q_pair, i, pairs);
        // The outcome of addState is read from the state count. Going on after a refusal would put
        // later states out of step with their pair numbers.
        const uint32_t before = result->nb_states;
        result->slots.addState(result);
        if (result->nb_states != before + 1)
            break;
        // Must come before any question to A or B, since this pair's numbers are past the end of
        // both. The state is final and gets no outgoing transition.
        if (std::make_pair(p_pair, q_pair) == extra) {
            result->slots.setStateType(result, i, FSO_FINAL);
            continue;
        }
        // The trash pair is not expanded. One of its members may be QV_NONE, when that operand has
        // no trash state, and must not be used as a state number.
        if (trash && i == 1)
            continue;
        const auto p = static_cast<uint32_t>(p_pair), q = static_cast<uint32_t>(q_pair);
        const int32_t type_p = A->slots.stateType(A, p);
        // A pair is final when both members are, and the type kept is A's; B's is tested against 0
        // and then dropped.
        if (type_p != 0 && B->slots.stateType(B, q) != 0) {
            found = static_cast<uint32_t>(type_p);
            // With a nonzero P the pair's state is not marked final. Its final outputs become
            // labels of transitions to the shared extra state, which is final instead.
            if (P == 0) {
                result->slots.setStateType(result, i, type_p);
            } else {
                std::vector<std::vector<uint32_t>> outs(dR);
                for (uint32_t k = 0; k < dR; k++)
                    outs[k] = final_outputs(map[k].source == 0 ? A : B, map[k].source == 0 ? p : q, map[k].band,
                                            eps_R[k]);
                // One counter per result band, turned like an odometer with band 0 fastest. Bands
                // with 2 and 3 outputs give (0,0), (1,0), (0,1), (1,1), (0,2), (1,2): six
                // transitions.
                std::vector<size_t> digit(dR, 0);
                for (;;) {
                    for (uint32_t k = 0; k < dR; k++)
                        LR[k] = outs[k][digit[k]];
                    add(i, extra.first, extra.second);
                    if (P <= 1 || !ok)
                        break;
                    uint32_t k = 0;
                    // A band that has run through its outputs goes back to 0 and carries to the
                    // next; a carry out of the last band means every combination has been written.
                    while (k < dR && ++digit[k] == outs[k].size())
                        digit[k++] = 0;
                    if (k == dR)
                        break;
                }
            }
        }
        // Set when p has a transition on the default letter. Such transitions are put off to the
        // passes below, because which letters they read depends on what p and q spell out.
        bool p_default = false;
        for (void *x = ta.first(p); ok && x != nullptr; x = ta.next()) {
            A->slots.labelsX(A, LA.data(), x);
            const auto p2 = static_cast<int32_t>(A->slots.arrStateX(A, x));
            // A moves alone and q stays. B's epsilon transitions are taken separately at the end
            // of the turn, so two epsilon moves facing each other give two paths through
            // intermediate pairs.
            if (LA[a] == eps_A) {
                letters(LA.data(), nullptr);
                add(i, p2, q_pair);
                continue;
            }
            if (LA[a] == d_A) {
                p_default = true;
                continue;
            }
            // All the transitions of q are tried, not just the first with the letter, so a
            // nondeterministic B contributes one target for each match.
            for (void *y = tb.first(q); ok && y != nullptr; y = tb.next()) {
                if (B->slots.labelX(B, y, b) != LA[a])
                    continue;
                // The full label is fetched after the matched band has agreed, as the other bands
                // are needed just for the result's letters.
                B->slots.labelsX(B, LB.data(), y);
                letters(LA.data(), LB.data());
                add(i, p2, static_cast<int32_t>(B->slots.arrStateX(B, y)));
            }
        }
        const bool q_default = d_B != QV_NONE && b_has(q, d_B);
        // A letter only B spells out meets A's default transitions, which read it.
        if (p_default)
            for (void *y = tb.first(q); ok && y != nullptr; y = tb.next()) {
                B->slots.labelsX(B, LB.data(), y);
                const uint32_t l = LB[b];
                // Epsilon is not a letter a default can read, and a letter p spells out was
                // already matched exactly above. Letting the default read it too would add paths
                // through a transition that does not apply to it.
                if (l == eps_B || a_has(p, l))
                    continue;
                const auto q2 = static_cast<int32_t>(B->slots.arrStateX(B, y));
                for (void *x = ta2.first(p); ok && x != nullptr; x = ta2.next()) {
                    if (A->slots.labelX(A, x, a) != d_A)
                        continue;
                    A->slots.labelsX(A, LA.data(), x);
                    // The real letter replaces the default on the matched band and on other bands
                    // holding the same default number, so the default's output repeats what was
                    // read. With d_A = 9 and l = 5, (9,9) becomes (5,5) and (9,3) becomes (5,3).
                    for (uint32_t k = 0; k < dA; k++)
                        if (k == a || LA[k] == d_A)
                            LA[k] = l;
                    letters(LA.data(), LB.data());
                    add(i, static_cast<int32_t>(A->slots.arrStateX(A, x)), q2);
                }
            }
        // Letters neither side spells out are covered here: the two defaults meet and their
        // letters go into the label unchanged, so the result's transition is a default one where
        // the map keeps such a band.
        if (p_default && q_default)
            for (void *x = ta.first(p); ok && x != nullptr; x = ta.next()) {
                A->slots.labelsX(A, LA.data(), x);
                if (LA[a] != d_A)
                    continue;
                for (void *y = tb.first(q); ok && y != nullptr; y = tb.next()) {
                    if (B->slots.labelX(B, y, b) != d_B)
                        continue;
                    B->slots.labelsX(B, LB.data(), y);
                    letters(LA.data(), LB.data());
                    add(i, static_cast<int32_t>(A->slots.arrStateX(A, x)), static_cast<int32_t>(B->slots.arrStateX(B, y)));
                }
            }
        // And the other way round.
        if (q_default)
            for (void *x = ta.first(p); ok && x != nullptr; x = ta.next()) {
                A->slots.labelsX(A, LA.data(), x);
                const uint32_t l = LA[a];
                // The mirror of the pass over B's letters. d_A is left out as well, because the
                // pass just above has already paired the two defaults.
                if (l == eps_A || l == d_A || b_has(q, l))
                    continue;
                const auto p2 = static_cast<int32_t>(A->slots.arrStateX(A, x));
                for (void *y = tb2.first(q); ok && y != nullptr; y = tb2.next()) {
                    if (B->slots.labelX(B, y, b) != d_B)
                        continue;
                    B->slots.labelsX(B, LB.data(), y);
                    // LB is fetched again for every default transition, since this substitution
                    // overwrites it; LA stays as the outer loop read it.
                    for (uint32_t k = 0; k < dB; k++)
                        if (k == b || LB[k] == d_B)
                            LB[k] = l;
                    letters(LA.data(), LB.data());
                    add(i, p2, static_cast<int32_t>(B->slots.arrStateX(B, y)));
                }
            }
        // B moves alone and p stays, with A's bands taking eps_R. The test skips a walk that could
        // match nothing when B's band has no epsilon letter.
        if (eps_B != QV_NONE)
            for (void *y = tb.first(q); ok && y != nullptr; y = tb.next()) {
                if (B->slots.labelX(B, y, b) != eps_B)
                    continue;
                B->slots.labelsX(B, LB.data(), y);
                letters(nullptr, LB.data());
                add(i, p_pair, static_cast<int32_t>(B->slots.arrStateX(B, y)));
            }
    }
    // The product can contain states that lead to no final state, and states reached by several
    // paths, so neither property can be claimed without being computed.
    if (defaults && rp != nullptr) {
        rp->pruned = PROP_UNKNOWN;
        rp->tree = PROP_UNKNOWN;
    }
    if ((defaults ? trace_defaults : trace_plain).load(std::memory_order_relaxed) != 0)
        trace_product(result, pairs, defaults);
    return found;
}

// Arguments both entries check: a result band names a band of its side.
bool bands_fit(fso *result, fso *A, fso *B, uint32_t a, uint32_t b, const inter_band *map)
{
    const uint32_t dA = bands_of(A), dB = bands_of(B), dR = bands_of(result);
    // QV_FAILED is given the condition that must hold and answers true when it does not.
    if (QV_FAILED(a < dA && b < dB))
        return false;
    // The map must have one entry per result band; its length cannot be seen from a pointer, so
    // that stays the caller's duty. The band tests keep the label buffers from being read out of
    // range.
    for (uint32_t i = 0; i < dR; i++)
        if (QV_FAILED(map[i].source <= 1 && map[i].band < (map[i].source == 0 ? dA : dB)))
            return false;
    return true;
}

}   // namespace

uint32_t inter_match_1_fso(fso *result, fso *A, fso *B, uint32_t a, uint32_t b, const inter_band *map, slp *lent)
{
    if (QV_FAILED(result != nullptr && A != nullptr && B != nullptr && map != nullptr))
        return QV_NONE;
    if (!bands_fit(result, A, B, a, b, map))
        return QV_NONE;
    // Letters compare as numbers: B's matched band is renumbered into A's alphabet first.
    unify_alph_o_for_fso(B, A->slots.getAlph != nullptr ? A->slots.getAlph(A, a) : nullptr, b);
    // The other entry hands back to this one when both default letters are QV_NONE, which this
    // test has just excluded, so the two do not call each other without end.
    if (default_letter(A, a) != QV_NONE || default_letter(B, b) != QV_NONE)
        return inter_match_1_fso_with_defaults(result, A, B, a, b, map, lent);
    return match_pairs(result, A, B, a, b, map, lent, QV_NONE, QV_NONE, false);
}

// Decides whether the two share an accepted path without building the product. Labels must agree
// on every band at once and are compared as plain numbers, with no lone epsilon moves and no
// special reading of defaults.
uint32_t is_inter_mall_fso(fso *A, fso *B, slp *lent)
{
    if (QV_FAILED(A != nullptr && B != nullptr))
        return QV_NONE;
    const uint32_t d = bands_of(A);
    if (bands_of(B) != d) {
        QV_RAISE(QV_ERR_ERROR, "<fso1> and <fso2> should have the same dimensions\n");
        return QV_NONE;
    }
    if (A->nb_states == 0 || B->nb_states == 0)
        return QV_NONE;
    pair_table table(lent, A->nb_states);
    slp *pairs = table.get();
    fso_local_iterator ta(A), tb(B);
    if (pairs == nullptr || !ta.ok() || !tb.ok())
        return QV_NONE;
    std::vector<uint32_t> LA(d), LB(d);
    in_add_slp(pairs, 0, 0);
    for (uint32_t i = 0; i < nb_elts_slp(pairs); i++) {
        int32_t p_pair = 0, q_pair = 0;
        get_pair_slp(&p_pair, &q_pair, i, pairs);
        const auto p = static_cast<uint32_t>(p_pair), q = static_cast<uint32_t>(q_pair);
        const int32_t type_p = A->slots.stateType(A, p);
        // The first final pair in breadth-first order ends the search, and A's type there, which
        // is nonzero, is the answer. Leaving early is fine for a lent table: the guard empties it
        // on every return.
        if (type_p != 0 && B->slots.stateType(B, q) != 0)
            return static_cast<uint32_t>(type_p);
        for (void *x = ta.first(p); x != nullptr; x = ta.next()) {
            A->slots.labelsX(A, LA.data(), x);
            const auto p2 = static_cast<int32_t>(A->slots.arrStateX(A, x));
            for (void *y = tb.first(q); y != nullptr; y = tb.next()) {
                B->slots.labelsX(B, LB.data(), y);
                // The pair is entered only once the labels agree, thanks to the short circuit.
                // QV_NONE from the table stops the search, and the caller sees the same value as
                // for no common path.
                if (LA == LB && in_add_slp(pairs, p2, static_cast<int32_t>(B->slots.arrStateX(B, y))) == QV_NONE)
                    return QV_NONE;
            }
        }
    }
    return QV_NONE;
}

namespace {

// Result band i of a composition: A's bands but its last, then B's but its first.
std::vector<inter_band> composition_map(uint32_t dA, uint32_t dB)
{
    std::vector<inter_band> map;
    // Written as k + 1 < dA so that nothing is subtracted from an unsigned count. Operands of 3
    // and 2 bands give {0,0}, {0,1}, {1,1}: A's last band and B's first are the matched ones and
    // drop out.
    for (uint32_t k = 0; k + 1 < dA; k++)
        map.push_back({0, k});
    for (uint32_t k = 1; k < dB; k++)
        map.push_back({1, k});
    return map;
}

}   // namespace

uint32_t compose_fso_buff(fso *result, fso *A, fso *B, slp *pairs)
{
    if (QV_FAILED(result != nullptr && A != nullptr && B != nullptr))
        return QV_NONE;
    const uint32_t dA = bands_of(A), dB = bands_of(B);
    const std::vector<inter_band> map = composition_map(dA, dB);
    // A result of another width would be read past the map or leave bands unset.
    if (QV_FAILED(bands_of(result) == map.size()))
        return QV_NONE;
    // A's last band is matched against B's first, the same two bands that composition_map leaves
    // out; the two choices must change together.
    return inter_match_1_fso(result, A, B, dA - 1, 0, map.data(), pairs);
}

fso *compose_fso(fso *A, fso *B)
{
    if (QV_FAILED(A != nullptr && B != nullptr))
        return nullptr;
    const uint32_t dA = bands_of(A), dB = bands_of(B);
    std::vector<alph_o *> alphabets;
    // The alphabets are collected in the order of the composition map, so that result band i is
    // created with the alphabet of the band whose letters it will receive.
    for (const inter_band &m : composition_map(dA, dB)) {
        fso *side = m.source == 0 ? A : B;
        alphabets.push_back(side->slots.getAlph != nullptr ? side->slots.getAlph(side, m.band) : nullptr);
    }
    fso *result = init_fso_from_model(static_cast<uint32_t>(alphabets.size()), alphabets.data(), 1);
    if (result == nullptr)
        return nullptr;
    // The table is lent to the composition, which empties it but does not free it, hence the free
    // below.
    slp *pairs = init_slp(10000);
    if (pairs == nullptr) {
        rm_fsobject(result);
        return nullptr;
    }
    // The returned type is not passed on: the caller gets the result even when it accepts nothing,
    // and owns it.
    compose_fso_buff(result, A, B, pairs);
    free_slp(pairs);
    return result;
}

namespace {

bool has_default_band(fso *f)
{
    const props *p = f->slots.props != nullptr ? f->slots.props(f) : nullptr;
    return p != nullptr && p->default_band != QV_NONE;
}

// f itself when marked deterministic, else a determinised copy freed with the scope.
class deterministic_view {
public:
    explicit deterministic_view(fso *f)
    {
        const props *p = f->slots.props != nullptr ? f->slots.props(f) : nullptr;
        // A view that is f itself leaves own_ null, so the caller's automaton is not freed with
        // the scope. If determinising fails the view is null, which the caller must test.
        if (p != nullptr && p->deterministic == PROP_YES)
            view_ = f;
        else
            view_ = own_ = det_fsobject(nullptr, f, 1);
    }
    ~deterministic_view() { rm_fsobject(own_); }
    deterministic_view(const deterministic_view &) = delete;
    deterministic_view &operator=(const deterministic_view &) = delete;
    fso *get() const { return view_; }

private:
    fso *view_ = nullptr;
    fso *own_ = nullptr;
};

}   // namespace

// Follows A's paths in B and demands that B has an equally labelled transition at each step. This
// is stricter than comparing accepted words: a transition of A that leads to no final state still
// has to exist in B.
int is_strongly_included_fso(fso *A0, fso *B0)
{
    if (QV_FAILED(A0 != nullptr && B0 != nullptr))
        return 0;
    if (has_default_band(A0) || has_default_band(B0))
        return 1;
    deterministic_view va(A0), vb(B0);
    fso *A = va.get(), *B = vb.get();
    if (A == nullptr || B == nullptr)
        return 0;
    // An empty A is included in anything, an empty B too, so this test has to come before the one
    // on B.
    if (A->nb_states == 0)
        return 1;
    if (B->nb_states == 0)
        return 0;
    const uint32_t d = bands_of(A);
    if (bands_of(B) != d)
        return 0;
    pair_table table(nullptr, A->nb_states);
    slp *pairs = table.get();
    fso_local_iterator ta(A), tb(B);
    if (pairs == nullptr || !ta.ok() || !tb.ok())
        return 0;
    std::vector<uint32_t> LA(d), LB(d);
    in_add_slp(pairs, 0, 0);
    for (uint32_t i = 0; i < nb_elts_slp(pairs); i++) {
        int32_t p_pair = 0, q_pair = 0;
        get_pair_slp(&p_pair, &q_pair, i, pairs);
        const auto p = static_cast<uint32_t>(p_pair), q = static_cast<uint32_t>(q_pair);
        // The path that led to this pair is accepted by A and not by B, which settles the answer.
        if (A->slots.stateType(A, p) != 0 && B->slots.stateType(B, q) == 0)
            return 0;
        for (void *x = ta.first(p); x != nullptr; x = ta.next()) {
            A->slots.labelsX(A, LA.data(), x);
            bool met = false;
            // Stops at the first equal label: both views are deterministic, so one successor in B
            // stands for the path.
            for (void *y = tb.first(q); !met && y != nullptr; y = tb.next()) {
                B->slots.labelsX(B, LB.data(), y);
                if (LA != LB)
                    continue;
                met = true;
                if (in_add_slp(pairs, static_cast<int32_t>(A->slots.arrStateX(A, x)),
                               static_cast<int32_t>(B->slots.arrStateX(B, y))) == QV_NONE)
                    return 0;
            }
            if (!met)
                return 0;
        }
    }
    return 1;
}

// The second direction is tried only when the first holds, and each call makes its own
// deterministic views.
int are_strongly_equivalent(fso *A, fso *B) { return is_strongly_included_fso(A, B) && is_strongly_included_fso(B, A); }

namespace {

// addTrans reports nothing: a count that did not grow means the transition was there
// already (kinds that keep no duplicates) or was refused for want of memory.
bool transition_added(fso *f, uint32_t from, const uint32_t *L, uint32_t to, uint32_t count_before)
{
    if (f->nb_transitions != count_before)
        return true;
    // Without the cursor interface an existing duplicate cannot be looked for, so an unchanged
    // count is taken as a refusal.
    if (f->slots.getTransX == nullptr || f->slots.labelsX == nullptr || f->slots.arrStateX == nullptr)
        return false;
    fso_local_iterator it(f);
    if (!it.ok())
        return false;
    const uint32_t d = bands_of(f);
    std::vector<uint32_t> seen(d);
    // Looks for the same target and the same letter on every band. Adding 3 to state 2 a second
    // time, in a kind that drops duplicates, leaves the count alone but is found here and counts
    // as success.
    for (void *t = it.first(from); t != nullptr; t = it.next()) {
        f->slots.labelsX(f, seen.data(), t);
        if (f->slots.arrStateX(f, t) == to && std::equal(seen.begin(), seen.end(), L))
            return true;
    }
    return false;
}

// Walks A in full while tracking where B is on the same letters, and accepts where A does and B
// does not. Answers 0 when complete, -1 when a table, state or transition was refused; the caller
// clears the partial result.
int minus_into(fso *result, fso *A, fso *B, uint32_t a, uint32_t b)
{
    const uint32_t dA = bands_of(A);
    if (A->nb_states == 0)
        return 0;
    pair_table table(nullptr, A->nb_states);
    slp *pairs = table.get();
    fso_local_iterator ta(A), tb(B);
    if (pairs == nullptr || !ta.ok() || !tb.ok())
        return -1;
    // Once a pair holds this value its successors do too, so from there the rest of A is copied
    // unchanged. If A accepts ab and ac and B only ab, c leads to a pair with no B left, which
    // stays final, while b leads to two finals and is dropped.
    const auto gone = static_cast<int32_t>(QV_NONE);   // B has no path left
    std::vector<uint32_t> LA(dA);
    // An empty B starts out with no path, so the result is the part of A reachable from its start
    // state.
    if (in_add_slp(pairs, 0, B->nb_states > 0 ? 0 : gone) == QV_NONE)
        return -1;
    auto add = [&](uint32_t from, int32_t p2, int32_t q2) {
        const uint32_t to = in_add_slp(pairs, p2, q2);
        if (to == QV_NONE)
            return false;
        // The count is taken immediately before addTrans, because transition_added compares
        // against it to tell a new transition from a refused one.
        const uint32_t before = result->nb_transitions;
        result->slots.addTrans(result, from, LA.data(), to);
        return transition_added(result, from, LA.data(), to, before);
    };
    for (uint32_t i = 0; i < nb_elts_slp(pairs); i++) {
        int32_t p_pair = 0, q_pair = 0;
        get_pair_slp(&p_pair, &q_pair, i, pairs);
        const uint32_t before = result->nb_states;
        result->slots.addState(result);
        if (result->nb_states != before + 1)
            return -1;
        const auto p = static_cast<uint32_t>(p_pair), q = static_cast<uint32_t>(q_pair);
        const int32_t type_p = A->slots.stateType(A, p);
        // The test for a missing B comes first: q is then not a state number and must not reach
        // stateType.
        if (type_p != 0 && (q_pair == gone || B->slots.stateType(B, q) == 0))
            result->slots.setStateType(result, i, type_p);
        for (void *x = ta.first(p); x != nullptr; x = ta.next()) {
            A->slots.labelsX(A, LA.data(), x);
            const auto p2 = static_cast<int32_t>(A->slots.arrStateX(A, x));
            bool met = false;
            if (q_pair != gone)
                for (void *y = tb.first(q); y != nullptr; y = tb.next()) {
                    if (B->slots.labelX(B, y, b) != LA[a])
                        continue;
                    // Set before the pair is added, so that the letter is not also sent to the
                    // pair without B below.
                    met = true;
                    if (!add(i, p2, static_cast<int32_t>(B->slots.arrStateX(B, y))))
                        return -1;
                }
            // B cannot read this letter here, so no word that continues this way can be taken away
            // by it.
            if (!met && !add(i, p2, gone))
                return -1;
        }
    }
    return 0;
}

}   // namespace

int minus_fso(fso *result, fso *A, fso *B, uint32_t a, uint32_t b)
{
    if (QV_FAILED(result != nullptr && A != nullptr && B != nullptr))
        return -1;
    if (QV_FAILED(a < bands_of(A) && b < bands_of(B)))
        return -1;
    // B read in letters of another numbering would keep words it should take away.
    alph_o *letters = A->slots.getAlph != nullptr ? A->slots.getAlph(A, a) : nullptr;
    // When A's band has no alphabet there is nothing to renumber by, and the letters are compared
    // as they stand.
    if (letters != nullptr && unify_alph_o_for_fso(B, letters, b) == 0)
        return -1;
    // Done after the argument and alphabet checks, so that a call refused by them leaves the old
    // result in place.
    if (result->slots.clear != nullptr)
        result->slots.clear(result);
    const int status = minus_into(result, A, B, a, b);
    // A part of the difference would pass for a difference that lost words.
    if (status != 0 && result->slots.clear != nullptr)
        result->slots.clear(result);
    return status;
}

uint32_t inter_match_1_fso_with_defaults(fso *result, fso *A, fso *B, uint32_t a, uint32_t b, const inter_band *map,
                                         slp *lent)
{
    if (QV_FAILED(result != nullptr && A != nullptr && B != nullptr && map != nullptr))
        return QV_NONE;
    const uint32_t d_A = default_letter(A, a), d_B = default_letter(B, b);
    // With no default letter on either matched band the plain walk does the work, and it also
    // leaves the result's default letters and trash state alone.
    if (d_A == QV_NONE && d_B == QV_NONE)
        return inter_match_1_fso(result, A, B, a, b, map, lent);
    if (!bands_fit(result, A, B, a, b, map))
        return QV_NONE;
    unify_alph_o_for_fso(B, A->slots.getAlph != nullptr ? A->slots.getAlph(A, a) : nullptr, b);
    return match_pairs(result, A, B, a, b, map, lent, d_A, d_B, true);
}

int interg_fso(fso *result, fso *A, fso *B, uint32_t, const uint32_t *, const uint32_t *)
{
    if (QV_FAILED(result != nullptr && A != nullptr && B != nullptr))
        return 0;
    if (result->slots.clear != nullptr)
        result->slots.clear(result);
    result->slots.addState(result);
    if (result->nb_states == 0 || A->nb_states == 0 || B->nb_states == 0)
        return 0;
    const int32_t type = A->slots.stateType(A, 0);
    if (type == 0 || B->slots.stateType(B, 0) == 0)
        return 0;
    result->slots.setStateType(result, 0, type);
    return 1;
}

// A nonzero flag makes each later plain product list itself once its walk is over. Relaxed order
// is enough, as the flag publishes no other data.
void set_trace_inter_match_1_fso(int flag) { trace_plain.store(flag, std::memory_order_relaxed); }
void set_trace_inter_match_1_fso_with_defaults(int flag) { trace_defaults.store(flag, std::memory_order_relaxed); }

namespace {

// The transitions of a state in stored order: through the cursor interface, which every
// editable representation serves in full (some answer the old one with a warning only),
// else through the old one. visit(letters, target) answers false to stop.
class old_walk {
public:
    // Owns one label buffer and one position, so a walk nested in another needs its own object
    // even over the same automaton.
    explicit old_walk(fso *f) : f_(f), L_(bands_of(f) + 1), t_(f)
    {
        // The old interface is chosen only in the absence of getTransX, and only if all four of
        // its functions are there; ok() then answers for whichever was chosen.
        if (f->slots.getTransX == nullptr)
            old_ = f->slots.firstTrans != nullptr && f->slots.nextTrans != nullptr && f->slots.labels != nullptr &&
                   f->slots.arrState != nullptr;
    }
    old_walk(const old_walk &) = delete;
    old_walk &operator=(const old_walk &) = delete;
    bool ok() const { return old_ || t_.ok(); }
    // Answers false when the visitor stopped the walk, true when it ran to the end, so nested
    // walks can pass a stop outwards. The letters handed over are overwritten at the next
    // transition and must be copied to be kept.
    template <typename Visit> bool each(uint32_t s, Visit visit)
    {
        if (old_) {
            // In the old interface a transition is a number and 0 marks the end of the list.
            for (uint32_t h = f_->slots.firstTrans(f_, s); h != 0; h = f_->slots.nextTrans(f_, h)) {
                f_->slots.labels(f_, L_.data(), h);
                if (!visit(L_.data(), f_->slots.arrState(f_, h)))
                    return false;
            }
            return true;
        }
        for (void *x = t_.first(s); x != nullptr; x = f_->slots.nextTransX(f_, x)) {
            f_->slots.labelsX(f_, L_.data(), x);
            if (!visit(L_.data(), f_->slots.arrStateX(f_, x)))
                return false;
        }
        return true;
    }

private:
    fso *f_;
    fso_local_labels L_;
    fso_local_iterator t_;
    bool old_ = false;
};

// Band 0's epsilon and default letters of A, from its slots when it has them.
uint32_t epsilon_of(fso *f) { return f->slots.epsilon != nullptr ? f->slots.epsilon(f) : get_epsilon_fso(f, 0); }
// The interog slot takes precedence over props. Unlike default_letter, the props path does not ask
// whether a default band is named.
uint32_t default_of(fso *f)
{
    if (f->slots.interog != nullptr)
        return f->slots.interog(f);
    const props *p = props_of(f);
    return p != nullptr && p->dim > 0 ? p->defaults[0] : QV_NONE;
}

}   // namespace

int inter_fso(fso *result, fso *A, fso *B, uint32_t a_match, uint32_t a_out, uint32_t b_match, uint32_t b_out)
{
    if (QV_FAILED(result != nullptr && A != nullptr && B != nullptr))
        return 0;
    // These three slots are called without further tests in the walk, so a result lacking one is
    // refused before anything is cleared.
    if (result->slots.addState == nullptr || result->slots.addTrans == nullptr || result->slots.setStateType == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "error inter_fso 0, the result object doesn't have\nall the required functions\n");
        return 0;
    }
    const uint32_t dA = bands_of(A), dB = bands_of(B);
    if (QV_FAILED(a_match < dA && a_out < dA && b_match < dB && b_out < dB))
        return 0;
    if (result->slots.clear != nullptr)
        result->slots.clear(result);
    if (A->nb_states == 0 || B->nb_states == 0)
        return 0;
    // Two separate walkers, since B's transitions are gone through inside the visit of each of
    // A's.
    old_walk wa(A), wb(B);
    pair_table table(nullptr, A->nb_states);
    slp *pairs = table.get();
    if (pairs == nullptr || !wa.ok() || !wb.ok())
        return 0;
    const uint32_t epsilon = epsilon_of(A), any = default_of(A);
    // At least two entries because the walk writes LR[0] and LR[1] whatever the result's width.
    // Further bands keep the epsilon letter set here.
    std::vector<uint32_t> LR(std::max<uint32_t>(bands_of(result), 2), epsilon);
    int reached = 0;
    bool ok = true;
    auto add = [&](uint32_t from, uint32_t p2, uint32_t q2) {
        const uint32_t to = in_add_slp(pairs, static_cast<int32_t>(p2), static_cast<int32_t>(q2));
        // The false travels back through both visitors, stopping the inner and the outer walk, and
        // ok then ends the loop over pairs.
        if (to == QV_NONE)
            return ok = false;
        result->slots.addTrans(result, from, LR.data(), to);
        return true;
    };
    in_add_slp(pairs, 0, 0);
    for (uint32_t i = 0; ok && i < nb_elts_slp(pairs); i++) {
        const uint32_t before = result->nb_states;
        result->slots.addState(result);
        if (result->nb_states != before + 1)
            return reached;
        int32_t p_pair = 0, q_pair = 0;
        get_pair_slp(&p_pair, &q_pair, i, pairs);
        const auto p = static_cast<uint32_t>(p_pair), q = static_cast<uint32_t>(q_pair);
        const int32_t type = A->slots.stateType(A, p);
        if (type != 0 && B->slots.stateType(B, q) != 0) {
            result->slots.setStateType(result, i, type);
            // Only the fact that a final pair was met is returned, not its type, and the walk goes
            // on so that the result is complete.
            reached = 1;
        }
        wa.each(p, [&](const uint32_t *LA, uint32_t p2) {
            const uint32_t x = LA[a_match];
            if (x == any)
                return true;
            if (x == epsilon) {
                LR[0] = epsilon;
                LR[1] = LA[a_out];
                return add(i, p2, q);
            }
            const uint32_t out = LA[a_out];
            // The answer of the inner walk becomes that of the outer visitor. A letter that does
            // not match returns true, meaning go on with the next transition.
            return wb.each(q, [&](const uint32_t *LB, uint32_t q2) {
                if (LB[b_match] != x)
                    return true;
                LR[0] = out;
                LR[1] = LB[b_out];
                return add(i, p2, q2);
            });
        });
    }
    return reached;
}

fso *inter_fso_default(fso *A, fso *B, uint32_t a_match, uint32_t a_out, uint32_t b_match, uint32_t b_out)
{
    // The second check is reached only when the first has passed, so A is not null when its slots
    // are read.
    if (QV_FAILED(A != nullptr && B != nullptr) || QV_FAILED(A->slots.init_new_fso != nullptr))
        return nullptr;
    fso *result = A->slots.init_new_fso(A);
    if (result == nullptr)
        return nullptr;
    // The answer is not passed on, so a product without a final state still comes back as an
    // automaton, which the caller owns; null means that none could be made.
    inter_fso(result, A, B, a_match, a_out, b_match, b_out);
    return result;
}
