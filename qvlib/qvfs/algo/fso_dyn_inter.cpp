// Lazy intersection: the record, its slots, the pair walk that builds a state (with and
// without default letters), final outputs, reset and release, and the file form.
#include "qvfs/algo/fso_dyn_inter.h"

#include <algorithm>
#include <cstddef>
#include <new>

#include "qvfs/algo/fso_model.h"
#include "qvfs/algo/fso_union.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/core/props.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/common_options.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"

static_assert(offsetof(dyn_inter_record, lazy) == 0, "lazy_cache_of_fso reads the cache part first");

namespace {

constexpr const char *RESET_NAMES[3] = {"RESET_FULL_DIF", "RESET_BOUND_DIF", "RESET_NORESET_DIF"};
constexpr uint32_t MAX_RESULT_BANDS = 1u << 16;   // a band list past this is no automaton's

dyn_inter_record *record_of(fso *f) { return static_cast<dyn_inter_record *>(f->surface); }

props *props_of(fso *f) { return f->slots.props != nullptr ? f->slots.props(f) : nullptr; }

uint32_t dim_of(fso *f) { return f->slots.spaceDim != nullptr ? f->slots.spaceDim(f) : 0; }

alph_o *alph_of(fso *f, uint32_t b) { return f->slots.getAlph != nullptr ? f->slots.getAlph(f, b) : nullptr; }

// Per band of f: its epsilon letters, its default letters when it has a default band.
void letters_of(fso *f, uint32_t dim, std::vector<uint32_t> &epsilon, std::vector<uint32_t> &defaults)
{
    const props *p = props_of(f);
    epsilon.assign(dim, QV_NONE);
    defaults.assign(dim, QV_NONE);
    for (uint32_t b = 0; p != nullptr && b < dim && b < p->dim; b++) {
        epsilon[b] = p->epsilon[b];
        if (p->default_band != QV_NONE)
            defaults[b] = p->defaults[b];
    }
}

fso *operand(const dyn_inter_record *r, uint32_t which) { return which == 0 ? r->fso1 : r->fso2; }

// The letter an operand's band carries on a move of the other operand alone.
uint32_t epsilon_of_band(const dyn_inter_record *r, uint32_t which, uint32_t band)
{
    return which == 0 ? r->epsilon1[band] : r->epsilon2[band];
}

// The result's properties: per band its operand band's epsilon letter, the default letters
// of bands that are their operand's default band (default mode), the trash state, and
// determinism when a result label tells both operands' labels apart.
void mark_cache_props(dyn_inter_record *r)
{
    props *to = props_of(r->lazy.cache);
    if (to == nullptr)
        return;
    std::vector<bool> listed1(r->dim1, false), listed2(r->dim2, false);
    for (uint32_t i = 0; i < r->dim && i < to->dim; i++) {
        const uint32_t which = r->bands[2 * i], band = r->bands[2 * i + 1];
        (which == 0 ? listed1 : listed2)[band] = true;
        to->epsilon[i] = epsilon_of_band(r, which, band);
        to->defaults[i] = QV_NONE;
        const props *from = props_of(operand(r, which));
        if (r->default_mode != 0 && from != nullptr && from->default_band == band && band < from->dim)
            to->defaults[i] = from->defaults[band];
    }
    to->default_band = r->default_band;
    to->trash_state = r->trash_state;
    const props *p1 = props_of(r->fso1), *p2 = props_of(r->fso2);
    bool deterministic = p1 != nullptr && p2 != nullptr && p1->deterministic == PROP_YES &&
                         p2->deterministic == PROP_YES && r->final_output_mode == 0 &&
                         (r->e1 == QV_NONE || p1->epsilon_transitions == PROP_NO) &&
                         (r->e2 == QV_NONE || p2->epsilon_transitions == PROP_NO);
    for (uint32_t b = 0; b < r->dim1; b++)
        deterministic = deterministic && listed1[b];
    for (uint32_t b = 0; b < r->dim2; b++)
        deterministic = deterministic && (listed2[b] || b == r->b2);
    to->deterministic = deterministic ? PROP_YES : PROP_UNKNOWN;
}

bool final_in_both(dyn_inter_record *r, uint32_t q1, uint32_t q2)
{
    return r->fso1->slots.stateType(r->fso1, q1) != 0 && r->fso2->slots.stateType(r->fso2, q2) != 0;
}

// A new cache state for a pair just added to the table; QV_NONE (the pair forgotten) when
// the cache could not grow.
uint32_t add_pair_state(dyn_inter_record *r, uint32_t n, uint32_t q1, uint32_t q2, int32_t type)
{
    if (add_state_lazy_cache(&r->lazy, type) == n)
        return n;
    r->pairs.numbers.erase((static_cast<uint64_t>(q1) << 32) | q2);
    r->pairs.sides.pop_back();
    return QV_NONE;
}

// The number of pair (q1, q2) of operand states, a new cache state when the pair is new: a
// pair final on both sides takes fso1's type of its side (with final outputs it stays
// non-final: its final outputs lead to the end state).
uint32_t state_of_pair(dyn_inter_record *r, uint32_t q1, uint32_t q2)
{
    bool is_new = false;
    const uint32_t n = in_add_lazy_pairs(&r->pairs, q1, q2, &is_new);
    if (!is_new)
        return n;
    const int32_t type =
        r->final_output_mode == 0 && final_in_both(r, q1, q2) ? r->fso1->slots.stateType(r->fso1, q1) : 0;
    return add_pair_state(r, n, q1, q2, type);
}

bool can_walk(const dyn_inter_record *r)
{
    return r->fso1 != nullptr && r->fso2 != nullptr && r->fso1->nb_states != 0 && r->fso2->nb_states != 0;
}

// State 0, the pair of initial states, and with a default band over an operand with a trash
// state the result's trash state 1, the pair of the trash states.
void create_first_state(dyn_inter_record *r)
{
    if (!r->pairs.sides.empty() || !can_walk(r))
        return;
    empty_lazy_cache(&r->lazy);
    r->end_state = QV_NONE;
    r->trash_state = QV_NONE;
    if (state_of_pair(r, 0, 0) == QV_NONE)
        return;
    if (r->default_band != QV_NONE && (r->t1 != QV_NONE || r->t2 != QV_NONE)) {
        bool is_new = false;
        const uint32_t n = in_add_lazy_pairs(&r->pairs, r->t1, r->t2, &is_new);
        if (is_new && add_pair_state(r, n, r->t1, r->t2, 0) == 1)
            r->trash_state = 1;
    }
    mark_cache_props(r);
}

// The result label from a label of each side; a missing side gives its bands' epsilon letters.
void result_label(dyn_inter_record *r, const uint32_t *from1, const uint32_t *from2)
{
    for (uint32_t i = 0; i < r->dim; i++) {
        const uint32_t which = r->bands[2 * i], band = r->bands[2 * i + 1];
        const uint32_t *side = which == 0 ? from1 : from2;
        r->label[i] = side != nullptr ? side[band] : epsilon_of_band(r, which, band);
    }
}

// The transition (n, result label, pair (p, q)); with a trash state a pair with an
// operand's trash state on its side is not entered, the trash state is.
void add_step(dyn_inter_record *r, uint32_t n, uint32_t p, uint32_t q)
{
    uint32_t target = r->trash_state;
    if (target == QV_NONE || (p != r->t1 && q != r->t2))
        target = state_of_pair(r, p, q);
    if (target != QV_NONE)
        r->lazy.cache->slots.addTrans(r->lazy.cache, n, r->label.data(), target);
}

// The first final output of an operand state on a band, or the band's epsilon letter.
uint32_t first_output(dyn_inter_record *r, uint32_t which, uint32_t state, uint32_t band)
{
    fso *f = operand(r, which);
    uint32_t out = QV_NONE;
    if (f->slots.firstRho != nullptr)
        f->slots.firstRho(f, &out, state, band);
    return out != QV_NONE ? out : epsilon_of_band(r, which, band);
}

// A final pair with final outputs: one transition labelled by the first final outputs of
// its sides to the end state (type 5, made on first need).
void terminal_state_dyn_inter(dyn_inter_record *r, uint32_t n)
{
    const auto [q1, q2] = r->pairs.sides[n];
    for (uint32_t i = 0; i < r->dim; i++) {
        const uint32_t which = r->bands[2 * i];
        r->label[i] = first_output(r, which, which == 0 ? q1 : q2, r->bands[2 * i + 1]);
    }
    if (r->end_state == QV_NONE) {
        bool is_new = false;
        const uint32_t end1 = r->fso1->nb_states, end2 = r->fso2->nb_states;
        const uint32_t end = in_add_lazy_pairs(&r->pairs, end1, end2, &is_new);
        if (is_new && add_pair_state(r, end, end1, end2, FSO_FINAL) == QV_NONE)
            return;
        r->end_state = end;
    }
    r->lazy.cache->slots.addTrans(r->lazy.cache, n, r->label.data(), r->end_state);
}

// The transitions of state s of f, labels (its band count each) and targets in its order.
void collect(fso *f, void *it, uint32_t s, uint32_t dim, std::vector<uint32_t> &labels,
             std::vector<uint32_t> &targets)
{
    labels.clear();
    targets.clear();
    for (void *x = f->slots.firstTransX(f, it, s); x != nullptr; x = f->slots.nextTransX(f, it)) {
        labels.resize(labels.size() + dim);
        f->slots.labelsX(f, labels.data() + labels.size() - dim, it);
        targets.push_back(f->slots.arrStateX(f, it));
    }
}

void expand(dyn_inter_record *r, uint32_t n)
{
    if (n == r->end_state || n == r->trash_state)
        return;
    const auto [q1, q2] = r->pairs.sides[n];
    if (r->final_output_mode != 0 && final_in_both(r, q1, q2))
        terminal_state_dyn_inter(r, n);
    const uint32_t dim1 = r->dim1, dim2 = r->dim2;
    // Both lists are read whole first: an operand's iterator is not held while the other
    // operand (perhaps lazy itself) is walked or the pair table grows.
    collect(r->fso1, r->it1, q1, dim1, r->labels1, r->targets1);
    collect(r->fso2, r->it2, q2, dim2, r->labels2, r->targets2);
    const std::vector<uint32_t> &L1 = r->labels1, &T1 = r->targets1, &L2 = r->labels2, &T2 = r->targets2;
    const size_t n1 = T1.size(), n2 = T2.size();
    std::vector<uint32_t> &keys = r->keys2;
    keys.resize(n2);
    r->own2.resize(dim2);
    for (size_t j = 0; j < n2; j++) {
        converts_labels_dif(r->own2.data(), &L2[j * dim2], r);
        keys[j] = r->own2[r->b2];
    }
    const auto x_of = [&](size_t i) { return L1[i * dim1 + r->b1]; };
    const auto y_of = [&](size_t j) { return L2[j * dim2 + r->b2]; };   // in fso2's letters
    const auto q1_has = [&](uint32_t letter) {
        for (size_t i = 0; i < n1; i++)
            if (x_of(i) == letter)
                return true;
        return false;
    };
    const auto q2_has = [&](uint32_t letter) {
        for (size_t j = 0; j < n2; j++)
            if (keys[j] == letter)
                return true;
        return false;
    };
    const uint32_t d1 = r->d1, d2 = r->d2;
    bool q1_default = false;
    for (size_t i = 0; i < n1; i++) {
        const uint32_t x = x_of(i);
        if (x == r->e1) {   // fso1 moves alone
            result_label(r, &L1[i * dim1], nullptr);
            add_step(r, n, T1[i], q2);
            continue;
        }
        if (x == d1) {
            q1_default = true;
            continue;
        }
        for (size_t j = 0; j < n2; j++)
            if (keys[j] == x) {
                result_label(r, &L1[i * dim1], &L2[j * dim2]);
                add_step(r, n, T1[i], T2[j]);
            }
    }
    bool q2_default = false;
    for (size_t j = 0; d2 != QV_NONE && j < n2; j++)
        q2_default = q2_default || y_of(j) == d2;
    // A letter only fso2 spells out is read by fso1's default transitions.
    r->own1.resize(dim1);
    if (q1_default)
        for (size_t j = 0; j < n2; j++) {
            if (y_of(j) == r->e2 || q1_has(keys[j]))
                continue;
            for (size_t i = 0; i < n1; i++) {
                if (x_of(i) != d1)
                    continue;
                for (uint32_t k = 0; k < dim1; k++) {
                    const uint32_t l = L1[i * dim1 + k];
                    r->own1[k] = k == r->b1 || l == d1 ? keys[j] : l;
                }
                result_label(r, r->own1.data(), &L2[j * dim2]);
                add_step(r, n, T1[i], T2[j]);
            }
        }
    if (q1_default && q2_default)
        for (size_t i = 0; i < n1; i++)
            for (size_t j = 0; x_of(i) == d1 && j < n2; j++)
                if (y_of(j) == d2) {
                    result_label(r, &L1[i * dim1], &L2[j * dim2]);
                    add_step(r, n, T1[i], T2[j]);
                }
    // And a letter only fso1 spells out is read by fso2's default transitions.
    if (q2_default)
        for (size_t i = 0; i < n1; i++) {
            const uint32_t x = x_of(i);
            if (x == r->e1 || x == d1 || q2_has(x))
                continue;
            for (size_t j = 0; j < n2; j++) {
                if (y_of(j) != d2)
                    continue;
                for (uint32_t k = 0; k < dim2; k++) {
                    const uint32_t l = L2[j * dim2 + k];
                    r->own2[k] = k == r->b2 || l == d2 ? x : l;
                }
                result_label(r, &L1[i * dim1], r->own2.data());
                add_step(r, n, T1[i], T2[j]);
            }
        }
    for (size_t j = 0; r->e2 != QV_NONE && j < n2; j++)
        if (y_of(j) == r->e2) {   // fso2 moves alone
            result_label(r, nullptr, &L2[j * dim2]);
            add_step(r, n, q1, T2[j]);
        }
}

int32_t stateType_dyn_inter(fso *f, uint32_t s)
{
    dyn_inter_record *r = record_of(f);
    if (r == nullptr)
        return 0;
    create_first_state(r);
    fso *cache = r->lazy.cache;
    return cache != nullptr && s < cache->nb_states ? cache->slots.stateType(cache, s) : 0;
}

void *firstTransX_dyn_inter(fso *f, void *t, uint32_t s)
{
    dyn_inter_record *r = record_of(f);
    if (r == nullptr)
        return nullptr;
    create_first_state(r);
    if (can_walk(r) && begin_expansion_lazy_cache(&r->lazy, s) != 0)
        expand(r, s);
    fso *cache = r->lazy.cache;
    return cache != nullptr && s < cache->nb_states ? cache->slots.firstTransX(cache, t, s) : nullptr;
}

uint32_t spaceDim_dyn_inter(fso *f) { return record_of(f) != nullptr ? record_of(f)->dim : 0; }
void resetXFSO_dyn_inter(fso *f) { reset_dyn_inter_fso(record_of(f)); }
void clear_dyn_inter(fso *f) { clear_dyn_inter_fso(record_of(f)); }

int write_dyn_inter(fso *f, FILE *file)
{
    if (record_of(f) == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "The lazy intersection has no operands to write\n");
        return 0;
    }
    qv_file_sink out(file);
    out.u32(FSO_DYN_INTER);
    return out.ok ? write_dyn_inter_fso(file, record_of(f)) : 0;
}

