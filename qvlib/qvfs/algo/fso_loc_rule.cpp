// Optional context rules compiled by a subset construction over (L states, T state, owed R
// states); see fso_loc_rule.h.
#include "qvfs/algo/fso_loc_rule.h"

#include <atomic>
#include <cstdio>
#include <unordered_set>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_copy.h"
#include "qvfs/algo/fso_default_letters.h"
#include "qvfs/algo/fso_epsilon.h"
#include "qvfs/algo/fso_loc_rule_core.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/algo/fso_union.h"
#include "qvfs/alph/alph_kinds.h"
#include "qvfs/core/props.h"
#include "qvmemd/mem.h"
#include "qvstd/dl_tab.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "zade/alph_o.h"
#include "zade/hash_long.h"
#include "zade/keyed_heaps.h"
#include "zade/lset.h"
#include "zade/slp.h"

using namespace loc_rule_core;

namespace {

// Plain switch by design; atomic only so that a reader racing a setter stays defined.
std::atomic<int> trace_op_rule_compile_buff{0};

// Letters of the mark band: they tell the transitions that apply the rule from those that copy the
// input.
constexpr uint32_t MARK_REWRITE = '1';
constexpr uint32_t MARK_COPY = 0;
constexpr const char *MODULE = "fsobject_loc_rule";

props *props_of(fso *f) { return f->slots.props != nullptr ? f->slots.props(f) : nullptr; }
alph_o *alph_of(fso *f, uint32_t b) { return f->slots.getAlph != nullptr ? f->slots.getAlph(f, b) : nullptr; }

// Contexts are read on the input, so a transition that reads nothing leaves them where they are.
states step_left(const graph &L, const states &SL, uint32_t x, uint32_t e)
{
    // State 0 stays in the set after each letter read, so a left context can begin at any position
    // of the input. With L reading a then b (0 to 1 to 2), {0} becomes {0, 1} on a and then {0, 2}
    // on b. If 2 is final, the left context has just been read.
    if (x == e)
        return SL;
    states next{0};
    for (uint32_t l : SL)
        L.on(l, x, false, [&](const arc &a) { next.push_back(a.target); });
    // Sorting and removing duplicates gives equal sets one form, so that they are interned under
    // one number.
    sort_unique(next);
    return next;
}

// The owed states after x: every one must read x, and those reaching a final state are paid.
std::optional<states> step_right(const graph &R, const states &SR, uint32_t x, uint32_t e)
{
    // Two outcomes must be kept apart: an empty set means that all owed contexts are paid, while
    // nullopt means that one of them cannot read x and the move must not be made. With 0 going to
    // 1 and 1 to a final 2 on a, {0, 1} becomes {1} on a; on a letter that state 1 cannot read,
    // the result is nullopt.
    if (x == e)
        return SR;
    states next;
    for (uint32_t r : SR) {
        bool any = false;
        R.on(r, x, false, [&](const arc &a) {
            any = true;
            if (!R.final(a.target))
                next.push_back(a.target);
        });
        if (!any)
            return std::nullopt;
    }
    sort_unique(next);
    return next;
}

// A result state is a triple: left-context states SL, T's state qT (QV_NONE outside a rewriting)
// and owed right-context states SR. Take T: 0 to final 1 on a:b, L accepting c, R accepting d.
// From ({0}, none, {}), c leads to ({0, 1}, none, {}), where L is final, so a:b may start and
// leads to ({0}, 1, {}). There T may end and R's state 0 becomes owed; d pays it and leads back to
// the first triple. Thus cad gives cbd.
struct compilation {
    const graph &T, &L, &R;
    keys &K;
    writer &W;
    uint32_t e, d;
    uint32_t k = 0;
    bool failed = false;

    uint32_t key(const states &SL, uint32_t qT, const states &SR)
    {
        uint32_t id = K.intern(SL, qT, {&SR});
        // A triple that cannot be numbered sets failed, which ends the loop of
        // op_rule_compile_buff after the current state; add drops the transition that would have
        // led to it.
        if (id == QV_NONE)
            failed = true;
        return id;
    }
    void add(uint32_t in, uint32_t out, uint32_t mark, uint32_t target)
    {
        if (target != QV_NONE)
            W.add(k, in, out, mark, target);
    }

