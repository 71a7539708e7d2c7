// Lazy union: the record, its slots, the pair walk that builds a state, reset and release,
// and the file form.
#include "qvfs/algo/fso_dyn_union.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <numeric>

#include "qvfs/algo/fso_model.h"
#include "qvfs/algo/fso_union.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/core/props.h"
#include "qvstd/binio.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/common_options.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "zade/alph_o.h"

// Presents two automata as one whose states are pairs of operand states, with cache state n and
// pair n kept in step. Asking for state 0 makes pair (0, 0); asking for a state's first transition
// runs the expansion, which sorts both operands' transitions, merges them by label and numbers the
// target pairs, so states other than 0 exist once a transition has led to them. The inherited
// slots then walk the cache, which they find through the record's first member. Clearing empties
// the cache and the pairs together and the walk starts over from state 0. The record holds its
// operands until it is freed.
static_assert(offsetof(dyn_union_record, lazy) == 0, "lazy_cache_of_fso reads the cache part first");

namespace {

// Listed in the order of reset types 1 to 3, for the progress line of init_dyn_union_fso.
constexpr const char *RESET_NAMES[3] = {"RESET_FULL_DUF", "RESET_BOUND_DUF", "RESET_NORESET_DUF"};

// Unchecked: the surface must already be a record of this kind. dyn_union_of_fso is the form that
// tests the type first.
dyn_union_record *record_of(fso *f) { return static_cast<dyn_union_record *>(f->surface); }

// The cache's properties: the first operand's epsilon letters, deterministic when both are.
void mark_cache_props(dyn_union_record *r)
{
    fso *cache = r->lazy.cache;
    // A cache without properties is left alone. Determinism is set to unknown rather than to no
    // when either operand is not known to be deterministic, and it is set anew at each call.
    props *to = cache->slots.props != nullptr ? cache->slots.props(cache) : nullptr;
    props *p1 = r->fso1->slots.props != nullptr ? r->fso1->slots.props(r->fso1) : nullptr;
    props *p2 = r->fso2->slots.props != nullptr ? r->fso2->slots.props(r->fso2) : nullptr;
    if (to == nullptr)
        return;
    for (uint32_t b = 0; p1 != nullptr && b < to->dim && b < p1->dim; b++)
        to->epsilon[b] = p1->epsilon[b];
    to->deterministic = p1 != nullptr && p2 != nullptr && p1->deterministic == PROP_YES &&
                                p2->deterministic == PROP_YES
                            ? PROP_YES
                            : PROP_UNKNOWN;
}

// The first operand's type wins unless it is 0 or its side is absent: types 2 and 3 give 2, types
// 0 and 3 give 3. A pair without a second side falls back to 0.
int32_t type_of_pair(dyn_union_record *r, uint32_t q1, uint32_t q2)
{
    if (q1 != DUF_ABSENT) {
        const int32_t type = r->fso1->slots.stateType(r->fso1, q1);
        if (type != 0)
            return type;
    }
    return q2 != DUF_ABSENT ? r->fso2->slots.stateType(r->fso2, q2) : 0;
}

// The number of pair (q1, q2), a new cache state when the pair is new; QV_NONE without memory.
uint32_t state_of_pair(dyn_union_record *r, uint32_t q1, uint32_t q2)
{
    bool is_new = false;
    const uint32_t n = in_add_lazy_pairs(&r->pairs, q1, q2, &is_new);
    if (!is_new)
        return n;
    const uint32_t made = add_state_lazy_cache(&r->lazy, type_of_pair(r, q1, q2));
    // Since pairs.sides[n] is how expand finds the operand states of cache state n, a pair without
    // its cache state would shift the later numbers. Both the lookup entry and the side just
    // appended are taken back, so the same pair can be tried again.
    if (made != n) {
        // The cache and the pair table went out of step (no memory): forget the pair.
        r->pairs.numbers.erase((static_cast<uint64_t>(q1) << 32) | q2);
        r->pairs.sides.pop_back();
        return QV_NONE;
    }
    return n;
}

void create_first_state(dyn_union_record *r)
{
    // An empty pair table means nothing has been built since creation or the last clear. The cache
    // is emptied as well before the pair is added, so that pair (0, 0) gets number 0 in both
    // places.
    if (!r->pairs.sides.empty())
        return;
    empty_lazy_cache(&r->lazy);
    mark_cache_props(r);
    state_of_pair(r, 0, 0);
}

// The transitions of s in f, sorted by label vector (stable: an operand's own order is
// kept among equal labels); convert: the labels are the second operand's.
void collect_sorted(dyn_union_record *r, fso *f, void *it, uint32_t s, std::vector<uint32_t> &labels,
                    std::vector<uint32_t> &targets, std::vector<uint32_t> &order, bool convert)
{
    const uint32_t dim = r->dim;
    labels.clear();
    targets.clear();
    std::vector<uint32_t> &L = r->converted;
    // The first half receives the label as the operand gives it, the second half its converted
    // form. With dim 2, letters 0 and 1 are read and 2 and 3 are the conversion.
    L.resize(2 * dim);
    for (void *x = f->slots.firstTransX(f, it, s); x != nullptr; x = f->slots.nextTransX(f, it)) {
        f->slots.labelsX(f, L.data(), it);
        // Conversion comes before sorting because the merge compares letters of both sides as
        // numbers in the first operand's alphabet. Sorting by the second operand's own numbers
        // could leave the converted labels out of order.
        if (convert && r->same_alph == 0) {
            converts_labels_duf(L.data() + dim, L.data(), r);
            labels.insert(labels.end(), L.begin() + dim, L.begin() + 2 * dim);
        } else {
            labels.insert(labels.end(), L.begin(), L.begin() + dim);
        }
        targets.push_back(f->slots.arrStateX(f, it));
    }
    // Only indices are sorted; labels and targets stay where they were collected. Targets reached
    // by labels 7, 3, 5 give the order 1, 2, 0.
    order.resize(targets.size());
    std::iota(order.begin(), order.end(), 0u);
    const uint32_t *l = labels.data();
    // Operands that already list their transitions in label order skip the sort.
    if (!std::is_sorted(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            return std::lexicographical_compare(l + a * dim, l + (a + 1) * dim, l + b * dim, l + (b + 1) * dim);
        }))
        std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            return std::lexicographical_compare(l + a * dim, l + (a + 1) * dim, l + b * dim, l + (b + 1) * dim);
        });
}

