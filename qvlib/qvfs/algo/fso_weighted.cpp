// Weighted application of a rule automaton to a text automaton.
#include "qvfs/algo/fso_weighted.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "qvfs/algo/fso_union.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"
#include "zade/lset.h"

namespace {

// These two marks close the two lists inside an entry, so rule state numbers must stay below them.
// Text state 4 with active states 2 and 7 and declined state 3 is stored as 4, 2, 7, ACTIVE_END,
// 3, DECLINED_END.
constexpr int32_t ACTIVE_END = static_cast<int32_t>(QV_NONE);
constexpr int32_t DECLINED_END = static_cast<int32_t>(QV_END_OF_LIST);

props *props_of(fso *f) { return f->slots.props != nullptr ? f->slots.props(f) : nullptr; }

// Null when the object has no getAlph slot or fewer than b + 1 bands, so callers can ask for band
// 1 of a one-band automaton.
alph_o *alph_of(fso *f, uint32_t b)
{
    return f->slots.getAlph != nullptr && b < f->slots.spaceDim(f) ? f->slots.getAlph(f, b) : nullptr;
}

// Weights travel as the raw 32 bits of a band-1 letter.
uint32_t add_weights(bool floats, uint32_t a, uint32_t b)
{
    // Float weights must be decoded before adding: 1.5 is 0x3FC00000, and adding that pattern to
    // itself as an integer gives 0x7F800000, which is infinity instead of 3.0.
    if (floats)
        return std::bit_cast<uint32_t>(std::bit_cast<float>(a) + std::bit_cast<float>(b));
    return a + b;   // two's complement: the integer sum, wrapping rather than undefined
}

// Read access to the rules through one transition iterator t. Every lookup moves t, so a lookup's
// result must be read before the next one starts.
struct rule_view {
    fso *f;
    void *t;
    uint32_t d;       // band-0 default letter or QV_NONE
    uint32_t bands;

    bool final_state(uint32_t q) const { return f->slots.stateType(f, q) != 0; }

    void *first_on(uint32_t q, uint32_t letter) const
    {
        if (f->slots.firstTransLetX != nullptr)
            return f->slots.firstTransLetX(f, t, q, letter, 0);
        for (void *p = f->slots.firstTransX(f, t, q); p != nullptr; p = f->slots.nextTransX(f, t))
            if (f->slots.labelX(f, t, 0) == letter)
                return p;
        return nullptr;
    }

    // The step of q on x (its first transition on x, else on d): false when there is none.
    bool follow(uint32_t q, uint32_t x, uint32_t *target, uint32_t *weight) const
    {
        // The default letter is tried only when q has no transition on x. The short circuit
        // matters: it leaves t on the transition that was found, and the target and weight below
        // are read from there.
        if (first_on(q, x) == nullptr && (d == QV_NONE || first_on(q, d) == nullptr))
            return false;
        *target = f->slots.arrStateX(f, t);
        *weight = bands > 1 ? f->slots.labelX(f, t, 1) : 0;
        return true;
    }
};

// A rule step that may be taken or declined at the current text letter: a new application from
// rule state 0, or a complete one running on past its final state.
struct candidate {
    uint32_t target;
    uint32_t weight;
    bool final_target;
    bool continuation;   // from a final active state, not from the rule start
};

// Gives each set of states one spelling, so that equal sets intern as one entry: 7, 2, 7 becomes
// 2, 7.
void sorted_unique(std::vector<int32_t> &v)
{
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
}

// The id of the entry, the result gaining states up to it; QV_NONE after the error.
uint32_t intern(lset *set, fso *result, std::vector<int32_t> &key, uint32_t h, const std::vector<int32_t> &active,
                const std::vector<int32_t> &declined)
{
    key.clear();
    key.push_back(static_cast<int32_t>(h));
    key.insert(key.end(), active.begin(), active.end());
    key.push_back(ACTIVE_END);
    key.insert(key.end(), declined.begin(), declined.end());
    // The key is handed over without a length, so it must end with this mark.
    key.push_back(DECLINED_END);
    const uint32_t id = in_add_lset(set, key.data());
    if (id == QV_NONE) {
        QV_RAISE(QV_ERR_ERROR, "apply_weighted_aut_to_aut: no memory for the entry set\n");
        return QV_NONE;
    }
    // Keeps result state numbers equal to entry numbers: a new entry gets its state here, while a
    // known one finds it already present.
    while (result->nb_states <= id)
        if (result->slots.addState(result) == QV_NONE) {
            QV_RAISE(QV_ERR_ERROR, "apply_weighted_aut_to_aut: no memory for result state %u\n", id);
            return QV_NONE;
        }
    return id;
}

void finish(fso *result, fso *text, fso *rules)
{
    props *rp = props_of(result), *tp = props_of(text), *up = props_of(rules);
    if (rp == nullptr)
        return;
    // The copy comes first because it would overwrite the adjustments made below.
    if (up != nullptr)
        cp_props(rp, up);
    if ((tp != nullptr && tp->default_band == QV_NONE) || (up != nullptr && up->default_band == QV_NONE)) {
        for (uint32_t b = 0; b < rp->dim; b++)
            rp->defaults[b] = QV_NONE;
        rp->default_band = QV_NONE;
    }
    if ((tp != nullptr && tp->acyclic == PROP_YES) || (up != nullptr && up->acyclic == PROP_YES))
        rp->acyclic = PROP_YES;
}

}   // namespace

