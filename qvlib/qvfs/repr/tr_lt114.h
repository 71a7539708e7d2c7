// tr_lt114: the read-only slot-table transducer, two bands of byte letters laid out as flat
// arrays: the transitions of all states in one sequence of slots, state by state, each
// state's slots ended by an end slot (labels 0, 0, target QV_NONE), and per state the
// number of its first slot. States keep their numbers 0 .. n-1; a transition handle is a
// slot number. Input letter 0 ends a state, so it is never a transition's. Type, file type
// and fso tag 2308039. Loaded ones are shared between threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct fso;
struct image_extent;
struct plmr;
struct props;
struct tr_l143;

constexpr int32_t TR_LT114_TYPE = 2308039;
constexpr int32_t TR_LT114_VERSION = 1;

// The record, in the order of its memory image (72 bytes, pointers 8 bytes).
struct tr_lt114 {
    uint32_t count;          // holders
    int32_t owner;           // owner tag; -1 over a mapped image
    struct props *props;     // two bands
    uint32_t nb_states;      // n
    uint32_t nb_trans;       // t
    int32_t *types;          // n type words
    uint32_t *first;         // n first slots
    uint32_t label_len;      // 2 × (t + n)
    uint32_t in_region;      // 1: a relocated record taken from a region (0 in images)
    uint8_t *labels;         // per slot: input letter, output letter
    uint32_t target_count;   // t + n
    uint32_t padding;
    int32_t *targets;        // per slot: target state, QV_NONE in end slots
};
static_assert(sizeof(tr_lt114) == 72);
static_assert(offsetof(tr_lt114, types) == 24);
static_assert(offsetof(tr_lt114, labels) == 48);
static_assert(offsetof(tr_lt114, targets) == 64);

// Below 2 uses frees props, arrays and record (over a mapped image only the relocated
// records); otherwise the count drops when owner matches.
void rm_tr_lt114(tr_lt114 *tr, int32_t owner);

// Compiles a TR_L143 as it is (no pruning); output letters keep their low byte. Null, with
// nothing made, after "Incorrect number of transitions in the input\n" (the cells are not
// as many as the transducer's transition count), "A TR_LT114 cannot hold a transition on
// input letter 0 (state %u)\n" (it would end its state), or without memory.
tr_lt114 *tr_l143_to_tr_lt114(tr_l143 *tr);

// File form (little-endian int32 unless said):
//   2308039, 1                  type, then version
//   props                       write_props
//   n, t
//   n type words, n first slots
//   label_len, label_len bytes
//   target_count, target_count targets
int write_tr_lt114(FILE *file, const tr_lt114 *tr);   // 1, or 0 on a write error
// A new record, or null after "Incorrect object type (%u)\n", "Unknown version (%u)\n", the
// truncation error or "Corrupt TR_LT114 transducer: %s\n" (sizes that disagree, a first
// slot or target out of range, slots that never end).
tr_lt114 *read_tr_lt114(FILE *file);

// The arrays hold together so that walks stay inside them: null when they do, else what
// is wrong.
const char *table_fault_tr_lt114(const tr_lt114 *tr, char *detail, size_t size);

// Memory image: the 72-byte record, then props, types, first slots, labels and targets,
// each at a multiple of 8.
uint64_t mem_tr_lt114(const tr_lt114 *tr);
uint64_t serialize_tr_lt114(void *buffer, const tr_lt114 *tr);
uint64_t serialize_to_file_tr_lt114(FILE *file, const tr_lt114 *tr);   // bytes written, 0 on failure
tr_lt114 *offset_pointers_tr_lt114_with_plmr(const void *image, const image_extent *extent, plmr *pool);
tr_lt114 *offset_pointers_tr_lt114(const void *image, const image_extent *extent);
