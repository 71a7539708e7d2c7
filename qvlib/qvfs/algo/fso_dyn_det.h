// Lazy determinisation (kind DYN_DET, 623492): an fso that behaves as the deterministic
// equivalent of a source automaton and builds each state, a set of source states, only
// when its transitions are first asked for. Epsilon transitions are followed through
// epsilon closures computed once per source state. The built states live in a cache of the
// source's model, emptied on reset requests by the record's policy (fso_lazy). Default
// letters get no special meaning here: they are letters like the others.
// One thread's at a time: reading expands. Two threads may each hold their own over one
// shared source, which is only read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "qvfs/algo/fso_lazy.h"
#include "qvfs/core/fso.h"

struct direct_loc_ddf;

constexpr uint32_t RESET_FULL_DDF = LAZY_RESET_FULL;        // 1
constexpr uint32_t RESET_BOUND_DDF = LAZY_RESET_BOUND;      // 2
constexpr uint32_t RESET_NORESET_DDF = LAZY_RESET_NORESET;  // 3
constexpr uint32_t DDF_ACCESS_LABEL_SET = 0;   // label vectors of a state found through a set
constexpr uint32_t DDF_ACCESS_DIRECT = 1;      // through the direct label table (fso_dyn_det_dla)
constexpr uint32_t DDF_ACCESS_CHOOSE = 100000000;   // choose_best_access_type_ddf decides

// Hash of a state set (source states ascending).
struct dyn_det_set_hash {
    size_t operator()(const std::vector<uint32_t> &v) const noexcept;
};

struct dyn_det_record {
    lazy_cache lazy;               // first member: the cache, its policy and counters
    uint32_t count;                // uses; 0 at creation
    int32_t owner;                 // owner tag; 0
    uint32_t access_type;          // DDF_ACCESS_LABEL_SET or DDF_ACCESS_DIRECT (any value read is kept)
    std::vector<uint32_t> band_order;   // of the direct table; dimension entries when it exists
    uint32_t first_state_made;     // 1 once state 0 exists (until the next reset)
    fso *source;                   // the automaton determinised; one use held when its owner is 0
    uint32_t epsilon_mode;         // 1 when every band of the source has an epsilon letter
    uint32_t dim;                  // the source's band count
    std::vector<uint32_t> epsilon;                  // per band: the source's epsilon letter
    std::unordered_map<std::vector<uint32_t>, uint32_t, dyn_det_set_hash> set_numbers;   // set -> state
    std::vector<const std::vector<uint32_t> *> sets;   // state -> its set (keys of set_numbers)
    std::vector<std::vector<uint32_t>> closures;   // per source state: epsilon closure, ascending
    std::vector<uint8_t> closure_done;             // per source state: 1 once its closure is known
    uint64_t closures_computed;                    // closures computed since creation
    direct_loc_ddf *direct;                        // the direct label table, or null
    // Scratch of one expansion (kept so that expansions do not allocate each time).
    void *it;                                      // a source iterator; null when no source
    std::vector<uint32_t> labels;                  // labels of the transitions met, dim per entry
    std::vector<uint32_t> targets;                 // their targets, in step with labels
    std::vector<uint32_t> order;                   // transition indices sorted by label
    std::vector<uint32_t> gathered;                // targets of one label vector
    std::vector<uint32_t> stack;                   // closure walk
    std::vector<uint32_t> seen;                    // closure walk marks (generation stamps)
    uint32_t generation;
};

// Life cycle.
// The lazy determinisation of source as a new fso (one use held on source when its owner
// is 0); reset type 1, no bound. band_order may be null (all zeros). Null on failure.
fso *dyn_det_fso(fso *buffer, fso *source, uint32_t access_type, const uint32_t *band_order);
// With buffer (an fso of this kind) its record is cleared, given source and returned,
// keeping its policy and access type (source must have the old one's model and bands);
// without, a new fso. With plog set the call is written to stderr first.
fso *dyn_det_with_reset_type_fso(fso *buffer, fso *source, uint32_t reset_type, uint32_t reset_bound,
                                 uint32_t access_type, const uint32_t *band_order);
// A new record over source. An access type other than 0, 1 and DDF_ACCESS_CHOOSE raises
// "[fsobject_dyn_det,<line>,init_dyn_det_fso] error 0 init_dyn_det_fso.\n%d is an incorrect
// access_type.\n" (code 0) and is kept, with no direct table. Null without memory or source.
dyn_det_record *init_dyn_det_fso(fso *source, uint32_t reset_type, uint32_t reset_bound, uint32_t access_type,
                              const uint32_t *band_order);
// The record in a new fso (nb_states, nb_transitions QV_NONE: not counted); one use taken.
fso *dyn_det_fso_to_fso(dyn_det_record *record);
// An empty fso of the kind, whose read slot reads a body (the registry's constructor).
fso *init_fso_dyn_det_fso();
// Installs a new source (one use taken when its owner is 0); the record must be cleared.
void update_ddf_with_fso(dyn_det_record *record, fso *source);
// Epsilon mode on (value not 0) or off; closures are made on demand.
void set_has_epsilon_dyn_det_fso(fso *f, uint32_t value);
// Direct label access on (value not 0, table over band_order) or off (label set).
void set_direct_loc_access_dyn_det_fso(fso *f, uint32_t value, const uint32_t *band_order);
// The process-wide trace switch of expansions ("[n,type]:(members,)" on stderr).
void set_trace_dyn_det_fso(int value);
// Reset by the policy; the unconditional reset; clear (reset, then the source is given back).
void reset_dyn_det_fso(dyn_det_record *record);
void do_reset_dyn_det_fso(dyn_det_record *record);
void clear_dyn_det_fso(dyn_det_record *record);
// Gives back one use (owner matches) or frees the record when it has fewer than 2.
void rm_dyn_det_fso(dyn_det_record *record, int32_t owner);

// Access.
// The record of a DYN_DET fso, or null. Borrowed.
dyn_det_record *dyn_det_of_fso(fso *f);
// The source states of state n ("(1,4)"), making state 0 first if needed; text, or null
// when n is not built.
d_string *stateLabel_dyn_det_fso(fso *f, d_string *text, uint32_t n);

// Files: the body after the tag: int32 reset type, int32 bound, int32 access type; when
// the access type is not 0, int32 dimension and that many int32 of band order; then the
// source through its write slot. 1, or 0 on a write error. The cache is never stored.
int write_dyn_det_fso(FILE *file, const dyn_det_record *record);
// The same fields and the source (read_fsobject); a new empty record, or null after the
// error ("Corrupt lazy determinisation: ..." or the source reader's).
dyn_det_record *read_dyn_det_fso(FILE *file);

// Expansion of state n with the label set (plain) or the direct table; both make the same
// transitions, in order of first occurrence of their label vector. Internal to the kind's
// slots, shared with fso_dyn_det_dla.
void expand_dyn_det_fso(dyn_det_record *record, uint32_t n);
void expand_direct_dyn_det_fso(dyn_det_record *record, uint32_t n);
// Makes state 0 when it does not exist yet; 1 when it exists afterwards.
int create_first_state_dyn_det_fso(dyn_det_record *record);
// The cache state of the set gathered in record->gathered (sorted and unique first), made
// when new; QV_NONE without memory.
uint32_t state_of_gathered_dyn_det_fso(dyn_det_record *record);
// Adds the closure of source state r to record->gathered (epsilon mode only).
void gather_closure_dyn_det_fso(dyn_det_record *record, uint32_t r);