    // The moves of a state outside a rewriting: copies and new rewritings, with owed the
    // right-context states still to be read. going: the letters on which a rewriting that
    // may end here goes on.
    void moves(const states &SL, const states &owed, bool lc, const std::vector<uint32_t> &going)
    {
        const states none;
        if (owed.empty()) {
            // With nothing owed the input may end here. While a right context is still owed the
            // state is not made final, since the rewriting that needs it would be unjustified.
            W.result->slots.setStateType(W.result, k, FSO_FINAL);
            std::unordered_set<uint32_t> copied;
            for (uint32_t l : SL)
                for (const arc &a : L.arcs[l])
                    if (copied.insert(a.in).second)
                        add(a.in, a.in, MARK_COPY, key(step_left(L, SL, a.in, e), QV_NONE, none));
            if (d != QV_NONE)
                add(d, d, MARK_COPY, 0);
            // A letter spelled out by a rewriting no longer falls under the default: it gets
            // its copy explicitly.
            for (uint32_t x : going)
                if (x != e && copied.insert(x).second)
                    add(x, x, MARK_COPY, key(step_left(L, SL, x, e), QV_NONE, none));
            if (!lc)
                return;
            // A rewriting starts from T's initial state, and only where a left context has just
            // been read.
            for (const arc &a : T.arcs[0]) {
                const states SL2 = step_left(L, SL, a.in, e);
                add(a.in, a.out, MARK_REWRITE, key(SL2, a.target, none));
                // The rule is optional, so the letter that starts a rewriting is also copied.
                // Without this, a letter a rewritten as b could no longer stay a here, since a
                // letter spelled out is not covered by the default transition.
                if (a.in != e && copied.insert(a.in).second)
                    add(a.in, a.in, MARK_COPY, key(SL2, QV_NONE, none));
            }
            return;
        }
        std::unordered_set<uint32_t> seen;
        // Each owed state must read the next letter, so the letters of the first one are the only
        // candidates; step_right then tests them against the others.
        for (const arc &a : R.arcs[owed[0]]) {
            if (!seen.insert(a.in).second)
                continue;
            if (auto SR2 = step_right(R, owed, a.in, e))
                add(a.in, a.in, MARK_COPY, key(step_left(L, SL, a.in, e), QV_NONE, *SR2));
        }
        if (!lc)
            return;
        // A new rewriting may start inside the right context of an earlier one. Its input letters
        // then pay what is owed while T moves on.
        for (const arc &a : T.arcs[0])
            if (auto SR2 = step_right(R, owed, a.in, e))
                add(a.in, a.out, MARK_REWRITE, key(step_left(L, SL, a.in, e), a.target, *SR2));
    }

