// Product and concatenation over the fso slots; results come from init_fso_from_model.
#include "qvfs/algo/fso_product.h"

#include <algorithm>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_epsilon.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/algo/fso_union.h"
#include "qvfs/core/props.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"
#include "zade/slp.h"

namespace {

// Builds two kinds of automaton from A and B: one whose bands are A's followed by B's and which
// runs both side by side, and one that reads a word of A and then a word of B on the same bands.
// Each has a form that makes its own result and a _buff form that fills one the caller owns. The
// product finds pairs of states in an slp, whose order of insertion is both the work list and the
// numbering of the result states. The concatenation keeps A's state numbers and puts B's states
// after them.
const char incompatible_alphabets[] = "The alphabets of the objects to be unified are incompatible";

uint32_t bands_of(fso *f) { return f->slots.spaceDim != nullptr ? f->slots.spaceDim(f) : 1; }

std::vector<alph_o *> alphabets_of(fso *f)
{
    // A band without an alphabet keeps a null entry, so the index is still the band number.
    std::vector<alph_o *> alphabets(bands_of(f));
    for (uint32_t b = 0; b < alphabets.size(); b++)
        alphabets[b] = f->slots.getAlph != nullptr ? f->slots.getAlph(f, b) : nullptr;
    return alphabets;
}

fso *new_result(const std::vector<alph_o *> &alphabets)
{
    return init_fso_from_model(static_cast<uint32_t>(alphabets.size()), alphabets.data(), 1);
}

// Empties f for a result; its props go back to their cleared state with it.
void empty_result(fso *f)
{
    if (f->nb_states > 0 && f->slots.clear != nullptr)
        f->slots.clear(f);
}

// One more state of f, or false when none could be added (the error is raised).
bool add_state(fso *f)
{
    // Success is judged by the state count alone, so addState needs no answer of its own.
    const uint32_t before = f->nb_states;
    f->slots.addState(f);
    return f->nb_states == before + 1;
}

}   // namespace

