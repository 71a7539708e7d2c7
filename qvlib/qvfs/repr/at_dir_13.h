// at_dir_13: the read-only direct-access form of a byte-labelled dictionary automaton.
// An AT_L13 is compiled once into two parallel arrays ("comb" packing): the transition of
// the state with base b on byte x is the cell b + x when check[b + x] == x, so a lookup
// costs one addition, one comparison and one read per byte. Dictionaries, spellers,
// tokenizers and taggers store it in their files and memory images. It cannot be edited.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct at_l13;
struct dl_tab;
struct fso;
struct image_extent;
struct plmr;
struct props;

constexpr int32_t AT_DIR_13_TYPE = 486949;        // file type and fso type tag
constexpr int32_t AT_DIR_13_VERSION = 2;          // with the property record
constexpr int32_t AT_DIR_13_VERSION_1 = 1;        // without it, for compatibility dates before 20040817
constexpr int32_t AT_DIR_13_VERSION_2_SINCE = 20040817;
constexpr uint32_t AT_DIR_13_WIDE_CELLS = 65536;  // from this many cells on, targets take 32 bits
constexpr int32_t AT_DIR_13_WIDTH_32 = 1;         // width word before 32-bit targets
constexpr int32_t AT_DIR_13_WIDTH_16 = 2;         // width word before 16-bit targets

// The record, in the order of its memory image head (72 bytes, pointers 8 bytes).
struct at_dir_13 {
    uint32_t built;               // 1 when made by compilation, 0 otherwise (also after reading)
    uint32_t count;               // use count
    int32_t owner;                // owner tag; -1 over a mapped image
    uint32_t nb_states;           // of the source automaton
    uint32_t nb_trans;            // of the source automaton
    struct props *props;          // copy of the source's
    uint8_t filler;               // written into every cell of no transition; never a label
    uint8_t final_mark;           // check[b + final_mark] == final_mark: b is final; never a label
    uint8_t *check;               // len bytes
    uint32_t *targets32;          // len targets, or null
    uint16_t *targets16;          // len targets, or null; exactly one of the two is set
    uint32_t len;                 // cells: the largest base + 256
    uint32_t in_region;           // 1: a relocated head taken from a region, not the heap (0 in images)
};
static_assert(sizeof(at_dir_13) == 72);
static_assert(offsetof(at_dir_13, props) == 24);
static_assert(offsetof(at_dir_13, filler) == 32);
static_assert(offsetof(at_dir_13, final_mark) == 33);
static_assert(offsetof(at_dir_13, check) == 40);
static_assert(offsetof(at_dir_13, targets32) == 48);
static_assert(offsetof(at_dir_13, targets16) == 56);
static_assert(offsetof(at_dir_13, len) == 64);
static_assert(offsetof(at_dir_13, in_region) == 68);

// Life cycle.
at_dir_13 *init_at_dir_13();   // everything 0, props init_props(1); null when no memory
// With fewer than 2 uses the record is freed, with its props and arrays unless its owner is
// -1 (they lie in a mapped image); otherwise the count drops when owner matches.
void rm_at_dir_13(at_dir_13 *a, int32_t owner);

// Compilation. The source is given as rows: the transitions of state s are
// labels/targets[starts[s] .. starts[s + 1]) and its type is types[s] (0: not final).
struct at_dir_13_rows {
    uint32_t nb_states;
    const int32_t *types;
    const uint32_t *starts;    // nb_states + 1 entries
    const uint8_t *labels;
    const uint32_t *targets;   // state numbers below nb_states
};
// Packs rows first-fit into a new record (built 1, nb_states and nb_trans of the rows, a
// copy of source_props when given). bases, when given, is left holding every state's base.
// Raises "The input automaton should have at least one unused ASCII character\n" when
// fewer than two byte values are free, and goes on with what it found. Null when no memory.
at_dir_13 *pack_at_dir_13(const at_dir_13_rows *rows, const struct props *source_props, dl_tab *bases, int wide);
// Compiles an AT_L13: a pruned copy first unless its props say pruned and accessible. The
// record's props are the source's, marked pruned after a pruned copy (the other flags as
// they were). wide asks for 32-bit targets (state types above 65535). Null when no memory.
at_dir_13 *at_l13_to_at_dir_13(at_l13 *automaton, dl_tab *bases, int wide);
void set_trace_atl13_to_at_dir_13(int flag);   // "Compressing %u states: " ... on stderr

// Lookups; strings are NUL-terminated and read as unsigned bytes. QV_NONE: no match.
uint32_t isin_at_dir_13(const char *word, const at_dir_13 *a);   // the end state's type
uint32_t isin_from_state_at_dir_13(const char *word, uint32_t base, const at_dir_13 *a);
// The longest accepted proper prefix (the empty one counts, the whole word never): its
// type and, through length, its length (0 when none).
uint32_t longest_prefixe_at_dir_13(uint32_t *length, const char *word, const at_dir_13 *a);
// The longest suffix accepted read backwards (the automaton holds reversed words); the
// whole word counts.
uint32_t longest_suffixe_at_dir_13(uint32_t *length, const char *word, const at_dir_13 *a);
// Access for the fso slots, safe for any state number: the state type at base (0 when not
// final or no state), and the target of base's transition on label (QV_NONE when none).
uint32_t state_type_at_dir_13(const at_dir_13 *a, uint32_t base);
uint32_t transition_at_dir_13(const at_dir_13 *a, uint32_t base, uint32_t label);

// File body (little-endian int32 unless said):
//   486949, version (2; 1 for a compatibility date before 20040817),
//   [props record (write_props), version 2 only], nb_states, nb_trans,
//   filler (byte), final_mark (byte), len, len check bytes,
//   width: 1 and len uint32 targets, or 2 and len uint16 targets.
int write_at_dir_13(FILE *file, const at_dir_13 *a);   // 1, or 0 on a write error
// A new record (built 0), or null after "Incorrect type (%u)\n", "Unknown version (%u)",
// a truncated stream or "Corrupt AT_DIR_13 automaton: %s\n" (a table that lookups
// would leave). A width word other than 1 reads 16-bit targets.
at_dir_13 *read_at_dir_13(FILE *file);
// Reads a file whose header (write_file_type) names type 486949; null after
// "%s: cannot open file\n", "%s: incorrect file type (%u)\n" or the body's errors.
at_dir_13 *load_at_dir_13(const char *path);
// Writes the file header (106, 486949) and the body; 1, or 0 after "%s: cannot open file\n"
// or a write error.
int save_at_dir_13(const char *path, const at_dir_13 *a);

// Memory image: the 72-byte head, then the props image, check and the targets, each at a
// multiple of 8.
uint64_t mem_at_dir_13(const at_dir_13 *a);
uint64_t serialize_at_dir_13(void *buffer, const at_dir_13 *a);            // the bytes used
uint64_t serialize_to_file_at_dir_13(FILE *file, const at_dir_13 *a);     // bytes written, 0 on failure
// A new head (from pool, else the heap; owner -1) over the image's arrays. Every stored
// pointer and every target is checked against the extent first; null after
// "%s: corrupt image\n" or when no memory.
at_dir_13 *offset_pointers_at_dir_13_with_plmr(const void *image, const image_extent *extent, plmr *pool);
at_dir_13 *offset_pointers_at_dir_13(const void *image, const image_extent *extent);