void release_record(fso *f) { rm_dyn_inter_fso(record_of(f), 0); }
void rmO_dyn_inter(fso *f, int32_t owner) { release_fsobject(f, owner, release_record); }

void install_record(fso *f, dyn_inter_record *r)
{
    if (f->surface != nullptr)
        rm_dyn_inter_fso(record_of(f), 0);
    r->count = 1;
    f->surface = r;
    f->nb_states = QV_NONE;
    f->nb_transitions = QV_NONE;
    f->type = FSO_DYN_INTER;
}

int read_dyn_inter(fso *f, FILE *file)
{
    dyn_inter_record *r = read_dyn_inter_fso(file);
    if (r == nullptr)
        return 0;
    install_record(f, r);
    return 1;
}

fso_slots dyn_inter_slots()
{
    fso_slots s = lazy_cache_slots();
    s.spaceDim = spaceDim_dyn_inter;
    s.stateType = stateType_dyn_inter;
    s.firstTransX = firstTransX_dyn_inter;
    s.resetXFSO = resetXFSO_dyn_inter;
    s.write = write_dyn_inter;
    s.read = read_dyn_inter;
    s.clear = clear_dyn_inter;
    s.rmO = rmO_dyn_inter;
    return s;
}

// The operands' iterators and uses (give_back: through their rmO; otherwise only uncounted).
void drop_operands(dyn_inter_record *r, bool give_back)
{
    if (r->it1 != nullptr)
        r->fso1->slots.freeTransX(r->fso1, r->it1);
    if (r->it2 != nullptr)
        r->fso2->slots.freeTransX(r->fso2, r->it2);
    r->it1 = r->it2 = nullptr;
    drop_operand_lazy(r->fso1, give_back);
    drop_operand_lazy(r->fso2, give_back);
    r->fso1 = r->fso2 = nullptr;
}

