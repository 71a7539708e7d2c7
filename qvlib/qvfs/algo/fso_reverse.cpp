// Mirror images and A* L A* extension over the fso slots.
#include "qvfs/algo/fso_reverse.h"

#include <algorithm>
#include <vector>

#include "qvfs/repr/at_l13.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_epsilon.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/core/props.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/repr/tr_l143_fso.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

// An empty automaton of the model's kind sharing its alphabets. The model constructor serves
// the byte automata; the other editable kinds are made by their own constructors as the
// model constructor will make them.
fso *result_like(fso *model)
{
    if (model->type == FSO_AT_L13 || model->slots.init_new_fso == nullptr)
        return init_fso_from_fso_model(model, 1);
    if (model->type == FSO_TR_L143) {
        tr_l143 *tr = init_tr_l143_from_model(static_cast<const tr_l143 *>(model->surface), 1);
        if (tr == nullptr)
            return nullptr;
        fso *r = tr_l143_to_fsobject(tr);
        if (r == nullptr)
            free_tr_l143(tr);
        return r;
    }
    fso *r = model->slots.init_new_fso(model);
    if (r == nullptr || model->type == FSO_AT_L44)
        return r;   // AT_L44 takes its model's alphabet itself and keeps props of its own
    const uint32_t dim = model->slots.spaceDim(model);
    if (r->slots.setAlph != nullptr && model->slots.getAlph != nullptr)
        for (uint32_t b = 0; b < dim; b++)
            if (alph_o *a = model->slots.getAlph(model, b); a != nullptr)
                r->slots.setAlph(r, b, a);
    cp_props(r->slots.props(r), model->slots.props(model));
    return r;
}

// Working state of one reversal: the iterators and the tables reused at every state.
struct reversal {
    fso *f = nullptr;
    fso *r = nullptr;
    uint32_t dim = 0;
    uint32_t c = QV_NONE;             // f's final state that becomes r's initial state
    uint32_t db = QV_NONE;            // default band, QV_NONE: no default handling
    uint32_t dl = QV_NONE;            // its default letter
    uint32_t trash = QV_NONE;
    void *ft = nullptr;
    void *rt = nullptr;
    void *probe = nullptr;            // looks into another state of f while ft walks one
    std::vector<uint32_t> eps;        // r's epsilon letter per band
    std::vector<uint32_t> labels;     // the transition of f being reversed
    std::vector<uint32_t> scratch;    // one label vector being built
    std::vector<uint32_t> others;     // label vectors of the state's non-default transitions
    std::vector<uint32_t> at_v;       // r's transitions at v: dim labels, then the target
    std::vector<uint32_t> done;       // letters already sent on at v
    // Byte automata without defaults: the mirror's cells are gathered here and laid into each
    // state's list in label order at the end, as ordered insertion one by one would lay them
    // (a state of the mirror can gather thousands of cells).
    bool gather = false;
    struct cell_to_add {
        uint32_t from, label, to;
    };
    std::vector<cell_to_add> gathered;

    void put(uint32_t from, const uint32_t *L, uint32_t to)
    {
        if (gather)
            gathered.push_back({from, L[0], to});
        else
            r->slots.addTrans(r, from, L, to);
    }

    // Stable, so equal labels keep the order in which the walk met them.
    void lay_gathered()
    {
        std::stable_sort(gathered.begin(), gathered.end(), [](const cell_to_add &x, const cell_to_add &y) {
            return x.from != y.from ? x.from < y.from : (x.label & 0xFFu) < (y.label & 0xFFu);
        });
        at_l13 *a = static_cast<at_l13 *>(r->surface);
        at_l13_cell *last = nullptr;
        for (size_t k = 0; k < gathered.size(); k++) {
            const cell_to_add &t = gathered[k];
            if (k == 0 || gathered[k - 1].from != t.from)
                last = nullptr;
            at_l13_cell *added = add_tr_atl13_ordered_after(a, t.from, last, t.label, t.to);
            if (added != nullptr)
                last = added;
        }
        r->nb_transitions = a->nb_trans;
        if (!gathered.empty() && a->props->acyclic == PROP_YES)
            a->props->acyclic = PROP_UNKNOWN;   // what the editing slot would have said
        gathered = {};
    }