void expand(dyn_union_record *r, uint32_t n)
{
    // The pair is copied, not referenced: state_of_pair appends to pairs.sides during the merge,
    // and a growing vector may move its elements.
    const auto [q1, q2] = r->pairs.sides[n];
    const uint32_t dim = r->dim;
    fso *cache = r->lazy.cache;
    r->labels1.clear();
    r->targets1.clear();
    r->order1.clear();
    r->labels2.clear();
    r->targets2.clear();
    r->order2.clear();
    if (q1 != DUF_ABSENT)
        collect_sorted(r, r->fso1, r->it1, q1, r->labels1, r->targets1, r->order1, false);
    if (q2 != DUF_ABSENT)
        collect_sorted(r, r->fso2, r->it2, q2, r->labels2, r->targets2, r->order2, true);
    // Merge by label vector: a label on one side goes on with the other side absent.
    size_t i = 0, j = 0;
    const size_t n1 = r->order1.size(), n2 = r->order2.size();
    // Side one with labels 3, 5 and side two with 5, 7 give three transitions: 3 to (t, absent), 5
    // to (t, u) and 7 to (absent, u). Each round consumes one entry of a side, or one of both when
    // the labels are equal, so a label repeated on one side is paired once and then goes on alone.
    while (i < n1 || j < n2) {
        const uint32_t *L1 = i < n1 ? &r->labels1[r->order1[i] * dim] : nullptr;
        const uint32_t *L2 = j < n2 ? &r->labels2[r->order2[j] * dim] : nullptr;
        int cmp;
        if (L1 == nullptr)
            cmp = 1;
        else if (L2 == nullptr)
            cmp = -1;
        else if (std::lexicographical_compare(L1, L1 + dim, L2, L2 + dim))
            cmp = -1;
        else if (std::lexicographical_compare(L2, L2 + dim, L1, L1 + dim))
            cmp = 1;
        else
            cmp = 0;
        uint32_t t1 = DUF_ABSENT, t2 = DUF_ABSENT;
        // On equal labels either pointer would do. When one side is exhausted its pointer is null
        // and cmp has selected the other, so L is never null here.
        const uint32_t *L = cmp <= 0 ? L1 : L2;
        if (cmp <= 0)
            t1 = r->targets1[r->order1[i++]];
        if (cmp >= 0)
            t2 = r->targets2[r->order2[j++]];
        const uint32_t target = state_of_pair(r, t1, t2);
        if (target != QV_NONE)
            cache->slots.addTrans(cache, n, L, target);
    }
}

