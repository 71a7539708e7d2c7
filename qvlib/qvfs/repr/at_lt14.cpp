// The compiled table automaton: compilation from any fso, the file body, the memory image
// and the fso slots. Every reader checks that the ranges rise within the transitions and
// that every target names a state, so walks check nothing.
#include "qvfs/repr/at_lt14.h"

#include <cstring>

#include "qvfs/core/fso.h"
#include "qvfs/core/fso_adapter.h"
#include "qvfs/core/fso_image.h"
#include "qvfs/core/props.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

constexpr char kCorrupt[] = "Corrupt AT_LT14 automaton: %s\n";
constexpr char kWhat[] = "AT_LT14 automaton";

// A request for zero entries still allocates one, so a null result can only mean that memory ran
// out, and an empty table passes the null tests of init_at_lt14 and table_fault. The count is
// 64-bit so that asking for states + 1 entries cannot wrap.
template <typename T> T *table(uint64_t n)
{
    return static_cast<T *>(qv_alloc0((n == 0 ? 1 : n) * sizeof(T)));
}

// Regrows *array to capacity entries keeping keep of them, the rest zeroed.
template <typename T> bool regrow(T **array, uint64_t keep, uint64_t capacity)
{
    // The old array is released only once the larger one exists, so a failed call leaves *array as
    // it was. capacity must be at least keep, since the copy does not compare the two.
    T *grown = table<T>(capacity);
    if (grown == nullptr)
        return false;
    if (*array != nullptr && keep > 0)
        memcpy(grown, *array, keep * sizeof(T));
    qv_free(*array);
    *array = grown;
    return true;
}

// For records whose arrays were allocated one by one. init_at_lt14 and the reader also use it on
// half-built records, which start zeroed, so a member not made yet is null.
void free_owned(at_lt14 *t)
{
    free_props(t->props);
    qv_free(t->byte_types);
    qv_free(t->int_types);
    qv_free(t->first_trans);
    qv_free(t->labels);
    qv_free(t->targets);
    qv_free(t);
}

