// Subset construction over the fso slots, and epsilon removal in place. The working
// objects (set table, heap, lists) belong to the caller in the _buff forms so that
// repeated determinisations reuse their memory.
#include "qvfs/algo/fso_det.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_det_core.h"
#include "qvfs/algo/fso_det_default.h"
#include "qvfs/algo/fso_epsilon.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/core/props.h"
#include "qvstd/dl_tab.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/hash_long.h"
#include "zade/keyed_heaps.h"
#include "zade/lset.h"

namespace {

// Null means unlimited work. Each thread has its own pointer, so a budget set in one does not
// limit another.
thread_local fso_work_budget *work_budget = nullptr;

// False once the thread's budget cannot pay for the units.
bool spend_work(uint64_t units)
{
    fso_work_budget *b = work_budget;
    if (b == nullptr)
        return true;
    // Exhaustion is sticky: with 5 units left, a request for 6 fails and zeroes the rest, and
    // later requests fail too, even small ones. Callers can thus unwind through several levels
    // without the work starting again.
    if (b->exhausted || b->left < units) {
        b->left = 0;
        b->exhausted = 1;
        return false;
    }
    b->left -= units;
    return true;
}

} // namespace

// Only the pointer is kept, so the budget must outlive its use. The previous one is returned so
// that a caller can put it back afterwards and nest budgets.
fso_work_budget *set_work_budget_fso(fso_work_budget *budget)
{
    fso_work_budget *before = work_budget;
    work_budget = budget;
    return before;
}

namespace fso_det_core {

bool reads(const fso *f)
{
    const fso_slots &s = f->slots;
    return s.spaceDim != nullptr && s.stateType != nullptr && s.sizeTransX != nullptr && s.getTransX != nullptr &&
           s.freeTransX != nullptr && s.firstTransX != nullptr && s.nextTransX != nullptr &&
           s.labelsX != nullptr && s.arrStateX != nullptr;
}

// Reading is required of the destination too, because the construction looks through the
// transitions it has already written to avoid repeating a label.
bool writes(const fso *f)
{
    const fso_slots &s = f->slots;
    return reads(f) && s.clear != nullptr && s.addState != nullptr && s.setStateType != nullptr &&
           s.addTrans != nullptr;
}

// Brings the caller's working objects back to empty whatever an earlier run left in them. False
// means that the list could not get its initial room and the construction must not begin.
bool subsets::start()
{
    clear_lset(sets_);
    known_ = 0;
    clear_lh(heap_);
    return dl_tab_adjust_size(dl_, 100) != 0;
}

// Sets are stored as lists ended by QV_END_OF_LIST and numbered from 0 in order of arrival. An id
// equal to known_ is therefore a new set, a smaller one was met before, and QV_NONE is a failure
// that leaves the count alone.
uint32_t subsets::add_single(uint32_t s)
{
    const int32_t key[2] = {static_cast<int32_t>(s), static_cast<int32_t>(QV_END_OF_LIST)};
    uint32_t id = in_add_lset(sets_, key);
    if (id == known_)
        known_++;
    return id;
}

// Gives the caller a copy, because it goes on adding sets to the same table while it walks these
// members.
void subsets::members(uint32_t n, std::vector<uint32_t> &members) const
{
    members.clear();
    for (const int32_t *p = elt_lset(sets_, n); static_cast<uint32_t>(*p) != QV_END_OF_LIST; p++)
        members.push_back(static_cast<uint32_t>(*p));
}

// Targets pile up here until close() turns them into one set; the same target may be given several
// times.
void subsets::gather(uint32_t target) { add_elt_lh(heap_, &target); }

// Turns the gathered targets into a numbered set, reusing the number of an equal set already
// known. QV_NONE means failure, and the caller must then abandon the result.
uint32_t subsets::close(uint32_t drop)
{
    uint32_t n = long_heap_yy(dl_, heap_);
    // A zero length with elements still in the heap means that the list could not be filled;
    // storing it would pass for an empty set.
    if (n == 0 && heap_->nb_elts != 0)
        return QV_NONE;
    int32_t *v = get_pointer_dl_tab(dl_);
    // The set 0, 3, 7 with drop 3 becomes 0, 7 and a new end mark. A set made of drop alone has n
    // equal to 1 and is kept as it is, so dropping does not empty it.
    if (drop != QV_NONE && n > 1) {
        int32_t *end = std::remove(v, v + n, static_cast<int32_t>(drop));
        *end = static_cast<int32_t>(QV_END_OF_LIST);
    }
    uint32_t id = in_add_lset(sets_, v);
    if (id == known_)
        known_++;
    return id;
}

void subsets::finish() { clear_lset(sets_); }

// A plain scan of the transitions of s. It moves c and overwrites buffer, which needs room for dim
// letters, so neither may be in use by a walk of the caller.
bool has_labels(fso *f, cursor &c, uint32_t s, const uint32_t *L, uint32_t dim, uint32_t *buffer)
{
    for (bool more = c.first(s); more; more = c.next()) {
        c.labels(buffer);
        if (std::equal(L, L + dim, buffer))
            return true;
    }
    (void)f;
    return false;
}

}  // namespace fso_det_core

