// fso: the finite-state object, one record of operation slots over the representation
// that does the work (its surface). Generic algorithms read and edit automata through the
// slots alone; each representation's constructor fills the slots it offers in one
// assignment and leaves the others null. Files and images store only the type tag, and
// readers rebuild the record through the constructor that the tag selects (fso_kinds).
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <span>

#include "qvstd/kind_registry.h"

struct alph_o;
struct d_string;
struct plmr;
struct props;
struct image_extent;
struct fso;

// Type tags of the representations; the tag is also the representation's file type.
constexpr uint32_t FSO_AT_L13 = 24;
constexpr uint32_t FSO_TR_LT113 = 29;
constexpr uint32_t FSO_AT_TAB_L13 = 147;
constexpr uint32_t FSO_TR_L143 = 154;
constexpr uint32_t FSO_TR_D143 = 164;
constexpr uint32_t FSO_AT_LT44 = 9995;
constexpr uint32_t FSO_AT_LT14 = 9997;
constexpr uint32_t FSO_MUL_L4 = 17765;
constexpr uint32_t FSO_AT_LT12 = 20394;
constexpr uint32_t FSO_MUL_HF = 28343;
constexpr uint32_t FSO_STR_FSO = 99953;
constexpr uint32_t FSO_PDT_L44 = 123127;
constexpr uint32_t FSO_AT_DIR_13 = 486949;
constexpr uint32_t FSO_DYN_UNION = 623490;
constexpr uint32_t FSO_DYN_INTER = 623491;
constexpr uint32_t FSO_DYN_DET = 623492;
constexpr uint32_t FSO_AT_L44 = 649345;
constexpr uint32_t FSO_MUL_DIR_4 = 2039843;
constexpr uint32_t FSO_TR_LT114 = 2308039;
constexpr uint32_t FSO_TEI = 93878493;
constexpr uint32_t FSO_STRING_FSO = 298374839;
constexpr int32_t FSO_FILE_TYPE = 543;   // a saved fso: 106, 543, then the type tag and body

// State types: 0 not final; any other value final, carried by the words ending there.
constexpr int32_t FSO_FINAL = 5;   // the type operations give a final state they make themselves

