// Failure-function determinisation through the fso slots.
#include "qvfs/algo/fso_failure.h"

#include <cstring>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/l_fifo.h"

namespace {

// Copies a pattern automaton into out, then walks it breadth first and gives the states it reaches
// a state to continue from on a missing letter. run checks slots and bands, copy_source fills out
// and queues state 0, and one of the two run_ loops empties the queue. Both loops pass a
// transition's target to with_failure, which may answer with another state, and redirect moves the
// transition there. The iterator it_ and the buffer labels2_ are shared, so a walk over out must
// end, or be copied by transitions, before another helper runs.
constexpr int32_t UNASSIGNED = static_cast<int32_t>(QV_NONE);

struct copy_node {
    uint32_t state;
    copy_node *next;
};

struct trans_copy {
    std::vector<uint32_t> labels;
    uint32_t target;
};

// firstTransLetX and labelX are not asked for, because target_on has a slower way without them.
// The operations that clear, add and redirect are demanded of the result alone, since the source
// is just read.
bool usable(fso *f, bool result)
{
    const fso_slots &s = f->slots;
    if (s.spaceDim == nullptr || s.stateType == nullptr || s.getTransX == nullptr || s.freeTransX == nullptr ||
        s.firstTransX == nullptr || s.nextTransX == nullptr || s.labelsX == nullptr || s.arrStateX == nullptr ||
        s.props == nullptr)
        return false;
    return !result || (s.clear != nullptr && s.addState != nullptr && s.setStateType != nullptr &&
                       s.addTrans != nullptr && s.chgArrStateX != nullptr);
}

class failure_builder {
public:
    // Borrows its working objects and frees none of them. labels_ receives letters read from in,
    // labels2_ those read from out.
    failure_builder(fso *out, dl_tab *fail, fso *in, uint32_t band, dl_tab *origin, uint32_t *labels,
                    uint32_t *labels2, l_fifo *queue, dp_tab *copies, plmr *pool)
        : out_(out), fail_(fail), in_(in), band_(band), origin_(origin), labels_(labels), labels2_(labels2),
          queue_(queue), copies_(copies), pool_(pool), dim_(in->slots.spaceDim(in)), it_(out)
    {
    }

    bool ok() const { return it_.ok(); }

    // States and transitions of in copied with the same numbers; the failure table reset.
    void copy_source()
    {
        const uint32_t n = in_->nb_states;
        // in must be another automaton than out, since its states and transitions are read after
        // this clear.
        out_->slots.clear(out_);
        clear_l_fifo(queue_);
        clear_plmr(pool_);
        clear_dp_tab(copies_);
        adjust_size_dp_tab(copies_, n);
        dl_tab_adjust_size(origin_, n);
        dl_tab_adjust_size(fail_, n);
        for (uint32_t i = 0; i < n; i++) {
            set_at_dl_tab(fail_, i, UNASSIGNED);
            // origin starts as the identity, so a copied state is its own source and only the
            // duplicates made later point elsewhere.
            set_at_dl_tab(origin_, i, static_cast<int32_t>(i));
            out_->slots.addState(out_);
            out_->slots.setStateType(out_, i, in_->slots.stateType(in_, i));
        }
        fso_trans_iterator src(in_);
        if (!src.ok())
            return;
        for (uint32_t i = 0; i < n; i++)
            for (void *t = src.first(i); t != nullptr; t = src.next()) {
                in_->slots.labelsX(in_, labels_, src.get());
                out_->slots.addTrans(out_, i, labels_, in_->slots.arrStateX(in_, src.get()));
            }
        cp_props(out_->slots.props(out_), in_->slots.props(in_));
        // State 0 is its own failure, which is where a climb along fail ends. An empty automaton
        // queues nothing, and the run loops then return at once.
        if (n > 0) {
            set_at_dl_tab(fail_, 0, 0);
            push_l_fifo(queue_, 0);
        }
    }

    // The transitions of s as they stand, so that redirections and additions do not
    // disturb the walk over them.
    std::vector<trans_copy> transitions(uint32_t s)
    {
        std::vector<trans_copy> list;
        for (void *t = it_.first(s); t != nullptr; t = it_.next()) {
            out_->slots.labelsX(out_, labels2_, it_.get());
            list.push_back({std::vector<uint32_t>(labels2_, labels2_ + dim_), out_->slots.arrStateX(out_, it_.get())});
        }
        return list;
    }