using namespace fso_det_core;

namespace {

// Null when the representation has no props slot, so callers test the result before using it.
props *props_of(fso *f) { return f->slots.props != nullptr ? f->slots.props(f) : nullptr; }

// The letters of an epsilon transition, or empty when some band has no epsilon letter
// (then no transition is one).
std::vector<uint32_t> epsilon_vector(fso *f, uint32_t dim)
{
    std::vector<uint32_t> e(dim);
    for (uint32_t b = 0; b < dim; b++) {
        e[b] = get_epsilon_fso(f, b);
        if (e[b] == QV_NONE)
            return {};
    }
    return e;
}

// Copying transitions across epsilon can give a state two transitions with the same label, so the
// claims of determinism are withdrawn along with the epsilon mark.
void mark_epsilon_free(fso *f, uint32_t dim)
{
    props *p = props_of(f);
    if (p == nullptr)
        return;
    p->epsilon_transitions = PROP_NO;
    p->deterministic = PROP_NO;
    for (uint32_t b = 0; b < dim && b < p->dim; b++)
        p->subsequential[b] = PROP_NO;
}

// Record (labels, target) of a transition, as an lset key.
void record_of(std::vector<int32_t> &rec, const uint32_t *L, uint32_t dim, uint32_t target)
{
    // With two bands, labels 97 and 98 and target 5 give 97, 98, 5 and the end mark; rec must
    // already have room for dim + 2 values.
    for (uint32_t b = 0; b < dim; b++)
        rec[b] = static_cast<int32_t>(L[b]);
    rec[dim] = static_cast<int32_t>(target);
    rec[dim + 1] = static_cast<int32_t>(QV_END_OF_LIST);
}

// Epsilon removal; with db (the default band, QV_NONE for none) letters made explicit at
// a state that has default transitions also lead to its default targets.
void remove_epsilon(fso *f, uint32_t db)
{
    // Works in two phases: first each state receives the transitions and final type of the states
    // it reaches by epsilon, then the epsilon transitions are deleted. None may go earlier,
    // because the closures of the remaining states still pass through them.
    if (!reads(f) || f->slots.addTrans == nullptr || f->slots.setStateType == nullptr ||
        f->slots.deleteFirstTransX == nullptr || f->slots.deleteTransX == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "The representation %u cannot lose its epsilon transitions\n", f->type);
        return;
    }
    const uint32_t dim = f->slots.spaceDim(f);
    const std::vector<uint32_t> eps = epsilon_vector(f, dim);
    // Without a complete epsilon tuple, or without states, there is nothing to remove and only the
    // properties are updated.
    if (eps.empty() || f->nb_states == 0) {
        mark_epsilon_free(f, dim);
        return;
    }
    props *p = props_of(f);
    // p is read only when a default band was passed; supp_epsi_default_fsobject passes one only
    // after finding props that hold a default letter for it.
    const uint32_t D = db != QV_NONE ? p->defaults[db] : QV_NONE;
    auto is_eps = [&](const uint32_t *L) { return std::equal(L, L + dim, eps.begin()); };