// Returns null for a sound table, otherwise detail with the reason written into it. The tests
// build on one another: the array pointers, then both ends of first_trans, then the order between
// them. Ends of 0 and nb_transitions with no step down put every range inside labels and targets.
// With 3 states and 5 transitions, first_trans {0, 2, 2, 5} passes: state 0 has transitions 0 and
// 1, state 1 none, state 2 has 2 to 4.
const char *table_fault(const at_lt14 *t, char *detail, size_t size)
{
    if (t->first_trans == nullptr || (t->nb_transitions > 0 && (t->labels == nullptr || t->targets == nullptr)) ||
        (t->byte_types != nullptr && t->int_types != nullptr)) {
        snprintf(detail, size, "tables missing for %u states and %u transitions", t->nb_states, t->nb_transitions);
        return detail;
    }
    // With no states both tests read entry 0, so an empty table must also have no transitions.
    if (t->first_trans[0] != 0 || t->first_trans[t->nb_states] != t->nb_transitions) {
        snprintf(detail, size, "ranges from %u to %u for %u transitions", t->first_trans[0],
                 t->first_trans[t->nb_states], t->nb_transitions);
        return detail;
    }
    for (uint32_t s = 0; s < t->nb_states; s++)
        if (t->first_trans[s] > t->first_trans[s + 1]) {
            snprintf(detail, size, "the range of state %u ends before it starts", s);
            return detail;
        }
    // The cast lets one test cover both ends: a target of -1 becomes 4294967295 and is refused
    // like any other number from nb_states up.
    for (uint32_t i = 0; i < t->nb_transitions; i++)
        if (static_cast<uint32_t>(t->targets[i]) >= t->nb_states) {
            snprintf(detail, size, "target %u of transition %u in %u states", static_cast<uint32_t>(t->targets[i]), i,
                     t->nb_states);
            return detail;
        }
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Life cycle and compilation.

at_lt14 *init_at_lt14(uint32_t states, uint32_t transitions)
{
    if (states == QV_NONE)
        states = AT_LT14_DEFAULT_STATES;
    if (transitions == QV_NONE)
        transitions = AT_LT14_DEFAULT_TRANSITIONS;
    auto *t = static_cast<at_lt14 *>(qv_alloc0(sizeof(at_lt14)));
    if (t == nullptr)
        return nullptr;
    t->props = init_props(1);
    t->int_types = table<int32_t>(states);
    t->first_trans = table<uint32_t>(uint64_t{states} + 1);
    t->labels = table<uint8_t>(transitions);
    t->targets = table<int32_t>(transitions);
    t->state_capacity = states;
    t->trans_capacity = transitions;
    if (t->props == nullptr || t->int_types == nullptr || t->first_trans == nullptr || t->labels == nullptr ||
        t->targets == nullptr) {
        free_owned(t);
        return nullptr;
    }
    return t;
}

int adjust_to_size_at_lt14(at_lt14 *t, uint32_t n)
{
    if (n <= t->state_capacity)
        return 1;
    // first_trans needs one entry more than there are states, both in what is kept and in what is
    // asked for. If the type table then fails to grow, first_trans is already the larger array,
    // but its entries were copied and state_capacity still tells the old size, so the table stays
    // usable.
    bool ok = regrow(&t->first_trans, uint64_t{t->nb_states} + 1, uint64_t{n} + 1);
    if (ok && t->byte_types != nullptr)
        ok = regrow(&t->byte_types, t->nb_states, n);
    else if (ok && t->int_types != nullptr)
        ok = regrow(&t->int_types, t->nb_states, n);
    if (ok)
        t->state_capacity = n;
    return ok ? 1 : 0;
}

int adjust_to_trans_size_at_lt14(at_lt14 *t, uint32_t m)
{
    if (m <= t->trans_capacity)
        return 1;
    const bool ok = regrow(&t->labels, t->nb_transitions, m) && regrow(&t->targets, t->nb_transitions, m);
    if (ok)
        t->trans_capacity = m;
    return ok ? 1 : 0;
}

// Goes over the slots twice: the first pass counts the transitions so that the arrays are
// allocated once at their exact size, the second fills them. The transitions of a state keep the
// order in which the iterator gives them.
at_lt14 *fsobject_to_at_lt14(fso *f)
{
    if (QV_FAILED(f != nullptr))
        return nullptr;
    if (f->slots.spaceDim != nullptr && f->slots.spaceDim(f) != 1) {
        QV_RAISE(QV_ERR_ERROR, "AT_LT14 compiles one-band automata only (%u bands)\n", f->slots.spaceDim(f));
        return nullptr;
    }
    const uint32_t n = f->nb_states;
    uint64_t total = 0;
    {
        fso_trans_iterator it(f);
        if (!it.ok())
            return nullptr;
        for (uint32_t s = 0; s < n; s++)
            for (void *x = it.first(s); x != nullptr; x = it.next())
                total++;
    }
    if (total > UINT32_MAX - 1) {
        QV_RAISE(QV_ERR_ERROR, "AT_LT14 holds at most %u transitions\n", UINT32_MAX - 1);
        return nullptr;
    }
    at_lt14 *t = init_at_lt14(n, static_cast<uint32_t>(total));
    if (t == nullptr)
        return nullptr;
    fso_trans_iterator it(f);
    if (!it.ok()) {
        free_owned(t);
        return nullptr;
    }
    uint32_t placed = 0;
    for (uint32_t s = 0; s < n; s++) {
        t->int_types[s] = f->slots.stateType(f, s);
        t->first_trans[s] = placed;
        // The bound on placed keeps this pass inside the arrays even if f gives more transitions
        // than it did when they were counted.
        for (void *x = it.first(s); x != nullptr && placed < total; x = it.next()) {
            // Labels keep their low eight bits: 321 is stored as 65. seek_label narrows the label
            // it looks for in the same way.
            t->labels[placed] = static_cast<uint8_t>(f->slots.labelX(f, x, 0));
            t->targets[placed] = static_cast<int32_t>(f->slots.arrStateX(f, x));
            placed++;
        }
    }
    // The closing entry gives the last state an end as well, so that open_state can read
    // first_trans[s + 1] for every state.
    t->first_trans[n] = placed;
    t->nb_states = n;
    t->nb_transitions = placed;
    return t;
}

int use_8bit_state_types_at_lt14(at_lt14 *t)
{
    if (t->int_types == nullptr)
        return 1;
    // The byte table gets state_capacity entries, not nb_states, so the recorded capacity stays
    // true for it. Types keep their low eight bits: 258 becomes 2.
    auto *bytes = table<uint8_t>(t->state_capacity);
    if (bytes == nullptr)
        return 0;
    for (uint32_t s = 0; s < t->nb_states; s++)
        bytes[s] = static_cast<uint8_t>(t->int_types[s]);
    qv_free(t->int_types);
    // Clearing the pointer keeps to one type table at a time. table_fault refuses a record with
    // both, and free_owned would free the old array again.
    t->int_types = nullptr;
    t->byte_types = bytes;
    return 1;
}

void clear_at_lt14(at_lt14 *t)
{
    clear_props(t->props);
    t->nb_states = 0;
    t->nb_transitions = 0;
    // With no states this entry is also the closing one and must equal nb_transitions, which is
    // now 0. The arrays and their capacities stay for the next filling.
    t->first_trans[0] = 0;
}

void free_at_lt14(at_lt14 *t)
{
    if (t == nullptr)
        return;
    if (t->owner != -1) {
        free_owned(t);
        return;
    }
    // Owner -1: the arrays lie in a mapped image; only the relocated heads are ours.
    if (!t->in_region) {
        rm_client_shmem_props(t->props);
        qv_free(t);
    }
}

void rm_at_lt14(at_lt14 *t, int32_t owner)
{
    if (t == nullptr)
        return;
    if (t->count < 2)
        free_at_lt14(t);
    else if (t->owner == owner)
        t->count--;
}

// Byte types come back as 0 to 255. A negative int32 type comes back as a large unsigned number,
// which stateType_at_lt14 casts back.
uint32_t state_type_at_lt14(const at_lt14 *t, uint32_t s)
{
    if (s >= t->nb_states)
        return 0;
    if (t->byte_types != nullptr)
        return t->byte_types[s];
    return t->int_types != nullptr ? static_cast<uint32_t>(t->int_types[s]) : 0;
}

// ---------------------------------------------------------------------------------------
// Body: see the header.

int write_at_lt14(FILE *file, const at_lt14 *t)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(t != nullptr))
        return 0;
    qv_file_sink out(file);
    out.i32(AT_LT14_OBJECT_HEADER);
    out.i32(AT_LT14_TYPE);
    // write_props writes to the FILE itself, between two runs of the sink, so the sink's state is
    // tested before it. The fields after it are judged by the one test of out.ok at the end.
    if (!out.ok || write_props(file, t->props) == 0)
        return 0;
    out.u32(t->nb_states);
    out.u32(t->nb_transitions);
    out.i32(t->byte_types != nullptr ? 1 : 0);
    if (t->byte_types != nullptr)
        out.bytes(t->byte_types, t->nb_states);
    out.i32(t->int_types != nullptr ? 1 : 0);
    if (t->int_types != nullptr)
        out.words(t->int_types, t->nb_states);
    out.words(t->first_trans, uint64_t{t->nb_states} + 1);
    out.bytes(t->labels, t->nb_transitions);
    out.words(t->targets, t->nb_transitions);
    return out.ok ? 1 : 0;
}

