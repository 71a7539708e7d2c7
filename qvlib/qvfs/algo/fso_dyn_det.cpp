// Lazy determinisation: the record, its slots, state 0, expansion with the label set,
// epsilon closures, reset and release, and the file form.
#include "qvfs/algo/fso_dyn_det.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <new>
#include <numeric>

#include "qvfs/algo/fso_dyn_det_dla.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/core/props.h"
#include "qvstd/binio.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/common_options.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"

// Determinises an automaton on demand: a result state stands for a sorted set of source states,
// and its transitions are made the first time a walk starts at it. The record keeps the source,
// one shared source iterator and a cache automaton that holds what has been built. A walk goes
// through first_trans, which makes state 0 if needed, collects the members' transitions, groups
// them by label vector, turns target sets into state numbers and then lets the cache's own walk
// answer. A reset drops sets and cache together but keeps the epsilon closures, which go only when
// the source is detached.
static_assert(offsetof(dyn_det_record, lazy) == 0, "lazy_cache_of_fso reads the cache part first");

namespace {

constexpr const char *RESET_NAMES[3] = {"RESET_FULL_DDF", "RESET_BOUND_DDF", "RESET_NORESET_DDF"};
constexpr uint32_t MAX_STORED_BANDS = 1u << 16;   // a band count past this is no automaton's

std::atomic<int> trace_dyn_det_fso{0};

// Unchecked cast for use inside the slots, where f is known to carry this record; callers given an
// arbitrary fso go through dyn_det_of_fso, which tests the type first.
dyn_det_record *record_of(fso *f) { return static_cast<dyn_det_record *>(f->surface); }

// The source's epsilon letters and whether every band has one.
void take_epsilon(dyn_det_record *r)
{
    // An epsilon transition is recognised by comparing the whole label vector, so the mode is on
    // only when each of the dim bands has an epsilon letter. With dim 2 and source properties for
    // one band with letter 0, epsilon becomes {0, QV_NONE}, the loop leaves the mode at 1 and the
    // last test puts it back to 0.
    r->epsilon.assign(r->dim, QV_NONE);
    r->epsilon_mode = 0;
    props *p = r->source != nullptr && r->source->slots.props != nullptr ? r->source->slots.props(r->source) : nullptr;
    if (p == nullptr || p->epsilon == nullptr || r->dim == 0)
        return;
    r->epsilon_mode = 1;
    for (uint32_t b = 0; b < r->dim && b < p->dim; b++) {
        r->epsilon[b] = p->epsilon[b];
        if (p->epsilon[b] == QV_NONE)
            r->epsilon_mode = 0;
    }
    if (p->dim < r->dim)
        r->epsilon_mode = 0;
}

// The cache's properties: deterministic, without epsilon transitions, the source's letters.
void mark_cache_props(dyn_det_record *r)
{
    fso *cache = r->lazy.cache;
    props *to = cache->slots.props != nullptr ? cache->slots.props(cache) : nullptr;
    props *from = r->source->slots.props != nullptr ? r->source->slots.props(r->source) : nullptr;
    if (to == nullptr)
        return;
    // A source without properties only skips the copying of letters; the two flags below hold for
    // the cache by construction and are set regardless.
    for (uint32_t b = 0; from != nullptr && b < to->dim && b < from->dim; b++) {
        to->epsilon[b] = from->epsilon[b];
        to->defaults[b] = from->defaults[b];
    }
    to->deterministic = PROP_YES;
    to->epsilon_transitions = PROP_NO;
}

// Needs the set ascending, since it walks from the end and stops at the first final member. For
// {2,5,9} with types 1, 3 and 0, state 9 is not final and 5 gives 3. Differing types raise no
// error here, and a set without final members has type 0.
int32_t type_of_set(dyn_det_record *r, const std::vector<uint32_t> &set)
{
    // The highest final member's type stands.
    for (auto q = set.rbegin(); q != set.rend(); ++q) {
        const int32_t type = r->source->slots.stateType(r->source, *q);
        if (type != 0)
            return type;
    }
    return 0;
}

// Looks the set up and adds a cache state only when it is new. The set must be sorted and without
// repeats, or equal sets would get different numbers. A new set is moved out of the caller's
// vector; on QV_NONE nothing has been recorded.
uint32_t state_of_set(dyn_det_record *r, std::vector<uint32_t> &set)
{
    auto found = r->set_numbers.find(set);
    if (found != r->set_numbers.end())
        return found->second;
    const uint32_t n = add_state_lazy_cache(&r->lazy, type_of_set(r, set));
    if (n == QV_NONE)
        return QV_NONE;
    auto placed = r->set_numbers.emplace(std::move(set), n).first;
    if (r->sets.size() <= n)
        r->sets.resize(n + 1, nullptr);
    // Points at the key held inside set_numbers instead of a second copy, so sets and set_numbers
    // must always be emptied together.
    r->sets[n] = &placed->first;
    return n;
}

// The non-epsilon transitions of the members of set n, in member and source order.
void collect_transitions(dyn_det_record *r, uint32_t n)
{
    // Labels are stored flat: transition i owns the dim letters from labels[i * dim] and its
    // target is targets[i]. With dim 2, three transitions give six letters and three targets.
    r->labels.clear();
    r->targets.clear();
    fso *src = r->source;
    const uint32_t dim = r->dim;
    std::vector<uint32_t> L(dim);
    for (uint32_t q : *r->sets[n]) {
        for (void *x = src->slots.firstTransX(src, r->it, q); x != nullptr; x = src->slots.nextTransX(src, r->it)) {
            src->slots.labelsX(src, L.data(), r->it);
            // Epsilon transitions can be dropped because the set was closed over them when it was
            // gathered: their targets are already members.
            if (r->epsilon_mode != 0 && std::equal(L.begin(), L.end(), r->epsilon.begin()))
                continue;
            r->labels.insert(r->labels.end(), L.begin(), L.end());
            r->targets.push_back(src->slots.arrStateX(src, r->it));
        }
    }
}

void trace_expansion(dyn_det_record *r, uint32_t n)
{
    if (trace_dyn_det_fso.load(std::memory_order_relaxed) == 0)
        return;
    fso *cache = r->lazy.cache;
    qv_diag(QV_DIAG_PROGRESS, "[%d,%d]:(", static_cast<int>(n), static_cast<int>(cache->slots.stateType(cache, n)));
    for (uint32_t q : *r->sets[n])
        qv_diag(QV_DIAG_PROGRESS, "%d,", static_cast<int>(q));
    qv_diag(QV_DIAG_PROGRESS, ")\n");
}

// Expands state s when it is new and the record can; the caller then starts the cache's walk.
void *first_trans(fso *f, void *t, uint32_t s, bool direct)
{
    dyn_det_record *r = record_of(f);
    if (r->source == nullptr)
        return nullptr;
    // State 0 is the only state a caller may name before any walk, so it is made here; other
    // numbers come from transitions already handed out.
    if (s == 0)
        create_first_state_dyn_det_fso(r);
    if (begin_expansion_lazy_cache(&r->lazy, s) != 0) {
        trace_expansion(r, s);
        // Collection must be finished before expansion starts: both it and the closure walks move
        // the one iterator r->it, so a closure computed in the middle of a collection would lose
        // the position.
        collect_transitions(r, s);
        if (direct && r->direct != nullptr)
            expand_direct_dyn_det_fso(r, s);
        else
            expand_dyn_det_fso(r, s);
    }
    fso *cache = r->lazy.cache;
    if (s >= cache->nb_states)
        return nullptr;
    return cache->slots.firstTransX(cache, t, s);
}

void *firstTransX_dyn_det(fso *f, void *t, uint32_t s) { return first_trans(f, t, s, false); }

int32_t stateType_dyn_det(fso *f, uint32_t s)
{
    dyn_det_record *r = record_of(f);
    if (r->source == nullptr)
        return 0;
    // Asking for a type never expands the state, because state_of_set fixed the type when the
    // state was added.
    if (s == 0)
        create_first_state_dyn_det_fso(r);
    fso *cache = r->lazy.cache;
    return s < cache->nb_states ? cache->slots.stateType(cache, s) : 0;
}

uint32_t spaceDim_dyn_det(fso *f) { return record_of(f)->dim; }
void resetXFSO_dyn_det(fso *f) { reset_dyn_det_fso(record_of(f)); }
void clear_dyn_det(fso *f) { clear_dyn_det_fso(record_of(f)); }
void stateLabel_dyn_det(fso *f, d_string *text, uint32_t s) { stateLabel_dyn_det_fso(f, text, s); }

int write_dyn_det(fso *f, FILE *file)
{
    if (qv_write_int32_t(file, static_cast<int32_t>(FSO_DYN_DET)) == 0)
        return 0;
    return write_dyn_det_fso(file, record_of(f));
}

void release_record(fso *f) { rm_dyn_det_fso(record_of(f), 0); }
void rmO_dyn_det(fso *f, int32_t owner) { release_fsobject(f, owner, release_record); }
int read_dyn_det(fso *f, FILE *file);

fso_slots dyn_det_slots()
{
    // Starts from the general lazy-cache slots and replaces just those that need the record; the
    // remaining ones, such as the step to the next transition, keep working on the cache.
    fso_slots s = lazy_cache_slots();
    s.spaceDim = spaceDim_dyn_det;
    s.stateType = stateType_dyn_det;
    s.firstTransX = firstTransX_dyn_det;
    s.resetXFSO = resetXFSO_dyn_det;
    s.stateLabel = stateLabel_dyn_det;
    s.write = write_dyn_det;
    s.read = read_dyn_det;
    s.clear = clear_dyn_det;
    s.rmO = rmO_dyn_det;
    return s;
}

void install_slots(fso *f, const dyn_det_record *r)
{
    f->slots = dyn_det_slots();
    // The direct entry point is installed only when its table exists; otherwise walks stay on the
    // label-set expansion.
    if (r != nullptr && r->access_type == DDF_ACCESS_DIRECT && r->direct != nullptr)
        f->slots.firstTransX = firstTransX_dyn_det_fso_dla;
}

// give_back: the source's use goes through its rmO; otherwise it is only uncounted (a
// construction that failed leaves the source to its caller, as it found it).
void free_record(dyn_det_record *r, bool give_back = true)
{
    // The iterator belongs to the source and is freed through the source's slot, so this must come
    // before the source is dropped. A non-null iterator implies a source, since clear_dyn_det_fso
    // nulls both.
    if (r->it != nullptr)
        r->source->slots.freeTransX(r->source, r->it);
    free_lazy_cache(&r->lazy);
    drop_operand_lazy(r->source, give_back);
    free_direct_ddf(r->direct);
    delete r;
}

int read_dyn_det(fso *f, FILE *file)
{
    // The new record is read completely before the old one is released, so a failed read leaves f
    // as it was. The tag has already been consumed by whoever chose this slot; only the body is
    // read here.
    dyn_det_record *r = read_dyn_det_fso(file);
    if (r == nullptr)
        return 0;
    if (f->surface != nullptr)
        rm_dyn_det_fso(record_of(f), 0);
    // The automaton f is the one user of the fresh record; rmO later gives that use back.
    r->count = 1;
    f->surface = r;
    f->nb_states = QV_NONE;
    f->nb_transitions = QV_NONE;
    f->type = FSO_DYN_DET;
    install_slots(f, r);
    return 1;
}

}  // namespace

