// The fso record: empty records, forwarding to the slots, the old-interface shims, release
// of a record apart from its representation, the consistency checks and the kinds registry.
#include "qvfs/core/fso.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"

// Filled at start-up by the libraries' registration calls; read without a lock afterwards.
static constinit kind_registry<fso_constructor, fso_relocator, KIND_REGISTRY_CAPACITY, fso_kind_facts>
    registered_kinds({
        .unknown = "Unknown subobject type\n",
        .duplicate = "fso kind %u is already registered.",
        .full = "Too many fso kinds.",
    });

// ---------------------------------------------------------------------------------------
// Empty records.

// Serials start at 1: a record made elsewhere (zeroed) has 0, which names no record.
static std::atomic<uint64_t> next_fso_serial{1};

fso *init_fso_with_plmr(plmr *pool)
{
    void *memory = pool != nullptr ? plmr_alloc(pool, sizeof(fso)) : qv_alloc(sizeof(fso));
    if (memory == nullptr)
        return nullptr;   // memory error already raised
    fso *f = new (memory) fso{};
    f->serial = next_fso_serial.fetch_add(1, std::memory_order_relaxed);
    return f;
}

fso *init_fso()
{
    return init_fso_with_plmr(nullptr);
}

// ---------------------------------------------------------------------------------------
// Forwarding.

uint32_t addState_fsobject(fso *f)
{
    return f->slots.addState(f);
}

void addTrans_fsobject(fso *f, uint32_t s, const uint32_t *L, uint32_t target)
{
    f->slots.addTrans(f, s, L, target);
}

uint32_t arrStateX_fsobject(fso *f, void *t)
{
    return f->slots.arrStateX(f, t);
}

void clear_fsobject(fso *f)
{
    f->slots.clear(f);
}

void *firstTransX_fsobject(fso *f, void *t, uint32_t s)
{
    return f->slots.firstTransX(f, t, s);
}

void freeTransX_fsobject(fso *f, void *t)
{
    f->slots.freeTransX(f, t);
}

alph_o *getAlph_fsobject(fso *f, uint32_t b)
{
    return f->slots.getAlph(f, b);
}

void *getTransX_fsobject(fso *f)
{
    return f->slots.getTransX(f);
}

void labelsX_fsobject(fso *f, uint32_t *L, void *t)
{
    f->slots.labelsX(f, L, t);
}

void *nextTransX_fsobject(fso *f, void *t)
{
    return f->slots.nextTransX(f, t);
}

void setStateType_fsobject(fso *f, uint32_t s, int32_t v)
{
    f->slots.setStateType(f, s, v);
}

uint32_t spaceDim_fsobject(fso *f)
{
    return f->slots.spaceDim(f);
}

void stateLabel_fsobject(fso *f, d_string *ds, uint32_t s)
{
    f->slots.stateLabel(f, ds, s);
}

int32_t stateType_fsobject(fso *f, uint32_t s)
{
    return f->slots.stateType(f, s);
}

void setFinalTypes_fsobject(fso *f, int32_t v)
{
    const uint32_t n = nbStates_fsobject(f);
    for (uint32_t s = 0; s < n; s++)
        if (f->slots.stateType(f, s) != 0)
            f->slots.setStateType(f, s, v);
}

uint32_t nbStates_fsobject(const fso *f)
{
    return f->nb_states;
}

int write_fsobject(fso *f, FILE *file)
{
    if (f == nullptr)
        return 1;
    return f->slots.write(f, file);
}

void rm_fsobject(fso *f)
{
    if (f == nullptr || f->slots.rmO == nullptr)
        return;
    f->slots.rmO(f, 0);
}

// ---------------------------------------------------------------------------------------
// Old-interface shims. The flags are atomic so that concurrent first calls stay defined;
// each still warns once per process.

static const char deprecated_text[] =
    "Using deprecated FSOBJECT function %s at %s:%d. Recommend using the extended FSOBJECT interface instead.";

static std::atomic<bool> warned_first_trans{false};
static std::atomic<bool> warned_next_trans{false};

static void warn_once(std::atomic<bool> &warned, const char *name, const char *file, int line)
{
    if (!warned.exchange(true, std::memory_order_relaxed))
        QV_RAISE(QV_ERR_WARNING, deprecated_text, name, file != nullptr ? file : "", line);
}

