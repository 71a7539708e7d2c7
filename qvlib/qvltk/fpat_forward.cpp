// The forward automaton of a phrase matcher: an Aho-Corasick machine over a dictionary
// automaton, whose states are pairs (dictionary state, failure state) numbered as they are
// first met, so that a state's failure state is always finished before the state itself.
#include <vector>

#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/core/props.h"
#include "qvltk/fpat_build.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/hash_long.h"
#include "zade/slp.h"

namespace {

constexpr uint32_t LABEL_SET_BUCKETS = 1000;

// The default letter of band 0, or QV_NONE when the automaton has none.
uint32_t default_letter(fso *f)
{
    const props *p = f->slots.props != nullptr ? f->slots.props(f) : nullptr;
    if (p == nullptr || p->default_band != 0 || p->defaults == nullptr)
        return QV_NONE;
    return p->defaults[0];
}

bool is_acyclic(fso *f)
{
    const props *p = f->slots.props != nullptr ? f->slots.props(f) : nullptr;
    return p != nullptr && p->acyclic == PROP_YES;
}

bool readable(fso *f)
{
    const fso_slots &s = f->slots;
    return s.stateType != nullptr && s.getTransX != nullptr && s.freeTransX != nullptr && s.firstTransX != nullptr &&
           s.nextTransX != nullptr && s.labelsX != nullptr && s.arrStateX != nullptr && s.props != nullptr;
}

// The empty automaton the forward machine is built into.
fso *forward_model(fso *dictionary, bool general)
{
    alph_o *alphabet = dictionary->slots.getAlph != nullptr ? dictionary->slots.getAlph(dictionary, 0) : nullptr;
    if (general && alphabet == nullptr && dictionary->type == FSO_AT_L44) {
        at_l44 *a = init_at_l44(dictionary->nb_states);
        if (a == nullptr)
            return nullptr;
        fso *f = at_l44_to_fsobject(a);
        if (f == nullptr)
            free_at_l44(a);
        return f;
    }
    return init_fso_from_model(1, &alphabet, 1);
}

struct transition {
    uint32_t label;
    uint32_t target;
};

class forward_builder {
public:
    forward_builder(fso *dictionary, dl_tab *fail, bool general)
        : D_(dictionary), F_(fail), general_(general), d_(default_letter(dictionary))
    {
    }

    ~forward_builder()
    {
        rm_slp(pairs_, 0);
        free_hash_long(seen_);
        free_dl_tab(dict_);
        free_dl_tab(depth_);
        free_dl_tab(lowest_);
        if (A_ != nullptr)
            rm_fsobject(A_);
    }

    fso *run(uint32_t *count)
    {
        *count = 0;
        if (!readable(D_))
            return nullptr;
        if (D_->slots.spaceDim != nullptr && D_->slots.spaceDim(D_) != 1) {
            QV_RAISE(QV_ERR_ERROR, "A phrase matcher is built from an automaton of one band, not %u\n",
                     D_->slots.spaceDim(D_));
            return nullptr;
        }
        A_ = forward_model(D_, general_);
        if (A_ == nullptr || A_->slots.addState == nullptr || A_->slots.addTrans == nullptr ||
            A_->slots.setStateType == nullptr || !readable(A_))
            return nullptr;
        const uint32_t n = D_->nb_states;
        if (n == 0)
            return release();
        const uint32_t room = n > UINT32_MAX / 2 ? UINT32_MAX : 2 * n;
        pairs_ = init_slp(room);
        dict_ = init_dl_tab(room);
        seen_ = init_hash_long(LABEL_SET_BUCKETS);
        if (pairs_ == nullptr || dict_ == nullptr || seen_ == nullptr || !dl_tab_adjust_size(F_, room))
            return nullptr;
        if (general_) {
            depth_ = init_dl_tab(room);
            lowest_ = init_dl_tab(n);
            if (depth_ == nullptr || lowest_ == nullptr)
                return nullptr;
        }
        copy_properties();
        if (!enter(0, 0, 0))
            return nullptr;
        fso_trans_iterator dict_it(D_);
        fso_trans_iterator it(A_);
        if (!dict_it.ok() || !it.ok())
            return nullptr;
        dict_it_ = &dict_it;
        it_ = &it;
        for (uint32_t s = 0; s < c_; s++)
            if (!build_state(s))
                return nullptr;
        props *p = A_->slots.props(A_);
        p->deterministic = PROP_YES;
        p->subsequential[0] = PROP_YES;
        *count = c_;
        return release();
    }

private:
    fso *release()
    {
        fso *a = A_;
        A_ = nullptr;
        return a;
    }