// The result depends on the order of the members, which is why sets are sorted before lookup.
// Products wrap modulo 2^64, and the last shift folds high bits into the low ones.
size_t dyn_det_set_hash::operator()(const std::vector<uint32_t> &v) const noexcept
{
    uint64_t h = 1469598103934665603ull;
    for (uint32_t x : v)
        h = (h ^ x) * 1099511628211ull;
    return static_cast<size_t>(h ^ (h >> 29));
}

void *firstTransX_dyn_det_fso_dla(fso *f, void *t, uint32_t s) { return first_trans(f, t, s, true); }

dyn_det_record *init_dyn_det_fso(fso *source, uint32_t reset_type, uint32_t reset_bound, uint32_t access_type,
                              const uint32_t *band_order)
{
    if (QV_FAILED(source != nullptr))
        return nullptr;
    const uint32_t dim = source->slots.spaceDim(source);
    if (plog != 0)
        qv_diag(QV_DIAG_PROGRESS, "init_dyn_det_fso(fso1(d:%d,s:%d),%s,%d,%d,bands)\n", static_cast<int>(dim),
                static_cast<int>(source->nb_states), reset_name_lazy_cache(reset_type, RESET_NAMES),
                static_cast<int>(reset_bound), static_cast<int>(access_type));
    auto *r = new (std::nothrow) dyn_det_record{};
    if (r == nullptr) {
        QV_RAISE(QV_ERR_MEMORY, "init_dyn_det_fso: no memory for the record\n");
        return nullptr;
    }
    if (init_lazy_cache(&r->lazy, init_fso_from_fso_model(source, 1), reset_type, reset_bound) == 0) {
        // The source has not been counted yet at this point, so deleting the bare record is
        // enough. Later failures go through free_record with give_back false, which undoes the
        // count and leaves the source to the caller.
        delete r;
        return nullptr;
    }
    r->dim = dim;
    update_ddf_with_fso(r, source);
    if (r->it == nullptr) {
        free_record(r, false);
        return nullptr;
    }
    r->access_type = access_type;
    // Without a band order the array is all zeros. It is passed by pointer to the access-type
    // choice and then to the direct table, whose own order is the one kept in the record.
    std::vector<uint32_t> order(dim, 0);
    if (band_order != nullptr)
        std::copy(band_order, band_order + dim, order.begin());
    if (access_type == DDF_ACCESS_CHOOSE)
        r->access_type = choose_best_access_type_ddf(r, order.data());
    if (r->access_type == DDF_ACCESS_DIRECT) {
        r->direct = init_direct_loc_ddf(dim, order.data());
        if (r->direct == nullptr) {
            free_record(r, false);
            return nullptr;
        }
        r->band_order = r->direct->order;
    } else if (r->access_type != DDF_ACCESS_LABEL_SET) {
        QV_RAISE(QV_ERR_ERROR, "[%s,%d,%s] error 0 init_dyn_det_fso.\n%d is an incorrect access_type.\n",
                 "fsobject_dyn_det", __LINE__, "init_dyn_det_fso", static_cast<int>(access_type));
        r->band_order = order;   // kept so that the record is written back as it was read
    }
    return r;
}