// Builds the lattice as a worklist over interned entries. Entry 0 is the text start with no rule
// running; for each entry and each text transition, the running rule states are advanced, the
// optional steps are enumerated, and each admissible choice becomes one result transition to an
// interned entry. The rules may be relabelled in place. After an error past the clear, result may
// hold only part of the lattice.
void apply_weighted_aut_to_aut_buff(fso *result, fso *text, fso *rules, lset *set)
{
    if (QV_FAILED(result != nullptr) || QV_FAILED(text != nullptr) || QV_FAILED(rules != nullptr) ||
        QV_FAILED(set != nullptr))
        return;
    // Tested before the clear, so a refused result keeps its content. Two bands are needed because
    // every transition is added with a letter and a weight.
    if (result->slots.spaceDim(result) != 2) {
        QV_RAISE(QV_ERR_ERROR, "apply_weighted_aut_to_aut: the result needs two bands (letter, weight), not %u\n",
                 result->slots.spaceDim(result));
        return;
    }
    alph_o *letters = alph_of(text, 0);
    if (letters != nullptr && unify_alph_o_for_fso(rules, letters, 0) == 0) {
        QV_RAISE(QV_ERR_ERROR, "apply_weighted_aut_to_aut: the rules' letters cannot agree with the text's\n");
        return;
    }
    const uint32_t text_bands = text->slots.spaceDim(text);
    const uint32_t rule_bands = rules->slots.spaceDim(rules);
    // A one-band text has no weight alphabet: the rules' decides the weight kind.
    alph_o *weights = text_bands > 1 ? alph_of(text, 1) : nullptr;
    if (weights == nullptr && rule_bands > 1)
        weights = alph_of(rules, 1);
    const bool floats = weights != nullptr && weights->type == ALPH_FLOAT;

    result->slots.clear(result);
    if (letters != nullptr)
        result->slots.setAlph(result, 0, letters);
    // A result already over weights of the same kind keeps its alphabet: such letters mean
    // the same in every alphabet of the kind, and the rules' own may be shared by threads
    // or lie in a mapped image that goes before the result does.
    if (weights != nullptr) {
        alph_o *have = alph_of(result, 1);
        if (have == nullptr || have->type != weights->type)
            result->slots.setAlph(result, 1, weights);
    }
    if (text->slots.resetXFSO != nullptr)
        text->slots.resetXFSO(text);
    if (rules->slots.resetXFSO != nullptr)
        rules->slots.resetXFSO(rules);
    clear_lset(set);
    if (text->nb_states == 0) {
        finish(result, text, rules);
        return;
    }

    // Created after the alphabets are unified, since that step may re-sort the rules' transitions.
    fso_trans_iterator tt(text), ut(rules);
    if (!tt.ok() || !ut.ok()) {
        QV_RAISE(QV_ERR_ERROR, "apply_weighted_aut_to_aut: no memory for an iterator\n");
        return;
    }
    props *up = props_of(rules);
    const rule_view rule{rules, ut.get(), up != nullptr && up->defaults != nullptr ? up->defaults[0] : QV_NONE,
                         rule_bands};
    const bool has_start = rules->nb_states > 0;

    std::vector<int32_t> key, active, declined, next_active, next_declined, entry_active, entry_declined;
    std::vector<uint32_t> labels(text_bands);
    std::vector<candidate> candidates;
    // The set was just cleared, so this entry gets number 0 and becomes result state 0.
    if (intern(set, result, key, 0, active, declined) == QV_NONE)
        return;
    // The bound is read again on each round because intern appends entries while the loop runs.
    // The loop ends once no step yields a new entry, and result state n exists already, as intern
    // made it.
    for (uint32_t n = 0; n < nb_elts_lset(set); n++) {
        // Copied out: interning may move the set's storage.
        const int32_t *e = elt_lset(set, n);
        const uint32_t h = static_cast<uint32_t>(e[0]);
        active.clear();
        declined.clear();
        const int32_t *p = e + 1;
        for (; *p != ACTIVE_END; p++)
            active.push_back(*p);
        for (p++; *p != DECLINED_END; p++)
            declined.push_back(*p);

        // A running application that is not complete keeps the state from being final, whereas
        // declined ones have no say. With no active state the text state alone decides.
        bool all_final = text->slots.stateType(text, h) != 0;
        for (int32_t q : active)
            all_final = all_final && rule.final_state(static_cast<uint32_t>(q));
        if (all_final)
            result->slots.setStateType(result, n, 5);

        for (void *tr = tt.first(h); tr != nullptr; tr = tt.next()) {
            text->slots.labelsX(text, labels.data(), tt.get());
            const uint32_t x = labels[0];
            // Zero bits mean zero in both weight kinds, so a one-band text adds nothing, and
            // forced can start from 0 below.
            const uint32_t w = text_bands > 1 ? labels[1] : 0;
            const uint32_t t = text->slots.arrStateX(text, tt.get());
            uint32_t target = 0, weight = 0;

            // Running applications must go on, final ones excepted.
            uint32_t forced = 0;
            bool blocked = false;
            next_active.clear();
            for (int32_t q : active) {
                // A complete application may stop here, so it is left for the candidates.
                if (rule.final_state(static_cast<uint32_t>(q)))
                    continue;
                if (!rule.follow(static_cast<uint32_t>(q), x, &target, &weight)) {
                    blocked = true;
                    break;
                }
                forced = add_weights(floats, forced, weight);
                next_active.push_back(static_cast<int32_t>(target));
            }
            // Drops this text transition altogether: no selection could rescue a running
            // application that has no step on x.
            if (blocked)
                continue;
            // A declined occurrence may never complete.
            next_declined.clear();
            for (int32_t q : declined) {
                // A declined state with no step on x can no longer complete and is forgotten.
                if (!rule.follow(static_cast<uint32_t>(q), x, &target, &weight))
                    continue;
                if (rule.final_state(target)) {
                    blocked = true;
                    break;
                }
                next_declined.push_back(static_cast<int32_t>(target));
            }
            if (blocked)
                continue;

            candidates.clear();
            if (has_start && rule.follow(0, x, &target, &weight))
                candidates.push_back({target, weight, rule.final_state(target), false});
            for (int32_t q : active)
                if (rule.final_state(static_cast<uint32_t>(q)) &&
                    rule.follow(static_cast<uint32_t>(q), x, &target, &weight))
                    candidates.push_back({target, weight, rule.final_state(target), true});
            const size_t k = candidates.size();
            // Checked before the shift below, this caps the work at 1,048,576 selections for one
            // text transition.
            if (k > WEIGHTED_MAX_CANDIDATES) {
                QV_RAISE(QV_ERR_ERROR, "apply_weighted_aut_to_aut: %zu candidate applications at one step (at most %u)\n",
                         k, WEIGHTED_MAX_CANDIDATES);
                return;
            }
            // Every selection, the empty one last; a stopped application must not be able
            // to run on to a final state at once.
            const uint32_t selections = 1u << k;
            for (uint32_t i = 1; i <= selections; i++) {
                // For two candidates the masks run 1, 2, 3, 0. With no candidate there is one
                // round, with mask 0, which carries just the forced steps.
                const uint32_t mask = i % selections;
                bool skip = false;
                uint32_t sum = forced;
                // Each selection starts again from the forced steps, since the previous round
                // added its own states.
                entry_active = next_active;
                entry_declined = next_declined;
                for (size_t c = 0; c < k; c++) {
                    const candidate &cand = candidates[c];
                    if (mask & (1u << c)) {
                        sum = add_weights(floats, sum, cand.weight);
                        entry_active.push_back(static_cast<int32_t>(cand.target));
                    } else if (cand.continuation && cand.final_target) {
                        // Stopping here would leave an occurrence that is not the longest from its
                        // start, so the whole selection is dropped.
                        skip = true;
                        break;
                    } else {
                        // Kept under watch: if it reaches a final state at a later letter, the
                        // path is dropped. A new start whose first target is already final also
                        // lands here, which is how a one-letter application can be declined.
                        entry_declined.push_back(static_cast<int32_t>(cand.target));
                    }
                }
                if (skip)
                    continue;
                // With forced 2, candidate weights 1 and 4 and text weight 5, masks 1, 2, 3 and 0
                // give 8, 11, 12 and 7.
                sum = add_weights(floats, sum, w);
                // Done after the summing, so two applications that meet in one state at this step
                // both count here and go on as one.
                sorted_unique(entry_active);
                sorted_unique(entry_declined);
                const uint32_t id = intern(set, result, key, t, entry_active, entry_declined);
                if (id == QV_NONE)
                    return;
                const uint32_t L[2] = {x, sum};
                // Several selections can leave n on the same letter, so the result may be
                // nondeterministic.
                result->slots.addTrans(result, n, L, id);
            }
        }
    }
    finish(result, text, rules);
}

// The set is freed on return. A caller who needs to know which text and rule states a result state
// stands for must use the other form and keep its set, where entry n describes result state n.
void apply_weighted_aut_to_aut(fso *result, fso *text, fso *rules)
{
    lset *set = init_lset(1000, 1000);
    if (set == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "apply_weighted_aut_to_aut: no memory for the entry set\n");
        return;
    }
    apply_weighted_aut_to_aut_buff(result, text, rules, set);
    free_lset(set);
}