    uint32_t map(uint32_t x) const { return x == 0 ? c : x == c ? 0 : x; }
    uint32_t letters_of_others() const { return static_cast<uint32_t>(others.size() / dim); }

    // r's transitions at v into at_v.
    void read_at(uint32_t v)
    {
        at_v.clear();
        for (void *it = r->slots.firstTransX(r, rt, v); it != nullptr; it = r->slots.nextTransX(r, rt)) {
            const size_t at = at_v.size();
            at_v.resize(at + dim + 1);
            r->slots.labelsX(r, at_v.data() + at, rt);
            at_v[at + dim] = r->slots.arrStateX(r, rt);
        }
    }
    size_t count_at_v() const { return at_v.size() / (dim + 1); }
    const uint32_t *labels_at_v(size_t k) const { return at_v.data() + k * (dim + 1); }
    uint32_t target_at_v(size_t k) const { return at_v[k * (dim + 1) + dim]; }

    void add(uint32_t from, const uint32_t *L, uint32_t to)
    {
        r->slots.addTrans(r, from, L, to);
        at_v.insert(at_v.end(), L, L + dim);
        at_v.push_back(to);
    }

    // Whether f's state s lists the letter on the default band: its default does not cover it.
    bool lists(uint32_t s, uint32_t letter)
    {
        for (void *it = f->slots.firstTransX(f, probe, s); it != nullptr; it = f->slots.nextTransX(f, probe))
            if (f->slots.labelX(f, probe, db) == letter)
                return true;
        return false;
    }

    bool collected(uint32_t letter) const
    {
        for (uint32_t k = 0; k < letters_of_others(); k++)
            if (others[k * dim + db] == letter)
                return true;
        return false;
    }

    // A non-default letter read into x: it now follows each default of v as well.
    void follow_defaults(uint32_t v)
    {
        read_at(v);
        const size_t n = count_at_v();
        // A default of v stands for a default of f's state map(target), which may list the letter.
        for (size_t k = 0; k < n; k++)
            if (labels_at_v(k)[db] == dl && !lists(map(target_at_v(k)), labels[db]))
                r->slots.addTrans(r, v, labels.data(), target_at_v(k));
    }

    // A default transition of f read into x: letters the default did not cover must not
    // reach l from v, and letters v lists explicitly keep reaching l.
    void reverse_default(uint32_t v, uint32_t l)
    {
        read_at(v);
        const size_t before = count_at_v();
        bool has_default = false;
        for (size_t k = 0; k < before; k++)
            has_default = has_default || labels_at_v(k)[db] == dl;
        for (uint32_t o = 0; o < letters_of_others(); o++) {
            const uint32_t *L3 = others.data() + size_t{o} * dim;
            bool listed = false;
            for (size_t k = 0; k < count_at_v() && !listed; k++)
                listed = labels_at_v(k)[db] == L3[db];
            // A letter v lists already was never covered by v's defaults.
            if (listed)
                continue;
            if (!has_default) {
                add(v, L3, trash);
                continue;
            }
            for (size_t k = 0; k < before; k++) {
                if (labels_at_v(k)[db] != dl || lists(map(target_at_v(k)), L3[db]))
                    continue;
                scratch.assign(labels_at_v(k), labels_at_v(k) + dim);
                scratch[db] = L3[db];
                add(v, scratch.data(), target_at_v(k));
            }
        }
        // The default itself is reversed by the caller; listing dl here would double it.
        done.clear();
        const size_t n = count_at_v();
        for (size_t k = 0; k < n; k++) {
            const uint32_t x = labels_at_v(k)[db];
            if (x == eps[db] || x == dl || collected(x) || std::find(done.begin(), done.end(), x) != done.end())
                continue;
            done.push_back(x);
            scratch.assign(labels_at_v(k), labels_at_v(k) + dim);
            r->slots.addTrans(r, v, scratch.data(), l);
        }
    }