void update_ddf_with_fso(dyn_det_record *r, fso *source)
{
    // Overwrites source and iterator without freeing them, so the record must be new or just
    // cleared. The source is counted as used here; the iterator may come back null, which
    // init_dyn_det_fso checks.
    r->source = source;
    take_operand_lazy(source);
    r->dim = source->slots.spaceDim(source);
    r->it = source->slots.getTransX(source);
    take_epsilon(r);
    mark_cache_props(r);
}

fso *dyn_det_fso_to_fso(dyn_det_record *r)
{
    if (QV_FAILED(r != nullptr))
        return nullptr;
    fso *f = wrap_fsobject_record(r, FSO_DYN_DET, dyn_det_slots(), QV_NONE, QV_NONE, nullptr);
    if (f == nullptr)
        return nullptr;
    // The slots are installed again after wrapping because dyn_det_slots alone has the label-set
    // walk; a record with a direct table needs its own firstTransX.
    install_slots(f, r);
    f->state_names = init_d_string(100);
    if (r->owner == 0)
        r->count++;
    return f;
}

// Makes an empty shell without a source, to be filled through its read slot, which attaches the
// record and installs the slots matching its access type.
fso *init_fso_dyn_det_fso()
{
    fso *f = init_fso();
    if (f == nullptr)
        return nullptr;
    install_slots(f, nullptr);
    f->state_names = init_d_string(100);
    f->type = FSO_DYN_DET;
    return f;
}