    lset *records = init_lset(100, 100 * (dim + 2));
    if (records == nullptr)
        return;
    const uint32_t n_states = f->nb_states;
    // Stamping with the number of the current state spares a reset between states: a stamp left by
    // another state simply does not match, and no state is numbered QV_NONE.
    std::vector<uint32_t> seen(n_states, QV_NONE);   // closure stamp per state
    std::vector<uint32_t> closure;
    // One cursor per depth of the epsilon walk, made on first need and kept for the following
    // states.
    std::vector<std::unique_ptr<cursor>> levels;
    std::vector<uint32_t> L(dim);
    std::vector<int32_t> rec(dim + 2);
    // Transitions kept flat, the tables reused from state to state.
    struct transitions {
        uint32_t dim;
        std::vector<uint32_t> labels;
        std::vector<uint32_t> targets;
        void clear() { labels.clear(), targets.clear(); }
        void push(const uint32_t *L, uint32_t target)
        {
            labels.insert(labels.end(), L, L + dim);
            targets.push_back(target);
        }
        size_t size() const { return targets.size(); }
        const uint32_t *at(size_t i) const { return labels.data() + i * dim; }
    };
    transitions found{dim, {}, {}};      // non-epsilon transitions of the closure
    transitions defaults{dim, {}, {}};   // default transitions of one state
    transitions extra{dim, {}, {}};      // letters made explicit, to default targets
    std::vector<uint32_t> holders;
    std::vector<uint32_t> own_letters;  // letters of one state on the default band
    cursor c(f);
    if (!c.ok()) {
        free_lset(records);
        return;
    }
    // The records only keep a transition from going in twice. Where one could not be stored
    // the state's own transitions are asked instead: slower, but nothing is lost or doubled.
    bool recorded = true;
    // Moves c and overwrites L, so it must not run during a walk on c, nor be given labels that
    // lie in L. That is why new transitions are collected in found first and added afterwards.
    auto present = [&](uint32_t n, const uint32_t *labels, uint32_t target) {
        for (bool more = c.first(n); more; more = c.next()) {
            c.labels(L.data());
            if (c.target() == target && std::equal(labels, labels + dim, L.data()))
                return true;
        }
        return false;
    };
    auto add = [&](uint32_t n, const uint32_t *labels, uint32_t target) {
        record_of(rec, labels, dim, target);
        const uint32_t before = nb_elts_lset(records);
        const uint32_t id = in_add_lset(records, rec.data());
        // An id below the former count is a record already stored, so the transition exists. A new
        // id proves the transition new only if all of the state's own ones were recorded;
        // otherwise present() decides.
        if (id != QV_NONE && id < before)
            return;
        if ((id == QV_NONE || !recorded) && present(n, labels, target))
            return;
        f->slots.addTrans(f, n, labels, target);
    };
    for (uint32_t n = n_states; n-- > 0;) {
        // Records hold labels and target but not the source state, so they must start empty for
        // each state and then take in the transitions it already has.
        clear_lset(records);
        recorded = true;
        for (bool more = c.first(n); more; more = c.next()) {
            c.labels(L.data());
            record_of(rec, L.data(), dim, c.target());
            if (in_add_lset(records, rec.data()) == QV_NONE)
                recorded = false;
        }
        // Depth first over epsilon transitions; a state is reached once per closure.
        closure.clear();
        // Stamping n first keeps it out of its own closure when an epsilon cycle leads back to it.
        seen[n] = n;
        size_t depth = 0;
        bool walk_failed = false;
        // Opens the next depth on the first transition of s. False has two causes that depth tells
        // apart: it grew when s has no transition, and it did not when no cursor could be had.
        auto level = [&](uint32_t s) {
            if (depth == levels.size())
                levels.push_back(std::make_unique<cursor>(f));
            if (!levels[depth]->ok()) {
                walk_failed = true;   // no memory for a cursor: the closure would be cut short
                return false;
            }
            return levels[depth++]->first(s);
        };
        if (!level(n))
            depth = 0;
        while (depth > 0) {
            cursor &top = *levels[depth - 1];
            top.labels(L.data());
            // The target is read and the cursor advanced before descending. If this level has no
            // more transitions it is given up at once, and level(target) may then reuse its
            // cursor.
            uint32_t target = top.target();
            bool more = top.next();
            if (!more)
                depth--;
            if (is_eps(L.data()) && seen[target] != n) {
                seen[target] = n;
                closure.push_back(target);
                size_t before = depth;
                // Takes back the depth opened for a target without transitions; after a failed
                // cursor nothing was opened, so nothing is taken back.
                if (!level(target) && depth > before)
                    depth--;
            }
        }
        // The transitions added so far only repeat paths through epsilon: keeping the
        // epsilon transitions keeps the language.
        if (walk_failed) {
            free_lset(records);
            return;
        }
        // Latest reached first: the earliest-reached final state gives the type.
        found.clear();
        // If the closure is 4 then 7, with types 2 and 3, n is given 3 and then 2. Members of type
        // 0 leave the type of n alone.
        for (auto it = closure.rbegin(); it != closure.rend(); ++it) {
            int32_t type = f->slots.stateType(f, *it);
            if (type != 0)
                f->slots.setStateType(f, n, type);
            for (bool more = c.first(*it); more; more = c.next()) {
                c.labels(L.data());
                if (!is_eps(L.data()))
                    found.push(L.data(), c.target());
            }
        }
        // Applies only with a usable default letter. The copied letters would otherwise hide the
        // default transitions of members that do not spell those letters out.
        if (db != QV_NONE && D != QV_NONE) {
            // Every state of the closure, n first, keeps its default meaning: a letter that
            // another member makes explicit would otherwise escape its default.
            holders.assign(1, n);
            holders.insert(holders.end(), closure.begin(), closure.end());
            extra.clear();
            for (uint32_t h : holders) {
                own_letters.clear();
                defaults.clear();
                for (bool more = c.first(h); more; more = c.next()) {
                    c.labels(L.data());
                    if (is_eps(L.data()))
                        continue;
                    if (L[db] == D)
                        defaults.push(L.data(), c.target());
                    else
                        own_letters.push_back(L[db]);
                }
                // A member without default transitions gives no meaning to unlisted letters, so it
                // adds nothing.
                if (defaults.size() == 0)
                    continue;
                // These letters do not take the default path at h: the default letter itself,
                // epsilon, and those h spells out on the default band.
                auto explicit_at_h = [&](uint32_t x) {
                    return x == D || x == eps[db] ||
                           std::find(own_letters.begin(), own_letters.end(), x) != own_letters.end();
                };
                auto consider = [&](const uint32_t *labels) {
                    if (explicit_at_h(labels[db]))
                        return;
                    // If h has 'a' to 1 and the default to 2, and another member has 'b' to 3,
                    // then n gets 'b' to 2 beside 'b' to 3. For 'a' nothing is added on behalf of
                    // h, which spells it out.
                    for (uint32_t target : defaults.targets)
                        extra.push(labels, target);
                };
                for (size_t i = 0; i < found.size(); i++)
                    consider(found.at(i));
                // found holds only what the closure brings, so the letters n already had are
                // considered separately.
                for (bool more = c.first(n); more; more = c.next()) {
                    c.labels(L.data());
                    if (!is_eps(L.data()))
                        consider(L.data());
                }
            }
            // The additions wait in a table of their own because consider() reads labels inside
            // found, and pushing there meanwhile could move them.
            for (size_t i = 0; i < extra.size(); i++)
                found.push(extra.at(i), extra.targets[i]);
        }
        // Charged before any transition is added to n: a closure of 2 states with 5 found
        // transitions costs 8. The extra unit makes a state with an empty closure cost something
        // too.
        if (!spend_work(closure.size() + found.size() + 1)) {
            free_lset(records);
            return;   // as a cut walk: what was added only repeats paths through epsilon
        }
        for (size_t i = 0; i < found.size(); i++)
            add(n, found.at(i), found.targets[i]);
    }
    free_lset(records);

