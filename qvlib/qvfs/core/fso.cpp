// The fso record: empty records, forwarding to the slots, the old-interface shims, release
// of a record apart from its representation, the consistency checks and the kinds registry.
#include "qvfs/core/fso.h"

#include <atomic>
#include <new>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"

// Filled at start-up by the libraries' registration calls; read without a lock afterwards.
static constinit kind_registry<fso_constructor, fso_relocator> registered_kinds({
    .unknown = "Unknown subobject type\n",
    .duplicate = "fso kind %u is already registered.",
    .full = "Too many fso kinds.",
});

// The give-back functions of free_fso_surface, by tag; start-up only, like the kinds.
static constinit kind_registry<fso_surface_use, void *> registered_surface_uses({
    .unknown = "Unknown underlying object type\n",
    .duplicate = "fso surface kind %u is already registered.",
    .full = "Too many fso surface kinds.",
});

// ---------------------------------------------------------------------------------------
// Empty records.

fso *init_fso_with_plmr(plmr *pool)
{
    void *memory = pool != nullptr ? plmr_alloc(pool, sizeof(fso)) : qv_alloc(sizeof(fso));
    if (memory == nullptr)
        return nullptr;   // memory error already raised
    return new (memory) fso{};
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
// Release.

// Whether a record of the tag holds a use of its representation. 147 and 20394 hold one
// like the other editable and table representations.
static bool holds_surface_use(uint32_t type)
{
    switch (type) {
    case FSO_AT_L13:
    case FSO_TR_LT113:
    case FSO_AT_TAB_L13:
    case FSO_TR_L143:
    case FSO_TR_D143:
    case FSO_AT_LT44:
    case FSO_AT_LT14:
    case FSO_MUL_L4:
    case FSO_AT_LT12:
    case FSO_MUL_HF:
    case FSO_AT_DIR_13:
    case FSO_AT_L44:
    case FSO_MUL_DIR_4:
    case FSO_TR_LT114:
        return true;
    default:
        return false;
    }
}

// The lazy representations release their representation in rmO before they come here.
static bool is_lazy(uint32_t type)
{
    return type == FSO_DYN_UNION || type == FSO_DYN_INTER || type == FSO_DYN_DET;
}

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
    if (holds_surface_use(record->type)) {
        const auto *use = registered_surface_uses.find(record->type);
        if (use != nullptr && record->surface != nullptr)
            use->reader(record->surface);
    } else if (!is_lazy(record->type)) {
        QV_RAISE(QV_ERR_ERROR, "Unknown underlying object type (%u)\n", record->type);
        return;
    }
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
    if (f == nullptr)
        return;
    if (f->count >= 2) {
        if (f->owner == owner)
            f->count--;
        return;
    }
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

int register_fso_surface_use(uint32_t tag, fso_surface_use give_back)
{
    return registered_surface_uses.add({tag, nullptr, give_back, nullptr});
}