fso *dyn_det_fso(fso *buffer, fso *source, uint32_t access_type, const uint32_t *band_order)
{
    return dyn_det_with_reset_type_fso(buffer, source, RESET_FULL_DDF, QV_NONE, access_type, band_order);
}

fso *dyn_det_with_reset_type_fso(fso *buffer, fso *source, uint32_t reset_type, uint32_t reset_bound,
                                 uint32_t access_type, const uint32_t *band_order)
{
    if (QV_FAILED(source != nullptr))
        return nullptr;
    if (plog != 0)
        qv_diag(QV_DIAG_PROGRESS, "dyn_det_with_reset_type_fso(fso_buff:%s,FSOBJECT(dim:%d,state:%d),%d,%d,%d)\n",
                buffer != nullptr ? "PREALLOCATED" : "NULL", static_cast<int>(source->slots.spaceDim(source)),
                static_cast<int>(source->nb_states), static_cast<int>(reset_type), static_cast<int>(reset_bound),
                static_cast<int>(access_type));
    if (buffer == nullptr) {
        dyn_det_record *r = init_dyn_det_fso(source, reset_type, reset_bound, access_type, band_order);
        if (r == nullptr)
            return nullptr;
        fso *f = dyn_det_fso_to_fso(r);
        if (f == nullptr)
            rm_dyn_det_fso(r, 0);
        return f;
    }
    dyn_det_record *r = dyn_det_of_fso(buffer);
    if (r == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "dyn_det_with_reset_type_fso: the buffer is no lazy determinisation\n");
        return nullptr;
    }
    // Clearing first releases the old source and iterator, which the update would otherwise
    // overwrite. A reused buffer keeps its own reset policy, access type and band order; those
    // arguments count only when a new record is made.
    clear_dyn_det_fso(r);
    update_ddf_with_fso(r, source);
    return buffer;
}

