// The companions of a legacy index that other modules define (the Huffman table of the tc
// lists, the document-id sets, the word table with a number offset): the few calls the
// record's reader, loaders and release make of them, gathered here so that the record
// modules depend on those modules in one place.
#pragma once

#include <cstdint>
#include <cstdio>

struct alph_o;
struct fast_sets;
struct hufftab;

// The code of the tc lists as the .idx object stores it, sized for nb_terms symbols; null
// after raising.
hufftab *read_tc_hufftab_qv_index(FILE *file, uint32_t nb_terms);
int write_tc_hufftab_qv_index(FILE *file, hufftab *table);   // 1, or 0
void release_hufftab_qv_index(hufftab *table);               // null passes

// <prefix>.fas: the sets, or null when absent or unreadable.
fast_sets *load_fast_sets_qv_index(const char *path);
void release_fast_sets_qv_index(fast_sets *sets);            // null passes

// A word table of any kind an index holds (one reference), or null after raising.
alph_o *read_word_table_qv_index(FILE *file);