    uint32_t fail(uint32_t s) const { return static_cast<uint32_t>(get_at_dl_tab(F_, s)); }
    uint32_t dict(uint32_t s) const { return static_cast<uint32_t>(get_at_dl_tab(dict_, s)); }

    void copy_properties()
    {
        const props *from = D_->slots.props(D_);
        props *to = A_->slots.props(A_);
        if (d_ != QV_NONE) {
            to->defaults[0] = d_;
            to->default_band = 0;
        }
        to->start_anchor = from->start_anchor;
        to->end_anchor = from->end_anchor;
        to->anchor_letters = from->anchor_letters;
    }

    // A new forward state for the pair (w, v); false when memory ran out.
    bool enter(uint32_t w, uint32_t v, int32_t depth)
    {
        if (in_add_slp(pairs_, static_cast<int32_t>(w), static_cast<int32_t>(v)) != c_)
            return false;
        if (set_at_dl_tab(dict_, c_, static_cast<int32_t>(w)) == nullptr ||
            set_at_dl_tab(F_, c_, static_cast<int32_t>(v)) == nullptr)
            return false;
        if (general_) {
            if (set_at_dl_tab(depth_, c_, depth) == nullptr)
                return false;
            if (get_at_dl_tab(lowest_, w) == 0 && set_at_dl_tab(lowest_, w, static_cast<int32_t>(c_) + 1) == nullptr)
                return false;
        }
        c_++;
        return true;
    }

    // The target of forward state f on a, else on the default letter, else QV_NONE.
    uint32_t step(uint32_t f, uint32_t a)
    {
        if (A_->slots.firstTransLetX(A_, it_->get(), f, a, 0) != nullptr)
            return A_->slots.arrStateX(A_, it_->get());
        if (d_ != QV_NONE && A_->slots.firstTransLetX(A_, it_->get(), f, d_, 0) != nullptr)
            return A_->slots.arrStateX(A_, it_->get());
        return QV_NONE;
    }

    // The forward state of the pair (w, v) reached from s; QV_NONE when memory ran out.
    uint32_t target(uint32_t s, uint32_t w, uint32_t v)
    {
        const uint32_t known = if_exists_slp(pairs_, static_cast<int32_t>(w), static_cast<int32_t>(v));
        if (!general_) {
            if (known != QV_NONE)
                return known;
            return enter(w, v, 0) ? c_ - 1 : QV_NONE;
        }
        const int32_t depth = get_at_dl_tab(depth_, s) + 1;
        const int32_t lowest = get_at_dl_tab(lowest_, w);
        if (lowest == 0)
            return enter(w, v, depth) ? c_ - 1 : QV_NONE;
        if (known != QV_NONE)
            return known;
        if (v == static_cast<uint32_t>(lowest - 1))
            return v;
        // The depth is read at the dictionary state's number, not at the lowest forward
        // state of it: state sharing on cyclic dictionaries depends on exactly this choice.
        const int32_t g = get_at_dl_tab(depth_, w);
        if (static_cast<uint32_t>(g) != QV_NONE && g >= get_at_dl_tab(depth_, s))
            return split(w, v, depth, static_cast<uint32_t>(lowest - 1));
        const uint32_t swapped = if_exists_slp(pairs_, static_cast<int32_t>(v), static_cast<int32_t>(w));
        if (swapped != QV_NONE)
            return swapped;
        return split(w, v, depth, static_cast<uint32_t>(lowest - 1));
    }

    // A new state for (w, v) beside e, the lowest one of w. No path of an acyclic dictionary
    // is as long as its state count, so a state that deep lies on a cycle: splitting it
    // again would go on for ever (x[a-z]*y gives x, xx, xxx ... each its own failure
    // state), and it shares e instead. Only the failure state is lost: an occurrence is
    // still confirmed by the reversed automaton.
    uint32_t split(uint32_t w, uint32_t v, int32_t depth, uint32_t e)
    {
        if (static_cast<uint32_t>(depth) >= D_->nb_states)
            return e;
        return enter(w, v, depth) ? c_ - 1 : QV_NONE;
    }

    bool build_state(uint32_t s)
    {
        if (A_->slots.addState(A_) != s)
            return false;
        set_final_type(s);
        clear_hash_long(seen_);
        const uint32_t w = dict(s);
        bool has_default = false;
        uint32_t default_target = 0;
        own_.clear();
        for (void *t = dict_it_->first(w); t != nullptr; t = dict_it_->next()) {
            uint32_t label = 0;
            D_->slots.labelsX(D_, &label, t);
            own_.push_back({label, D_->slots.arrStateX(D_, t)});
        }
        for (const transition &tr : own_) {
            uint32_t v = 0;
            if (d_ != QV_NONE && tr.label == d_) {
                default_target = tr.target;
                has_default = true;
            } else {
                if (d_ != QV_NONE)
                    add_elt_hash_long(seen_, static_cast<int32_t>(tr.label), 1);
                v = failure_on(s, tr.label);
            }
            const uint32_t t = target(s, tr.target, v);
            if (t == QV_NONE)
                return false;
            A_->slots.addTrans(A_, s, &tr.label, t);
        }
        if (has_default)
            return spread_default(s, default_target);
        return true;
    }