void free_record(dyn_inter_record *r, bool give_back)
{
    drop_operands(r, give_back);
    if (r->lazy.cache != nullptr)
        free_lazy_cache(&r->lazy);
    free_d_string(r->text);
    delete r;
}

int refuse(const char *why)
{
    QV_RAISE(QV_ERR_ERROR, "The lazy intersection: %s\n", why);
    return 0;
}

// The band list up to its end, checked against the operands' band counts; 1, or 0 after
// the error.
int take_bands(dyn_inter_record *r, const uint32_t *bands)
{
    r->bands.clear();
    if (bands == nullptr)
        return refuse("no band list");
    for (size_t i = 0; bands[i] != DIF_BANDS_END; i += 2) {
        if (i >= 2 * MAX_RESULT_BANDS)
            return refuse("a band list too long");
        if (bands[i] > 1 || bands[i + 1] == DIF_BANDS_END)
            return refuse("a band list names an operand other than 0 and 1");
        if (bands[i + 1] >= (bands[i] == 0 ? r->dim1 : r->dim2))
            return refuse("a band list names a band the operand lacks");
        r->bands.push_back(bands[i]);
        r->bands.push_back(bands[i + 1]);
    }
    if (r->bands.empty())
        return refuse("an empty band list");
    r->dim = static_cast<uint32_t>(r->bands.size() / 2);
    r->bands.push_back(DIF_BANDS_END);
    return 1;
}

