// Paged lookup tables over 16-bit keys, the sparse index of the Unicode database: lltab maps
// one key to a 32-bit value, ddim_lltab a pair of keys to a 16-bit value. A key's high byte
// selects a 256-slot page, its low byte the slot; pages exist only for the 256-key blocks
// that hold entries. Built by one thread, then shared read-only; no memory image.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvstd/qv_defs.h"

struct dl_tab;
struct d_ustring;

constexpr int32_t LLTAB_FILE_TYPE = 23847363;       // type code that opens an lltab body
constexpr int32_t DDIM_LLTAB_FILE_TYPE = 99345;     // type code that opens a ddim_lltab body
constexpr int32_t LLTAB_VERSION = 1;
constexpr uint32_t LLTAB_PAGE = 256;                // slots per page, pages per level-1 table

// Page tables hold QV_NONE for absent pages; lltab value slots never set hold QV_NONE too.
struct lltab {
    int32_t count;            // use count
    int32_t owner;            // owner tag
    int32_t reserved1;        // 0; kept through files
    int32_t default_value;    // answered for keys whose page is absent (0 here)
    int32_t reserved2;        // 0; kept through files
    dl_tab *pages;            // 256 page starts into values, or QV_NONE
    uint32_t nb_values;       // slots in use in values, a multiple of 256
    dl_tab *values;           // the pages one after another
};

struct ddim_lltab {
    int32_t count;            // use count
    int32_t owner;            // owner tag
    int32_t default_value;    // 0; not stored in files
    uint32_t level1_size;     // 256
    dl_tab *level1;           // first key's high byte -> level-2 page, or QV_NONE
    uint32_t level2_size;     // multiple of 256
    dl_tab *level2;           // first key's low byte -> level-3 page, or QV_NONE
    uint32_t level3_size;     // multiple of 256
    dl_tab *level3;           // second key's high byte -> value page, or QV_NONE
    uint32_t nb_values;       // multiple of 256
    d_ustring *values;        // second key's low byte -> value; 0 = unset
};

// lltab. Constructors give null only when a memory handler returned.
lltab *init_lltab();                                            // empty: every page absent, default 0
// The value of the key's low 16 bits: the default when its page is absent, QV_NONE for a
// slot of a present page that was never set.
uint32_t get_at_lltab(uint32_t key, const lltab *table);
// 1 with the stored value in *value when the key's slot was set (page present, slot not
// QV_NONE), else 0 and *value untouched. Tells a stored 0 from a missing key.
int find_at_lltab(uint32_t key, const lltab *table, uint32_t *value);
int set_at_lltab(lltab *table, uint32_t key, uint32_t value);   // 1, or 0 when the page could not be made
// Owner first: nothing unless owner matches; a use count above 1 is lowered; else freed.
void rm_lltab(lltab *table, int32_t owner);

// ddim_lltab.
ddim_lltab *init_ddim_lltab();                                  // empty: every pair reads 0
// The value of (first, second), low 16 bits of each; the default (0) for a missing pair.
uint32_t get_at_ddim_lltab(uint32_t first, uint32_t second, const ddim_lltab *table);
// Stores the low 16 bits of value; 1, or 0 when a page could not be made (nothing stored).
int set_at_ddim_lltab(ddim_lltab *table, uint32_t first, uint32_t second, uint32_t value);
void rm_ddim_lltab(ddim_lltab *table, int32_t owner);           // as rm_lltab

// Files (little-endian):
//   lltab:      int32 23847363, int32 1, int32 reserved, int32 default, int32 reserved,
//               256 × int32 page starts, int32 value count, value count × int32
//   ddim_lltab: int32 99345, int32 1, int32 level-1 size (256), its int32 entries,
//               int32 level-2 size, entries, int32 level-3 size, entries,
//               int32 value count, value count × uint16
int write_lltab(FILE *file, const lltab *table);                // 1 when every byte was written, else 0
int write_ddim_lltab(FILE *file, const ddim_lltab *table);      // 1 or 0
// New table, or null after "Incorrect file type", "Unknown version", or a truncated or
// corrupt body (a page that points past the stored values) (code 0).
lltab *read_lltab(FILE *file);
ddim_lltab *read_ddim_lltab(FILE *file);
