// at_lt14: a compiled read-only table automaton with byte labels and 32-bit targets (type
// tag and file type 9997). Each state owns the range first_trans[s] .. first_trans[s+1] - 1
// of one shared transition array, so the whole automaton is a few flat arrays that go into
// files and memory images as they are. Phrase matchers compile their dictionaries into it
// from any one-band fso and then keep state types in one byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct fso;
struct image_extent;
struct plmr;
struct props;

constexpr int32_t AT_LT14_TYPE = 9997;
constexpr int32_t AT_LT14_OBJECT_HEADER = 106;
constexpr uint32_t AT_LT14_DEFAULT_STATES = 1000;        // capacities asked with QV_NONE
constexpr uint32_t AT_LT14_DEFAULT_TRANSITIONS = 10000;

// The record, in the order of its memory image head (80 bytes, pointers 8 bytes).
struct at_lt14 {
    uint32_t count;            // use count
    int32_t owner;             // owner tag; -1 over a mapped image
    struct props *props;       // one band, owned
    uint32_t nb_states;
    uint32_t in_region;        // 1: a relocated head taken from a region (0 in images)
    uint8_t *byte_types;       // per state, or null; at most one of the two type tables
    int32_t *int_types;        // per state, or null
    uint32_t *first_trans;     // nb_states + 1 entries
    uint32_t nb_transitions;
    uint32_t unused;
    uint8_t *labels;           // per transition
    int32_t *targets;          // per transition
    uint32_t state_capacity;
    uint32_t trans_capacity;
};
static_assert(sizeof(at_lt14) == 80);
static_assert(offsetof(at_lt14, props) == 8);
static_assert(offsetof(at_lt14, nb_states) == 16);
static_assert(offsetof(at_lt14, byte_types) == 24);
static_assert(offsetof(at_lt14, int_types) == 32);
static_assert(offsetof(at_lt14, first_trans) == 40);
static_assert(offsetof(at_lt14, nb_transitions) == 48);
static_assert(offsetof(at_lt14, labels) == 56);
static_assert(offsetof(at_lt14, targets) == 64);
static_assert(offsetof(at_lt14, state_capacity) == 72);
static_assert(offsetof(at_lt14, trans_capacity) == 76);

// A zeroed table with int32 types and the given capacities (QV_NONE: 1000 states, 10000
// transitions); null when no memory.
at_lt14 *init_at_lt14(uint32_t states, uint32_t transitions);
int adjust_to_size_at_lt14(at_lt14 *t, uint32_t n);         // 1, or 0 when no memory
int adjust_to_trans_size_at_lt14(at_lt14 *t, uint32_t m);   // 1, or 0 when no memory
// Compiles a one-band fso through its slots; fresh props. Null when no memory, or after
// "AT_LT14 compiles one-band automata only (%u bands)\n".
at_lt14 *fsobject_to_at_lt14(fso *f);
int use_8bit_state_types_at_lt14(at_lt14 *t);   // 1, or 0 when no memory (unchanged then)
void clear_at_lt14(at_lt14 *t);
void rm_at_lt14(at_lt14 *t, int32_t owner);   // below two uses it goes; else the count drops when owner matches
void free_at_lt14(at_lt14 *t);
uint32_t state_type_at_lt14(const at_lt14 *t, uint32_t s);   // 0 without a type table

// Body (little-endian int32 unless said): 106, 9997, props record, nb_states,
// nb_transitions, 1 and nb_states bytes or 0, 1 and nb_states int32 or 0,
// nb_states + 1 first_trans, nb_transitions label bytes, nb_transitions int32 targets.
int write_at_lt14(FILE *file, const at_lt14 *t);   // 1, or 0 on a write error
// A new table, or null after "Incorrect object type\n", the truncation error or "Corrupt
// AT_LT14 automaton: %s\n" (ranges or targets outside the table).
at_lt14 *read_at_lt14(FILE *file);
int assert_struct_at_lt14(at_lt14 *t);   // 1

// Memory image: the 80-byte head, then props, byte_types, int_types, first_trans, labels
// and targets, each present part at a multiple of 8.
uint64_t mem_at_lt14(const at_lt14 *t);
uint64_t serialize_at_lt14(void *buffer, const at_lt14 *t);
uint64_t serialize_to_file_at_lt14(FILE *file, const at_lt14 *t);   // 0 on failure
// A new head (owner -1) over the image's arrays, all checked first; null after "%s:
// corrupt image\n" or when no memory.
at_lt14 *offset_pointers_at_lt14_with_plmr(const void *image, const image_extent *extent, plmr *pool);
at_lt14 *offset_pointers_at_lt14(const void *image, const image_extent *extent);

fso *init_fso_at_lt14();
fso *at_lt14_to_fsobject(at_lt14 *t);   // one use taken when t's owner is 0
uint64_t memO_at_lt14(fso *f);
uint64_t serializeO_at_lt14(fso *f, void *buffer);
fso *offset_pointersFSO_at_lt14(const void *image, const image_extent *extent, plmr *pool);