// Everything the record takes from its operands and band list; 1, or 0 after the error
// (operands not taken then).
int take_operands(dyn_inter_record *r, fso *fso1, fso *fso2, int unify, uint32_t b1, uint32_t b2,
                  const uint32_t *bands)
{
    r->dim1 = dim_of(fso1);
    r->dim2 = dim_of(fso2);
    if (b1 >= r->dim1 || b2 >= r->dim2)
        return refuse("a matched band the operand lacks");
    if (take_bands(r, bands) == 0)
        return 0;
    r->b1 = b1;
    r->b2 = b2;
    r->same_alph = 1;
    r->alph1 = alph_of(fso1, b1);
    r->alph2 = alph_of(fso2, b2);
    if (r->alph1 != r->alph2 && r->alph1 != nullptr && is_unified_with_alph_fso(fso2, r->alph1, b2) == 0) {
        if (unify != 0 && unify_alph_o_for_fso(fso2, r->alph1, b2) == 1)
            r->alph2 = alph_of(fso2, b2);
        else
            r->same_alph = 0;
    }
    std::vector<uint32_t> defaults1, defaults2;
    letters_of(fso1, r->dim1, r->epsilon1, defaults1);
    letters_of(fso2, r->dim2, r->epsilon2, defaults2);
    r->e1 = r->epsilon1[b1];
    r->e2 = r->epsilon2[b2];
    r->d1 = defaults1[b1];
    r->d2 = defaults2[b2];
    // A matched band without an epsilon letter of its own is labelled on the other side's
    // moves alone with the other matched band's: its letters are the same letters.
    if (r->epsilon1[b1] == QV_NONE)
        r->epsilon1[b1] = r->e2;
    if (r->epsilon2[b2] == QV_NONE)
        r->epsilon2[b2] = r->e1;
    r->default_mode = r->d1 != QV_NONE || r->d2 != QV_NONE ? 1 : 0;
    const props *p1 = props_of(fso1), *p2 = props_of(fso2);
    r->final_output_mode = (p1 != nullptr && p1->global_p != 0) || (p2 != nullptr && p2->global_p != 0) ? 1 : 0;
    r->t1 = p1 != nullptr ? p1->trash_state : QV_NONE;
    r->t2 = p2 != nullptr ? p2->trash_state : QV_NONE;
    r->default_band = QV_NONE;
    for (uint32_t i = 0; r->default_mode != 0 && i < r->dim && r->default_band == QV_NONE; i++) {
        const props *from = r->bands[2 * i] == 0 ? p1 : p2;
        if (from != nullptr && from->default_band != QV_NONE && from->default_band == r->bands[2 * i + 1])
            r->default_band = i;
    }
    r->end_state = QV_NONE;
    r->trash_state = QV_NONE;
    r->label.assign(r->dim, 0);
    r->fso1 = fso1;
    r->fso2 = fso2;
    take_operand_lazy(fso1);
    take_operand_lazy(fso2);
    r->it1 = fso1->slots.getTransX(fso1);
    r->it2 = fso2->slots.getTransX(fso2);
    return 1;
}

