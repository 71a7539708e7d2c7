// Obligatory context rules compiled by a subset construction over (L states, T state, owed
// R states, T states of unrewritten matches, R states those matches owe); see
// fso_oblig_rule.h.
#include "qvfs/algo/fso_oblig_rule.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <optional>
#include <unordered_map>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_loc_rule.h"
#include "qvfs/algo/fso_loc_rule_core.h"
#include "qvfs/algo/fso_union.h"
#include "qvfs/core/props.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "zade/alph_o.h"
#include "zade/keyed_heaps.h"
#include "zade/lset.h"

using namespace loc_rule_core;

// Compiles an obligatory rule into an automaton whose states are numbered sets of positions in T,
// L and R. The compile function brings the alphabets together, reads the automata into graphs,
// interns the start and trash keys, then expands keys in number order; each expansion may intern
// new keys, so the loop ends when no new one appears. The step functions advance each part of a
// key by one letter, and the expansion turns their answers into rewriting, copying and blocking
// transitions. The public step functions and the trace printer work on the same sets stored as
// integer lists with end marks.
int obl_rule_compile_buff_trace = 0;   // a plain process-wide switch, as its setter hands out its address

namespace {

constexpr uint32_t MARK_REWRITE = 1;
constexpr uint32_t MARK_COPY = 0;
// This is the number compile gives to the second key it interns. The state is added but not
// expanded, so it has no transitions and is not final: a path that enters it is lost.
constexpr uint32_t TRASH = 1;

props *props_of(fso *f) { return f->slots.props != nullptr ? f->slots.props(f) : nullptr; }
alph_o *alph_of(fso *f, uint32_t b) { return f->slots.getAlph != nullptr ? f->slots.getAlph(f, b) : nullptr; }

// The step functions over automata read once. Contexts are read on the input, so a letter
// that reads nothing (e) leaves every set where it is.
struct steps {
    // These are references, so the graphs must outlive the steps object. A caller that needs one
    // step only may pass an empty graph for the automata that step does not use.
    const graph &T, &L, &R;
    uint32_t e;
    bool defaults;

    states sl(const states &SL, uint32_t V) const
    {
        if (V == e)
            return SL;
        // State 0 is put back after each letter because a left context may begin anywhere in the
        // input. With L reading a from 0 to 1 and b from 1 to 2, the input ab takes {0} to {0,1}
        // and then to {0,2}.
        states next{0};
        for (uint32_t l : SL)
            L.on(l, V, defaults, [&](const arc &a) { next.push_back(a.target); });
        sort_unique(next);
        return next;
    }
    // The transitions of T that read nothing are followed after each step.
    void close_t(states &s) const
    {
        // The set grows while it is walked, so the loop goes by index; this also follows chains of
        // such transitions. Sorting waits until the end because it would move states not yet
        // visited.
        for (size_t i = 0; i < s.size(); i++)
            for (const arc &a : T.arcs[s[i]])
                if (a.in == e && std::find(s.begin(), s.end(), a.target) == s.end())
                    s.push_back(a.target);
        sort_unique(s);
    }
    states ut(const states &UT, uint32_t V, bool from_start) const
    {
        if (V == e)
            return UT;
        states next;
        auto from = [&](uint32_t q) { T.on(q, V, defaults, [&](const arc &a) { next.push_back(a.target); }); };
        // A new match is begun only on request, when the left context holds and the letter is
        // copied. The start set is closed here, while UT was already closed by the step that made
        // it.
        if (from_start) {
            states start{0};
            close_t(start);
            for (uint32_t q : start)
                from(q);
        }
        for (uint32_t q : UT)
            from(q);
        close_t(next);
        return next;
    }
    // The owed states after V, or none when an owed state cannot read V.
    std::optional<states> sr(const states &SR, uint32_t V) const
    {
        if (V == e)
            return SR;
        states next;
        // Every owed state must be met, so a single one that cannot go on makes the whole step
        // fail. A target that is final in R settles its debt and is left out of the new set.
        for (uint32_t r : SR) {
            bool any = false;
            R.on(r, V, defaults, [&](const arc &a) {
                any = true;
                if (!R.final(a.target))
                    next.push_back(a.target);
            });
            if (!any && !(defaults && V == R.deflt))
                return std::nullopt;
        }
        sort_unique(next);
        return next;
    }
    // The states unrewritten matches owe after V, or none when one reaches a final state.
    std::optional<states> ur(const states &UR, uint32_t V) const
    {
        if (V == e)
            return UR;
        states next;
        bool reached = false;
        // Here the test is the reverse of sr: a state that cannot read V is simply dropped, since
        // its match lacks the right context and may stay unrewritten. Reaching a final state
        // proves that the match should have been rewritten.
        for (uint32_t r : UR) {
            R.on(r, V, defaults, [&](const arc &a) {
                if (R.final(a.target))
                    reached = true;
                else
                    next.push_back(a.target);
            });
            if (reached)
                return std::nullopt;
        }
        sort_unique(next);
        return next;
    }
};

struct compilation {
    const steps &S;
    keys &K;
    writer &W;
    uint32_t d;
    // True when R accepts the empty string. A rewriting then owes nothing, and an unrewritten
    // match is already wrong when T reaches a final state.
    bool reps;
    bool with_defaults;
    // The state being expanded; add uses it as the source of every transition, so it must be set
    // before expand is called.
    uint32_t k = 0;
    bool failed = false;
    // Per state: 0 rewritten and not yet settled, 1 settled.
    std::unordered_map<uint32_t, int> letters;