// Asking for a type does not expand anything. State 0 is made on demand, while a number not yet
// reached by an expansion reads as type 0.
int32_t stateType_dyn_union(fso *f, uint32_t s)
{
    dyn_union_record *r = record_of(f);
    if (r->fso1 == nullptr)
        return 0;
    if (s == 0)
        create_first_state(r);
    fso *cache = r->lazy.cache;
    return s < cache->nb_states ? cache->slots.stateType(cache, s) : 0;
}

void *firstTransX_dyn_union(fso *f, void *t, uint32_t s)
{
    dyn_union_record *r = record_of(f);
    if (r->fso1 == nullptr)
        return nullptr;
    if (s == 0)
        create_first_state(r);
    // The cache says whether s still has to be built; a state already expanded goes straight to
    // the cache's own iteration. The bound is tested after the expansion, which may have added
    // states.
    if (begin_expansion_lazy_cache(&r->lazy, s) != 0)
        expand(r, s);
    fso *cache = r->lazy.cache;
    return s < cache->nb_states ? cache->slots.firstTransX(cache, t, s) : nullptr;
}

uint32_t spaceDim_dyn_union(fso *f) { return record_of(f)->dim; }
void resetXFSO_dyn_union(fso *f) { reset_dyn_union_fso(record_of(f)); }
void clear_dyn_union(fso *f) { clear_dyn_union_fso(record_of(f)); }

int write_dyn_union(fso *f, FILE *file)
{
    // The tag is written here and not by write_dyn_union_fso. The read slot does not read it back,
    // so whoever calls that slot must have consumed it.
    if (qv_write_int32_t(file, static_cast<int32_t>(FSO_DYN_UNION)) == 0)
        return 0;
    return write_dyn_union_fso(file, record_of(f));
}

void release_record(fso *f) { rm_dyn_union_fso(record_of(f), 0); }
void rmO_dyn_union(fso *f, int32_t owner) { release_fsobject(f, owner, release_record); }

int read_dyn_union(fso *f, FILE *file)
{
    // The new record is read completely before the old one is given back, so a failed read leaves
    // f as it was. The single use set below belongs to f, and the counts are unknown because
    // states appear as they are asked for.
    dyn_union_record *r = read_dyn_union_fso(file);
    if (r == nullptr)
        return 0;
    if (f->surface != nullptr)
        rm_dyn_union_fso(record_of(f), 0);
    r->count = 1;
    f->surface = r;
    f->nb_states = QV_NONE;
    f->nb_transitions = QV_NONE;
    f->type = FSO_DYN_UNION;
    return 1;
}

fso_slots dyn_union_slots()
{
    // Slots not replaced below, such as those that step an iterator and read its labels, keep the
    // shared lazy versions.
    fso_slots s = lazy_cache_slots();
    s.spaceDim = spaceDim_dyn_union;
    s.stateType = stateType_dyn_union;
    s.firstTransX = firstTransX_dyn_union;
    s.resetXFSO = resetXFSO_dyn_union;
    s.write = write_dyn_union;
    s.read = read_dyn_union;
    s.clear = clear_dyn_union;
    s.rmO = rmO_dyn_union;
    return s;
}