dyn_det_record *dyn_det_of_fso(fso *f)
{
    return f != nullptr && f->type == FSO_DYN_DET ? static_cast<dyn_det_record *>(f->surface) : nullptr;
}

void set_has_epsilon_dyn_det_fso(fso *f, uint32_t value)
{
    // Only the mode changes: sets and transitions already in the cache stay as they were made.
    if (dyn_det_record *r = dyn_det_of_fso(f))
        r->epsilon_mode = value != 0 ? 1 : 0;
}

void set_direct_loc_access_dyn_det_fso(fso *f, uint32_t value, const uint32_t *band_order)
{
    dyn_det_record *r = dyn_det_of_fso(f);
    if (r == nullptr)
        return;
    free_direct_ddf(r->direct);
    r->direct = nullptr;
    r->band_order.clear();
    if (value != 0) {
        r->direct = init_direct_loc_ddf(r->dim, band_order);
        // When the table cannot be made, the access falls back to label sets, so the access type,
        // the table and the installed slot stay in agreement.
        if (r->direct == nullptr)
            value = 0;
        else
            r->band_order = r->direct->order;
    }
    r->access_type = value != 0 ? value : DDF_ACCESS_LABEL_SET;
    f->slots.firstTransX = value != 0 ? firstTransX_dyn_det_fso_dla : firstTransX_dyn_det;
}

void set_trace_dyn_det_fso(int value) { trace_dyn_det_fso.store(value, std::memory_order_relaxed); }

