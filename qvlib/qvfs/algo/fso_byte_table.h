// fso_byte_table: a one-band automaton copied into a dense table for the string-matching
// walk (fso_match.h): one row per state, its type and then one target per class of bytes
// that every state treats alike, so that a byte costs one load instead of a transition
// search. A table is a snapshot of an automaton nobody edits: read-only once built, shared
// freely between threads, blind to later edits. The walk over it gives exactly the matches
// of the walk over the automaton's slots. A byte_tables cache keeps one thread's tables of
// the automata it matched; it belongs to that thread and is never locked.
#pragma once

#include <cstdint>

struct dl_tab;
struct fso;

constexpr uint32_t FSO_BYTE_TABLE_DEAD = 0xFFFFFFFFu;      // no transition on that class
constexpr uint64_t FSO_BYTE_TABLE_MAX_CELLS = 1u << 22;    // rows × (classes + 1): 16 MB at most
constexpr uint32_t FSO_BYTE_TABLES_SLOTS = 4;              // automata one cache keeps

struct fso_byte_table {
    uint32_t nb_states;       // rows
    uint32_t nb_classes;      // targets per row; a row is nb_classes + 1 cells
    uint32_t start_anchor;    // 1 when the automaton reads the letter 2 before the text
    uint32_t end_anchor;      // 1 when it reads the letter 3 after it
    uint8_t class_of[256];    // byte to class
    uint32_t *cells;          // row r at r × (nb_classes + 1): the state type (int32), then each
                              // class's target as its row's first cell, or FSO_BYTE_TABLE_DEAD
};

// One cached table and what identifies its automaton: the record's address and its serial,
// which no other record of the process has, and the sizes, which most edits change.
struct fso_byte_tables_slot {
    const fso *f;             // null for a free slot
    uint64_t serial;
    uint32_t nb_states;
    uint32_t nb_transitions;
    uint64_t used;            // the cache's clock at the last hit, for replacement
    fso_byte_table *table;    // owned; null when f has no table (too large or of a lazy kind)
};

struct fso_byte_tables {
    int32_t owner;
    uint64_t clock;
    fso_byte_tables_slot slots[FSO_BYTE_TABLES_SLOTS];
};

// Life cycle. init_ gives a new table of f, or null when f cannot have one (null, lazy
// kinds whose states grow while walked, more cells than FSO_BYTE_TABLE_MAX_CELLS) or when
// memory ran out (raised). free_ takes null.
fso_byte_table *init_fso_byte_table(fso *f);
void free_fso_byte_table(fso_byte_table *table);

// A new empty cache (null when memory ran out); rm_ frees it and its tables when owner is
// its owner tag, else does nothing. Null passes.
fso_byte_tables *init_fso_byte_tables();
void rm_fso_byte_tables(fso_byte_tables *cache, int32_t owner);
// The cache's table of f, built on the first request and kept: borrowed, valid until the
// cache is freed or FSO_BYTE_TABLES_SLOTS other automata replace it. Null when f has none
// (the caller walks f's slots instead) or memory ran out; a hit allocates nothing.
const fso_byte_table *get_fso_byte_tables(fso_byte_tables *cache, fso *f);

// match_string_fso_with_info over the table: the same matches in the same order, written
// from index 0 (positions two per match, values one when given); the number of matches.
// lower reads the text through tolower as the insensitive variants do.
uint32_t match_string_fso_byte_table(dl_tab *positions, dl_tab *values, const char *text,
                                     const fso_byte_table *table, uint32_t mode, bool lower);