// give_back: the operands' uses go through their rmO; otherwise they are only uncounted
// (a construction that failed leaves them to its caller as it found them).
void free_record(dyn_union_record *r, bool give_back)
{
    // Iterators are freed through their operands, so this has to come before the operands are
    // dropped.
    if (r->it1 != nullptr)
        r->fso1->slots.freeTransX(r->fso1, r->it1);
    if (r->it2 != nullptr)
        r->fso2->slots.freeTransX(r->fso2, r->it2);
    free_lazy_cache(&r->lazy);
    drop_operand_lazy(r->fso1, give_back);
    drop_operand_lazy(r->fso2, give_back);
    free_d_string(r->text);
    delete r;
}

}  // namespace

dyn_union_record *init_dyn_union_fso(fso *fso1, fso *fso2, int unify, uint32_t reset_type, uint32_t reset_bound)
{
    if (QV_FAILED(fso1 != nullptr && fso2 != nullptr))
        return nullptr;
    const uint32_t d1 = fso1->slots.spaceDim(fso1), d2 = fso2->slots.spaceDim(fso2);
    if (plog != 0)
        qv_diag(QV_DIAG_PROGRESS, "init_dyn_union_fso(fso1(d:%d,s:%d),fso2(d:%d,s:%d),%s,%d)\n", static_cast<int>(d1),
                static_cast<int>(fso1->nb_states), static_cast<int>(d2), static_cast<int>(fso2->nb_states),
                reset_name_lazy_cache(reset_type, RESET_NAMES), static_cast<int>(reset_bound));
    if (d1 != d2 || d1 == 0) {
        QV_RAISE(QV_ERR_ERROR, "The lazy union needs two automata of the same band count (%u and %u)\n", d1, d2);
        return nullptr;
    }
    auto *r = new (std::nothrow) dyn_union_record{};
    if (r == nullptr) {
        QV_RAISE(QV_ERR_MEMORY, "init_dyn_union_fso: no memory for the record\n");
        return nullptr;
    }
    r->dim = d1;
    r->same_alph = 1;
    r->alph1.assign(d1, nullptr);
    r->alph2.assign(d1, nullptr);
    // The flag covers the whole label: one band left with different alphabets sets it to 0, and
    // then every band is converted. Two bands without an alphabet compare equal and do not count
    // as different.
    for (uint32_t b = 0; b < d1; b++) {
        alph_o *a1 = fso1->slots.getAlph != nullptr ? fso1->slots.getAlph(fso1, b) : nullptr;
        alph_o *a2 = fso2->slots.getAlph != nullptr ? fso2->slots.getAlph(fso2, b) : nullptr;
        if (a1 != a2) {
            if (unify == 0 || a1 == nullptr || unify_alph_o_for_fso(fso2, a1, b) == 0)
                r->same_alph = 0;
            else
                a2 = fso2->slots.getAlph(fso2, b);
        }
        // After a successful unification a2 has been read again, so the stored pointer is the
        // alphabet the second operand now has.
        r->alph1[b] = a1;
        r->alph2[b] = a2;
    }
    r->fso1 = fso1;
    r->fso2 = fso2;
    take_operand_lazy(fso1);
    take_operand_lazy(fso2);
    r->text = init_d_string(100);
    r->it1 = fso1->slots.getTransX(fso1);
    r->it2 = fso2->slots.getTransX(fso2);
    // The results are tested together, after both operands have been taken, so that free_record
    // can undo any partial construction; it skips iterators that were not obtained.
    if (init_lazy_cache(&r->lazy, init_fso_from_fso_model(fso1, 1), reset_type, reset_bound) == 0 ||
        r->text == nullptr || r->it1 == nullptr || r->it2 == nullptr) {
        free_record(r, false);
        return nullptr;
    }
    mark_cache_props(r);
    return r;
}

fso *dyn_union_fso_to_fso(dyn_union_record *r)
{
    if (QV_FAILED(r != nullptr))
        return nullptr;
    fso *f = wrap_fsobject_record(r, FSO_DYN_UNION, dyn_union_slots(), QV_NONE, QV_NONE, nullptr);
    // The use is counted once the wrapping has succeeded. A record with a nonzero owner tag is not
    // counted.
    if (f != nullptr && r->owner == 0)
        r->count++;
    return f;
}