// A new cache over the alphabets of the listed operand bands, or null after its error.
fso *make_cache(dyn_inter_record *r)
{
    std::vector<alph_o *> alphabets(r->dim);
    for (uint32_t i = 0; i < r->dim; i++)
        alphabets[i] = alph_of(operand(r, r->bands[2 * i]), r->bands[2 * i + 1]);
    return init_fso_from_model(r->dim, alphabets.data(), 1);
}

// what: the call's name and its opening, up to the first operand.
void trace_call(const char *what, fso *fso1, fso *fso2, uint32_t reset_type, uint32_t reset_bound)
{
    if (plog == 0)
        return;
    qv_diag(QV_DIAG_PROGRESS, "%sfso1(d:%d,s:%d),fso2(d:%d,s:%d),%s,%d)\n", what,
            static_cast<int>(fso1 != nullptr ? dim_of(fso1) : 0), static_cast<int>(fso1 != nullptr ? fso1->nb_states : 0),
            static_cast<int>(fso2 != nullptr ? dim_of(fso2) : 0), static_cast<int>(fso2 != nullptr ? fso2->nb_states : 0),
            reset_name_lazy_cache(reset_type, RESET_NAMES), static_cast<int>(reset_bound));
}

}  // namespace

dyn_inter_record *init_dyn_inter_fso(fso *fso1, fso *fso2, int unify, uint32_t b1, uint32_t b2,
                                     const uint32_t *bands, uint32_t reset_type, uint32_t reset_bound)
{
    trace_call("init_dyn_inter_fso(", fso1, fso2, reset_type, reset_bound);
    if (QV_FAILED(fso1 != nullptr && fso2 != nullptr))
        return nullptr;
    auto *r = new (std::nothrow) dyn_inter_record{};
    if (r == nullptr) {
        QV_RAISE(QV_ERR_MEMORY, "init_dyn_inter_fso: no memory for the record\n");
        return nullptr;
    }
    r->text = init_d_string(100);
    if (take_operands(r, fso1, fso2, unify, b1, b2, bands) == 0 ||
        init_lazy_cache(&r->lazy, make_cache(r), reset_type, reset_bound) == 0 || r->text == nullptr || r->it1 == nullptr || r->it2 == nullptr) {
        free_record(r, false);
        return nullptr;
    }
    mark_cache_props(r);
    return r;
}