namespace {

// The bytes are asked for before the memory, so a count larger than what follows in the file is
// refused without a large allocation. *into is set before the block is read: on a later failure
// the array hangs in the record and refuse_read frees it. Decoding value by value makes the result
// independent of the byte order of the host.
template <typename T> bool read_values(qv_file_source &in, uint64_t n, T **into)
{
    if (!in.need(n * sizeof(T), kWhat))
        return false;
    *into = table<T>(n);
    if (*into == nullptr)
        return false;
    if (n == 0)
        return true;
    auto *raw = static_cast<unsigned char *>(qv_read_block(in, n * sizeof(T)));
    if (raw == nullptr)
        return false;
    for (uint64_t i = 0; i < n; i++)
        (*into)[i] = static_cast<T>(qv_decode_le(raw + sizeof(T) * i, sizeof(T)));
    qv_free(raw);
    return true;
}

at_lt14 *refuse_read(at_lt14 *t)
{
    free_owned(t);
    return nullptr;
}

}  // namespace

at_lt14 *read_at_lt14(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    int32_t header = 0, type = 0;
    {
        qv_file_source in(file);
        if (!in.need(8, kWhat) || !in.i32(&header) || !in.i32(&type))
            return nullptr;
    }
    if (type != AT_LT14_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect object type\n");
        return nullptr;
    }
    auto *t = static_cast<at_lt14 *>(qv_alloc0(sizeof(at_lt14)));
    if (t == nullptr)
        return nullptr;
    t->props = read_props(file);
    if (t->props == nullptr)
        return refuse_read(t);
    qv_file_source in(file);
    uint32_t n = 0, m = 0;
    int32_t has_bytes = 0, has_ints = 0;
    if (!in.need(12, kWhat) || !in.u32(&n) || !in.u32(&m) || !in.i32(&has_bytes))
        return refuse_read(t);
    // A flag other than 1 means that the table is absent and that no entries follow for it. If
    // both flags are 1 both tables are read, and table_fault then refuses the record.
    if (has_bytes == 1 && !read_values(in, n, &t->byte_types))
        return refuse_read(t);
    if (!in.need(4, kWhat) || !in.i32(&has_ints))
        return refuse_read(t);
    if (has_ints == 1 && !read_values(in, n, &t->int_types))
        return refuse_read(t);
    if (!read_values(in, uint64_t{n} + 1, &t->first_trans) || !read_values(in, m, &t->labels) ||
        !read_values(in, m, &t->targets))
        return refuse_read(t);
    // The counts are stored only after arrays of these very sizes exist, because table_fault uses
    // them as its bounds.
    t->nb_states = t->state_capacity = n;
    t->nb_transitions = t->trans_capacity = m;
    char detail[160];
    if (table_fault(t, detail, sizeof detail) != nullptr) {
        QV_RAISE(QV_ERR_ERROR, kCorrupt, detail);
        return refuse_read(t);
    }
    return t;
}