fso *init_fso_dyn_union_fso()
{
    fso *f = init_fso();
    if (f == nullptr)
        return nullptr;
    f->slots = dyn_union_slots();
    f->type = FSO_DYN_UNION;
    return f;
}

fso *dyn_union_fso(fso *fso1, fso *fso2, int unify)
{
    return dyn_union_with_reset_type_fso(fso1, fso2, unify, RESET_FULL_DUF, QV_NONE);
}

fso *dyn_union_with_reset_type_fso(fso *fso1, fso *fso2, int unify, uint32_t reset_type, uint32_t reset_bound)
{
    dyn_union_record *r = init_dyn_union_fso(fso1, fso2, unify, reset_type, reset_bound);
    if (r == nullptr)
        return nullptr;
    fso *f = dyn_union_fso_to_fso(r);
    if (f == nullptr)
        free_record(r, false);
    return f;
}

dyn_union_record *dyn_union_of_fso(fso *f)
{
    return f != nullptr && f->type == FSO_DYN_UNION ? static_cast<dyn_union_record *>(f->surface) : nullptr;
}

void converts_labels_duf(uint32_t *out, const uint32_t *in, dyn_union_record *r)
{
    // Letters are handled independently and the text scratch is shared through the record, so two
    // conversions on one record must not overlap.
    for (uint32_t b = 0; b < r->dim; b++)
        out[b] = r->same_alph != 0 ? in[b] : convert_letter_lazy(r->alph2[b], r->alph1[b], r->text, in[b]);
}

void clear_dyn_union_fso(dyn_union_record *r)
{
    // Cache and pairs have to be emptied together or state n would no longer be pair n. State
    // numbers handed out earlier become meaningless, as number 5 may next stand for another pair;
    // only 0 keeps its pair.
    empty_lazy_cache(&r->lazy);
    r->lazy.resets++;
    clear_lazy_pairs(&r->pairs);
    mark_cache_props(r);
}

void reset_dyn_union_fso(dyn_union_record *r)
{
    // Unlike a clear, this may do nothing: the policy in the cache part decides, and built states
    // then stay usable.
    if (reset_due_lazy_cache(&r->lazy) != 0)
        clear_dyn_union_fso(r);
}

void rm_dyn_union_fso(dyn_union_record *r, int32_t owner)
{
    if (release_use_record(r, owner))
        free_record(r, true);
}

// Body layout (little-endian), after the int32 tag 623490:
//   the first operand, then the second, each with its tag (their own write slots)
//   int32   reset type
//   int32   reset bound        100000000 = none
//   int8    same-alphabet flag
int write_dyn_union_fso(FILE *file, const dyn_union_record *r)
{
    if (write_fso_stream(file, r->fso1) == 0 || write_fso_stream(file, r->fso2) == 0)
        return 0;
    qv_file_sink out(file);
    out.u32(r->lazy.reset_type);
    out.u32(r->lazy.reset_bound);
    out.u8(static_cast<uint8_t>(r->same_alph != 0 ? 1 : 0));
    return out.ok ? 1 : 0;
}

dyn_union_record *read_dyn_union_fso(FILE *file)
{
    fso *fso1 = nullptr, *fso2 = nullptr;
    if (read_operands_lazy(file, &fso1, &fso2) == 0)
        return nullptr;
    uint32_t reset_type = 0, bound = 0;
    uint8_t same = 0;
    {
        qv_file_source in(file);
        // Nine bytes are two 4-byte integers and the flag byte. From here until a record exists,
        // the operands read above must be released on failure.
        if (!in.need(9, "lazy union") || !in.u32(&reset_type) || !in.u32(&bound) || !in.u8(&same)) {
            rm_fsobject(fso2);
            rm_fsobject(fso1);
            return nullptr;   // the truncation error is raised
        }
    }
    // The stored flag serves as unify: 1 asks again for shared letters, while 0 leaves the
    // operands' alphabets as they were read. A failed construction does not release the operands,
    // so that is done here.
    dyn_union_record *r = init_dyn_union_fso(fso1, fso2, same != 0 ? 1 : 0, reset_type, bound);
    if (r == nullptr) {
        rm_fsobject(fso2);
        rm_fsobject(fso1);
    }
    return r;
}