// Operation slots, in record order. f the record, s a state, t a transition iterator of the
// X interface (sizeTransX bytes, made by getTransX), h a 32-bit handle of the old interface
// (0 = none), b a band, l a letter, L one letter per band. Null: the representation does
// not offer the operation.
struct fso_slots {
    uint32_t (*spaceDim)(fso *f) = nullptr;
    int32_t (*stateType)(fso *f, uint32_t s) = nullptr;
    void (*setStateType)(fso *f, uint32_t s, int32_t v) = nullptr;
    void (*setStateNumber)(fso *f, uint32_t n) = nullptr;
    uint32_t (*firstTrans)(fso *f, uint32_t s) = nullptr;                     // old
    uint32_t (*nextTrans)(fso *f, uint32_t h) = nullptr;                      // old
    uint32_t (*sizeTransX)(fso *f) = nullptr;
    void *(*getTransX)(fso *f) = nullptr;
    void (*freeTransX)(fso *f, void *t) = nullptr;
    void *(*firstTransX)(fso *f, void *t, uint32_t s) = nullptr;
    void *(*nextTransX)(fso *f, void *t) = nullptr;
    void *(*firstTransLetX)(fso *f, void *t, uint32_t s, uint32_t l, uint32_t b) = nullptr;
    void *(*nextTransLetX)(fso *f, void *t, uint32_t l, uint32_t b) = nullptr;
    void (*labelsX)(fso *f, uint32_t *L, void *t) = nullptr;
    uint32_t (*labelX)(fso *f, void *t, uint32_t b) = nullptr;
    uint32_t (*arrStateX)(fso *f, void *t) = nullptr;
    void (*resetXFSO)(fso *f) = nullptr;
    void (*chgArrStateX)(fso *f, void *t, uint32_t s) = nullptr;
    void (*deleteFirstTransX)(fso *f, uint32_t s) = nullptr;
    void *(*deleteTransX)(fso *f, uint32_t s, void *tp, void *t) = nullptr;
    void (*chgLabelX)(fso *f, void *t, uint32_t b, uint32_t l) = nullptr;
    uint32_t (*firstTransLet)(fso *f, uint32_t s, uint32_t l, uint32_t b) = nullptr;   // old
    uint32_t (*nextTransLet)(fso *f, uint32_t l, uint32_t b, uint32_t h) = nullptr;    // old
    uint32_t (*label)(fso *f, uint32_t h, uint32_t b) = nullptr;                       // old
    void (*labels)(fso *f, uint32_t *L, uint32_t h) = nullptr;                         // old
    void (*stateLabel)(fso *f, d_string *ds, uint32_t s) = nullptr;
    uint32_t (*arrState)(fso *f, uint32_t h) = nullptr;                                // old
    void (*unusedSlot1)() = nullptr;                                                   // no representation fills it
    void (*vlabel)(d_string *ds, fso *f, uint32_t h, uint32_t b) = nullptr;
    uint32_t (*epsilon)(fso *f) = nullptr;
    uint32_t (*interog)(fso *f) = nullptr;
    uint32_t (*addState)(fso *f) = nullptr;
    void (*adjustStateSize)(fso *f, uint32_t n) = nullptr;
    void (*addTrans)(fso *f, uint32_t s, const uint32_t *L, uint32_t target) = nullptr;
    fso *(*init_new_fso)(fso *f) = nullptr;
    fso *(*duplicate)(fso *f, fso *into) = nullptr;
    void (*deleteFirstTrans)(fso *f, uint32_t s) = nullptr;                            // old, obsolete
    void (*deleteTrans)(fso *f, uint32_t s, uint32_t hp, uint32_t h) = nullptr;        // old, obsolete
    void (*chgLabel)(fso *f, uint32_t h, uint32_t l, uint32_t b) = nullptr;            // old
    void (*chgArrState)(fso *f, uint32_t h, uint32_t s) = nullptr;                     // old
    alph_o *(*getAlph)(fso *f, uint32_t b) = nullptr;
    void (*setAlph)(fso *f, uint32_t b, alph_o *a) = nullptr;
    int (*write)(fso *f, FILE *file) = nullptr;     // the int32 tag, then the body; 1, or 0 on a write error
    int (*read)(fso *f, FILE *file) = nullptr;      // the body after a tag already read; 1, or 0 after its error
    void (*clear)(fso *f) = nullptr;
    void (*destroy)(fso *f) = nullptr;
    void (*rmO)(fso *f, int32_t owner) = nullptr;
    void (*freeSurface)(fso *f) = nullptr;
    struct props *(*props)(fso *f) = nullptr;
    void (*addRho)(fso *f, uint32_t s, uint32_t b, uint32_t l) = nullptr;
    void *(*firstRho)(fso *f, uint32_t *out, uint32_t s, uint32_t b) = nullptr;
    void *(*nextRho)(fso *f, uint32_t *out, void *cursor) = nullptr;
    void (*orderTrans)(fso *f) = nullptr;
    int (*directAccess)(fso *f, uint32_t b) = nullptr;
    int (*consecutiveStates)(fso *f) = nullptr;
    void (*reAdjust)(fso *f) = nullptr;
    uint64_t (*memFSO)(fso *f) = nullptr;                    // image bytes, record included
    uint64_t (*serializeFSO)(fso *f, void *place) = nullptr;  // image at place; its bytes
    void (*unusedSlot2)() = nullptr;                          // no representation fills it
    void (*assertFSO)(fso *f) = nullptr;
};

struct fso {
    uint32_t count;             // holders; 0 in a new record
    int32_t owner;              // owner tag; -1 for a record rebuilt over a mapped image
    uint32_t nb_states;         // kept in step by the representation's slots
    uint32_t nb_transitions;
    union {                     // one word, so that images keep their layout:
        uint64_t self_address;  // in an image: where the record was built
        uint64_t serial;        // in a live record: given once (init_fso_with_plmr), never reused
    };
    fso_slots slots;            // filled by the representation's constructor in one assignment
    d_string *state_names;      // stateLabel's buffer (lazy determinisation); owned, null when unused
    void *surface;              // the representation record
    uint32_t type;              // FSO_ type tag, 0 in an empty record
    alph_o *alph0;              // band-0 alphabet of one- and two-band representations, or null
    alph_o *alph1;              // output-band alphabet of the transducers that have one
};

// One transition iterator of f (getTransX), given back when the holder goes, so that no
// early return of a walk leaks it. get() is null when f had no memory for one.
class fso_trans_iterator {
public:
    explicit fso_trans_iterator(fso *f) : f_(f), t_(f->slots.getTransX(f)) {}
    ~fso_trans_iterator()
    {
        if (t_ != nullptr)
            f_->slots.freeTransX(f_, t_);
    }
    fso_trans_iterator(const fso_trans_iterator &) = delete;
    fso_trans_iterator &operator=(const fso_trans_iterator &) = delete;
    void *get() const { return t_; }
    bool ok() const { return t_ != nullptr; }
    void *first(uint32_t s) const { return f_->slots.firstTransX(f_, t_, s); }
    void *next() const { return f_->slots.nextTransX(f_, t_); }

private:
    fso *f_;
    void *t_;
};