    cursor lead(f), trail(f);
    if (!lead.ok() || !trail.ok())
        return;   // epsilon transitions kept, so not marked free of them
    const uint32_t size = f->slots.sizeTransX(f);
    for (uint32_t s = 0; s < n_states && lead.ok() && trail.ok(); s++) {
        // A refused deletion (raised by the representation) would come back for ever: the
        // epsilon transitions then stay, and the automaton is not marked free of them.
        bool more = lead.first(s);
        // Epsilon transitions at the head of the list have no predecessor, so they go through
        // deleteFirstTransX, and the walk restarts from the new head each time.
        while (more && (lead.labels(L.data()), is_eps(L.data()))) {
            const uint32_t count = f->nb_transitions;
            f->slots.deleteFirstTransX(f, s);
            if (f->nb_transitions == count)
                return;
            more = lead.first(s);
        }
        if (!more)
            continue;
        // From here trail stands on the last transition kept and lead on the one examined, since
        // deleteTransX takes both positions. For a, epsilon, b, trail stays on a while the epsilon
        // transition goes and lead moves on to b.
        std::memcpy(trail.raw(), lead.raw(), size);
        more = lead.next();
        while (more) {
            lead.labels(L.data());
            if (is_eps(L.data())) {
                const uint32_t count = f->nb_transitions;
                more = f->slots.deleteTransX(f, s, trail.raw(), lead.raw()) != nullptr;
                if (f->nb_transitions == count)
                    return;
            } else {
                std::memcpy(trail.raw(), lead.raw(), size);
                more = lead.next();
            }
        }
    }
    // Reached only when the deletion pass ran without a refusal, so the mark is not set by the
    // early returns above.
    mark_epsilon_free(f, dim);
}

}  // namespace

