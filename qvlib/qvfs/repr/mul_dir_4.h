// mul_dir_4: the read-only direct-access form of a finished multi-band automaton (type
// and file type 2039843). Every state is a base into shared per-band tables; the transition
// of base b on letter L of the key band sits in cell b + L, and belongs to b exactly when the
// key table holds L there, so a lookup is one comparison and one read per table. A final
// state of type t holds the final marker m in cell b + m and t in the target table there.
// Built once from any fso, then only read; its fso slots are in mul_dir_4_fso.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct alph_o;
struct dl_tab;
struct fso;
struct image_extent;
struct plmr;
struct props;

constexpr int32_t MUL_DIR_4_TYPE = 2039843;   // file type and fso type tag
constexpr int32_t MUL_DIR_4_VERSION = 1;
constexpr uint32_t MUL_DIR_4_MAX_BANDS = 65536;   // readers refuse more bands than this
constexpr uint32_t MUL_DIR_4_NO_CELL = 0xFFFFFFFFu;   // what cell_mul_dir_4 answers for no transition

// The record, in the order of its 96-byte image record.
struct mul_dir_4 {
    uint32_t count;           // uses held
    int32_t owner;            // owner tag; -1 on a record rebuilt over an image
    uint32_t nb_bands;        // n
    uint32_t in_region;       // 1: a relocated record taken from a region (0 in images)
    alph_o **alph;            // n alphabets, null entries for bands without one
    struct props *props;      // copied from the source
    uint32_t nb_states;       // states of the source
    uint32_t nb_trans;        // the source record's transition counter
    uint32_t key_band;        // the band whose letters index the tables
    uint32_t fill;            // in every empty cell of the key table; no transition uses it
    uint32_t final_mark;      // key-table value of a final state's marker cell
    uint32_t reserved;
    void **tables;            // per band len entries of widths[b] bytes, little-endian
    uint32_t *widths;         // 1, 2 or 4
    uint32_t *largest;        // largest letter per band (the key band's covers fill and marker)
    void *targets;            // len entries of target_width bytes, or null
    uint32_t target_width;    // 2 or 4 (anything else: no target table)
    uint32_t len;             // cells: the largest base + the largest key letter + 1
};
static_assert(sizeof(mul_dir_4) == 96);
static_assert(offsetof(mul_dir_4, alph) == 16);
static_assert(offsetof(mul_dir_4, props) == 24);
static_assert(offsetof(mul_dir_4, nb_states) == 32);
static_assert(offsetof(mul_dir_4, key_band) == 40);
static_assert(offsetof(mul_dir_4, tables) == 56);
static_assert(offsetof(mul_dir_4, widths) == 64);
static_assert(offsetof(mul_dir_4, largest) == 72);
static_assert(offsetof(mul_dir_4, targets) == 80);
static_assert(offsetof(mul_dir_4, target_width) == 88);
static_assert(offsetof(mul_dir_4, len) == 92);

// Life cycle.
// An empty record of nb_bands bands: new props, an alphabet table of null entries, widths
// and largest letters of n zero entries, key band QV_NONE, no tables. Null without memory.
mul_dir_4 *init_mul_dir_4(uint32_t nb_bands);
// With 2 uses or more the count drops when owner matches the record's; otherwise everything
// goes: props, alphabets, tables. A record rebuilt over an image (owner -1) gives back only
// what relocation made (record, alphabet and table lists, props record), never the arrays
// that lie in the image. Null passes.
void rm_mul_dir_4(mul_dir_4 *a, int32_t owner);

// Compilation. A source whose props do not say pruned and accessible is compiled from a
// pruned copy. A state map sized for the source's states receives each state's base. Null
// after "The automaton is not deterministic on band %u (state %u, letter %u)\n" (two
// transitions of a state share a key letter, which one cell cannot hold), "Key band %u of
// an automaton of %u bands\n", "Key letter %u leaves no room for the fill letter and the
// final marker\n", or when the source cannot be walked or memory ran out.
mul_dir_4 *fso_to_mul_dir_4(fso *source, uint32_t key_band);
mul_dir_4 *fso_to_mul_dir_4_ext(fso *source, uint32_t key_band, dl_tab *state_map);
void set_trace_fso_to_mul_dir_4(int flag);   // "Compressing %d states: " ... on stderr