// Empty records: every field zero but the serial, a number no other record of the process
// has had or will have. From the region when one is given, else from qv_alloc.
fso *init_fso_with_plmr(plmr *pool);
fso *init_fso();

// Forwarding: each calls the slot of the same name; the slot is not tested.
uint32_t addState_fsobject(fso *f);
void addTrans_fsobject(fso *f, uint32_t s, const uint32_t *L, uint32_t target);
uint32_t arrStateX_fsobject(fso *f, void *t);
void clear_fsobject(fso *f);
void *firstTransX_fsobject(fso *f, void *t, uint32_t s);
void freeTransX_fsobject(fso *f, void *t);
alph_o *getAlph_fsobject(fso *f, uint32_t b);
void *getTransX_fsobject(fso *f);
void labelsX_fsobject(fso *f, uint32_t *L, void *t);
void *nextTransX_fsobject(fso *f, void *t);
void setStateType_fsobject(fso *f, uint32_t s, int32_t v);
uint32_t spaceDim_fsobject(fso *f);
void stateLabel_fsobject(fso *f, d_string *ds, uint32_t s);
int32_t stateType_fsobject(fso *f, uint32_t s);
void setFinalTypes_fsobject(fso *f, int32_t v);   // every final state (type nonzero) takes v
uint32_t nbStates_fsobject(const fso *f);    // the nb_states field
int write_fsobject(fso *f, FILE *file);      // nothing (1) for a null f
void rm_fsobject(fso *f);                    // nothing for a null f or an empty rmO, else rmO(f, 0)

// Old interface, reached through these shims: each warns once per process ("Using
// deprecated FSOBJECT function %s at %s:%d. ...", code 1), then forwards.
uint32_t _deprecated_FSO_firstTrans(fso *f, uint32_t s, const char *file, int line);
uint32_t _deprecated_FSO_nextTrans(fso *f, uint32_t h, const char *file, int line);
#define FSO_firstTrans(f, s) _deprecated_FSO_firstTrans((f), (s), __FILE__, __LINE__)
#define FSO_nextTrans(f, h) _deprecated_FSO_nextTrans((f), (h), __FILE__, __LINE__)

// Release of the record alone, giving back the use it held on its representation; *f
// becomes null. The kind's row says how (fso_kind_facts; a kind whose records hold no use
// gives back nothing). A tag of no row, or of a row that has no give-back and is not lazy,
// raises "Unknown underlying object type (%u)\n" and frees nothing; only a program that
// registered no kinds at all frees the record alone.
void free_fso_surface(fso **f);

// What an empty slot means, said once. Old-interface traversal: the kind's own slots when it
// fills firstTrans; otherwise served over its X slots, with handles that number a state and
// the place of a transition among the state's (0 = none), valid while the automaton does not
// change. The X slots say which states have transitions: a kind whose states are bases or
// sparse numbers (consecutiveStates gives 0) is asked of any state; for the others a state
// at or above nb_states has none. Each thread keeps the X cursor of the handles it handed
// out last, so a walk costs one X call per step; a handle it no longer keeps costs a pass
// over its state's transitions. A handle of no transition gives 0 (QV_NONE from
// arrState_fsobject); a transition the handles cannot number raises "Transition %u of
// state %u has no handle of the old interface\n" and gives 0.
uint32_t firstTrans_fsobject(fso *f, uint32_t s);
uint32_t nextTrans_fsobject(fso *f, uint32_t h);
uint32_t label_fsobject(fso *f, uint32_t h, uint32_t b);
void labels_fsobject(fso *f, uint32_t *L, uint32_t h);
uint32_t arrState_fsobject(fso *f, uint32_t h);

// Representation helpers: every representation's wrapper, rmO and setAlph go through these.
// A new record (from pool, else the heap) over surface with the representation's slots and
// tag and the given counts; the record takes one use of surface when surface's owner tag is
// 0. Null when surface is null (after the argument warning) or no memory.
// The last step of a read slot: f takes surface, just read, in place of the one it held
// (given back through release), with one use on it that rmO or free_fso_surface gives back.
template <typename Surface, typename Release>
int take_read_surface_fso(fso *f, Surface *surface, Release release, uint32_t type, uint32_t nb_states,
                          uint32_t nb_transitions)
{
    if (f->surface != nullptr)
        release(static_cast<Surface *>(f->surface), 0);
    surface->count = 1;
    f->surface = surface;
    f->nb_states = nb_states;
    f->nb_transitions = nb_transitions;
    f->type = type;
    return 1;
}

// One use of a record with fields count and owner given back: true when it was the last
// (the caller frees the record); with more uses the count drops only for the record's
// owner tag. A null record: false.
template <typename Record> bool release_use_record(Record *r, int32_t owner)
{
    if (r == nullptr)
        return false;
    if (r->count >= 2) {
        if (r->owner == owner)
            r->count--;
        return false;
    }
    return true;
}