int assert_struct_at_lt14(at_lt14 *t)
{
    // The check goes through the fso slots, so the table is wrapped for its duration. If wrapping
    // fails, the check is skipped and the result is still 1.
    fso *f = at_lt14_to_fsobject(t);
    if (f != nullptr) {
        assert_struct_fsobject(f);
        free_fso_surface(&f);
    }
    return 1;
}

// ---------------------------------------------------------------------------------------
// Memory image.

namespace {

// These functions give the size of each array from the counts alone, even for a null table, so
// presence has to be told by the pointer. With 3 states and 5 transitions they give 3, 12, 16, 5
// and 20 bytes.
uint64_t byte_types_bytes(const at_lt14 *t)
{
    return t->nb_states;
}
uint64_t int_types_bytes(const at_lt14 *t)
{
    return 4 * uint64_t{t->nb_states};
}
uint64_t first_trans_bytes(const at_lt14 *t)
{
    return 4 * (uint64_t{t->nb_states} + 1);
}
uint64_t labels_bytes(const at_lt14 *t)
{
    return t->nb_transitions;
}
uint64_t targets_bytes(const at_lt14 *t)
{
    return 4 * uint64_t{t->nb_transitions};
}

const image_field<at_lt14> kImageFields[] = {
    image_props_field<at_lt14>(offsetof(at_lt14, props)),
    image_array<at_lt14>(offsetof(at_lt14, byte_types), byte_types_bytes),
    image_array<at_lt14>(offsetof(at_lt14, int_types), int_types_bytes),
    image_array<at_lt14>(offsetof(at_lt14, first_trans), first_trans_bytes),
    image_array<at_lt14>(offsetof(at_lt14, labels), labels_bytes),
    image_array<at_lt14>(offsetof(at_lt14, targets), targets_bytes),
};

// An image holds only the entries in use, so spare capacity is not carried over: a table made for
// 1000 states that holds 3 gets 3 in both fields.
void fill_head(at_lt14 *head, const at_lt14 *t)
{
    head->nb_states = head->state_capacity = t->nb_states;
    head->nb_transitions = head->trans_capacity = t->nb_transitions;
}

}  // namespace