    void reverse_state(uint32_t i)
    {
        const uint32_t l = map(i);
        if (i != c && f->slots.stateType(f, i) != 0)
            put(0, eps.data(), l);
        if (db != QV_NONE) {
            others.clear();
            for (void *it = f->slots.firstTransX(f, ft, i); it != nullptr; it = f->slots.nextTransX(f, ft))
                if (f->slots.labelX(f, ft, db) != dl) {
                    const size_t at = others.size();
                    others.resize(at + dim);
                    f->slots.labelsX(f, others.data() + at, ft);
                }
        }
        for (void *it = f->slots.firstTransX(f, ft, i); it != nullptr; it = f->slots.nextTransX(f, ft)) {
            f->slots.labelsX(f, labels.data(), ft);
            const uint32_t v = map(f->slots.arrStateX(f, ft));
            if (db != QV_NONE && labels[db] != dl)
                follow_defaults(v);
            else if (db != QV_NONE)
                reverse_default(v, l);
            put(v, labels.data(), l);
        }
    }
};

void free_iterators(reversal &w)
{
    if (w.ft != nullptr)
        w.f->slots.freeTransX(w.f, w.ft);
    if (w.rt != nullptr)
        w.r->slots.freeTransX(w.r, w.rt);
    if (w.probe != nullptr)
        w.f->slots.freeTransX(w.f, w.probe);
}

fso *give_up(reversal &w)
{
    free_iterators(w);
    rm_fsobject(w.r);
    return nullptr;
}

}   // namespace

fso *reverse_fso(fso *f)
{
    props *pf = f->slots.props(f);
    reversal w;
    w.f = f;
    w.dim = f->slots.spaceDim(f);
    if (pf->default_band < w.dim) {
        w.db = pf->default_band;
        w.dl = pf->defaults[w.db];
    }
    w.r = result_like(f);
    if (w.r == nullptr || f->nb_states == 0)
        return w.r;
    fso *r = w.r;
    w.ft = f->slots.getTransX(f);
    w.rt = r->slots.getTransX(r);
    w.probe = f->slots.getTransX(f);
    if (w.ft == nullptr || w.rt == nullptr || w.probe == nullptr)
        return give_up(w);

    uint32_t first_sink = QV_NONE, first_busy = QV_NONE, sinks = 0;
    for (uint32_t s = 0; s < f->nb_states; s++) {
        if (f->slots.stateType(f, s) == 0)
            continue;
        if (f->slots.firstTransX(f, w.ft, s) == nullptr) {
            sinks++;
            first_sink = std::min(first_sink, s);
        } else {
            first_busy = std::min(first_busy, s);
        }
    }
    if (first_sink == QV_NONE && first_busy == QV_NONE) {
        // Nothing is accepted, so nothing is mirrored: one state that accepts nothing.
        if (r->slots.addState(r) == QV_NONE)
            return give_up(w);
        free_iterators(w);
        return r;
    }
    w.c = first_sink != QV_NONE ? first_sink : first_busy;

    // f's epsilon transitions stay epsilon transitions once reversed.
    props *pr = r->slots.props(r);
    for (uint32_t b = 0; b < w.dim; b++)
        if (pr->epsilon[b] == QV_NONE)
            pr->epsilon[b] = pf->epsilon[b];
    pr->epsilon_transitions = pf->epsilon_transitions;
    // What a copy of f's props claims may no longer hold of the mirror.
    pr->deterministic = PROP_UNKNOWN;
    pr->minimal = PROP_UNKNOWN;
    pr->tree = PROP_UNKNOWN;
    for (uint32_t b = 0; b < w.dim; b++)
        pr->subsequential[b] = PROP_UNKNOWN;
    if (first_busy != QV_NONE || sinks > 1) {
        for (uint32_t b = 0; b < w.dim; b++)
            create_epsilon_if_absent_avoiding_fso(r, b, f);
        for (uint32_t b = 0; b < w.dim; b++)
            if (pr->epsilon[b] == QV_NONE)
                return give_up(w);   // the alphabet's error is raised
    }
    w.eps.assign(pr->epsilon, pr->epsilon + w.dim);
    w.labels.resize(w.dim);

    if (r->slots.adjustStateSize != nullptr)
        r->slots.adjustStateSize(r, f->nb_states + 2);   // the states, the trash state, one spare
    for (uint32_t s = 0; s < f->nb_states; s++)
        if (r->slots.addState(r) == QV_NONE)
            return give_up(w);
    r->slots.setStateType(r, w.c, FSO_FINAL);
    if (w.db != QV_NONE) {
        // Always a new dead state: the image of f's trash state is reached backwards from
        // the states that fell into it, so it would lead somewhere.
        w.trash = r->slots.addState(r);
        if (w.trash == QV_NONE)
            return give_up(w);
        pr->default_band = w.db;
        pr->defaults[w.db] = w.dl;
        pr->trash_state = w.trash;
    }
    w.gather = w.db == QV_NONE && r->type == FSO_AT_L13 && r->surface != nullptr;
    if (w.gather)
        w.gathered.reserve(size_t{f->nb_transitions} + f->nb_states);
    for (uint32_t i = 0; i < f->nb_states; i++)
        w.reverse_state(i);
    if (w.gather)
        w.lay_gathered();
    free_iterators(w);
    return r;
}