template <typename Surface>
fso *wrap_fsobject(Surface *surface, uint32_t type, const fso_slots &slots, uint32_t nb_states,
                   uint32_t nb_transitions, plmr *pool = nullptr);
// The record over surface without taking a use (the wrappers' common part).
fso *wrap_fsobject_record(void *surface, uint32_t type, const fso_slots &slots, uint32_t nb_states,
                          uint32_t nb_transitions, plmr *pool);
// A representation's rmO: below 2 uses, release_surface (when given) gives back the record's
// use of the representation, then the band alphabets go back (rm with the record's owner),
// the state-name buffer is freed and the record too; otherwise the count drops when owner
// matches the record's tag. A record taken from a pool goes with its pool and is never
// released this way.
void release_fsobject(fso *f, int32_t owner, void (*release_surface)(fso *f));
// The record alone: band alphabets given back, state-name buffer and record freed.
void free_fso_record(fso *f);
// setAlph over a place that holds a band's alphabet: nothing when a is already there;
// otherwise the old one is given back (rm with owner) and a kept, one use taken of it when
// its owner tag is 0.
void keep_alph_fsobject(alph_o **place, alph_o *a, int32_t owner);
// setAlph over the record's band alphabets (alph0 for band 0, alph1 for band 1). Another
// band raises "Band %u has no alphabet place in the fso record\n" and keeps nothing.
void set_alph_fsobject(fso *f, uint32_t b, alph_o *a);
// A band alphabet made on first use by a slot that only reads (getAlph of a loaded
// automaton, which several threads read at once): the one already published, else made()
// published; a thread that lost the race gives its own back. Null when made() gives null.
alph_o *publish_alph_fsobject(fso *f, alph_o **place, alph_o *made);
template <typename Make> alph_o *first_use_alph_fsobject(fso *f, alph_o **place, Make make)
{
    if (alph_o *known = std::atomic_ref<alph_o *>(*place).load(std::memory_order_acquire))
        return known;
    return publish_alph_fsobject(f, place, make());
}

// Consistency checks (messages raised with code 0; the checks go on).
void assert_fso_x(fso *f, const char *file, int line, const char *function);
int assert_struct_fsobject(fso *f);
int assert_struct_common_fsobject(fso *f);
void assert_std_fso(...);
uint32_t nb_transitions_fsobject(fso *f);

// Kinds. One row per representation, every library's together, added at start-up by the
// libraries' registration calls (register_qvfs_kinds): the constructor of its empty record
// (whose read slot reads the body) and the relocator of its image, either null when the
// representation has none, and the facts the shell needs about it.
using fso_surface_use = void (*)(void *surface);
// What a kind is made from, so that a test over every registered kind can make each one:
// a one-band AT_L13 of words, a two-band TR_L143, or an AT_L13 of one word.
enum class fso_source : uint8_t { none, acceptor, transducer, one_word };
using fso_builder = fso *(*)(fso *source);
struct fso_kind_facts {
    fso_surface_use give_back = nullptr;   // free_fso_surface's give-back of a record's use of its representation
    bool lazy = false;                     // built while walked; its rmO has given the representation back
    bool listed = false;                   // the listing of an automaton names the kind
    bool dot_named = false;                // dot output names the kind
    bool bare_file = false;                // load_fsobject reads a file of the kind's type as its bare representation
    fso_source made_from = fso_source::none;   // what build takes
    fso_builder build = nullptr;           // a new automaton of the kind with source's language; null on failure
};
using fso_constructor = fso *(*)();
using fso_relocator = fso *(*)(const void *image, const image_extent *extent, plmr *pool);
using fso_kind = kind_row<fso_constructor, fso_relocator, fso_kind_facts>;
int register_fso_kind(const fso_kind &kind);   // start-up only; 1, or 0 after the registry's error
const fso_kind *find_fso_kind(uint32_t tag);   // the row, or null; raises nothing
std::span<const fso_kind> fso_kinds();         // every row, in order of registration

// The give-back of a representation record with fields count and owner: the count drops
// when the owner tag is 0 and the count is not 0 (the use wrap_fsobject took).
template <typename Surface> void give_back_surface_use(void *surface)
{
    auto *s = static_cast<Surface *>(surface);
    if (s->owner == 0 && s->count > 0)
        s->count--;
}

template <typename Surface>
fso *wrap_fsobject(Surface *surface, uint32_t type, const fso_slots &slots, uint32_t nb_states,
                   uint32_t nb_transitions, plmr *pool)
{
    fso *f = wrap_fsobject_record(surface, type, slots, nb_states, nb_transitions, pool);
    if (f != nullptr && surface->owner == 0)
        surface->count++;
    return f;
}