uint64_t mem_at_lt14(const at_lt14 *t)
{
    return mem_image_fields(t, kImageFields);
}

uint64_t serialize_at_lt14(void *buffer, const at_lt14 *t)
{
    return serialize_image_fields(buffer, t, kImageFields, {fill_head});
}

uint64_t serialize_to_file_at_lt14(FILE *file, const at_lt14 *t)
{
    return serialize_to_file_image_fields(file, t, kImageFields, {fill_head});
}

// Relocates into a local head and allocates the record only after the checks, so a refusal leaves
// no record behind. The pool decides where the record comes from and whether refuse releases the
// props, which it does only without a pool.
at_lt14 *offset_pointers_at_lt14_with_plmr(const void *image, const image_extent *extent, plmr *pool)
{
    at_lt14 head;
    auto refuse = [&head, pool]() -> at_lt14 * {
        if (pool == nullptr)
            rm_client_shmem_props(head.props);
        return nullptr;
    };
    if (!relocate_image_record(extent, static_cast<const at_lt14 *>(image), &head, pool, kImageFields))
        return refuse();
    char detail[160];
    if (head.props == nullptr || table_fault(&head, detail, sizeof detail) != nullptr) {
        image_corrupt(extent);
        return refuse();
    }
    auto *t = static_cast<at_lt14 *>(pool != nullptr ? plmr_alloc(pool, sizeof(at_lt14)) : qv_alloc(sizeof(at_lt14)));
    if (t == nullptr)
        return refuse();
    memcpy(static_cast<void *>(t), &head, sizeof head);
    // These three replace whatever the image had stored. Owner -1 makes free_at_lt14 leave the
    // arrays alone and makes the slots that change types, labels or targets do nothing.
    t->count = 0;
    t->owner = -1;
    t->in_region = pool != nullptr ? 1 : 0;
    return t;
}

at_lt14 *offset_pointers_at_lt14(const void *image, const image_extent *extent)
{
    return offset_pointers_at_lt14_with_plmr(image, extent, nullptr);
}

// ---------------------------------------------------------------------------------------
// The fso slots. A transition iterator is 12 bytes: the state, the current index and one
// past the state's last index (QV_NONE in all three for a state without transitions).

