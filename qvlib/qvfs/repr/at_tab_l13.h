// at_tab_l13: the read-only table form of an AT_L13 (type code, file type and fso tag 147).
// The cells of all states lie in one array, each state naming its first cell and its
// number of cells, so lookups scan a contiguous run instead of following list pointers,
// and the whole automaton is a few flat arrays that go into files and memory images as
// they are. Made once from an AT_L13, then only read; its editing slots refuse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct at_l13;
struct fso;
struct image_extent;
struct plmr;
struct props;

constexpr int32_t AT_TAB_L13_TYPE = 147;
constexpr int32_t AT_TAB_L13_VERSION = 2;

// The record, in the order of its memory image head (64 bytes, pointers 8 bytes).
struct at_tab_l13 {
    uint32_t count;           // use count
    int32_t owner;            // owner tag; -1 for a head made over a mapped image
    struct props *props;      // one band, owned
    uint32_t nb_states;
    uint32_t nb_trans;        // 0 after conversion: the cells are counted by nb_cells
    uint32_t *types;          // nb_states types, 0 not terminal
    uint32_t *nb_out;         // nb_states cell counts
    uint32_t *first_cell;     // nb_states indexes into cells
    uint32_t nb_cells;
    uint32_t in_region;       // 1: a relocated head taken from a region (0 in images)
    uint32_t *cells;          // nb_cells cells packed as AT_L13's: label << 24 | target
};
static_assert(sizeof(at_tab_l13) == 64);
static_assert(offsetof(at_tab_l13, props) == 8);
static_assert(offsetof(at_tab_l13, types) == 24);
static_assert(offsetof(at_tab_l13, nb_out) == 32);
static_assert(offsetof(at_tab_l13, first_cell) == 40);
static_assert(offsetof(at_tab_l13, nb_cells) == 48);
static_assert(offsetof(at_tab_l13, cells) == 56);

// A new table of the AT_L13's states in order, each state's cells in list order, a copy of
// its props; null when no memory.
at_tab_l13 *at_l13_2_at_tab_l13(const at_l13 *a);
// Nothing when owner differs from t's owner (unless t's owner is -1); above one use the
// count drops; otherwise t goes. A head over a mapped image frees only itself and its props
// head; one taken from a region frees nothing.
void rm_at_tab_l13(at_tab_l13 *t, int32_t owner);

// The type of the state reached from state 0 by the bytes of word when it is terminal,
// else QV_NONE.
uint32_t isin_at_tab_l13(const char *word, const at_tab_l13 *t);

// File body (little-endian int32 words):
//   147, 2, props record (write_props), nb_states, nb_trans,
//   nb_out (nb_states words), first_cell (nb_states words), types (nb_states words),
//   nb_cells, cells (nb_cells words)
int write_at_tab_l13(FILE *file, const at_tab_l13 *t);   // 1, or 0 on a write error
// A new table, or null after "Incorrect object type (%u)\n", "Unknown version (%u)\n", the
// truncation error or "Corrupt AT_TAB_L13 automaton: %s\n" (a run of cells or a target
// outside the table).
at_tab_l13 *read_at_tab_l13(FILE *file);

void display_at_tab_l13(FILE *file, const at_tab_l13 *t);
void display_state_at_tab_l13(FILE *file, const at_tab_l13 *t, uint32_t s);   // writes nothing
int assert_specific_at_tab_l13(const at_tab_l13 *t);   // 1
int assert_struct_at_tab_l13(at_tab_l13 *t);           // 1

// Memory image: the 64-byte head, then the props image, types, nb_out, first_cell and
// cells, each at a multiple of 8.
uint64_t mem_at_tab_l13(const at_tab_l13 *t);
uint64_t serialize_at_tab_l13(void *buffer, const at_tab_l13 *t);          // the bytes used
uint64_t serialize_to_file_at_tab_l13(FILE *file, const at_tab_l13 *t);   // bytes written, 0 on failure
// A new head (from pool, else the heap; owner -1) over the image's arrays, every pointer,
// run and target checked against the extent first; null after "%s: corrupt image\n" or when
// no memory.
at_tab_l13 *offset_pointers_at_tab_l13_with_plmr(const void *image, const image_extent *extent, plmr *pool);
at_tab_l13 *offset_pointers_at_tab_l13(const void *image, const image_extent *extent);

// The fso record: slots filled, no surface yet (its read slot reads a body).
fso *init_fso_at_tab_l13();
fso *init_fso_at_tab_l13_with_plmr(plmr *pool);
// A new record over t (one use taken when t's owner is 0); null when no memory.
fso *at_tab_l13_to_fsobject(at_tab_l13 *t);
uint64_t memFSO_at_tab_l13(fso *f);
uint64_t serializeFSO_at_tab_l13(fso *f, void *buffer);
fso *offset_pointersFSO_at_tab_l13_with_plmr(const void *image, const image_extent *extent, plmr *pool);

// Earlier entry points kept for callers: the makers give null, the writers do nothing.
at_tab_l13 *old_at_l13_2_at_tab_l13(const at_l13 *a);
at_tab_l13 *old_read_at_tab_l13(FILE *file);
uint32_t old_isin_at_tab_l13(const char *word, const at_tab_l13 *t);
at_tab_l13 *old_init_at_tab_l13();
void old_write_at_tab_l13(FILE *file, const at_tab_l13 *t);
void old_display_at_tab_l13(FILE *file, const at_tab_l13 *t);
void old_display_state_at_tab_l13(FILE *file, const at_tab_l13 *t, uint32_t s);
