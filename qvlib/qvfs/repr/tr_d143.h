// tr_d143: the read-only direct-access form of a deterministic two-band transducer with byte
// inputs and integer outputs, made for looking up a word's number in one pass. All states
// share three parallel tables: the transition of the state at base b on byte l is the slot
// b + l when check[b + l] == l; output[b + l] is its output letter and target[b + l] the base
// of its target. The number of a word is the sum of the outputs along its path. Type, file
// type and fso tag 164. It cannot be edited; loaded ones are shared between threads.
//
// Marker letters. The free letter fills the check byte of every empty slot and the final
// letter marks a terminal state at slot b + final letter. When the source leaves two bytes
// unused, they are the markers and nothing else needs telling apart. When it does not, a
// marker letter is also a letter of transitions, and the record's marks say how the
// slots are told apart (the table keeps its layout):
//   TR_D143_FREE_IN_USE  an empty slot's target holds all ones (0xFFFF or 0xFFFFFFFF),
//                        which no base can be;
//   TR_D143_FINAL_IN_USE a final slot's output holds TR_D143_FINAL_OUTPUT, which no
//                        transition on the final letter carries, and no terminal state
//                        has a transition on the final letter.
// Lookups test a slot's kind only for bytes equal to a marker, so the common path is one
// comparison per byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct dl_tab;
struct fso;
struct image_extent;
struct plmr;
struct props;
struct tr_l143;

constexpr int32_t TR_D143_TYPE = 164;            // object type in files and fso tag
constexpr int32_t TR_D143_VERSION = 1;
constexpr uint32_t TR_D143_ROW = 256;            // slots a base spans
constexpr uint32_t TR_D143_NARROW_MAX = 65535;   // longest table with 16-bit targets
constexpr int32_t TR_D143_WIDTH_32 = 1;          // width word before 32-bit targets
constexpr int32_t TR_D143_WIDTH_16 = 2;          // width word before 16-bit targets
constexpr uint8_t TR_D143_FREE_IN_USE = 1;       // marks: see above
constexpr uint8_t TR_D143_FINAL_IN_USE = 2;
constexpr uint32_t TR_D143_FINAL_OUTPUT = 0xFFFFFFFFu;

// The record, in the order of its memory image (64 bytes, pointers 8 bytes).
struct tr_d143 {
    uint32_t count;          // holders
    int32_t owner;           // owner tag; -1 over a mapped image
    struct props *props;     // two bands
    uint8_t free_letter;     // check byte of every empty slot
    uint8_t final_letter;    // check[b + final_letter] == final_letter: b is terminal
    uint8_t marks;           // TR_D143_*_IN_USE: markers that are also letters of transitions
    uint8_t in_region;       // 1: a relocated record taken from a region (0 in images)
    uint32_t nb_states;
    uint32_t nb_trans;
    uint32_t len;            // slots: the largest base + 256 (0 in an empty record)
    uint8_t *check;          // len bytes
    uint32_t *output;        // len output letters
    uint32_t *targets32;     // len targets, or null
    uint16_t *targets16;     // len targets, or null; exactly one of the two is set
};
static_assert(sizeof(tr_d143) == 64);
static_assert(offsetof(tr_d143, props) == 8);
static_assert(offsetof(tr_d143, free_letter) == 16);
static_assert(offsetof(tr_d143, nb_states) == 20);
static_assert(offsetof(tr_d143, len) == 28);
static_assert(offsetof(tr_d143, check) == 32);
static_assert(offsetof(tr_d143, output) == 40);
static_assert(offsetof(tr_d143, targets32) == 48);
static_assert(offsetof(tr_d143, targets16) == 56);

// Life cycle. An empty record: everything 0, props of two bands; null without memory.
tr_d143 *init_tr_d143();
// Nothing unless owner matches (a record over a mapped image matches any); below 2 uses the props, tables and record are freed (over a
// mapped image only the relocated records); otherwise the count drops.
void rm_tr_d143(tr_d143 *tr, int32_t owner);