void supp_epsi_simple_fsobject(fso *f, plmr *pool)
{
    if (f == nullptr)
        return;
    // With QV_NONE for the default band, a default letter is copied like any other letter.
    remove_epsilon(f, QV_NONE);
    if (pool != nullptr)
        clear_plmr(pool);
}

void supp_epsi_default_fsobject(fso *f, plmr *pool, hash_long *hash)
{
    if (f == nullptr)
        return;
    props *p = props_of(f);
    uint32_t db = p != nullptr ? p->default_band : QV_NONE;
    // A default band out of range or without a default letter is treated as none, and the removal
    // becomes the simple one.
    if (db != QV_NONE && (db >= p->dim || p->defaults[db] == QV_NONE))
        db = QV_NONE;
    remove_epsilon(f, db);
    if (pool != nullptr)
        clear_plmr(pool);
    if (hash != nullptr)
        clear_hash_long(hash);
}

void supp_epsi_fsobject(fso *f, plmr *pool)
{
    if (f == nullptr)
        return;
    props *p = props_of(f);
    // Chooses by the default band alone; the default form checks whether its letter is usable.
    if (p == nullptr || p->default_band == QV_NONE)
        supp_epsi_simple_fsobject(f, pool);
    else
        supp_epsi_default_fsobject(f, pool, nullptr);
}

fso *det_simple_fsobject_buff(fso *out, fso *in, plmr *pool, lset *sets, long_heap *heap, dl_tab *dl,
                              int final_flag)
{
    (void)pool;
    // A missing argument gives out back untouched, whereas the failures further down return null.
    if (out == nullptr || in == nullptr || sets == nullptr || heap == nullptr || dl == nullptr)
        return out;
    if (!reads(in) || !writes(out)) {
        QV_RAISE(QV_ERR_ERROR, "The representations %u and %u cannot be determinised through their slots\n",
                 in->type, out->type);
        return nullptr;
    }
    props *ip = props_of(in);
    // This changes in itself: the caller's automaton loses its epsilon transitions unless its
    // props already say it has none. Without props nothing is removed and epsilon is treated as an
    // ordinary letter.
    if (ip != nullptr && ip->epsilon_transitions != PROP_NO)
        supp_epsi_simple_fsobject(in, pool);
    const uint32_t dim = in->slots.spaceDim(in);
    std::vector<uint32_t> L(dim), L2(dim);
    std::vector<uint32_t> members;
    cursor t(in), t2(in), r(out);
    if (!t.ok() || !t2.ok() || !r.ok())
        return nullptr;
    subsets sub(sets, heap, dl);
    // out must be a different automaton from in, as it is emptied before in has been read.
    out->slots.clear(out);
    // Without its initial set the walk would end at once and pass for an empty language.
    if (!sub.start() || sub.add_single(0) == QV_NONE)
        return nullptr;
    // Set n becomes state n of out, which holds because out was just emptied and each pass adds
    // exactly one state. known() grows while new sets are found, so the loop ends once every set
    // has been expanded.
    for (uint32_t n = 0; n < sub.known(); n++) {
        out->slots.addState(out);
        sub.members(n, members);
        int32_t given = 0;
        for (uint32_t q : members) {
            int32_t type = in->slots.stateType(in, q);
            if (type == 0)
                continue;
            // For members of types 0, 2 and 3, a nonzero final_flag stops at 2 without a message.
            // With a zero flag the difference is reported and the later type, 3, replaces the
            // first.
            if (given != 0 && final_flag != 0)
                break;
            if (given != 0 && type != given)
                QV_RAISE(QV_ERR_ERROR, "%s",
                         "Two different terminal states with different values cannot be merged during "
                         "determinization\n");
            out->slots.setStateType(out, n, type);
            given = type;
        }
        for (size_t i = 0; i < members.size(); i++) {
            for (bool more = t.first(members[i]); more; more = t.next()) {
                // Running out of budget returns null with out only partly built, so its contents
                // must not be used.
                if (!spend_work(1)) {
                    sub.finish();
                    return nullptr;
                }
                t.labels(L.data());
                // The first transition met with a label gathers the targets of all the others that
                // share it, so a label already on state n of out is finished.
                if (has_labels(out, r, n, L.data(), dim, L2.data()))
                    continue;
                sub.gather(t.target());
                // The search starts just after t and goes on through the later members. Earlier
                // transitions cannot match: had one carried this label, the test above would have
                // skipped it.
                t2.copy_from(t);
                uint64_t compared = 0;
                while (t2.next()) {
                    compared++;
                    t2.labels(L2.data());
                    if (L2 == L)
                        sub.gather(t2.target());
                }
                for (size_t j = i + 1; j < members.size(); j++)
                    for (bool m2 = t2.first(members[j]); m2; m2 = t2.next()) {
                        compared++;
                        t2.labels(L2.data());
                        if (L2 == L)
                            sub.gather(t2.target());
                    }
                // Comparisons are charged in one sum after the search, since they, more than the
                // number of transitions, dominate the cost when many members have many
                // transitions.
                if (!spend_work(compared)) {
                    sub.finish();
                    return nullptr;
                }
                // If member 1 goes to 3 and member 2 to 4 on the same label, both targets are
                // gathered and the set of 3 and 4 gets one number.
                uint32_t id = sub.close(QV_NONE);
                if (id == QV_NONE)
                    return nullptr;
                // id may be the number of a state not yet added to out; that state is made when
                // the outer loop reaches its set.
                out->slots.addTrans(out, n, L.data(), id);
            }
        }
    }
    props *op = props_of(out);
    if (op != nullptr && ip != nullptr) {
        // The copy comes first, because it would overwrite the two marks set after it. With one
        // band, unique labels also mean unique letters on that band; with two, a:x and a:y may
        // still leave the same state.
        cp_props(op, ip);
        op->deterministic = PROP_YES;
        if (dim == 1 && op->dim >= 1)
            op->subsequential[0] = PROP_YES;
    }
    sub.finish();
    return out;
}