namespace {

struct lt14_transition {
    uint32_t state;
    uint32_t current;
    uint32_t end;
};
static_assert(sizeof(lt14_transition) == 12);

at_lt14 *table_of(fso *f)
{
    return static_cast<at_lt14 *>(f->surface);
}

lt14_transition *handle_of(void *t)
{
    return static_cast<lt14_transition *>(t);
}

int32_t stateType_at_lt14(fso *f, uint32_t s)
{
    return static_cast<int32_t>(state_type_at_lt14(table_of(f), s));
}

void setStateType_at_lt14(fso *f, uint32_t s, int32_t v)
{
    at_lt14 *t = table_of(f);
    if (s >= t->nb_states || t->owner == -1)
        return;   // a mapped image is read-only
    if (t->byte_types != nullptr)
        t->byte_types[s] = static_cast<uint8_t>(v);
    else if (t->int_types != nullptr)
        t->int_types[s] = v;
}

alph_o *getAlph_at_lt14(fso *, uint32_t)
{
    return nullptr;   // labels are bare bytes: the table holds no alphabet
}

uint32_t sizeTransX_at_lt14(fso *)
{
    return sizeof(lt14_transition);
}

void *getTransX_at_lt14(fso *)
{
    return qv_alloc0(sizeof(lt14_transition));
}

void freeTransX_at_lt14(fso *, void *t)
{
    qv_free(t);
}

// Puts h on the first transition of s. On failure h holds QV_NONE, which both next functions test
// for, so calling them after a failed first gives null again.
bool open_state(const at_lt14 *a, lt14_transition *h, uint32_t s)
{
    if (s >= a->nb_states || a->first_trans[s] == a->first_trans[s + 1]) {
        h->state = h->current = h->end = QV_NONE;
        return false;
    }
    h->state = s;
    h->current = a->first_trans[s];
    h->end = a->first_trans[s + 1];
    return true;
}

void *firstTransX_at_lt14(fso *f, void *t, uint32_t s)
{
    return open_state(table_of(f), handle_of(t), s) ? t : nullptr;
}

void *nextTransX_at_lt14(fso *, void *t)
{
    lt14_transition *h = handle_of(t);
    // In a range from 4 with end 7, current goes 4, 5, 6. The next call gives null and leaves
    // current at 6, so the last transition can still be read.
    if (h->current == QV_NONE || h->current + 1 >= h->end)
        return nullptr;
    h->current++;
    return t;
}

// Labels need no order within a state, since they are scanned one by one. A miss leaves current at
// h->end, so after a failed search, unlike after nextTransX_at_lt14, h names no transition of the
// state.
void *seek_label(const at_lt14 *a, lt14_transition *h, uint32_t l)
{
    for (; h->current < h->end; h->current++)
        if (a->labels[h->current] == static_cast<uint8_t>(l))
            return h;
    return nullptr;
}

void *firstTransLetX_at_lt14(fso *f, void *t, uint32_t s, uint32_t l, uint32_t)
{
    const at_lt14 *a = table_of(f);
    return open_state(a, handle_of(t), s) ? seek_label(a, handle_of(t), l) : nullptr;
}

void *nextTransLetX_at_lt14(fso *f, void *t, uint32_t l, uint32_t)
{
    lt14_transition *h = handle_of(t);
    if (h->current == QV_NONE || h->current >= h->end)
        return nullptr;
    h->current++;
    return seek_label(table_of(f), h, l);
}

// The index is not checked here or in arrStateX_at_lt14: t must be an iterator that the last first
// or next call returned.
uint32_t labelX_at_lt14(fso *f, void *t, uint32_t)
{
    return table_of(f)->labels[handle_of(t)->current];
}

void labelsX_at_lt14(fso *f, uint32_t *L, void *t)
{
    L[0] = labelX_at_lt14(f, t, 0);
}

uint32_t arrStateX_at_lt14(fso *f, void *t)
{
    return static_cast<uint32_t>(table_of(f)->targets[handle_of(t)->current]);
}

void chgLabelX_at_lt14(fso *f, void *t, uint32_t, uint32_t l)
{
    if (table_of(f)->owner != -1)
        table_of(f)->labels[handle_of(t)->current] = static_cast<uint8_t>(l);
}

void chgArrStateX_at_lt14(fso *f, void *t, uint32_t s)
{
    at_lt14 *a = table_of(f);
    if (a->owner != -1 && s < a->nb_states)   // a target past the states would send walks out
        a->targets[handle_of(t)->current] = static_cast<int32_t>(s);
}

int write_slot_at_lt14(fso *f, FILE *file)
{
    qv_file_sink out(file);
    // The tag goes out ahead of the body, which repeats it: 9997, 106, 9997. read_slot_at_lt14
    // starts at the 106, so this leading tag must be consumed before it is called.
    out.i32(AT_LT14_TYPE);
    return out.ok && write_at_lt14(file, table_of(f)) != 0 ? 1 : 0;
}

int read_slot_at_lt14(fso *f, FILE *file)
{
    at_lt14 *t = read_at_lt14(file);
    if (t == nullptr)
        return 0;
    return take_read_surface_fso(f, t, rm_at_lt14, static_cast<uint32_t>(AT_LT14_TYPE), t->nb_states,
                                 t->nb_transitions);
}

// Gives up a use under owner 0, the owner for which wrapping took one. A table with another owner
// and two or more uses is left as it is.
void release_table(fso *f)
{
    if (f->surface != nullptr)
        rm_at_lt14(table_of(f), 0);
}

void rmO_at_lt14(fso *f, int32_t owner)
{
    release_fsobject(f, owner, release_table);
}

struct props *props_at_lt14(fso *f)
{
    return table_of(f)->props;
}

uint64_t memFSO_at_lt14(fso *f)
{
    return memO_at_lt14(f);
}

uint64_t serializeFSO_at_lt14(fso *f, void *place)
{
    return serializeO_at_lt14(f, place);
}

// The entries only change types, labels and targets in place. None adds a state or transition,
// which would mean moving the arrays and all later ranges.
const fso_slots at_lt14_slots = {
    .spaceDim = fso_constant<uint32_t{1}>,
    .stateType = stateType_at_lt14,
    .setStateType = setStateType_at_lt14,
    .sizeTransX = sizeTransX_at_lt14,
    .getTransX = getTransX_at_lt14,
    .freeTransX = freeTransX_at_lt14,
    .firstTransX = firstTransX_at_lt14,
    .nextTransX = nextTransX_at_lt14,
    .firstTransLetX = firstTransLetX_at_lt14,
    .nextTransLetX = nextTransLetX_at_lt14,
    .labelsX = labelsX_at_lt14,
    .labelX = labelX_at_lt14,
    .arrStateX = arrStateX_at_lt14,
    .chgArrStateX = chgArrStateX_at_lt14,
    .chgLabelX = chgLabelX_at_lt14,
    .getAlph = getAlph_at_lt14,
    .write = write_slot_at_lt14,
    .read = read_slot_at_lt14,
    .rmO = rmO_at_lt14,
    .freeSurface = free_fso_record,
    .props = props_at_lt14,
    .directAccess = fso_constant<int{0}>,
    .consecutiveStates = fso_constant<int{1}>,
    .memFSO = memFSO_at_lt14,
    .serializeFSO = serializeFSO_at_lt14,
};

}  // namespace