uint32_t _deprecated_FSO_firstTrans(fso *f, uint32_t s, const char *file, int line)
{
    warn_once(warned_first_trans, "FSO_firstTrans", file, line);
    return f->slots.firstTrans(f, s);
}

uint32_t _deprecated_FSO_nextTrans(fso *f, uint32_t h, const char *file, int line)
{
    warn_once(warned_next_trans, "FSO_nextTrans", file, line);
    return f->slots.nextTrans(f, h);
}

// ---------------------------------------------------------------------------------------
// Old-interface traversal served over the X slots.
//
// Handle layout (32 bits): the top 5 bits hold w, the bit width of the state number; the
// next w bits the state; the remaining 27 - w bits the place of the transition among the
// state's, plus 1, so that no handle is 0. The state alone sets the split, so a handle keeps
// its meaning while a lazy automaton grows.
//
// A handle names its transition by itself; each thread also keeps, per state, the X cursor
// standing on the last transition it handed out, so that the next step, label and target
// cost one X call. Kept cursors live in the thread, never in the automaton: a loaded
// automaton stays read-only and shared. A cursor is used only for the automaton, the
// representation and the counts it was made over; any other handle is found again by a
// pass over its state's transitions. The automaton is known by its record's serial, not its
// address: a record freed and another made in its memory must not inherit the cursor.

namespace {

constexpr uint32_t HANDLE_STATE_AND_PLACE_BITS = 27;
constexpr uint32_t KEPT_CURSORS = 32;        // states whose cursor a thread keeps at once
constexpr uint32_t KEPT_CURSOR_BYTES = 64;   // a larger X cursor (sizeTransX) is not kept

struct old_handle {
    uint32_t state;
    uint32_t place;   // 0 for the state's first transition
};

struct kept_cursor {
    uint64_t serial;               // the record's; 0: the place is free
    const void *surface;           // the record as it stood: another representation or count
    uint32_t nb_states;            // drops the cursor
    uint32_t nb_transitions;
    uint32_t handle;               // the transition the cursor stands on
    alignas(8) unsigned char bytes[KEPT_CURSOR_BYTES];
};

thread_local kept_cursor kept_cursors[KEPT_CURSORS];

uint32_t bit_width_of(uint32_t v)
{
    uint32_t w = 0;
    for (; v != 0; v >>= 1)
        w++;
    return w;
}

uint32_t handle_of(uint32_t s, uint32_t place)
{
    const uint32_t w = bit_width_of(s);
    const uint32_t place_bits = w < HANDLE_STATE_AND_PLACE_BITS ? HANDLE_STATE_AND_PLACE_BITS - w : 0;
    if (place_bits == 0 || place + 1 >= (uint32_t{1} << place_bits)) {
        QV_RAISE(QV_ERR_ERROR, "Transition %u of state %u has no handle of the old interface\n", place, s);
        return 0;
    }
    return w << HANDLE_STATE_AND_PLACE_BITS | s << place_bits | (place + 1);
}

old_handle decode_handle(uint32_t h)
{
    const uint32_t w = h >> HANDLE_STATE_AND_PLACE_BITS;
    const uint32_t rest = h & ((uint32_t{1} << HANDLE_STATE_AND_PLACE_BITS) - 1);
    const uint32_t place_bits = w < HANDLE_STATE_AND_PLACE_BITS ? HANDLE_STATE_AND_PLACE_BITS - w : 0;
    if (h == 0 || w > HANDLE_STATE_AND_PLACE_BITS || place_bits == 0)
        return {QV_NONE, 0};
    const uint32_t place = rest & ((uint32_t{1} << place_bits) - 1);
    if (place == 0)
        return {QV_NONE, 0};
    return {rest >> place_bits, place - 1};
}

// Whether s may be handed to the X slots. A kind that numbers its states other than 0 to
// nb_states - 1 (bases, sparse numbers: consecutiveStates gives 0) checks its states
// itself; for the others, lazy ones included, the record's count bounds them.
bool state_asked_of_x(fso *f, uint32_t s)
{
    const bool numbered_apart = f->slots.consecutiveStates != nullptr && f->slots.consecutiveStates(f) == 0;
    return numbered_apart || s < f->nb_states;
}

kept_cursor &kept_for(uint32_t s)
{
    return kept_cursors[(s * 2654435761u) >> 27];   // 32 places: the top 5 bits of a Fibonacci hash
}
static_assert(KEPT_CURSORS == 32);

// A record of serial 0 (not made by init_fso_with_plmr) is never matched: each of its
// handles is found again by a pass.
bool keeps(const kept_cursor &k, const fso *f, uint32_t h)
{
    return k.serial != 0 && k.serial == f->serial && k.handle == h && k.surface == f->surface &&
           k.nb_states == f->nb_states && k.nb_transitions == f->nb_transitions;
}

// The X cursor of s on place, in its state's kept place (or in out, for a cursor too large
// to keep); null when the state has no transition there, is not one, or without memory.
// The X slots work in a local copy, stored only once they return: a slot that walks
// another automaton through this interface may reuse the same kept place meanwhile.
class cursor_at_handle {
public:
    cursor_at_handle(fso *f, uint32_t h) : f_(f), at_(decode_handle(h)), size_(f->slots.sizeTransX(f))
    {
        if (at_.state == QV_NONE || !state_asked_of_x(f, at_.state))
            return;
        if (size_ > KEPT_CURSOR_BYTES) {
            big_ = std::make_unique<fso_trans_iterator>(f);
            if (big_->ok())
                x_ = walk_to(big_->get(), at_.state, at_.place);
            return;
        }
        kept_cursor &k = kept_for(at_.state);
        if (keeps(k, f, h)) {
            x_ = k.bytes;
            return;
        }
        alignas(8) unsigned char local[KEPT_CURSOR_BYTES];
        if (walk_to(local, at_.state, at_.place) != nullptr)
            x_ = keep(local, h);
    }
    void *get() const { return x_; }