int update_dyn_inter_fso_with_fsos(dyn_inter_record *r, fso *fso1, fso *fso2, int unify, uint32_t b1, uint32_t b2,
                                   const uint32_t *bands, uint32_t reset_type, uint32_t reset_bound)
{
    trace_call("update_dyn_inter_fso_with_fsos(fso3,", fso1, fso2, reset_type, reset_bound);
    if (QV_FAILED(r != nullptr && fso1 != nullptr && fso2 != nullptr))
        return 0;
    // A use of the new operands is held meanwhile: one may be an old one, which the clear
    // would otherwise free.
    take_operand_lazy(fso1);
    take_operand_lazy(fso2);
    clear_dyn_inter_fso(r);
    fso *cache = nullptr;
    const bool ok = take_operands(r, fso1, fso2, unify, b1, b2, bands) == 1 && r->it1 != nullptr &&
                    r->it2 != nullptr && (cache = make_cache(r)) != nullptr;
    if (ok) {
        // The cache is replaced only now: a refused update keeps an empty one to answer from.
        rm_fsobject(r->lazy.cache);
        r->lazy.cache = cache;
        r->lazy.reset_type = reset_type;
        r->lazy.reset_bound = reset_bound;
        r->lazy.expanded.clear();
        mark_cache_props(r);
    } else {
        drop_operands(r, true);
    }
    drop_operand_lazy(fso1, false);
    drop_operand_lazy(fso2, false);
    return ok ? 1 : 0;
}