    // The target of s on letter x of the band, or QV_NONE.
    uint32_t target_on(uint32_t s, uint32_t x)
    {
        // The first transition found decides, so s is expected to have one target per letter of
        // the band. Both ways move it_.
        if (out_->slots.firstTransLetX != nullptr) {
            void *t = out_->slots.firstTransLetX(out_, it_.get(), s, x, band_);
            return t == nullptr ? QV_NONE : out_->slots.arrStateX(out_, it_.get());
        }
        for (void *t = it_.first(s); t != nullptr; t = it_.next())
            if (out_->slots.labelX != nullptr ? out_->slots.labelX(out_, it_.get(), band_) == x
                                              : (out_->slots.labelsX(out_, labels2_, it_.get()), labels2_[band_] == x))
                return out_->slots.arrStateX(out_, it_.get());
        return QV_NONE;
    }

    // A state without a failure yet gives QV_NONE, which is no state number, so a climb may pass
    // only through states already assigned.
    uint32_t fail(uint32_t s) const { return static_cast<uint32_t>(get_at_dl_tab(fail_, s)); }
    uint32_t origin(uint32_t s) const { return static_cast<uint32_t>(get_at_dl_tab(origin_, s)); }
    int32_t type(uint32_t s) { return out_->slots.stateType(out_, s); }

    // The state that stands for r with failure f: r itself when its failure is f or is
    // still free (then f is given and r queued), a copy of r's source state with failure f,
    // or a new duplicate of r.
    uint32_t with_failure(uint32_t r, uint32_t f)
    {
        if (get_at_dl_tab(fail_, r) == UNASSIGNED) {
            set_at_dl_tab(fail_, r, static_cast<int32_t>(f));
            if (type(f) != 0)
                out_->slots.setStateType(out_, r, type(f));
            push_l_fifo(queue_, static_cast<int32_t>(r));
            return r;
        }
        if (fail(r) == f)
            return r;
        // r may itself be a duplicate, so the search goes back to its source: if 4 fails to 0 and
        // its copy 9 fails to 2, a request for 9 with failure 0 answers 4.
        const uint32_t o = origin(r);
        if (fail(o) == f)
            return o;
        for (auto *c = static_cast<copy_node *>(get_at_dp_tab(copies_, o)); c != nullptr; c = c->next)
            if (fail(c->state) == f)
                return c->state;
        return duplicate(r, f);
    }

    // Takes r's transitions as they stand now, redirected or not. The copy is queued, so its
    // targets are matched against its own failure when it is popped.
    uint32_t duplicate(uint32_t r, uint32_t f)
    {
        const uint32_t o = origin(r);
        const uint32_t n = out_->slots.addState(out_);
        // The copy keeps the words of its source state; a final failure state adds its own
        // when the source has none, as a first assignment does.
        int32_t t = in_->slots.stateType(in_, o);
        if (t == 0)
            t = type(f);
        out_->slots.setStateType(out_, n, t);
        for (const trans_copy &tr : transitions(r))
            out_->slots.addTrans(out_, n, tr.labels.data(), tr.target);
        auto *node = static_cast<copy_node *>(plmr_alloc(pool_, sizeof(copy_node)));
        node->state = n;
        node->next = nullptr;
        auto *last = static_cast<copy_node *>(get_at_dp_tab(copies_, o));
        if (last == nullptr)
            call_set_at_dp_tab(copies_, o, node);
        else {
            while (last->next != nullptr)
                last = last->next;
            last->next = node;
        }
        // The source is recorded, not r, so a copy of a copy joins the same list and with_failure
        // finds it there.
        set_at_dl_tab(origin_, n, static_cast<int32_t>(o));
        set_at_dl_tab(fail_, n, static_cast<int32_t>(f));
        push_l_fifo(queue_, static_cast<int32_t>(n));
        return n;
    }