    // Moves the cursor to the state's next transition: its handle, or 0 when there is none.
    uint32_t step()
    {
        if (x_ == nullptr)
            return 0;
        if (big_ != nullptr)
            return f_->slots.nextTransX(f_, x_) != nullptr ? handle_of(at_.state, at_.place + 1) : 0;
        alignas(8) unsigned char local[KEPT_CURSOR_BYTES];
        std::memcpy(local, x_, size_);
        void *answer = f_->slots.nextTransX(f_, local);
        const uint32_t next = answer != nullptr ? handle_of(at_.state, at_.place + 1) : 0;
        if (next == 0) {
            kept_for(at_.state).serial = 0;
            return 0;
        }
        std::memcpy(local, answer, size_);   // a slot may answer with a cursor of its own
        x_ = keep(local, next);
        at_.place++;
        return next;
    }

    // The state's first transition into its kept place: its handle, or 0.
    static uint32_t first(fso *f, uint32_t s)
    {
        if (!state_asked_of_x(f, s))
            return 0;
        const uint32_t size = f->slots.sizeTransX(f);
        if (size > KEPT_CURSOR_BYTES) {
            fso_trans_iterator t(f);
            return t.ok() && t.first(s) != nullptr ? handle_of(s, 0) : 0;
        }
        alignas(8) unsigned char local[KEPT_CURSOR_BYTES];
        void *answer = f->slots.firstTransX(f, local, s);
        const uint32_t h = answer != nullptr ? handle_of(s, 0) : 0;
        if (h == 0)
            return 0;
        cursor_at_handle c(f, s, size);
        std::memcpy(local, answer, size);
        c.keep(local, h);
        return h;
    }

private:
    cursor_at_handle(fso *f, uint32_t s, uint32_t size) : f_(f), at_{s, 0}, size_(size) {}

    void *walk_to(void *t, uint32_t s, uint32_t place)
    {
        void *x = f_->slots.firstTransX(f_, t, s);
        for (uint32_t i = 0; x != nullptr && i < place; i++)
            x = f_->slots.nextTransX(f_, x);
        if (x != nullptr && x != t)
            std::memcpy(t, x, size_);
        return x != nullptr ? t : nullptr;
    }

    void *keep(const unsigned char *local, uint32_t h)
    {
        kept_cursor &k = kept_for(at_.state);
        std::memcpy(k.bytes, local, size_);
        k.serial = f_->serial;
        k.surface = f_->surface;
        k.nb_states = f_->nb_states;
        k.nb_transitions = f_->nb_transitions;
        k.handle = h;
        return k.bytes;
    }

    fso *f_;
    old_handle at_;
    uint32_t size_;
    std::unique_ptr<fso_trans_iterator> big_;
    void *x_ = nullptr;
};

}  // namespace