    void expand(const states &SL, uint32_t qT, const states &SR)
    {
        const bool lc = any_final(L, SL);
        std::vector<uint32_t> going;
        if (qT == QV_NONE) {
            moves(SL, SR, lc, going);
            return;
        }
        // Inside a rewriting the input still has to satisfy the right contexts owed by earlier
        // ones, so a transition of T that some owed state cannot read is left out.
        for (const arc &a : T.arcs[qT])
            if (auto SR2 = step_right(R, SR, a.in, e)) {
                add(a.in, a.out, MARK_REWRITE, key(step_left(L, SL, a.in, e), a.target, *SR2));
                going.push_back(a.in);
            }
        // A final qT lets the rewriting end here without a transition of its own: the same result
        // state k also receives the moves of a state outside a rewriting.
        if (!T.final(qT))
            return;
        states owed = SR;
        // The right context of the rewriting that ends here becomes owed from R's initial state,
        // unless R accepts the empty string and nothing has to be read. With SR {2} the debt
        // becomes {0, 2}, sorted so that the triple keeps its one form.
        if (!R.final(0)) {
            owed.push_back(0);
            sort_unique(owed);
        }
        moves(SL, owed, lc, going);
    }
};

void trace_key(uint32_t k, uint32_t known, const states &SL, uint32_t qT, const states &SR)
{
    qv_diag(QV_DIAG_PROGRESS, "[%d,%d] : ( {", static_cast<int>(k), static_cast<int>(known));
    trace_states("", SL);
    if (qT == QV_NONE)
        qv_diag_text(QV_DIAG_PROGRESS, "},OUT,{");
    else
        qv_diag(QV_DIAG_PROGRESS, "},%d,{", static_cast<int>(qT));
    trace_states("", SR);
    qv_diag_text(QV_DIAG_PROGRESS, "} )\n");
}

// Brings T's output band and both contexts to the alphabet of T's input band. Copies write the
// same letter number on input and output, and contexts are compared with T's input by number, so a
// number must mean the same letter everywhere. The steps are all tried, each failure raising its
// own error. prefix_format must take, in this order, a string, two integers and a string.
bool unify_contexts(fso *T, fso *L, fso *R, const char *prefix_format, int line)
{
    alph_o *input = alph_of(T, 0);
    bool ok = true;
    if (input != nullptr && unify_alph_o_for_fso(T, input, 1) == 0) {
        QV_RAISE(QV_ERR_ERROR, prefix_format, MODULE, line, 4, "I can't unify the input and the ouput of the input transducer");
        ok = false;
    }
    if (input != nullptr && L != nullptr && unify_alph_o_for_fso(L, input, 0) == 0) {
        QV_RAISE(QV_ERR_ERROR, prefix_format, MODULE, line, 5, "I can't unify the alphabet of the first automaton with the transducer");
        ok = false;
    }
    if (input != nullptr && R != nullptr && unify_alph_o_for_fso(R, input, 0) == 0) {
        QV_RAISE(QV_ERR_ERROR, prefix_format, MODULE, line, 6, "I can't unify the alphabet of the first automaton with the transducer");
        ok = false;
    }
    return ok;
}

}   // namespace

struct op_rule_compile *init_op_rule_compile(fso *T, int flag)
{
    // At least 1, so that the sizes asked of init_lset are never 0: a T of 10 states gives 30 and
    // 60, a null or empty T gives 3 and 6.
    const uint32_t n = T != nullptr && T->nb_states > 0 ? T->nb_states : 1;
    // Zeroed memory matters: when a later allocation fails, free_op_rule_compile is run on the
    // record, and the members not yet made must be null rather than garbage.
    auto *c = static_cast<struct op_rule_compile *>(qv_alloc0(sizeof(struct op_rule_compile)));
    if (c == nullptr)
        return nullptr;
    c->keys = init_lset(3 * n, 6 * n);
    c->heap = init_long_heap(100, 1);
    c->key = init_dl_tab(100);
    c->step = init_dl_tab(100);
    c->right = init_dl_tab(100);
    c->letters = init_hash_long(1000);
    bool ok = c->keys != nullptr && c->heap != nullptr && c->key != nullptr && c->step != nullptr &&
              c->right != nullptr && c->letters != nullptr;
    // Without flag these three members stay null; op_rule_compile_buff does not require them.
    if (flag) {
        c->pairs = init_slp(1000);
        c->pool1 = init_plmr(1000);
        c->pool2 = init_plmr(1000);
        ok = ok && c->pairs != nullptr && c->pool1 != nullptr && c->pool2 != nullptr;
    }
    if (!ok) {
        free_op_rule_compile(c);
        return nullptr;
    }
    return c;
}

void free_op_rule_compile(struct op_rule_compile *c)
{
    if (c == nullptr)
        return;
    free_lset(c->keys);
    free_long_heap(c->heap);
    free_dl_tab(c->key);
    free_dl_tab(c->step);
    free_dl_tab(c->right);
    free_hash_long(c->letters);
    free_slp(c->pairs);
    free_plmr(c->pool1);
    free_plmr(c->pool2);
    qv_free(c);
}