    uint32_t key(const states &SL, uint32_t qT, const states &SR, const states &UT, const states &UR)
    {
        // Equal sets must give equal keys, which is why the steps sort and remove duplicates
        // before their sets arrive here. A failed intern is remembered and ends the loop in
        // compile.
        uint32_t id = K.intern(SL, qT, {&SR, &UT, &UR});
        if (id == QV_NONE)
            failed = true;
        return id;
    }
    void add(uint32_t in, uint32_t out, uint32_t mark, uint32_t target)
    {
        // A key that could not be interned has no state to point to, so its transition is dropped.
        if (target != QV_NONE)
            W.add(k, in, out, mark, target);
    }
    void block(uint32_t V, bool final)
    {
        // In a final state the default letter stands for the letters not spelled out, so V needs
        // its own transition to the trash state or the default would read it. A state that is not
        // final has no default transition, and leaving V out is enough. Either way V counts as
        // settled, so no copy is added later.
        if (final)
            add(V, V, MARK_COPY, TRASH);
        letters[V] = 1;
    }
    bool completes(const states &UT) const { return reps && any_final(S.T, UT); }

    void expand(const states &SL, uint32_t qT, const states &SR, const states &UT, const states &UR)
    {
        letters.clear();
        const graph &T = S.T, &L = S.L, &R = S.R;
        const bool g = qT != QV_NONE && T.final(qT);
        // A rewriting that may end here owes a right context from R's state 0 onwards. The debt
        // goes into a separate set because a rewriting that continues through T has not ended and
        // must step the plain SR.
        states SRs = SR;
        if (g && !R.final(0) && std::find(SR.begin(), SR.end(), 0u) == SR.end()) {
            SRs.push_back(0);
            sort_unique(SRs);
        }
        // An unrewritten match that ended here starts to be watched from R's state 0. R.final(0)
        // needs no test: when it holds, completes has refused every step that would lead to such a
        // UT.
        states URs = UR;
        if (any_final(T, UT) && std::find(UR.begin(), UR.end(), 0u) == UR.end()) {
            URs.push_back(0);
            sort_unique(URs);
        }
        // Input may end outside a rewriting when nothing is owed, or at the end of a match when R
        // accepts the empty string. Halfway through a match, or with a right context still owed,
        // it may not.
        const bool final = (qT == QV_NONE && SRs.empty()) || (g && reps);
        if (final) {
            W.result->slots.setStateType(W.result, k, FSO_FINAL);
            // Without default bands the remaining letters lead back to the start key, and d is
            // settled at once so that the copy loop below does not decide it again.
            if (!with_defaults && d != QV_NONE) {
                add(d, d, MARK_COPY, 0);
                letters[d] = 1;
            }
        }
        if (qT != QV_NONE) {
            for (const arc &a : T.arcs[qT]) {
                auto SR2 = S.sr(SR, a.in);
                auto UR2 = S.ur(URs, a.in);
                if (!SR2 || !UR2)
                    continue;
                const states UT2 = S.ut(UT, a.in, false);
                if (completes(UT2))
                    continue;
                add(a.in, a.out, MARK_REWRITE, key(S.sl(SL, a.in), a.target, *SR2, UT2, *UR2));
                // Letter and rewriting are recorded as unsettled: if the match may also end here,
                // the letter can be copied after it, and the last loop decides that. An entry
                // already settled is kept.
                letters.emplace(a.in, 0);
            }
            // Inside an unfinished match only T's own transitions are allowed, so neither a copy
            // nor a new rewriting may start.
            if (!g)
                return;
        }
        // Rewritings starting here; their letters' copies are decided here too, since a copy
        // must carry the match that starts with it.
        if (any_final(L, SL)) {
            std::unordered_map<uint32_t, bool> blocked;   // letter: blocked (true) or its copy decided
            // T may have several transitions on one letter. Each gives its own rewriting, but the
            // copy of that letter is decided once, at the first of them.
            for (const arc &a : T.arcs[0]) {
                const uint32_t V = a.in;
                auto seen = blocked.find(V);
                if (seen != blocked.end() && seen->second)
                    continue;
                auto SR2 = S.sr(SRs, V);
                auto UR2 = S.ur(URs, V);
                const states UT2 = S.ut(UT, V, false);
                if (!SR2 || !UR2 || completes(UT2)) {
                    // Reading V completes a match that was not rewritten: cut however V is read.
                    block(V, final || (SR2 && UR2));
                    blocked[V] = true;
                    continue;
                }
                const states SL2 = S.sl(SL, V);
                add(V, a.out, MARK_REWRITE, key(SL2, a.target, *SR2, UT2, *UR2));
                if (V == S.e || seen != blocked.end())
                    continue;
                blocked[V] = false;
                // Settled before the copy is tested, so that the last loop cannot add a copy that
                // has forgotten the match starting at V. Example: T rewrites a as x and R needs b.
                // After a copied a, UT holds T's final state and the next b is blocked, so ab can
                // only become xb, while a alone may stay a.
                letters[V] = 1;
                const states UT3 = S.ut(UT, V, true);
                if (!completes(UT3))   // else a match starts here: V must be rewritten
                    add(V, V, MARK_COPY, key(SL2, QV_NONE, *SR2, UT3, *UR2));
            }
        }
        // Copies of every other letter that a context, a pending match or a rewriting spells out.
        std::vector<uint32_t> candidates;
        auto note = [&](uint32_t V) {
            if (V != S.e)
                candidates.push_back(V);
        };
        for (uint32_t l : SL)
            for (const arc &a : L.arcs[l])
                note(a.in);
        for (uint32_t r : SRs)
            for (const arc &a : R.arcs[r])
                note(a.in);
        for (uint32_t q : UT)
            for (const arc &a : T.arcs[q])
                note(a.in);
        for (uint32_t r : URs)
            for (const arc &a : R.arcs[r])
                note(a.in);
        // The letters are collected first because the next loop inserts into this map, which must
        // not happen while it is being walked.
        for (const auto &[V, state] : letters)
            if (state == 0)
                note(V);
        // The list may hold a letter several times; the first visit settles it and later ones are
        // skipped.
        for (uint32_t V : candidates) {
            if (letters.count(V) != 0 && letters[V] == 1)
                continue;
            letters[V] = 1;
            auto SR2 = S.sr(SRs, V);
            auto UR2 = S.ur(URs, V);
            // No match is begun here: either the left context does not hold, or T has no
            // transition on V from state 0, since those letters were settled above.
            const states UT2 = S.ut(UT, V, false);
            if (!SR2 || !UR2 || completes(UT2)) {
                block(V, final);
                continue;
            }
            add(V, V, MARK_COPY, key(S.sl(SL, V), QV_NONE, *SR2, UT2, *UR2));
        }
        // A letter that nothing above spells out leaves only state 0 in SL and empties the other
        // sets, which is the start key, hence target 0. This comes last because d may itself have
        // been spelled out and decided like any other letter.
        if (final && with_defaults && d != QV_NONE && letters.count(d) == 0)
            add(d, d, MARK_COPY, 0);
    }
};

void trace_key(uint32_t k, uint32_t known, const states &SL, uint32_t qT, const std::vector<states> &rest)
{
    qv_diag(QV_DIAG_PROGRESS, "[%d,%d] :", static_cast<int>(k), static_cast<int>(known));
    trace_states("({", SL);
    if (qT == QV_NONE)
        qv_diag_text(QV_DIAG_PROGRESS, "},OUT,{");
    else
        qv_diag(QV_DIAG_PROGRESS, "},%d,{", static_cast<int>(qT));
    trace_states("", rest[0]);
    trace_states("}{", rest.size() > 1 ? rest[1] : states{});
    trace_states("}{", rest.size() > 2 ? rest[2] : states{});
    qv_diag_text(QV_DIAG_PROGRESS, "}):\n");
}

bool has_default_band(fso *f)
{
    const props *p = f != nullptr ? props_of(f) : nullptr;
    return p != nullptr && p->default_band != QV_NONE;
}

void compile(fso *result, fso *T, fso *L, fso *R, struct op_rule_compile *context, bool with_defaults)
{
    alph_o *input = alph_of(T, 0);
    // The steps compare letters by number, so the two bands of T and both contexts must share one
    // numbering before the graphs are read. A failure returns before result is changed.
    if (input != nullptr && unify_alph_o_for_fso(T, input, 1) == 0) {
        QV_RAISE(QV_ERR_ERROR, "[%s,%d] error 0 obl_rule_compile_buff\n%s", "fsobject_obl_loc_rule", __LINE__,
                 "I can't unify the input and the ouput of the input transducer\n");
        return;
    }
    for (fso *context_automaton : {L, R})
        if (input != nullptr && context_automaton != nullptr && unify_alph_o_for_fso(context_automaton, input, 0) == 0) {
            QV_RAISE(QV_ERR_ERROR, "[%s,%d] error 0 obl_rule_compile_buff\n%s", "fsobject_obl_loc_rule", __LINE__,
                     "I can't unify the alphabet of the first automaton with the transducer\n");
            return;
        }
    const uint32_t dim = result->slots.spaceDim(result);
    if (dim < 2 || context == nullptr || context->keys == nullptr)
        return;
    props *rp = props_of(result);
    // Copied before the result is cleared, because the steps and the default transitions use both
    // letters throughout the run.
    const uint32_t d = rp->defaults[0], e = rp->epsilon[0];
    // R is made deterministic because sr demands every state of its set. With two targets for one
    // letter, the alternatives of a single debt would both have to be met.
    const graph gT = graph::of(T), gL = graph::of(L), gR = graph::of(R).deterministic();
    if (!clear_keeping_props(result))
        return;
    props_of(result)->trash_state = TRASH;
    // Numbering must start from nothing, as the key numbers serve directly as state numbers and
    // the first two are fixed.
    clear_lset(context->keys);
    keys K(context->keys);
    const bool trace = std::atomic_ref<int>(obl_rule_compile_buff_trace).load(std::memory_order_relaxed) != 0;
    writer W{result, dim, {}, trace, {}};
    const steps S{gT, gL, gR, e, with_defaults};
    compilation c{S, K, W, d, gR.final(0), with_defaults, 0, false, {}};
    const states start{0}, none;
    // The order gives the start key number 0 and the trash key number 1. No step can produce the
    // trash key later, because sl keeps state 0 in every left set while the trash key has an empty
    // one.
    if (c.key(start, QV_NONE, none, none, none) == QV_NONE || c.key(none, QV_NONE, none, none, none) == QV_NONE)
        return;
    if (trace) {
        qv_diag_text(QV_DIAG_PROGRESS, with_defaults ? "*** FUNCTION obl_rule_compile_default_buff ***\n"
                                                     : "*** FUNCTION op_rule_compile_buff ***\n");
        qv_diag_text(QV_DIAG_PROGRESS, "[q,n]: (SL,qT,SR,U_T,U_R)\n");
    }
    states SL;
    uint32_t qT = QV_NONE;
    std::vector<states> rest;
    // The bound is read again on each pass since expand interns new keys. One state is added per
    // key in the same order, so a transition may name a state that is added only on a later pass.
    for (uint32_t k = 0; k < K.known() && !c.failed; k++) {
        result->slots.addState(result);
        if (k == TRASH)
            continue;
        K.parts(k, SL, qT, rest);
        // Guarantees the three sets SR, UT and UR that expand is given, with empty ones for parts
        // the key did not yield.
        rest.resize(3);
        if (trace)
            trace_key(k, K.known(), SL, qT, rest);
        c.k = k;
        c.expand(SL, qT, rest[0], rest[1], rest[2]);
        if (trace)
            W.trace_transitions(true);
    }
    if (trace)
        qv_diag_text(QV_DIAG_PROGRESS, "*** END OF FUNCTION ***\n");
    clear_lset(context->keys);
}

// A key or list of the public step functions as a set.
states set_of(const int32_t *list)
{
    // Stops at either mark, so a whole key may be passed and only its first set is read. A null
    // list gives the empty set.
    states s;
    for (; list != nullptr && static_cast<uint32_t>(*list) != QV_NONE && static_cast<uint32_t>(*list) != QV_END_OF_LIST; list++)
        s.push_back(static_cast<uint32_t>(*list));
    return s;
}

void put(dl_tab *out, const states &s)
{
    dl_tab_adapt_size(out, static_cast<uint32_t>(s.size()) + 1);
    uint32_t i = 0;
    for (uint32_t q : s)
        set_at_dl_tab(out, i++, static_cast<int32_t>(q));
    set_at_dl_tab(out, i, static_cast<int32_t>(QV_END_OF_LIST));
}

// Replaces the default letter the graph read from f by the caller's; QV_NONE stands for a step
// without defaults.
graph with_default(fso *f, uint32_t d)
{
    graph g = graph::of(f);
    g.deflt = d;
    return g;
}

}   // namespace

