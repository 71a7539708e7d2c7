// rux_concept_types: the types of the concepts an index holds as Boolean terms, arranged in
// a tree. A query asks for the concepts of one type by its full name (the names from the
// root down, joined by "/"), and a reply counts its concepts per type. Built from a text
// file of "parent:child" lines and the index's word table; loaded read-only by the server.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_strings;
struct dl2_tab;
struct dl_tab;
struct hash_string;

struct rux_concept_types {
    uint32_t nb_types;           // type ids 0 .. nb_types - 1; 0 is never a type
    uint32_t nb_words;           // largest typed word id + 1
    dl_tab *word_types;          // word id -> type id, 0 for an untyped word
    hash_string *name_ids;       // name -> type id
    hash_string *full_name_ids;  // full name -> type id
    d_strings *names;            // type id -> name
    d_strings *full_names;       // type id -> full name
    dl_tab *nb_children;         // type id -> child count
    dl2_tab *children;           // type id -> child ids, in file order
    dl_tab *nb_parents;          // type id -> parent count
    dl2_tab *parents;            // type id -> parent ids
};

// An empty table (type count 1); null when no memory.
rux_concept_types *init_rux_concept_types();
// Frees the table and all it holds (it has one holder); null passes through.
void rm_rux_concept_types(rux_concept_types *table, int32_t owner);

// Builds the table from the concept file (lines "parent:child"; the first ':' splits, lines
// with an empty side are skipped) and the word table file at alph_path (a file that cannot
// be read leaves every word untyped). Null after "can't open concept file\n" or, when a
// type has two parents or the parent links close a cycle, "not a tree structure for
// concept\n" (code 0); null also when no memory.
rux_concept_types *build_rux_concept_types(const char *concept_path, const char *alph_path);

// Stored form (little-endian, no header):
//   int32 T type count | int32 W word count | W x int32 type per word
//   name index, full-name index (hash_string stream format each)
//   T x int32 child counts | children (dl2_tab record)
//   T x int32 parent counts | parents (dl2_tab record)
//   names, full names (d_strings record each)
int write_rux_concept_types(FILE *file, const rux_concept_types *table);   // 1, or 0 on a write error
// A new table, or null after "Corrupt concept type file" (code 0) or a part reader's error:
// every count, id and list is checked against the file and the type count.
rux_concept_types *read_rux_concept_types(FILE *file);
// The table of the file at path; null when it cannot be opened (silently: the server then
// runs without concept types) or is corrupt.
rux_concept_types *load_rux_concept_types(const char *path);

// Lookups. Names are borrowed from the table; null for an id at or past the type count.
const char *get_concept_type_rux_concept_types(const rux_concept_types *table, uint32_t id);
const char *get_full_concept_type_rux_concept_types(const rux_concept_types *table, uint32_t id);
// The type id of a name or full name, or QV_NONE.
uint32_t get_concept_type_id_rux_concept_types(const rux_concept_types *table, const char *name);
uint32_t get_full_concept_type_id_rux_concept_types(const rux_concept_types *table, const char *full_name);
// The type of a word-table id; 0 (untyped) past the word count.
uint32_t get_word_type_rux_concept_types(const rux_concept_types *table, uint32_t word);