void carte_product_fso_buff(fso *result, fso *A, fso *B, slp *pairs)
{
    const uint32_t d1 = bands_of(A), d2 = bands_of(B);
    const uint32_t d3 = bands_of(result);
    empty_result(result);
    // Has to come after the emptying, which resets the props, and before the epsilon letters are
    // read from them below.
    create_epsilons_if_absent_fso(result);
    if (d3 != d1 + d2)
        QV_RAISE(QV_ERR_ERROR,
                 "[%s,%d] error 0 carte_product_fso_buff.\nthe output fso3=%d should be of dim_fso1 (%d) + dim_fso2 (%d)",
                 __FILE__, __LINE__, d3, d1, d2);
    const props *p = result->slots.props(result);
    // One vector: A's letters, B's letters, then the result's extra bands, all epsilon
    // until a side moves.
    const uint32_t width = std::max(d3, d1 + d2);
    // The width is the larger count, so labelsX has room for d1 + d2 letters even when result has
    // fewer bands. Bands beyond the props' dim stay QV_NONE.
    std::vector<uint32_t> epsilons(width, QV_NONE);
    for (uint32_t b = 0; b < width && b < p->dim; b++)
        epsilons[b] = p->epsilon[b];
    std::vector<uint32_t> L(epsilons);
    // With d1 = 2 and d2 = 1, A writes L[0] and L[1] and B writes L[2], so the sides never
    // overwrite each other.
    uint32_t *left = L.data(), *right = L.data() + d1;

    fso_trans_iterator ta(A), tb(B);
    // No pair of states, no product: the result stays empty.
    if (A->nb_states == 0 || B->nb_states == 0 || !ta.ok() || !tb.ok())
        return;
    clear_slp(pairs);
    // The start pair gets id 0 and so becomes state 0 of the result.
    in_add_slp(pairs, 0, 0);
    // Stands for a side that has ended its word and no longer moves.
    auto none = static_cast<int32_t>(QV_NONE);
    auto add = [&](uint32_t from, int32_t a, int32_t b) {
        // A pair met before must come back with its old id, or a cycle would keep the loop below
        // from ending.
        const uint32_t to = in_add_slp(pairs, a, b);
        if (to == QV_NONE)
            return false;
        // The target may be a state that does not exist yet: it is added when the loop reaches its
        // id.
        result->slots.addTrans(result, from, L.data(), to);
        return true;
    };
    // A null transition means that A stays put, which puts epsilon on its bands.
    auto a_letters = [&](void *x) {
        if (x != nullptr)
            A->slots.labelsX(A, left, x);
        else
            std::copy(epsilons.begin(), epsilons.begin() + d1, left);
    };
    auto b_letters = [&](void *y) {
        if (y != nullptr)
            B->slots.labelsX(B, right, y);
        else
            std::copy(epsilons.begin() + d1, epsilons.begin() + d1 + d2, right);
    };
    bool ok = true;
    // The count is read anew each round because the body appends pairs. One state is added per id,
    // in order, which keeps state numbers and pair ids equal.
    for (uint32_t id = 0; ok && id < nb_elts_slp(pairs); id++) {
        int32_t p_state = 0, q_state = 0;
        get_pair_slp(&p_state, &q_state, id, pairs);
        if (!add_state(result))
            return;
        // At least one side is present: the walk starts from two states, and each added pair has a
        // side that has just moved.
        const bool has_p = p_state != none, has_q = q_state != none;
        const auto pa = static_cast<uint32_t>(p_state), qb = static_cast<uint32_t>(q_state);
        // An ended side gets type 0. Types 2 and 5 make a pair of type 2, types 2 and 0 a pair
        // that is not final, and an ended A beside type 5 a pair of type 5.
        const int32_t tA = has_p ? A->slots.stateType(A, pa) : 0;
        const int32_t tB = has_q ? B->slots.stateType(B, qb) : 0;
        // A pair final on both sides, or on the one side still going, is final; a pair
        // whose first side ended carries B's type.
        const int32_t type = has_p && has_q ? (tA != 0 && tB != 0 ? tA : 0) : has_p ? tA : tB;
        if (type != 0)
            result->slots.setStateType(result, id, type);
        if (has_p && has_q) {
            for (void *x = ta.first(pa); ok && x != nullptr; x = ta.next()) {
                // A's letters stay in place through the whole inner loop, which rewrites only B's
                // part of L.
                a_letters(x);
                const auto a_to = static_cast<int32_t>(A->slots.arrStateX(A, x));
                for (void *y = tb.first(qb); ok && y != nullptr; y = tb.next()) {
                    b_letters(y);
                    ok = add(id, a_to, static_cast<int32_t>(B->slots.arrStateX(B, y)));
                }
            }
        }
        // A may stop only in a final state, after which B goes on alone. With "ab" in A and "xyz"
        // in B the path reads (a,x), (b,y), (epsilon,z).
        if (has_q && (!has_p || tA != 0)) {
            a_letters(nullptr);
            for (void *y = tb.first(qb); ok && y != nullptr; y = tb.next()) {
                b_letters(y);
                ok = add(id, none, static_cast<int32_t>(B->slots.arrStateX(B, y)));
            }
        }
        if (has_p && (!has_q || tB != 0)) {
            // The loops above may have left B's letters in L, so they are set back to epsilon
            // before A moves alone.
            b_letters(nullptr);
            for (void *x = ta.first(pa); ok && x != nullptr; x = ta.next()) {
                a_letters(x);
                ok = add(id, static_cast<int32_t>(A->slots.arrStateX(A, x)), none);
            }
        }
    }
}

fso *carte_product_fso(fso *A, fso *B)
{
    // A's alphabets come first, in the order in which the letters are laid out in L.
    std::vector<alph_o *> alphabets = alphabets_of(A);
    const std::vector<alph_o *> second = alphabets_of(B);
    alphabets.insert(alphabets.end(), second.begin(), second.end());
    fso *result = new_result(alphabets);
    if (result == nullptr)
        return nullptr;
    slp *pairs = init_slp(std::max<uint32_t>(A->nb_states + B->nb_states, 1));
    if (pairs == nullptr) {
        rm_fsobject(result);
        return nullptr;
    }
    carte_product_fso_buff(result, A, B, pairs);
    free_slp(pairs);
    return result;
}