fso *dyn_inter_fso_to_fso(dyn_inter_record *r)
{
    if (QV_FAILED(r != nullptr))
        return nullptr;
    fso *f = wrap_fsobject_record(r, FSO_DYN_INTER, dyn_inter_slots(), QV_NONE, QV_NONE, nullptr);
    if (f != nullptr && r->owner == 0)
        r->count++;
    return f;
}

fso *init_fso_dyn_inter_fso()
{
    fso *f = init_fso();
    if (f == nullptr)
        return nullptr;
    f->slots = dyn_inter_slots();
    f->type = FSO_DYN_INTER;
    return f;
}

fso *dyn_inter_match_1(fso *fso1, fso *fso2, int unify, uint32_t b1, uint32_t b2, const uint32_t *bands)
{
    return dyn_inter_match_1_with_reset_type_fso(fso1, fso2, unify, b1, b2, bands, RESET_FULL_DIF, QV_NONE);
}

fso *dyn_inter_match_1_with_reset_type_fso(fso *fso1, fso *fso2, int unify, uint32_t b1, uint32_t b2,
                                           const uint32_t *bands, uint32_t reset_type, uint32_t reset_bound)
{
    dyn_inter_record *r = init_dyn_inter_fso(fso1, fso2, unify, b1, b2, bands, reset_type, reset_bound);
    if (r == nullptr)
        return nullptr;
    fso *f = dyn_inter_fso_to_fso(r);
    if (f == nullptr)
        free_record(r, false);
    return f;
}

fso *dyn_inter_match_1_fso_buff(fso *buffer, fso *fso1, fso *fso2, int unify, uint32_t b1, uint32_t b2,
                                const uint32_t *bands)
{
    return dyn_inter_match_1_with_reset_type_fso_buff(buffer, fso1, fso2, unify, b1, b2, bands, RESET_FULL_DIF,
                                                       QV_NONE);
}

fso *dyn_inter_match_1_with_reset_type_fso_buff(fso *buffer, fso *fso1, fso *fso2, int unify, uint32_t b1,
                                                uint32_t b2, const uint32_t *bands, uint32_t reset_type,
                                                uint32_t reset_bound)
{
    if (buffer == nullptr || buffer->type != FSO_DYN_INTER) {
        QV_RAISE(QV_ERR_ERROR, "The lazy intersection's buffer is not a lazy intersection\n");
        return nullptr;
    }
    if (buffer->surface == nullptr) {   // an empty fso of the kind: its first record
        dyn_inter_record *r = init_dyn_inter_fso(fso1, fso2, unify, b1, b2, bands, reset_type, reset_bound);
        if (r == nullptr)
            return nullptr;
        install_record(buffer, r);
        return buffer;
    }
    return update_dyn_inter_fso_with_fsos(record_of(buffer), fso1, fso2, unify, b1, b2, bands, reset_type,
                                          reset_bound) == 1
               ? buffer
               : nullptr;
}

dyn_inter_record *dyn_inter_of_fso(fso *f)
{
    return f != nullptr && f->type == FSO_DYN_INTER ? static_cast<dyn_inter_record *>(f->surface) : nullptr;
}

fso *internal_fso3_dyn_inter_fso(fso *f)
{
    dyn_inter_record *r = dyn_inter_of_fso(f);
    return r != nullptr ? r->lazy.cache : nullptr;
}