int create_first_state_dyn_det_fso(dyn_det_record *r)
{
    if (r->first_state_made != 0)
        return 1;
    if (r->source == nullptr)
        return 0;
    // The cache must be empty so that the initial set receives number 0, which is checked below.
    // If that fails, first_state_made stays 0 and the next request tries again from an empty
    // cache.
    empty_lazy_cache(&r->lazy);
    mark_cache_props(r);
    r->set_numbers.clear();
    r->sets.clear();
    // Source state 0 is put in explicitly because a closure leaves out its starting state unless
    // an epsilon cycle leads back to it.
    r->gathered.assign(1, 0);
    // The closure of source state 0 is kept across resets like every other: it depends on
    // the source alone.
    if (r->epsilon_mode != 0)
        gather_closure_dyn_det_fso(r, 0);
    if (state_of_gathered_dyn_det_fso(r) != 0)
        return 0;
    r->first_state_made = 1;
    return 1;
}

uint32_t state_of_gathered_dyn_det_fso(dyn_det_record *r)
{
    // Sorting and removing repeats gives the one form under which a set is looked up: targets 7,
    // 3, 7 become {3,7}. The set is copied because state_of_set may move its argument away, while
    // gathered keeps its storage for the next group.
    std::sort(r->gathered.begin(), r->gathered.end());
    r->gathered.erase(std::unique(r->gathered.begin(), r->gathered.end()), r->gathered.end());
    std::vector<uint32_t> set(r->gathered);
    return state_of_set(r, set);
}

// Appends to gathered the states reachable from q by one or more epsilon transitions, computing
// them once per source state. For the cycle 0 to 1 to 2 to 0, the closure of 0 is {0,1,2}; without
// the last transition it is {1,2}. The walk moves r->it, so no other walk on it may be in
// progress.
void gather_closure_dyn_det_fso(dyn_det_record *r, uint32_t q)
{
    if (r->closure_done.size() <= q) {
        r->closure_done.resize(q + 1, 0);
        r->closures.resize(q + 1);
    }
    if (r->closure_done[q] == 0) {
        // Depth first over epsilon transitions, each state marked once per walk: cycles end.
        fso *src = r->source;
        std::vector<uint32_t> L(r->dim);
        std::vector<uint32_t> &closure = r->closures[q];
        closure.clear();
        // A state counts as seen when its stamp equals the current generation, so a new walk needs
        // no clearing of seen. When the counter wraps to 0, old stamps could match again; they are
        // wiped and counting restarts at 1.
        if (++r->generation == 0) {
            std::fill(r->seen.begin(), r->seen.end(), 0);
            r->generation = 1;
        }
        auto mark = [&](uint32_t s) {
            if (r->seen.size() <= s)
                r->seen.resize(s + 1, 0);
            if (r->seen[s] == r->generation)
                return false;
            r->seen[s] = r->generation;
            return true;
        };
        mark(q);
        r->stack.assign(1, q);
        while (!r->stack.empty()) {
            const uint32_t s = r->stack.back();
            r->stack.pop_back();
            for (void *x = src->slots.firstTransX(src, r->it, s); x != nullptr; x = src->slots.nextTransX(src, r->it)) {
                src->slots.labelsX(src, L.data(), r->it);
                if (!std::equal(L.begin(), L.end(), r->epsilon.begin()))
                    continue;
                const uint32_t target = src->slots.arrStateX(src, r->it);
                // q was marked before the walk, so mark would refuse it; this separate test
                // records a cycle back to q, and the search keeps it from entering twice.
                if (target == q && std::find(closure.begin(), closure.end(), q) == closure.end())
                    closure.push_back(q);   // q reaches itself: it belongs to its own closure
                if (mark(target)) {
                    closure.push_back(target);
                    r->stack.push_back(target);
                }
            }
        }
        std::sort(closure.begin(), closure.end());
        r->closure_done[q] = 1;
        r->closures_computed++;
    }
    const std::vector<uint32_t> &closure = r->closures[q];
    r->gathered.insert(r->gathered.end(), closure.begin(), closure.end());
}