fso *add_band_for_loc_rule_fso(fso *T)
{
    const uint32_t n = T->slots.spaceDim(T);
    std::vector<alph_o *> alphabets(n + 1);
    for (uint32_t b = 0; b < n; b++)
        alphabets[b] = alph_of(T, b);
    alphabets[n] = get_alp_ascii_alph_o(0);
    if (alphabets[n] == nullptr)
        return nullptr;
    fso *result = init_fso_from_model(n + 1, alphabets.data(), 1);
    if (result == nullptr) {
        rm_alph_o(alphabets[n], 0);
        return nullptr;
    }
    props *rp = props_of(result);
    const props *tp = props_of(T);
    cp_props_graph(rp, tp);
    for (uint32_t b = 0; b < n && b < tp->dim; b++)
        cp_props_band(rp, b, tp, b);
    // When T has no default band, the letters are made here, because op_rule_compile_buff reads
    // the epsilon and default letters of band 0 from the result and not from T. The band list
    // stops at n - 1, which keeps the mark band out of the default letter.
    if (tp->default_band == QV_NONE) {
        std::vector<uint32_t> bands(n);
        for (uint32_t b = 0; b < n; b++)
            bands[b] = b;
        for (uint32_t b = 0; b < n; b++)
            create_epsilon_if_absent_avoiding_fso(result, b, T);
        create_default_symbol_if_absent_avoiding_fso(result, 0, n, bands.data(), T);
    }
    return result;
}

fso *loc_rule_rm_mark_band_fso(fso *f)
{
    const uint32_t dim = f->slots.spaceDim(f);
    // The test on dim, like b + 1 < dim below, avoids the unsigned wrap of dim - 1 when dim is 0.
    // For a result of 3 bands the list is 0, 1.
    std::vector<uint32_t> bands(dim > 0 ? dim - 1 : 0);
    for (uint32_t b = 0; b + 1 < dim; b++)
        bands[b] = b;
    return proj_fso(f, static_cast<uint32_t>(bands.size()), bands.data());
}

// L and R may be null, T may not. Null is returned when a context has other than one band, when
// the alphabets cannot be unified, or when the context record or the result cannot be made;
// otherwise the new object is the caller's.
fso *op_rule_compile(fso *T, fso *L, fso *R)
{
    if (L != nullptr && L->slots.spaceDim(L) != 1) {
        QV_RAISE(QV_ERR_ERROR, "the dimension of the input first automaton should be 1 and not %d",
                 static_cast<int>(L->slots.spaceDim(L)));
        return nullptr;
    }
    if (R != nullptr && R->slots.spaceDim(R) != 1) {
        QV_RAISE(QV_ERR_ERROR, "the dimension of the second input automaton should be 1 and not %d",
                 static_cast<int>(R->slots.spaceDim(R)));
        return nullptr;
    }
    // Has to come before add_band_for_loc_rule_fso, which gives the result the alphabets T's bands
    // have at that moment.
    if (!unify_contexts(T, L, R, "[%s,%d] error %d op_rule_compile.\n%s", __LINE__))
        return nullptr;
    struct op_rule_compile *context = init_op_rule_compile(T, 0);
    fso *result = context != nullptr ? add_band_for_loc_rule_fso(T) : nullptr;
    if (result != nullptr)
        op_rule_compile_buff(result, T, L, R, context);
    free_op_rule_compile(context);
    return result;
}