    // A forward state is final with the type of the longest entry ending there: its own
    // dictionary state's, else that of the first final state on its failure chain.
    void set_final_type(uint32_t s)
    {
        int32_t t = D_->slots.stateType(D_, dict(s));
        // The chain goes down in depth; the bound only guards a damaged table.
        for (uint32_t f = fail(s), steps = 0; t == 0 && steps <= c_; f = fail(f), steps++) {
            t = D_->slots.stateType(D_, dict(f));
            if (dict(f) == 0)
                break;
        }
        if (t != 0)
            A_->slots.setStateType(A_, s, t);
    }

    // The failure state of the transition from s on a.
    uint32_t failure_on(uint32_t s, uint32_t a)
    {
        uint32_t f = fail(s);
        for (uint32_t steps = 0; f != 0 && steps <= c_; f = fail(f), steps++) {
            const uint32_t v = step(f, a);
            if (v != QV_NONE)
                return v;
        }
        if (s == 0)
            return 0;
        const uint32_t v = step(0, a);
        return v == QV_NONE ? 0 : v;
    }

    // Every label the failure chain of s can read gets an explicit transition from s into
    // the default target, so that the default keeps its meaning once failure links are
    // followed. The default letter itself is already s's own.
    bool spread_default(uint32_t s, uint32_t default_target)
    {
        add_elt_hash_long(seen_, static_cast<int32_t>(d_), 1);
        uint32_t f = fail(s);
        for (uint32_t steps = 0; steps <= c_; steps++) {
            // A copy: the walk adds transitions to s, which may be the state walked.
            chain_.clear();
            for (void *t = it_->first(f); t != nullptr; t = it_->next()) {
                uint32_t label = 0;
                A_->slots.labelsX(A_, &label, t);
                chain_.push_back({label, A_->slots.arrStateX(A_, t)});
            }
            for (const transition &tr : chain_) {
                if (get_info_hash_long(static_cast<int32_t>(tr.label), seen_) != QV_NONE)
                    continue;
                const uint32_t t = target(s, default_target, tr.target);
                if (t == QV_NONE)
                    return false;
                A_->slots.addTrans(A_, s, &tr.label, t);
                add_elt_hash_long(seen_, static_cast<int32_t>(tr.label), 1);
            }
            if (f == 0)
                break;
            f = fail(f);
        }
        return true;
    }

    fso *D_;
    dl_tab *F_;
    bool general_;
    uint32_t d_;              // the dictionary's default letter, or QV_NONE
    fso *A_ = nullptr;
    uint32_t c_ = 0;          // forward states numbered so far
    slp *pairs_ = nullptr;    // (dictionary state, failure state) -> forward state
    dl_tab *dict_ = nullptr;  // forward state -> dictionary state
    dl_tab *depth_ = nullptr; // forward state -> distance from the start (general variant)
    dl_tab *lowest_ = nullptr;   // dictionary state -> its lowest forward state + 1 (general variant)
    hash_long *seen_ = nullptr;  // labels met on the current state (with a default letter)
    fso_trans_iterator *dict_it_ = nullptr;
    fso_trans_iterator *it_ = nullptr;
    std::vector<transition> own_;     // the current dictionary state's transitions
    std::vector<transition> chain_;   // a failure state's transitions
};

}  // namespace

fso *build_forward_fso_fpat(dl_tab *fail, uint32_t *count, fso *dictionary)
{
    if (dictionary == nullptr || fail == nullptr || count == nullptr)
        return nullptr;
    if (is_acyclic(dictionary))
        return build_forward_fso_fpat_acyclic(fail, count, dictionary);
    forward_builder builder(dictionary, fail, true);
    return builder.run(count);
}

fso *build_forward_fso_fpat_acyclic(dl_tab *fail, uint32_t *count, fso *dictionary)
{
    if (dictionary == nullptr || fail == nullptr || count == nullptr)
        return nullptr;
    if (!is_acyclic(dictionary))
        return build_forward_fso_fpat(fail, count, dictionary);
    forward_builder builder(dictionary, fail, false);
    return builder.run(count);
}