uint32_t firstTrans_fsobject(fso *f, uint32_t s)
{
    if (f->slots.firstTrans != nullptr)
        return f->slots.firstTrans(f, s);
    return cursor_at_handle::first(f, s);
}

uint32_t nextTrans_fsobject(fso *f, uint32_t h)
{
    if (f->slots.firstTrans != nullptr)
        return f->slots.nextTrans(f, h);
    return cursor_at_handle(f, h).step();
}

uint32_t label_fsobject(fso *f, uint32_t h, uint32_t b)
{
    if (f->slots.firstTrans != nullptr)
        return f->slots.label(f, h, b);
    const cursor_at_handle c(f, h);
    return c.get() != nullptr ? f->slots.labelX(f, c.get(), b) : 0;
}

void labels_fsobject(fso *f, uint32_t *L, uint32_t h)
{
    if (f->slots.firstTrans != nullptr) {
        f->slots.labels(f, L, h);
        return;
    }
    const cursor_at_handle c(f, h);
    if (c.get() != nullptr)
        f->slots.labelsX(f, L, c.get());
}

uint32_t arrState_fsobject(fso *f, uint32_t h)
{
    if (f->slots.firstTrans != nullptr)
        return f->slots.arrState(f, h);
    const cursor_at_handle c(f, h);
    return c.get() != nullptr ? f->slots.arrStateX(f, c.get()) : QV_NONE;
}

// ---------------------------------------------------------------------------------------
// Release.

void free_fso_record(fso *f)
{
    if (f == nullptr)
        return;
    const int32_t owner = f->owner;
    rm_alph_o(f->alph0, owner);
    rm_alph_o(f->alph1, owner);
    free_d_string(f->state_names);
    qv_free(f);
}

void free_fso_surface(fso **f)
{
    if (QV_FAILED(f != nullptr) || *f == nullptr)
        return;
    fso *record = *f;
    // A lazy kind's rmO has given its representation back before the record comes here. A
    // tag of no row, or of a row that says neither, leaves everything as it was: the shell
    // cannot tell what the record holds. A program that registered no kinds at all has no
    // give-back to call: the record goes alone.
    const fso_kind *kind = registered_kinds.find(record->type);
    const bool known = kind != nullptr ? kind->facts.give_back != nullptr || kind->facts.lazy
                                       : registered_kinds.rows().empty();
    if (!known) {
        QV_RAISE(QV_ERR_ERROR, "Unknown underlying object type (%u)\n", record->type);
        return;
    }
    if (kind != nullptr && kind->facts.give_back != nullptr && record->surface != nullptr)
        kind->facts.give_back(record->surface);
    if (record->slots.freeSurface != nullptr)
        record->slots.freeSurface(record);
    else
        free_fso_record(record);
    *f = nullptr;
}

fso *wrap_fsobject_record(void *surface, uint32_t type, const fso_slots &slots, uint32_t nb_states,
                          uint32_t nb_transitions, plmr *pool)
{
    if (QV_FAILED(surface != nullptr))
        return nullptr;
    fso *f = init_fso_with_plmr(pool);
    if (f == nullptr)
        return nullptr;
    f->slots = slots;
    f->type = type;
    f->surface = surface;
    f->nb_states = nb_states;
    f->nb_transitions = nb_transitions;
    return f;
}

void release_fsobject(fso *f, int32_t owner, void (*release_surface)(fso *f))
{
    if (!release_use_record(f, owner))
        return;
    if (release_surface != nullptr)
        release_surface(f);
    free_fso_record(f);
}

void keep_alph_fsobject(alph_o **place, alph_o *a, int32_t owner)
{
    if (*place == a)
        return;
    alph_o *old = *place;
    // Take the new use first: the old and new alphabet may share a holder.
    if (a != nullptr && a->owner == 0)
        add_count_alph_o(a);
    *place = a;
    rm_alph_o(old, owner);
}

alph_o *publish_alph_fsobject(fso *f, alph_o **place, alph_o *made)
{
    if (made == nullptr)
        return nullptr;
    if (made->owner == 0)
        add_count_alph_o(made);
    alph_o *expected = nullptr;
    if (!std::atomic_ref<alph_o *>(*place).compare_exchange_strong(expected, made, std::memory_order_acq_rel)) {
        rm_alph_o(made, f->owner);
        return expected;
    }
    return made;
}

