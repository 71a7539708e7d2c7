// korean_mdic: the Korean dictionary by groups of chained dictionaries (type word 2). A group
// is an ordered list of numbered word automata with info lines of stem/tag/number items; a
// word is analysed when the group's dictionaries match consecutive stretches of it (the number
// says how many bytes before a match's end the next dictionary starts) and the last reaches
// the end; nouns met on the way make compound stems. Answers roots only (no segmentation).
// Built or read once, then read-only and shared by threads.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvmrph/mdic_o/mdic_o.h"

struct d2_strings;
struct d_strings;
struct dl_tab;
struct fso;
struct hash_string;
struct image_extent;
struct mdic;
struct plmr;

// Raised (code 0) when a match names an info line its dictionary does not have.
constexpr const char *KOREAN_MDIC_MISSING_INFO = "e:2342987349";
// Raised (code 0) for an item whose number is missing before a ','.
constexpr const char *KOREAN_MDIC_MISSING_NUMBER = "err: 03425093853";

struct korean_mdic {
    mdic_o head;              // type word MDIC_O_KOREAN; use count raised by init_mdic_korean_mdic
    uint32_t nb_groups;       // number of groups
    uint32_t *group_sizes;    // per group, the number of dictionaries
    fso ***group_fsos;        // [group][position] the dictionary's automaton (shared, from dic_fsos)
    d_strings ***group_infos; // [group][position] its info lines (shared, from dic_infos)
    uint32_t **group_ids;     // [group][position] number of the distinct dictionary
    uint32_t nb_dics;         // number of distinct dictionaries
    fso **dic_fsos;           // per distinct dictionary, its numbered word automaton
    d_strings **dic_infos;    // per distinct dictionary, its info lines
    int32_t owner;            // 0; -1 in a header rebuilt over an image (its parts are not ours)
    plmr *pool;               // region of a rebuilt header's parts; null on the heap
};

// ---------------------------------------------------------------- life cycle
korean_mdic *init_korean_mdic();   // no group, no dictionary; null without memory
// Lowers a use count above 0 and keeps the record; otherwise frees the group tables, every
// distinct automaton and info table, and the record. Null passes.
void free_korean_mdic(korean_mdic *d);
// Groups from paths[group][position] (sizes: the dictionaries per group). Each list is
// sorted and grouped (word,info lines; a line starting with ',' gives the empty word) in a
// private directory made under tmp_dir and removed at the end; each distinct path becomes
// one automaton (compiled to the directly indexed form, which has an image) and one info
// table, shared by every place that names it. A new dictionary, or null after the error
// raised (a list that cannot be read, the directory, memory).
korean_mdic *build_korean_mdic(const d2_strings *paths, const dl_tab *sizes, uint32_t nb_groups, const char *tmp_dir);
// Fills group_fsos and group_infos from group_ids over dic_fsos and dic_infos (the tables
// from d->pool, the heap when null). 1; 0 without memory, or -1 (nothing made) when a number
// is not below nb_dics or a dictionary lacks its automaton or info table.
int link_groups_korean_mdic(korean_mdic *d);
// A new mdic (kind 2) holding d, whose use count is raised; null without memory.
mdic *init_mdic_korean_mdic(korean_mdic *d);

// ---------------------------------------------------------------- look-up
// The (stem, tag) pairs of word written at indexes 0 .. count-1 of stems and tags, each
// stem/tag key once; the count.
uint32_t get_roots_korean_mdic(d_strings *stems, d_strings *tags, const char *word, const korean_mdic *d);
// Writes the items of line `line` of infos whose key stem/tag is not in seen yet (each then
// recorded) at index count onwards, each stem behind prefix when prefix is not empty; the
// new count. A line infos lacks raises KOREAN_MDIC_MISSING_INFO and adds nothing.
uint32_t add_match_korean_mdic(d_strings *stems, d_strings *tags, uint32_t count, uint32_t line,
                               const d_strings *infos, hash_string *seen, const char *prefix);

// ---------------------------------------------------------------- files
// Body after the type word (little-endian, no version word):
//   uint32  nb_dics
//   per dictionary: its automaton (stream form), its info table (d_strings record)
//   uint32  nb_groups
//   per group: uint32 size, then size uint32 dictionary numbers
// 1, or 0 on a write error.
int fwrite_korean_mdic(const korean_mdic *d, FILE *file);
// A new dictionary, or null after "Truncated Korean dictionary\n", "Corrupt Korean
// dictionary: ..." (a dictionary number not below nb_dics) or a part reader's error (code 0).
korean_mdic *fread_korean_mdic(FILE *file);

// ---------------------------------------------------------------- memory image
// The record, group_sizes, group_fsos and group_infos (each a place per group, then per
// group a place per position and the image of every part it names), group_ids (a place per
// group, then each group's numbers), then dic_fsos and dic_infos (a place per dictionary,
// then each image). A dictionary used at several places is stored once per place.
uint64_t mem_korean_mdic(const korean_mdic *d);   // 0 after an automaton's no-image error
uint64_t serialize_korean_mdic(void *block, const korean_mdic *d);   // zero-filled block; bytes used or 0
// Writes the image at the stream's position, pointers as file offsets; the bytes written, or
// 0 after an error (a dictionary without image is refused before any byte is written).
uint64_t serialize_to_file_korean_mdic(FILE *file, const korean_mdic *d);
// Opens path "w+b" and writes the image directly; 1, or 0 after "%s: cannot open file for
// writing\n" or the writer's error, the partial file removed.
int create_mmapfile_direct_korean_mdic(const korean_mdic *d, const char *path);
// A header (owner -1) over the image: a new record and place arrays from pool (the heap when
// null), every part relocated; free it with free_korean_mdic. Null after the corruption error
// (a stored pointer outside the image, a missing part, a group id not below nb_dics) or
// without memory.
korean_mdic *offset_pointers_korean_mdic_with_plmr(const korean_mdic *image, const image_extent *extent, plmr *pool);
korean_mdic *offset_pointers_korean_mdic(const korean_mdic *image, const image_extent *extent);

// The kind's row in the registry of mdic_o (register_qvmrph_kinds adds it).
extern const mdic_o_kind korean_mdic_kind;