int concat_fso_buff(fso *result, fso *A, fso *B)
{
    const uint32_t nA = A->nb_states, nB = B->nb_states;
    // Each return of 0 comes before result is touched.
    if (nA == 0 || nB == 0)
        return 0;
    fso_trans_iterator ta(A), tb(B);
    if (!ta.ok() || !tb.ok())
        return 0;
    // A and B are still read after this, so result must be a different object from both.
    empty_result(result);
    // One vector takes the letters of A and of B and is handed to result, so it is as wide as the
    // widest of the three.
    const uint32_t width = std::max({bands_of(result), bands_of(A), bands_of(B)});
    std::vector<uint32_t> L(width, 0);
    // B's state 0 is copied too when a transition comes back to it; otherwise its words
    // start from A's final states alone.
    bool start_reentered = false;
    for (uint32_t s = 0; s < nB && !start_reentered; s++)
        for (void *y = tb.first(s); y != nullptr; y = tb.next())
            if (B->slots.arrStateX(B, y) == 0) {
                start_reentered = true;
                break;
            }
    const uint32_t first_b = start_reentered ? 0 : 1;
    // With nA = 3 and nB = 4, B's state 1 lands on 3 and the total is 6; if B's start is entered
    // again, state 0 lands on 3 and the total is 7. When state 0 is not copied, no transition asks
    // for its place.
    auto place_of_b = [&](uint32_t t) { return nA + t - first_b; };
    const uint32_t total = nA + nB - first_b;
    // All states are made first, so the transitions below can point forward.
    for (uint32_t s = 0; s < total; s++)
        if (!add_state(result))
            return 1;
    const int32_t start_type = B->slots.stateType(B, 0);
    for (uint32_t s = 0; s < nA; s++) {
        for (void *x = ta.first(s); x != nullptr; x = ta.next()) {
            A->slots.labelsX(A, L.data(), x);
            result->slots.addTrans(result, s, L.data(), A->slots.arrStateX(A, x));
        }
        // A's own type is not copied: a state of A is given a type only when B accepts the empty
        // word.
        if (A->slots.stateType(A, s) == 0)
            continue;
        // Each final state of A gets copies of the transitions leaving B's start, so no epsilon
        // transition is needed to join the two.
        for (void *y = tb.first(0); y != nullptr; y = tb.next()) {
            B->slots.labelsX(B, L.data(), y);
            result->slots.addTrans(result, s, L.data(), place_of_b(B->slots.arrStateX(B, y)));
        }
        // The empty word of B leaves A's word accepted, with B's value for it.
        if (start_type != 0)
            result->slots.setStateType(result, s, start_type);
    }
    // Begins with B's state 0 only when that state was given a place of its own.
    for (uint32_t s = first_b; s < nB; s++) {
        const uint32_t at = place_of_b(s);
        result->slots.setStateType(result, at, B->slots.stateType(B, s));
        for (void *y = tb.first(s); y != nullptr; y = tb.next()) {
            B->slots.labelsX(B, L.data(), y);
            result->slots.addTrans(result, at, L.data(), place_of_b(B->slots.arrStateX(B, y)));
        }
    }
    return 1;
}

fso *concat_fso(fso *A, fso *B)
{
    // The band counts are compared first, so the alphabets are matched only between automata of
    // equal width.
    if (bands_of(A) != bands_of(B) || !make_alph_agree_for_union_fso(A, B)) {
        QV_RAISE(QV_ERR_ERROR, incompatible_alphabets);
        return nullptr;
    }
    // A's alphabets are read after the agreement step, so the result is made from what that step
    // left in A.
    fso *result = new_result(alphabets_of(A));
    if (result != nullptr)
        concat_fso_buff(result, A, B);
    return result;
}