    // The transition of s with these labels to old now goes to target.
    void redirect(uint32_t s, const trans_copy &tr, uint32_t target)
    {
        if (target == tr.target)
            return;
        // The snapshot holds no handle to the transition, so it is found again by its target and
        // its letters on all bands. Two transitions that differ just in an output letter therefore
        // stay apart.
        for (void *t = it_.first(s); t != nullptr; t = it_.next()) {
            out_->slots.labelsX(out_, labels2_, it_.get());
            if (out_->slots.arrStateX(out_, it_.get()) == tr.target &&
                std::memcmp(labels2_, tr.labels.data(), dim_ * sizeof(uint32_t)) == 0) {
                out_->slots.chgArrStateX(out_, it_.get(), target);
                return;
            }
        }
    }

    // Climbs from the failure of s until a state has a transition on x, or to the root. With 0
    // -a-> 1 -b-> 2 and 0 -b-> 3, state 0 gives 1 and 3 the failure 0; then 1 on b looks at 0,
    // finds 3, and 2 gets failure 3. The queue order matters: in a tree a failure state lies
    // nearer the root, so its own failure is set before a climb needs it.
    void run_plain()
    {
        while (!is_empty_l_fifo(queue_)) {
            const auto s = static_cast<uint32_t>(pop_l_fifo(queue_));
            for (const trans_copy &tr : transitions(s)) {
                const uint32_t x = tr.labels[band_];
                uint32_t f = fail(s);
                while (f != 0 && target_on(f, x) == QV_NONE)
                    f = fail(f);
                // From the root, the lookup would find the very target being treated and make that
                // state its own failure. Targets of state 0 therefore keep f = 0.
                if (s != 0) {
                    const uint32_t next = target_on(f, x);
                    if (next != QV_NONE)
                        f = next;
                }
                redirect(s, tr, with_failure(tr.target, f));
            }
        }
    }

    void run_with_default(uint32_t D)
    {
        while (!is_empty_l_fifo(queue_)) {
            const auto s = static_cast<uint32_t>(pop_l_fifo(queue_));
            const std::vector<trans_copy> list = transitions(s);
            for (const trans_copy &tr : list) {
                const uint32_t x = tr.labels[band_];
                // Outside the root, defaults wait until the explicit letters have their targets.
                // At the root a default is treated like any letter, with failure 0.
                if (x == D && s != 0)
                    continue;
                uint32_t f = 0;
                if (s != 0) {
                    f = fail(s);
                    // A state with a default accepts x too, so the climb also stops there; the
                    // lookup after it prefers an explicit x.
                    while (f != 0 && target_on(f, x) == QV_NONE && target_on(f, D) == QV_NONE)
                        f = fail(f);
                    uint32_t next = target_on(f, x);
                    if (next == QV_NONE)
                        next = target_on(f, D);
                    f = next == QV_NONE ? 0 : next;
                }
                redirect(s, tr, with_failure(tr.target, f));
            }
            if (s == 0)
                continue;
            for (const trans_copy &tr : list)
                if (tr.labels[band_] == D)
                    default_transition(s, tr, D);
        }
    }

