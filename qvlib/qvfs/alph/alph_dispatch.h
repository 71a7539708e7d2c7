// Operations on alphabets of any kind that choose by the kind's tag: creating an empty
// alphabet of a kind, reading the alphabet records of files whose dictionaries were stored
// compressed, copying, listing, and the memory images. Reading and relocation go through
// the shell's registry (zade/alph_o.h); what else a kind offers these operations it adds in
// a row of its own at start-up (register_alph_o_kind_ops). A tag without the column asked
// for takes the operation's failure path.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>

#include "zade/alph_o.h"

struct fso;
struct image_extent;
struct image_nested_ops;
struct plmr;

// Bytes before the inner image in an alphabet's image: the inner kind's tag, then padding.
constexpr uint64_t ALPH_O_IMAGE_HEADER = 8;

// What a kind offers the dispatch beyond its slots and its registry row. Every column may be
// null; the operation using it says what null means.
struct alph_o_kind_ops {
    uint32_t tag;
    // A new empty alphabet of the kind; size: the letters expected, 0 for the kind's default.
    alph_o *(*create)(uint32_t size) = nullptr;
    // An alphabet whose letters are strings over the letters of a (the getStar of CHAR).
    alph_o *(*create_star)(alph_o *a) = nullptr;
    // The kind's reader in files with compressed dictionaries; null: its registry reader.
    alph_o_reader read_compressed = nullptr;
    bool refused_in_compressed_files = false;   // not read by fsz_read_alph_o at all
    alph_o *(*compress)(alph_o *a) = nullptr;   // a new renumbered alphabet, or null
    int (*set_point)(alph_o *a) = nullptr;      // save point
    int (*reset)(alph_o *a) = nullptr;          // back to the save point
    uint32_t (*nb_elt)(alph_o *a) = nullptr;    // letter count
    void (*display)(FILE *file, alph_o *a) = nullptr;
    void (*list)(FILE *file, alph_o *a) = nullptr;   // every letter with its text
    // A new alphabet of a kind with an image that stands for a in images, or null after an error.
    alph_o *(*image_form)(alph_o *a) = nullptr;
    // An alphabet whose letters are the words of a one-band automaton over CHAR letters.
    alph_o *(*from_fso)(fso *f) = nullptr;
};

// Start-up only, before threads. 1, also for the same row again; 0 after "Alphabet kind %u
// already has its operations." or "Too many alphabet kinds.".
int register_alph_o_kind_ops(const alph_o_kind_ops &ops);
const alph_o_kind_ops *find_alph_o_kind_ops(uint32_t tag);   // borrowed, never freed; or null

// Creating by type. Each new alphabet is the caller's; null after the error.
// CHAR with epsilon '0', INT with plain letters, and every kind whose row creates; any other
// tag (FLOAT included) raises "I can't create this type of alphabet in init_alph_o_from_type".
alph_o *init_alph_o_from_type(uint32_t type);
alph_o *init_alph_o_from_model(alph_o *model);   // init_alph_o_from_type of the model's kind
// A new dictionary alphabet of that size; null after the error of init_alph_o_from_type.
alph_o *init_default_alph_o(uint32_t size);
// A new alphabet of the model's kind holding the texts of its letters 0 .. nbStrings - 1 in
// order. Null after init_alph_o_from_type's error, or after "Alphabet kind %u has no letter
// list." for a kind that numbers no letters (INT, FLOAT).
alph_o *cp_alph_o(alph_o *a);

// Reading. fsz_read_alph_o: read_alph_o for files whose dictionary alphabets are stored
// compressed: each kind through its compressed reader when it has one; an unknown tag, or
// one refused in such files, raises "Unknown alphabet type.".
alph_o *fsz_read_alph_o(FILE *file);

// Operations only some kinds answer; for the others they do nothing and give the value shown.
alph_o *compress_alph_o(alph_o *a);      // a new alphabet, or null
void set_point_alph_o(alph_o *a);
int reset_alph_o(alph_o *a);             // 0
uint32_t nb_elt_alph_o(alph_o *a);       // QV_NONE
// Prints "ALPH_O: alphabet\n" and the kind's display when it has one.
void display_alph_o(FILE *file, alph_o *a);
void display_alph_o_std(alph_o *a);
// The kind's listing, else "%s\n" with the text of every letter 0 .. nbStrings - 1; nothing
// for a kind that numbers no letters (INT, FLOAT).
void lst_alph_o(FILE *file, alph_o *a);
void lst_alph_o_str(alph_o *a);
// When band 0 of f has a CHAR alphabet, a new alphabet whose letters are f's words (from the
// dictionary kind); otherwise null. Null after "Alphabet kind %u cannot be made from an
// automaton." when no kind builds it.
alph_o *fso_to_alph_o(fso *f);
// 1 when all three alphabets are CHAR (letters compare directly), else 0.
int get_match_tp_alph_o(const alph_o *a, const alph_o *b, const alph_o *c);
// Match type 1: first when the letters are equal, QV_NONE when they differ; 0 otherwise.
uint32_t match_lets_alph_o(alph_o *a, alph_o *b, uint32_t first, alph_o *c, uint32_t second, int match_type);

// Memory images: the inner kind's tag as an int32 and padding to ALPH_O_IMAGE_HEADER, then
// the image of the kind (of its image form when it has one).
// ALPH_O_IMAGE_HEADER plus the inner image's size; 0 after "Alphabet kind %u has no memory
// image." or the image form's error.
uint64_t mem_alph_o(alph_o *a);
// Writes the image at buffer (mem_alph_o bytes); the bytes used, a multiple of 8, or 0 after
// the errors of mem_alph_o.
uint64_t serialize_alph_o(void *buffer, alph_o *a);
uint64_t serialize_to_file_alph_o(FILE *file, alph_o *a);   // always 0 after "NOT IMPLEMENTED"
// A new shell over the image (records from pool when given, else the heap), chosen by the
// inner tag. Null after the corruption error (the image not inside the extent), "There
// should be a STATIC_HASH_STRING here.\n" for a dictionary tag, "Unknown ALPH_O inner
// object type (%u)\n" for a tag no kind relocates, or when no memory was left.
alph_o *offset_pointers_alph_o_with_plmr(const void *image, const image_extent *extent, plmr *pool);
alph_o *offset_pointers_alph_o(const void *image, const image_extent *extent);
// For an alphabet nested in another image: as offset_pointers_alph_o_with_plmr, but a tag no
// kind relocates (a dictionary's included) is a damaged image, refused with the corruption
// error. The frozen table counts as relocating, though its kind row has no relocator.
// Relocated into a pool, the shell is the pool's too, and releasing it frees nothing.
alph_o *relocate_nested_alph_o(const void *image, const image_extent *extent, plmr *pool);
// The operations of an alphabet nested in another record's image: mem_alph_o, serialize_alph_o,
// serialize_to_file_alph_o (which refuses every alphabet) and relocate_nested_alph_o.
extern const image_nested_ops alph_o_nested_image_ops;