// The result is a new object for the caller, and the compile context lives only for this call.
// Null is returned when either cannot be made.
fso *obl_rule_compile(fso *T, fso *L, fso *R)
{
    struct op_rule_compile *context = init_op_rule_compile(T, 0);
    fso *result = context != nullptr ? add_band_for_loc_rule_fso(T) : nullptr;
    if (result != nullptr) {
        const uint32_t before = result->nb_states;
        obl_rule_compile_buff(result, T, L, R, context);
        if (result->nb_states == before) {   // the alphabets could not be unified
            rm_fsobject(result);
            result = nullptr;
        }
    }
    free_op_rule_compile(context);
    return result;
}

void obl_rule_compile_buff(fso *result, fso *T, fso *L, fso *R, struct op_rule_compile *context)
{
    // One automaton with a default band is enough to choose the variant with defaults for all
    // three.
    if (has_default_band(T) || has_default_band(L) || has_default_band(R))
        obl_rule_compile_default_buff(result, T, L, R, context);
    else
        compile(result, T, L, R, context, false);
}

void obl_rule_compile_default_buff(fso *result, fso *T, fso *L, fso *R, struct op_rule_compile *context)
{
    compile(result, T, L, R, context, true);
}

void next_sl(dl_tab *out, int *flag, const int32_t *SL, uint32_t V, fso *L, long_heap *heap)
{
    next_sl_default(out, flag, SL, V, L, heap, QV_NONE);
}
// The flag tells whether the left context holds before V is read, so it is tested on SL and not on
// the new set. It becomes 1 when it holds; otherwise a 3 becomes 0 and other values stay.
void next_sl_default(dl_tab *out, int *flag, const int32_t *SL, uint32_t V, fso *L, long_heap *, uint32_t d)
{
    const graph g = with_default(L, d), none;
    const states s = set_of(SL);
    if (any_final(g, s))
        *flag = 1;
    else if (*flag == 3)
        *flag = 0;
    put(out, steps{none, g, none, QV_NONE, d != QV_NONE}.sl(s, V));
}