void converts_labels_dif(uint32_t *out, const uint32_t *in, dyn_inter_record *r)
{
    for (uint32_t b = 0; b < r->dim2; b++)
        out[b] = in[b];
    if (r->same_alph == 0)
        out[r->b2] = convert_letter_lazy(r->alph2, r->alph1, r->text, in[r->b2]);
}

void clear_dyn_inter_fso(dyn_inter_record *r)
{
    if (r == nullptr)
        return;
    if (r->lazy.cache != nullptr) {
        empty_lazy_cache(&r->lazy);
        r->lazy.resets++;
    }
    clear_lazy_pairs(&r->pairs);
    r->end_state = QV_NONE;
    r->trash_state = QV_NONE;
    drop_operands(r, true);
}

void reset_dyn_inter_fso(dyn_inter_record *r)
{
    if (r == nullptr || r->lazy.cache == nullptr || reset_due_lazy_cache(&r->lazy) == 0)
        return;
    empty_lazy_cache(&r->lazy);
    r->lazy.resets++;
    clear_lazy_pairs(&r->pairs);
    r->end_state = QV_NONE;
    r->trash_state = QV_NONE;
    if (r->fso1 != nullptr)
        mark_cache_props(r);
}

void rm_dyn_inter_fso(dyn_inter_record *r, int32_t owner)
{
    if (release_use_record(r, owner))
        free_record(r, true);
}

// Body layout (little-endian), after the int32 tag 623491:
//   the first operand, then the second, each with its tag (their own write slots)
//   int32   reset type
//   int32   reset bound        100000000 = none
//   int32   same-alphabet flag
//   int32   b1, int32 b2       the matched bands
//   int32   n                  integers of the band list, its closing 100000001 included
//   n x int32                  the band list: (operand, band) pairs, then 100000001
int write_dyn_inter_fso(FILE *file, const dyn_inter_record *r)
{
    if (r->fso1 == nullptr || r->fso2 == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "The lazy intersection has no operands to write\n");
        return 0;
    }
    if (write_fso_stream(file, r->fso1) == 0 || write_fso_stream(file, r->fso2) == 0)
        return 0;
    qv_file_sink out(file);
    out.u32(r->lazy.reset_type);
    out.u32(r->lazy.reset_bound);
    out.u32(r->same_alph);
    out.u32(r->b1);
    out.u32(r->b2);
    out.u32(static_cast<uint32_t>(r->bands.size()));
    out.words(r->bands.data(), r->bands.size());
    return out.ok ? 1 : 0;
}

dyn_inter_record *read_dyn_inter_fso(FILE *file)
{
    fso *fso1 = nullptr, *fso2 = nullptr;
    if (read_operands_lazy(file, &fso1, &fso2) == 0)
        return nullptr;
    uint32_t reset_type = 0, bound = 0, same = 0, b1 = 0, b2 = 0, n = 0;
    std::vector<uint32_t> bands;
    bool ok;
    {
        qv_file_source in(file);
        ok = in.need(24, "lazy intersection") && in.u32(&reset_type) && in.u32(&bound) && in.u32(&same) &&
             in.u32(&b1) && in.u32(&b2) && in.u32(&n);
        if (ok && (n % 2 != 1 || n > 2 * MAX_RESULT_BANDS + 1)) {
            QV_RAISE(QV_ERR_ERROR, "Corrupt lazy intersection: %s", "impossible band list length");
            ok = false;
        }
        ok = ok && in.need(4ull * n, "lazy intersection band list");
        if (ok) {
            bands.resize(n);
            for (uint32_t &x : bands)
                ok = ok && in.u32(&x);
        }
        if (ok && bands.back() != DIF_BANDS_END) {
            QV_RAISE(QV_ERR_ERROR, "Corrupt lazy intersection: %s", "the band list is not closed");
            ok = false;
        }
    }
    if (ok && std::count(bands.begin(), bands.end(), DIF_BANDS_END) != 1) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt lazy intersection: %s", "the band list is closed twice");
        ok = false;
    }
    dyn_inter_record *r =
        ok ? init_dyn_inter_fso(fso1, fso2, same != 0 ? 1 : 0, b1, b2, bands.data(), reset_type, bound) : nullptr;
    if (r == nullptr) {   // the operands read have no other holder
        rm_fsobject(fso2);
        rm_fsobject(fso1);
    }
    return r;
}