// Builds the transitions of state n from the collected ones, one per distinct label vector, in
// order of first occurrence. With one band, labels 5,3,5,4 and targets 7,8,9,7, order becomes
// 1,3,0,2, and the result is 5 to {7,9}, 3 to {8} and 4 to {7}, added in that order.
void expand_dyn_det_fso(dyn_det_record *r, uint32_t n)
{
    const uint32_t dim = r->dim;
    const size_t k = r->targets.size();
    r->order.resize(k);
    std::iota(r->order.begin(), r->order.end(), 0u);
    const uint32_t *labels = r->labels.data();
    auto less = [&](uint32_t a, uint32_t b) {
        return std::lexicographical_compare(labels + a * dim, labels + (a + 1) * dim, labels + b * dim,
                                            labels + (b + 1) * dim);
    };
    // Grouped by label vector; each group keeps the first-occurrence order inside it.
    std::stable_sort(r->order.begin(), r->order.end(), less);
    struct group {
        uint32_t first;   // index of the first transition of the label vector
        uint32_t begin, end;   // its span in order
    };
    std::vector<group> groups;
    for (uint32_t i = 0; i < k;) {
        uint32_t j = i + 1;
        // The span is sorted, so a later entry that is not greater must be equal, and one
        // comparison is enough to find the end of the group.
        while (j < k && !less(r->order[i], r->order[j]))
            j++;
        groups.push_back({r->order[i], i, j});
        i = j;
    }
    // Returns from label order to first-occurrence order; this decides the order of the cache's
    // transitions and the numbers that new sets receive.
    std::sort(groups.begin(), groups.end(), [](const group &a, const group &b) { return a.first < b.first; });
    fso *cache = r->lazy.cache;
    for (const group &g : groups) {
        r->gathered.clear();
        for (uint32_t i = g.begin; i < g.end; i++)
            r->gathered.push_back(r->targets[r->order[i]]);
        if (r->epsilon_mode != 0) {
            // The count is taken before the loop because closures are appended to the same vector.
            // Appended states need no closure of their own, since a closure already follows
            // epsilon paths to their end.
            const size_t direct_targets = r->gathered.size();
            for (size_t i = 0; i < direct_targets; i++)
                gather_closure_dyn_det_fso(r, r->gathered[i]);
        }
        const uint32_t state = state_of_gathered_dyn_det_fso(r);
        if (state != QV_NONE)
            cache->slots.addTrans(cache, n, labels + g.first * dim, state);
    }
}

// State numbers handed out earlier lose their meaning here: the cache, the set numbering and the
// pointers into it go together, and state 0 is made again on the next request.
void do_reset_dyn_det_fso(dyn_det_record *r)
{
    empty_lazy_cache(&r->lazy);
    r->lazy.resets++;
    r->first_state_made = 0;
    r->set_numbers.clear();
    r->sets.clear();
    if (r->direct != nullptr)
        clear_direct_ddf(r->direct);
    // The closures depend on the source alone: they stay.
}

void reset_dyn_det_fso(dyn_det_record *r)
{
    if (r->lazy.cache != nullptr && reset_due_lazy_cache(&r->lazy) != 0)
        do_reset_dyn_det_fso(r);
}

void clear_dyn_det_fso(dyn_det_record *r)
{
    do_reset_dyn_det_fso(r);
    // Closures belong to the old source and would give wrong sets for the next one, so unlike in a
    // plain reset they are dropped.
    r->closures.clear();
    r->closure_done.clear();
    if (r->source != nullptr) {
        if (r->it != nullptr)
            r->source->slots.freeTransX(r->source, r->it);
        r->it = nullptr;
        rm_fsobject(r->source);
        r->source = nullptr;
    }
}

void rm_dyn_det_fso(dyn_det_record *r, int32_t owner)
{
    if (release_use_record(r, owner))
        free_record(r);
}