void ext_Astar_L_Astar(fso *f)
{
    props *p = f->slots.props(f);
    const uint32_t dim = f->slots.spaceDim(f);
    for (uint32_t b = 0; b < dim; b++)
        if (p->defaults[b] == QV_NONE) {
            QV_RAISE(QV_ERR_ERROR, "The object does not have a default symbol in all dimensions\n");
            return;
        }
    if (f->nb_states == 0)
        return;
    if (f->slots.addTrans == nullptr || f->slots.setStateType == nullptr || f->slots.chgArrStateX == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Automaton type %u cannot be edited in place\n", f->type);
        return;
    }
    void *t = f->slots.getTransX(f);
    void *probe = f->slots.getTransX(f);
    if (t == nullptr || probe == nullptr) {
        if (t != nullptr)
            f->slots.freeTransX(f, t);
        return;
    }
    f->slots.setStateType(f, 0, FSO_FINAL);
    f->slots.addTrans(f, 0, p->defaults, 0);

    // State 0 no longer changes: its transitions are read once.
    std::vector<uint32_t> start;
    for (void *it = f->slots.firstTransX(f, t, 0); it != nullptr; it = f->slots.nextTransX(f, t)) {
        const size_t at = start.size();
        start.resize(at + dim + 1);
        f->slots.labelsX(f, start.data() + at, t);
        start[at + dim] = f->slots.arrStateX(f, t);
    }
    auto final_sink = [&](uint32_t s) {
        return f->slots.stateType(f, s) != 0 && f->slots.firstTransX(f, probe, s) == nullptr;
    };
    for (uint32_t i = 1; i < f->nb_states; i++) {
        if (f->slots.stateType(f, i) != 0 && f->slots.firstTransX(f, t, i) != nullptr)
            for (size_t at = 0; at < start.size(); at += dim + 1)
                f->slots.addTrans(f, i, start.data() + at, start[at + dim]);
        for (void *it = f->slots.firstTransX(f, t, i); it != nullptr; it = f->slots.nextTransX(f, t))
            if (final_sink(f->slots.arrStateX(f, t)))
                f->slots.chgArrStateX(f, t, 0);
    }
    f->slots.freeTransX(f, t);
    f->slots.freeTransX(f, probe);
}
