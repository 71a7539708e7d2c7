// arabic_mdic: the Arabic root dictionary by levels (type word 1). Each level has a numbered
// stem automaton with its info lines (root:tag items) and optional prefix and suffix
// automata; a word is prefix + stem + suffix, every level adds its pairs, and a word found
// nowhere is tried again without its vowel marks. Answers roots only (no segmentation).
// Built or read once, then read-only and shared by threads.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvmrph/mdic_o/mdic_o.h"

struct d_strings;
struct dp_tab;
struct image_extent;
struct mdic;
struct plmr;

// Raised (code 0) when a stem match names an info line the level does not have.
constexpr const char *ARABIC_MDIC_MISSING_INFO = "e:2342987349";
// Raised (code 0) by the writer and the look-up for a level that lacks a required part.
constexpr const char *ARABIC_MDIC_INCOMPLETE_LEVEL = "Level %u of the Arabic dictionary has no stem automaton or info table.\n";

struct arabic_mdic {
    mdic_o head;             // type word MDIC_O_ARABIC; use count raised by init_mdic_arabic_mdic
    dp_tab *level_stems;     // per level, the numbered stem automaton (fso); may hold null
    dp_tab *level_prefixes;  // per level, the prefix automaton (fso) or null
    dp_tab *level_suffixes;  // per level, the suffix automaton (fso) or null
    dp_tab *level_infos;     // per level, the info lines (d_strings; line N for stem N) or null
    uint32_t nb_levels;      // number of levels
    int32_t owner;           // 0; -1 in a header rebuilt over an image (its parts are not ours)
    plmr *pool;              // region of a rebuilt header's parts; null on the heap
};

// ---------------------------------------------------------------- life cycle
arabic_mdic *init_arabic_mdic();   // four empty tables; null without memory
// Lowers a use count above 0 and keeps the record; otherwise frees every level's automata and
// info table, the tables and the record. Null passes.
void free_arabic_mdic(arabic_mdic *d);
// Level i from item i of each path table (a missing or empty path gives null): the stem list
// numbered (word,N), prefix and suffix lists one word a line, the info file's lines. The
// automata are compiled to the directly indexed form, which has a memory image. A new
// dictionary, or null without memory.
arabic_mdic *build_arabic_mdic(const d_strings *stems, const d_strings *prefixes, const d_strings *suffixes,
                               const d_strings *infos, uint32_t nb_levels);
// A new mdic (kind 1) holding d, whose use count is raised; null without memory.
mdic *init_mdic_arabic_mdic(arabic_mdic *d);

// ---------------------------------------------------------------- look-up
// The (root, tag) pairs of word written at indexes 0 .. count-1 of roots and tags; when the
// word as written gives none, the word without its vowel marks (U+064B..U+0652) is tried.
// The count. A level lacking its stem automaton or info table raises
// ARABIC_MDIC_INCOMPLETE_LEVEL and is passed over.
uint32_t get_roots_arabic_mdic(d_strings *roots, d_strings *tags, const char *word, const arabic_mdic *d);

// ---------------------------------------------------------------- files
// Body after the type word (little-endian, no version word):
//   uint32  nb_levels
//   per level: stem automaton (stream form, always)
//              int32 1 + prefix automaton, or int32 0
//              int32 1 + suffix automaton, or int32 0
//              info table (d_strings record)
// 1, or 0 on a write error; a level lacking a required part is refused (the error above)
// before any byte is written.
int fwrite_arabic_mdic(const arabic_mdic *d, FILE *file);
// A new dictionary, or null after "Truncated Arabic dictionary\n", "Corrupt Arabic
// dictionary: ..." or a part reader's error (code 0).
arabic_mdic *fread_arabic_mdic(FILE *file);

// ---------------------------------------------------------------- memory image
// The record, then for each of the four tables when present: its header, its pointer array
// (a slot per level) and the image of each non-null element.
uint64_t mem_arabic_mdic(const arabic_mdic *d);   // 0 after an automaton's no-image error
uint64_t serialize_arabic_mdic(void *block, const arabic_mdic *d);   // zero-filled block; bytes used or 0
// Writes the image at the stream's position, pointers as file offsets; the bytes written, or
// 0 after an error (a dictionary without image is refused before any byte is written).
uint64_t serialize_to_file_arabic_mdic(FILE *file, const arabic_mdic *d);
// Opens path "w+b" and writes the image directly; 1, or 0 after "%s: cannot open file for
// writing\n" or the writer's error, the partial file removed.
int create_mmapfile_direct_arabic_mdic(const arabic_mdic *d, const char *path);
// A header (owner -1) over the image, tables and relocated parts from pool (the heap when
// null); free it with free_arabic_mdic. Null after the corruption error or without memory.
arabic_mdic *offset_pointers_arabic_mdic_with_plmr(const arabic_mdic *image, const image_extent *extent, plmr *pool);
arabic_mdic *offset_pointers_arabic_mdic(const arabic_mdic *image, const image_extent *extent);

// The kind's row in the registry of mdic_o (register_qvmrph_kinds adds it).
extern const mdic_o_kind arabic_mdic_kind;