// Compilation. The source given as rows: the transitions of state s are
// labels/outputs/targets[starts[s] .. starts[s + 1]) and its type is types[s] (0: not
// terminal). Packed first fit (window of 2000 moving by 300) into a new record with a copy
// of source_props when given; bases, when given, receives every state's base; wide asks
// for 32-bit targets, which are also taken when the table is longer than 65535 slots or a
// type word does not fit 16 bits. Null after "Transition to state %u of a transducer of %u
// states\n", "The transducer has two transitions on letter %u at state %u\n" (the table
// holds one per letter), "The input automaton should have at least one ASCII character not
// used.\n" (raised only when no marker letter can be told apart: every letter is used by a
// terminal state or carries the final-slot output), "The transducer is too large for
// TR_D143\n", or without memory.
struct tr_d143_rows {
    uint32_t nb_states;
    const uint32_t *types;
    const uint32_t *starts;    // nb_states + 1 entries
    const uint8_t *labels;
    const uint32_t *outputs;
    const uint32_t *targets;   // state numbers below nb_states
};
tr_d143 *pack_tr_d143(const tr_d143_rows *rows, const struct props *source_props, dl_tab *bases, int wide);
// Compiles a TR_L143 (a pruned copy unless its props say pruned and accessible); outputs
// are the cells' output letters.
tr_d143 *tr_l143_to_tr_d143(tr_l143 *tr, dl_tab *bases, int wide);
// The word-numbering transducer of an acyclic one-band automaton of any representation:
// along a word's path the outputs add up to the number of words before it (a terminal
// state counts first, then each transition's target words, in the automaton's transition
// order). Null after "The automaton has a cycle ..." (state_card_fso), the errors above (with
// "The input FSOBJECT must have at least one unused ASCII character.\n" for the marker
// letters), "The automaton has letters that are not bytes: it cannot be numbered into
// TR_D143\n" or without memory.
tr_d143 *order_fso_tr_d143(fso *automaton, dl_tab *bases, int wide);

// The number of a NUL-terminated string: the sum of the outputs along its path, QV_NONE
// when a byte has no transition. When the path ends on a terminal state its type word goes
// to *type (when type is given); a path ending on a non-terminal state still gives its sum.
uint32_t app_trans_tr_d143(uint32_t *type, const char *string, const tr_d143 *tr);
// Access for the fso slots, safe for any base: the type word of the state at base (0 when
// not terminal or no state there); the slot of base's transition on letter (QV_NONE when
// none); the target base and output of a transition slot.
uint32_t state_type_tr_d143(const tr_d143 *tr, uint32_t base);
uint32_t transition_tr_d143(const tr_d143 *tr, uint32_t base, uint32_t letter);
uint32_t target_tr_d143(const tr_d143 *tr, uint32_t slot);

// File form (little-endian int32 unless said):
//   164, 1                       type, then version
//   props                        write_props
//   free letter, final letter    the free letter's word carries the marks in bits 8-9
//   nb_states, nb_trans
//   len
//   len check bytes
//   len output letters (uint32)
//   1 and len uint32 targets, or 2 and len uint16 targets
int write_tr_d143(FILE *file, const tr_d143 *tr);   // 1, or 0 on a write error
// A new record, or null after "Unknown data type.", "Unknown version", the truncation
// error or "Corrupt TR_D143 transducer: %s\n" (a table a lookup could leave, a bad marker).
tr_d143 *read_tr_d143(FILE *file);

// Memory image: the 64-byte record, then the props image, check, output and the target
// table present, each at a multiple of 8.
uint64_t mem_tr_d143(const tr_d143 *tr);
uint64_t serialize_tr_d143(void *buffer, const tr_d143 *tr);          // the bytes used
uint64_t serialize_to_file_tr_d143(FILE *file, const tr_d143 *tr);   // bytes written, 0 on failure
// A new record (from pool when given; owner -1) over the image's tables, every stored
// pointer and every transition target checked first; null after "%s: corrupt image\n" or
// without memory.
tr_d143 *offset_pointers_tr_d143_with_plmr(const void *image, const image_extent *extent, plmr *pool);
tr_d143 *offset_pointers_tr_d143(const void *image, const image_extent *extent);