void set_alph_fsobject(fso *f, uint32_t b, alph_o *a)
{
    if (b > 1) {
        QV_RAISE(QV_ERR_ERROR, "Band %u has no alphabet place in the fso record\n", b);
        return;
    }
    keep_alph_fsobject(b == 0 ? &f->alph0 : &f->alph1, a, f->owner);
}

// ---------------------------------------------------------------------------------------
// Consistency checks.

void assert_fso_x(fso *f, const char *file, int line, const char *function)
{
    struct slot_check {
        bool set;
        const char *text;
    };
    const fso_slots &s = f->slots;
    const slot_check checks[] = {
        {s.props != nullptr, "Incomplete FSO: fso->props\n"},
        {s.getTransX != nullptr, "Incomplete FSO: fso->getTransX\n"},
        {s.freeTransX != nullptr, "Incomplete FSO: fso->freeTransX\n"},
        {s.sizeTransX != nullptr, "Incomplete FSO: fso->sizeTransX\n"},
        {s.firstTransX != nullptr, "Incomplete FSO: fso->firstTransX\n"},
        {s.nextTransX != nullptr, "Incomplete FSO: fso->nextTransX\n"},
        {s.getAlph != nullptr, "Incomplete FSO: fso->getAlph\n"},
        {s.spaceDim != nullptr, "Incomplete FSO: fso->spaceDim\n"},
        {s.labelsX != nullptr, "Incomplete FSO: fso->labelsX\n"},
        {s.labelX != nullptr, "Incomplete FSO: fso->labelX\n"},
    };
    // The caller's position is the one reported: the check speaks for its caller.
    for (const slot_check &check : checks)
        if (!check.set)
            pup_throw_exception_format(QV_ERR_ERROR, file != nullptr ? file : __FILE__, line,
                                       function != nullptr ? function : __func__, "%s", check.text);
}

int assert_struct_fsobject(fso *f)
{
    assert_fso_x(f, __FILE__, __LINE__, __func__);
    if (f->slots.assertFSO != nullptr)
        f->slots.assertFSO(f);
    return assert_struct_common_fsobject(f);
}

int assert_struct_common_fsobject(fso *f)
{
    const uint32_t counted = nb_transitions_fsobject(f);
    if (counted != f->nb_transitions)
        QV_RAISE(QV_ERR_ERROR, "<fso> has %u transitions, but fso->nb_transitions == %u\n", counted,
                 f->nb_transitions);
    return 1;
}

void assert_std_fso(...) {}

uint32_t nb_transitions_fsobject(fso *f)
{
    if (f->nb_states == 0)
        return 0;
    void *t = f->slots.getTransX(f);
    if (t == nullptr)
        return 0;   // memory error already raised
    uint32_t count = 0;
    const bool every_state = f->slots.consecutiveStates != nullptr && f->slots.consecutiveStates(f) == 1;
    if (every_state) {
        for (uint32_t s = 0; s < f->nb_states; s++)
            for (void *x = f->slots.firstTransX(f, t, s); x != nullptr; x = f->slots.nextTransX(f, x))
                count++;
        f->slots.freeTransX(f, t);
        return count;
    }
    // A lazy automaton grows while it is walked: the tables follow the states reached.
    try {
        std::vector<bool> seen(f->nb_states);
        std::vector<uint32_t> queue{0};
        seen[0] = true;
        for (size_t head = 0; head < queue.size(); head++) {
            for (void *x = f->slots.firstTransX(f, t, queue[head]); x != nullptr; x = f->slots.nextTransX(f, x)) {
                count++;
                const uint32_t target = f->slots.arrStateX(f, x);
                if (target >= seen.size())
                    seen.resize(static_cast<size_t>(target) + 1);
                if (!seen[target]) {
                    seen[target] = true;
                    queue.push_back(target);
                }
            }
        }
    } catch (const std::bad_alloc &) {
        QV_RAISE(QV_ERR_MEMORY, "Out of memory counting the transitions of an fso\n");
        count = 0;
    }
    f->slots.freeTransX(f, t);
    return count;
}

// ---------------------------------------------------------------------------------------
// Kinds.

int register_fso_kind(const fso_kind &kind)
{
    return registered_kinds.add(kind);
}

const fso_kind *find_fso_kind(uint32_t tag)
{
    return registered_kinds.find(tag);
}

std::span<const fso_kind> fso_kinds()
{
    return registered_kinds.rows();
}