fso *det_fsobject_buff(fso *out, fso *in, plmr *pool, lset *sets, long_heap *heap, dl_tab *dl, hash_long *hash,
                       int final_flag)
{
    if (in == nullptr)
        return out;
    props *p = props_of(in);
    if (p == nullptr || p->default_band == QV_NONE)
        return det_simple_fsobject_buff(out, in, pool, sets, heap, dl, final_flag);
    // final_flag is not passed on here, so it acts only on automata without a default band.
    return det_default_fsobject_buff(out, in, pool, sets, heap, dl, hash, nullptr);
}

fso *det_fsobject(fso *out, fso *in, int final_flag)
{
    if (in == nullptr)
        return out;
    // Remembers whether out was created here, because on failure only such an automaton may be
    // removed; one brought by the caller remains the caller's.
    fso *made = nullptr;
    if (out == nullptr) {
        out = init_fso_from_fso_model(in, 1);
        if (out == nullptr)
            return nullptr;
        made = out;
    }
    const uint32_t n = in->nb_states;
    // An empty automaton ends here, before any working object is made.
    if (n == 0)
        return out;
    lset *sets = init_lset(n, 2 * n);
    plmr *pool = init_plmr(n);
    long_heap *heap = init_long_heap(100, 1);
    dl_tab *dl = init_dl_tab(100);
    hash_long *hash = init_hash_long(1000);
    fso *result = nullptr;
    // If any working object could not be made, result stays null and the failure path below is
    // taken.
    if (sets != nullptr && pool != nullptr && heap != nullptr && dl != nullptr && hash != nullptr)
        result = det_fsobject_buff(out, in, pool, sets, heap, dl, hash, final_flag);
    free_hash_long(hash);
    free_dl_tab(dl);
    free_long_heap(heap);
    free_plmr(pool);
    free_lset(sets);
    // made is null when the caller supplied out. That automaton then survives the failure but may
    // be partly filled.
    if (result == nullptr) {
        rm_fsobject(made);
        return nullptr;
    }
    return out;
}