    // The letters a failure state spells out and s does not get transitions of their own,
    // to r continuing where that failure state goes; r itself continues where the first
    // default of the chain goes, or at the root.
    void default_transition(uint32_t s, const trans_copy &tr, uint32_t D)
    {
        // Example: s goes by default to r, which has no failure yet, fail(s) is 0, and 0 has just
        // a -> 1 while s has no a. r takes failure 1 and s gets a -> r; the default then needs r
        // with failure 0, so a duplicate is made and the default is redirected to it.
        const uint32_t r = tr.target;
        for (uint32_t f = fail(s);; f = fail(f)) {
            const uint32_t f_default = target_on(f, D);
            for (const trans_copy &ft : transitions(f)) {
                const uint32_t y = ft.labels[band_];
                // A letter that f sends where its default goes is covered by the default of s. The
                // test on s also sees transitions added in earlier rounds, so the failure state
                // nearest to s wins for a letter.
                if (y == D || ft.target == f_default || target_on(s, y) != QV_NONE)
                    continue;
                out_->slots.addTrans(out_, s, ft.labels.data(), with_failure(r, ft.target));
            }
            if (f_default != QV_NONE) {
                redirect(s, tr, with_failure(r, f_default));
                return;
            }
            // fail(0) is 0, so without this stop the loop would stay at the root.
            if (f == 0) {
                redirect(s, tr, with_failure(r, 0));
                return;
            }
        }
    }

private:
    fso *out_;
    dl_tab *fail_;
    fso *in_;
    uint32_t band_;
    dl_tab *origin_;
    uint32_t *labels_;
    uint32_t *labels2_;
    l_fifo *queue_;
    dp_tab *copies_;
    plmr *pool_;
    uint32_t dim_;
    fso_trans_iterator it_;
};

fso *run(fso *out, dl_tab *fail, fso *in, uint32_t band, dl_tab *origin, uint32_t *labels, uint32_t *labels2,
         l_fifo *queue, dp_tab *copies, plmr *pool, bool with_default)
{
    if (out == nullptr || in == nullptr || !usable(in, false) || !usable(out, true)) {
        QV_RAISE(QV_ERR_ERROR, "det_failure_fso: the automata lack an operation the construction needs\n");
        return nullptr;
    }
    // Labels are copied whole from in to out, so the band counts must agree.
    if (band >= in->slots.spaceDim(in) || out->slots.spaceDim(out) != in->slots.spaceDim(in)) {
        QV_RAISE(QV_ERR_ERROR, "det_failure_fso: band %u does not fit automata of %u and %u bands\n", band,
                 in->slots.spaceDim(in), out->slots.spaceDim(out));
        return nullptr;
    }
    failure_builder b(out, fail, in, band, origin, labels, labels2, queue, copies, pool);
    if (!b.ok())
        return nullptr;
    b.copy_source();
    // The props of in must reach band here; det_failure_fso tests that before it chooses this
    // construction.
    if (with_default)
        b.run_with_default(in->slots.props(in)->defaults[band]);
    else
        b.run_plain();
    return out;
}

}   // namespace

fso *det_failure_fso_buff(fso *out, dl_tab *fail, fso *in, uint32_t band, dl_tab *origin, uint32_t *labels,
                          uint32_t *labels2, l_fifo *queue, dp_tab *copies, plmr *pool)
{
    return run(out, fail, in, band, origin, labels, labels2, queue, copies, pool, false);
}

fso *det_failure_with_default_fso_buff(fso *out, dl_tab *fail, fso *in, uint32_t band, dl_tab *origin,
                                       uint32_t *labels, uint32_t *labels2, l_fifo *queue, dp_tab *copies,
                                       plmr *pool)
{
    return run(out, fail, in, band, origin, labels, labels2, queue, copies, pool, true);
}

fso *det_failure_fso(fso *out, dl_tab *fail, fso *in, uint32_t band)
{
    if (in == nullptr || in->slots.spaceDim == nullptr || in->slots.props == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "det_failure_fso: the automata lack an operation the construction needs\n");
        return nullptr;
    }
    const uint32_t n = in->nb_states;
    const uint32_t dim = in->slots.spaceDim(in);
    dl_tab *origin = init_dl_tab(n);
    // One entry more than the bands, so data() points to real storage even for zero bands.
    std::vector<uint32_t> labels(dim + 1), labels2(dim + 1);
    l_fifo *queue = init_l_fifo(nullptr);
    plmr *node_pool = init_plmr(n > 0 ? n : 1);
    dp_tab *copies = init_dp_tab(n);
    const props *p = in->slots.props(in);
    // Props that do not reach band hold no default for it, and testing dim first keeps the index
    // in range. A band the automaton lacks is refused later, in run.
    const bool plain = band >= p->dim || p->defaults[band] == QV_NONE;
    fso *result = plain ? det_failure_fso_buff(out, fail, in, band, origin, labels.data(), labels2.data(), queue,
                                               copies, node_pool)
                        : det_failure_with_default_fso_buff(out, fail, in, band, origin, labels.data(),
                                                            labels2.data(), queue, copies, node_pool);
    free_dp_tab(copies);
    free_l_fifo(queue);
    free_plmr(node_pool);
    free_dl_tab(origin);
    return result;
}