d_string *stateLabel_dyn_det_fso(fso *f, d_string *text, uint32_t n)
{
    dyn_det_record *r = dyn_det_of_fso(f);
    if (r == nullptr || text == nullptr)
        return nullptr;
    if (n == 0)
        create_first_state_dyn_det_fso(r);
    // Covers unknown states and also a cleared record: without a source no state 0 is made, sets
    // stays empty, and the source is not touched below.
    if (n >= r->sets.size() || r->sets[n] == nullptr)
        return nullptr;
    fso *src = r->source;
    strcpy_d_string(text, "(");
    bool comma = false;
    for (uint32_t q : *r->sets[n]) {
        if (comma)
            strcat_d_string(text, ",");
        comma = true;
        if (src->slots.stateLabel != nullptr && f->state_names != nullptr) {
            // The automaton's own state_names serves as scratch for the member's label, so that
            // writing it does not overwrite the text built so far. Without it, or without a label
            // slot in the source, the member's number is written: {0,3} gives (0,3).
            src->slots.stateLabel(src, f->state_names, q);
            strcat_d_string(text, get_buff_d_string(f->state_names));
        } else {
            append_ulong_d_string(text, q);
        }
    }
    strcat_d_string(text, ")");
    return text;
}

// Body layout (little-endian), after the int32 tag 623492:
//   int32   reset type
//   int32   reset bound        100000000 = none
//   int32   access type
//   when the access type is not 0: int32 dimension, then dimension x int32 band order
//   the source automaton, its tag first (its own write slot)
int write_dyn_det_fso(FILE *file, const dyn_det_record *r)
{
    qv_file_sink out(file);
    out.u32(r->lazy.reset_type);
    out.u32(r->lazy.reset_bound);
    out.u32(r->access_type);
    if (r->access_type != 0) {
        out.u32(r->dim);
        // Exactly dim entries are written, with 0 for bands the record has no order for, because
        // the reader expects as many values as the dimension announces.
        for (uint32_t b = 0; b < r->dim; b++)
            out.u32(b < r->band_order.size() ? r->band_order[b] : 0);
    }
    if (!out.ok)
        return 0;
    return write_fso_stream(file, r->source);
}

dyn_det_record *read_dyn_det_fso(FILE *file)
{
    uint32_t reset_type = 0, bound = 0, access = 0, dim = 0;
    std::vector<uint32_t> order;
    {
        qv_file_source in(file);
        if (!in.need(12, "lazy determinisation") || !in.u32(&reset_type) || !in.u32(&bound) || !in.u32(&access))
            return nullptr;   // the truncation error is raised
        if (access != 0) {
            if (!in.need(4, "lazy determinisation") || !in.u32(&dim))
                return nullptr;
            // The count is tested before the vector is sized, so a corrupt value cannot ask for a
            // huge allocation: at most 65536 bands, or 262144 bytes, are accepted. The product is
            // taken in 64 bits.
            if (dim > MAX_STORED_BANDS || !in.need(4ull * dim, "lazy determinisation band order")) {
                if (dim > MAX_STORED_BANDS)
                    QV_RAISE(QV_ERR_ERROR, "Corrupt lazy determinisation: %s", "impossible band count");
                return nullptr;
            }
            order.resize(dim);
            for (uint32_t &b : order)
                if (!in.u32(&b))
                    return nullptr;
        }
    }
    fso *source = read_fsobject(file);
    if (source == nullptr)
        return nullptr;   // the reader's error is raised
    // init_dyn_det_fso copies as many entries as the source has bands, so a shorter stored order
    // would be read past its end.
    if (access != 0 && dim != source->slots.spaceDim(source)) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt lazy determinisation: %s", "the band order is not the source's");
        rm_fsobject(source);
        return nullptr;
    }
    dyn_det_record *r = init_dyn_det_fso(source, reset_type, bound, access, order.empty() ? nullptr : order.data());
    // A failed construction leaves the source to its caller, which is this function, so it is
    // released here.
    if (r == nullptr)
        rm_fsobject(source);
    return r;
}
