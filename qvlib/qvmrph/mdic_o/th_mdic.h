// th_mdic: the Thai word dictionary (mdic_o type word 4): a whole word maps to its list of
// (root, tag) analyses. The Thai tagger segments its text itself and asks only for the
// analyses of each token: no affixes, sequences or segmentation here.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct d_strings;
struct fso;
struct image_extent;
struct mdic;
struct mdic_o_kind;
struct plmr;

constexpr int32_t TH_MDIC_VERSION = 1;   // version word of the file body

// Record, fields in file and image order; the first two words are those of mdic_o.
struct th_mdic {
    int32_t type;            // 4
    uint32_t use_count;      // raised by init_mdic_th_mdic; the free does not look at it
    fso *stem_fso;           // numbered word automaton: final type k+1 = entry k
    int32_t **entry_roots;   // per entry, the roots as offsets into text
    int32_t **entry_tags;    // per entry, the tags as offsets into text
    uint32_t *entry_counts;  // per entry, the number of analyses
    uint32_t nb_entries;     // entries
    d_string *text;          // pool of NUL-terminated strings
    uint32_t text_len;       // bytes of text in use
};

// The kind's row in the registry of mdic_o (registered by register_qvmrph_kinds).
extern const mdic_o_kind th_mdic_kind;

// ---------------------------------------------------------------- life cycle
th_mdic *init_th_mdic();           // all-zero record with type word 4; null without memory
void free_th_mdic(th_mdic *d);     // automaton, pool, lists, arrays and record; null passes
// A new empty mdic of kind 4 holding d, d's use count raised; null after the error.
mdic *init_mdic_th_mdic(th_mdic *d);
// From a word list of lines word,root:tag[,root:tag...] (sorted, identical lines once), its
// working files in a private directory under temp_dir, removed at the end. A new record,
// or null after the error raised; the build goes on after "empty tag" (the item is left
// out) and "empty root" (the item keeps its empty root).
th_mdic *build_th_mdic(const char *list, const char *temp_dir);

// ---------------------------------------------------------------- look-up
// The analyses of the whole word written at indexes 0 to count-1 of roots and tags; the
// count, 0 when the word is not in the dictionary.
uint32_t get_roots_th_mdic(d_strings *roots, d_strings *tags, const char *word, const th_mdic *d);

// ---------------------------------------------------------------- files
// Body after the type word (little-endian):
//   int32   version             1
//   uint32  nb_entries
//   the word automaton (stream form)
//   per entry: uint32 count, count x (int32 root, int32 tag)
//   uint32  text_len, then text_len bytes of the pool
// A new record, or null after "can't read this version" or the error of a cut or
// inconsistent body.
th_mdic *fread_th_mdic(FILE *file);
int fwrite_th_mdic(const th_mdic *d, FILE *file);   // 1, or 0 after a write error

// ---------------------------------------------------------------- memory images
// The record, the automaton, the root lists, the tag lists, the counts, the pool; each part
// at a multiple of 8. Sizes and bytes used; 0 after the error.
uint64_t mem_th_mdic(const th_mdic *d);
uint64_t serialize_th_mdic(void *place, const th_mdic *d);
// Writes the image at the stream's position, pointers as file offsets; bytes, or 0.
uint64_t serialize_to_file_th_mdic(FILE *file, const th_mdic *d);
// Opens path "w+b" and writes the image; 1, or 0 with the partial file removed.
int create_mmapfile_direct_th_mdic(const th_mdic *d, const char *path);
// A header over the image (pieces from pool, the heap when null); the image outlives it.
// Null after "%s: corrupt image\n" or without memory. Released with rm_offset_th_mdic.
th_mdic *offset_pointers_th_mdic_with_plmr(const void *image, const image_extent *extent, plmr *pool);
th_mdic *offset_pointers_th_mdic(const void *image, const image_extent *extent);
void rm_offset_th_mdic(th_mdic *d, plmr *pool);