// Lookups, safe for any base and letter.
// The entry at cell of a table of that width (the cell is trusted).
inline uint32_t entry_mul_dir_4(const void *table, uint32_t width, uint32_t cell)
{
    switch (width) {
    case 1:
        return static_cast<const uint8_t *>(table)[cell];
    case 2:
        return static_cast<const uint16_t *>(table)[cell];
    default:
        return static_cast<const uint32_t *>(table)[cell];
    }
}
// The cell of base's transition on key letter, or MUL_DIR_4_NO_CELL when it has none.
inline uint32_t cell_mul_dir_4(const mul_dir_4 *a, uint32_t base, uint32_t letter)
{
    const uint64_t cell = uint64_t{base} + letter;
    if (cell >= a->len || letter == a->fill || letter == a->final_mark)
        return MUL_DIR_4_NO_CELL;
    const uint32_t k = a->key_band;
    return entry_mul_dir_4(a->tables[k], a->widths[k], static_cast<uint32_t>(cell)) == letter
               ? static_cast<uint32_t>(cell)
               : MUL_DIR_4_NO_CELL;
}
// The arrival base of the transition in cell (QV_NONE without a target table).
uint32_t target_mul_dir_4(const mul_dir_4 *a, uint32_t cell);
// The base reached from base by the key letters of word (count letters), or QV_NONE.
uint32_t walk_mul_dir_4(const mul_dir_4 *a, uint32_t base, const uint32_t *word, uint32_t count);
// The type of the state at base: 0 when not final (or no state).
int32_t state_type_mul_dir_4(const mul_dir_4 *a, uint32_t base);
// The state type where the bytes of the NUL-terminated word lead from the start on the key
// band, 0 when that state is not final, QV_NONE when the word leaves the automaton.
uint32_t isin_bytes_mul_dir_4(const mul_dir_4 *a, const char *word);

// File body (little-endian int32 words):
//   2039843, 1 (version); n, key band; per band 8533 and the alphabet (write_alph_o), or
//   100000000 without one; n largest letters; props (write_props); state count, transition
//   count, fill letter, final marker, table length; n widths; per band its table (table
//   length entries of its width); target width, then when 2 or 4 the target table.
int write_mul_dir_4(FILE *file, mul_dir_4 *a);   // 1, or 0 on a write error
// A new record, or null after "Unknown version (%u)\n", the truncation error or
// "Corrupt MUL_DIR_4 automaton: %s" (band count, key band or width out of range).
mul_dir_4 *read_mul_dir_4(FILE *file);

// Memory image: the 96-byte record, the alphabet pointers and images, the props image, the
// band-table pointers and tables, widths, largest letters, target table, each at a multiple
// of 8. 0 from mem_ and serialize_ after the alphabet's error for an alphabet without an
// image.
uint64_t mem_mul_dir_4(mul_dir_4 *a);
uint64_t serialize_mul_dir_4(void *buffer, mul_dir_4 *a);          // buffer zero-filled; bytes used
uint64_t serialize_to_file_mul_dir_4(FILE *file, mul_dir_4 *a);    // bytes written, 0 on failure
// A new record (from pool when given; owner -1) over the image's arrays. Every stored
// pointer is checked against the extent; null after "%s: corrupt image\n" or without memory.
mul_dir_4 *offset_pointers_mul_dir_4_with_plmr(const void *image, const image_extent *extent, plmr *pool);
mul_dir_4 *offset_pointers_mul_dir_4(const void *image, const image_extent *extent);
// The band tables alone: the pointer list, then each table.
uint64_t mem_helper_trans_lets_mul_dir_4(const mul_dir_4 *a);
uint64_t serialize_helper_trans_lets_mul_dir_4(void *buffer, const mul_dir_4 *a);
uint64_t serialize_to_file_helper_trans_lets_mul_dir_4(FILE *file, const mul_dir_4 *a);
// Relocates the band tables of the image record into copy (its widths already relocated);
// 1, or 0 after the corruption error or without memory.
int offset_pointers_helper_trans_lets_mul_dir_4(const image_extent *extent, const mul_dir_4 *image,
                                                mul_dir_4 *copy, plmr *pool);