void op_rule_compile_buff(fso *result, fso *T, fso *L, fso *R, struct op_rule_compile *context)
{
    if (T == nullptr || context == nullptr || context->keys == nullptr || context->heap == nullptr ||
        context->key == nullptr || context->step == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "[%s,%d] error 0 op_rule_compile_buff.\n%s", MODULE, __LINE__,
                 "One of the argument is not defined");
        return;
    }
    const uint32_t dim = result->slots.spaceDim(result);
    if (dim != 2 && dim != 3)
        QV_RAISE(QV_ERR_WARNING, "[%s,%d] warning 0 op_rule_compile_buff.\nthe dimension of the output should be 2 or 3 and not %d",
                 MODULE, __LINE__, static_cast<int>(dim));
    if (T->slots.spaceDim(T) != 2)
        QV_RAISE(QV_ERR_ERROR, "[%s,%d] error 1 op_rule_compile.\nthe dimension of the input transducer should be 2 and not %d",
                 MODULE, __LINE__, static_cast<int>(T->slots.spaceDim(T)));
    if (L != nullptr && L->slots.spaceDim(L) != 1)
        QV_RAISE(QV_ERR_ERROR, "[%s,%d] error 2 op_rule_compile.\nthe dimension of the input first automaton should be 1 and not %d",
                 MODULE, __LINE__, static_cast<int>(L->slots.spaceDim(L)));
    if (R != nullptr && R->slots.spaceDim(R) != 1)
        QV_RAISE(QV_ERR_ERROR, "[%s,%d] error 3 op_rule_compile.\nthe dimension of the second input automaton should be 1 and not %d",
                 MODULE, __LINE__, static_cast<int>(R->slots.spaceDim(R)));
    // Repeated here for callers that bring their own result and context and so do not pass through
    // op_rule_compile.
    unify_contexts(T, L, R, "[%s,%d] error %d op_rule_compile.\n%s", __LINE__);
    if (dim < 2)
        return;

    const props *rp = props_of(result);
    // d is QV_NONE when band 0 has no default letter, and moves then adds no default copies. The
    // clearing below keeps the properties these values come from.
    const uint32_t e = rp->epsilon[0], d = rp->defaults[0];
    // R is made deterministic because step_right treats all targets as owed together. If one state
    // had two targets on a letter, both branches would have to succeed, although reading one of
    // them is enough for the context.
    const graph gT = graph::of(T), gL = graph::of(L), gR = graph::of(R).deterministic();
    clear_lset(context->keys);
    if (!clear_keeping_props(result))
        return;
    keys K(context->keys);
    // Read once per compilation: a call to the setter while this one runs takes effect at the
    // next.
    const bool trace = trace_op_rule_compile_buff.load(std::memory_order_relaxed) != 0;
    writer W{result, dim, {}, trace, {}};
    compilation c{gT, gL, gR, K, W, e, d};
    const states start{0}, none;
    states SL;
    uint32_t qT = QV_NONE;
    std::vector<states> rest;
    // Interned first, on emptied keys, so that the starting triple is number 0 and therefore the
    // result's initial state.
    if (c.key(start, QV_NONE, none) == QV_NONE)
        return;
    if (trace) {
        qv_diag_text(QV_DIAG_PROGRESS, "*** FUNCTION op_rule_compile_buff ***\n");
        qv_diag_text(QV_DIAG_PROGRESS, "[q,n]: (SL,qT,SR)\n");
    }
    // The keys double as the work list: expanding state k may intern new triples, which raises
    // known() and lengthens the loop. One state is added per turn, in key order, so state numbers
    // and key numbers agree, and a transition may name a target whose state is added only later.
    // The loop ends because there are finitely many sets of L and R states and finitely many
    // states of T.
    for (uint32_t k = 0; k < K.known() && !c.failed; k++) {
        result->slots.addState(result);
        // rest holds one set, the owed states, because key interns each triple with a list of one
        // set.
        K.parts(k, SL, qT, rest);
        if (trace)
            trace_key(k, K.known(), SL, qT, rest[0]);
        c.k = k;
        c.expand(SL, qT, rest[0]);
        if (trace)
            W.trace_transitions(false);
    }
    if (trace)
        qv_diag_text(QV_DIAG_PROGRESS, "*** END OF FUNCTION ***\n");
    // Leaves the lent context empty for its next use.
    clear_lset(context->keys);
    clear_lh(context->heap);
    clear_hash_long(context->letters);
}

void set_op_rule_compile_buff_trace(int flag) { trace_op_rule_compile_buff.store(flag, std::memory_order_relaxed); }

void set_rule_compile_trace(int) {}