void next_ut(dl_tab *out, int *flag, const int32_t *UT, uint32_t V, fso *T, uint32_t *labels, long_heap *heap)
{
    next_ut_default(out, flag, UT, V, T, labels, heap, QV_NONE);
}
// The flag is set to 0 when the new set holds a final state of T and is otherwise left alone, so
// the caller must give it a start value. No match is begun here: state 0 takes part only when UT
// lists it.
void next_ut_default(dl_tab *out, int *flag, const int32_t *UT, uint32_t V, fso *T, uint32_t *, long_heap *, uint32_t d)
{
    const graph g = with_default(T, d), none;
    const props *p = props_of(T);
    const states next = steps{g, none, none, p != nullptr ? p->epsilon[0] : QV_NONE, d != QV_NONE}.ut(set_of(UT), V, false);
    if (any_final(g, next))
        *flag = 0;
    put(out, next);
}

void next_ur(dl_tab *out, int *flag, const int32_t *UR, uint32_t V, fso *R, long_heap *heap)
{
    next_ur_default(out, flag, UR, V, R, heap, QV_NONE);
}
// When an unrewritten match gets its whole right context, the flag becomes 0 and the list comes
// out empty. An empty list alone is no failure, so the caller must look at the flag.
void next_ur_default(dl_tab *out, int *flag, const int32_t *UR, uint32_t V, fso *R, long_heap *, uint32_t d)
{
    const graph g = with_default(R, d), none;
    const auto next = steps{none, none, g, QV_NONE, d != QV_NONE}.ur(set_of(UR), V);
    if (!next)
        *flag = 0;
    put(out, next ? *next : states{});
}