// The object has its slots but no table yet. Slots that go to the surface need one first, from the
// read slot or from relocation.
fso *init_fso_at_lt14()
{
    fso *f = init_fso();
    if (f == nullptr)
        return nullptr;
    f->slots = at_lt14_slots;
    f->type = static_cast<uint32_t>(AT_LT14_TYPE);
    return f;
}

fso *at_lt14_to_fsobject(at_lt14 *t)
{
    if (QV_FAILED(t != nullptr))
        return nullptr;
    return wrap_fsobject(t, static_cast<uint32_t>(AT_LT14_TYPE), at_lt14_slots, t->nb_states, t->nb_transitions);
}

uint64_t memO_at_lt14(fso *f)
{
    return mem_fso_image(f, mem_at_lt14(table_of(f)));
}

uint64_t serializeO_at_lt14(fso *f, void *buffer)
{
    return serialize_fso_image(f, buffer, [](void *place, const void *surface) {
        return serialize_at_lt14(place, static_cast<const at_lt14 *>(surface));
    });
}

fso *offset_pointersFSO_at_lt14(const void *image, const image_extent *extent, plmr *pool)
{
    return relocate_fso_image(image, extent, pool, static_cast<uint32_t>(AT_LT14_TYPE), init_fso_at_lt14,
                              [](const void *place, const image_extent *where, plmr *region) -> void * {
                                  return offset_pointers_at_lt14_with_plmr(place, where, region);
                              },
                              [](const void *surface, uint32_t *nb_states, uint32_t *nb_transitions) {
                                  const auto *t = static_cast<const at_lt14 *>(surface);
                                  *nb_states = t->nb_states;
                                  *nb_transitions = t->nb_transitions;
                              });
}