void sigma_r(dl_tab *out, long_heap *heap, const int32_t *SR, int *flag, fso *R, uint32_t V)
{
    sigma_r_default(out, heap, SR, flag, R, V, QV_NONE);
}
// The flag becomes 0 when an owed state cannot read V. R is used as given, not made deterministic
// as in compile, so all targets of a letter are owed together.
void sigma_r_default(dl_tab *out, long_heap *, const int32_t *SR, int *flag, fso *R, uint32_t V, uint32_t d)
{
    const graph g = with_default(R, d), none;
    const auto next = steps{none, none, g, QV_NONE, d != QV_NONE}.sr(set_of(SR), V);
    if (!next)
        *flag = 0;
    put(out, next ? *next : states{});
}

int is_ut_inter_ft(const int32_t *list, fso *f)
{
    // State numbers beyond the automaton are passed over, so stateType is asked only about
    // existing states.
    for (uint32_t q : set_of(list))
        if (q < f->nb_states && f->slots.stateType(f, q) != 0)
            return 1;
    return 0;
}

void show_obl_state(const int32_t *key)
{
    std::vector<states> parts(1);
    const int32_t *v = key;
    for (; static_cast<uint32_t>(*v) != QV_NONE; v++)
        parts[0].push_back(static_cast<uint32_t>(*v));
    // qT is read by its place, right after the first mark, because outside a rewriting its value
    // is QV_NONE and would look like a separator. The key 0 2 NONE 5 3 NONE NONE 4 END gives SL
    // {0,2}, qT 5, SR {3}, an empty UT and UR {4}.
    const uint32_t qT = static_cast<uint32_t>(*++v);
    parts.emplace_back();
    for (v++; static_cast<uint32_t>(*v) != QV_END_OF_LIST; v++) {
        if (static_cast<uint32_t>(*v) == QV_NONE)
            parts.emplace_back();
        else
            parts.back().push_back(static_cast<uint32_t>(*v));
    }
    // Trailing sets that the key leaves out are printed as empty.
    parts.resize(4);
    trace_states("({", parts[0]);
    if (qT == QV_NONE)
        qv_diag_text(QV_DIAG_PROGRESS, "},OUT,{");
    else
        qv_diag(QV_DIAG_PROGRESS, "},%d,{", static_cast<int>(qT));
    trace_states("", parts[1]);
    trace_states("}{", parts[2]);
    trace_states("}{", parts[3]);
    qv_diag_text(QV_DIAG_PROGRESS, "}):\n");
}

int *set_obl_rule_compile_buff_trace(int flag)
{
    // The store is atomic because a compilation in another thread may read the switch. Each run
    // reads it once at its start, so a change takes effect from the next run.
    std::atomic_ref<int>(obl_rule_compile_buff_trace).store(flag, std::memory_order_relaxed);
    return &obl_rule_compile_buff_trace;
}
