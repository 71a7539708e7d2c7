// seg_mdic: the record shared by the four segmenting dictionary kinds (Arabic 5, Persian 6,
// Korean 3, default 0): up to three automata (stems, affixes, tag sequences) over one pool
// of NUL-terminated strings, its file body, life cycle and memory images. The walks that
// cut words with it live in the kinds' own modules; the builders in seg_mdic_build.h.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct fso;
struct image_extent;
struct mdic;
struct plmr;

// Version word of the file body.
constexpr int32_t SEG_MDIC_VERSION = 1;
// Texts raised (code 0) by the reader.
constexpr const char *SEG_MDIC_BAD_VERSION = "can't read this version";

// Record, fields in file and image order. The first two words are those of mdic_o, so a
// record is handed to the mdic_o dispatch by a cast.
struct seg_mdic {
    int32_t type;               // type word: 5, 6, 3 or 0
    uint32_t use_count;         // raised by the wrapping mdic; these kinds free without looking
    fso *affix_fso;             // affix automaton or null; final type k+1 = affix entry k
    int32_t **affix_strings;    // per affix entry, replacement strings as offsets into text
    uint32_t *affix_counts;     // per affix entry, the number of strings
    uint32_t nb_affix_entries;  // affix entries
    fso *stem_fso;              // stem automaton; final type k+1 = stem entry k
    int32_t **entry_stems;      // per stem entry, each analysis's stem (offset into text)
    int32_t **entry_tags;       // per stem entry, each analysis's tag (offset into text)
    uint32_t *entry_counts;     // per stem entry, the number of analyses
    uint32_t nb_entries;        // stem entries
    fso *sequence_fso;          // sequence automaton over tags each followed by "/", or null
    d_string *text;             // pool of NUL-terminated strings
    uint32_t text_len;          // bytes of text in use
};

// The four kinds share the record; the names say which kind a function serves.
using ar_mdic = seg_mdic;
using fa_mdic = seg_mdic;
using kr_mdic = seg_mdic;
using def_mdic = seg_mdic;

// ---------------------------------------------------------------- life cycle
// An all-zero record with the type word; null without memory.
seg_mdic *init_seg_mdic(int32_t type);
ar_mdic *init_ar_mdic();
fa_mdic *init_fa_mdic();
kr_mdic *init_kr_mdic();
def_mdic *init_def_mdic();
// Removes the automata, the pool, every list, the arrays and the record; null passes. Not
// for headers rebuilt over an image (rm_offset_seg_mdic).
void free_seg_mdic(seg_mdic *d);
inline constexpr auto &free_ar_mdic = free_seg_mdic;
inline constexpr auto &free_fa_mdic = free_seg_mdic;
inline constexpr auto &free_kr_mdic = free_seg_mdic;
inline constexpr auto &free_def_mdic = free_seg_mdic;
// A new empty mdic holding d in its lang_dic (kind 3), d's use count raised; null after the
// error. The wrapping constructor of the four kinds.
mdic *init_mdic_seg_mdic(seg_mdic *d);

// ---------------------------------------------------------------- files
// Body layout after the type word (little-endian):
//   int32   version             1
//   int32   1 + affix automaton (stream form), or int32 0
//   uint32  nb_affix_entries; per entry: uint32 count, count x int32 offsets
//   uint32  nb_entries; the stem automaton; per entry: uint32 count, count x (int32 stem, int32 tag)
//   int32   1 + sequence automaton, or int32 0
//   uint32  text_len, then text_len bytes of the pool
// The body's reader: a new record with the type word given, or null after the error raised
// ("can't read this version", a cut or inconsistent body).
seg_mdic *fread_seg_mdic_body(FILE *file, int32_t type);
ar_mdic *fread_ar_mdic(FILE *file);
fa_mdic *fread_fa_mdic(FILE *file);
kr_mdic *fread_kr_mdic(FILE *file);
def_mdic *fread_def_mdic(FILE *file);
// Writes the body; 1, or 0 after a write error.
int fwrite_seg_mdic_body(const seg_mdic *d, FILE *file);
inline constexpr auto &fwrite_ar_mdic = fwrite_seg_mdic_body;
inline constexpr auto &fwrite_fa_mdic = fwrite_seg_mdic_body;
inline constexpr auto &fwrite_kr_mdic = fwrite_seg_mdic_body;
inline constexpr auto &fwrite_def_mdic = fwrite_seg_mdic_body;

// ---------------------------------------------------------------- memory images
// The record, then each present part at a multiple of 8: affix automaton, affix string
// lists, affix counts, stem automaton, stem lists, tag lists, entry counts, sequence
// automaton, pool. Image bytes; 0 after the error (an automaton without an image).
uint64_t mem_seg_mdic(const seg_mdic *d);
// Copies into a zero-filled block of mem_seg_mdic bytes; the bytes used, 0 after the error.
uint64_t serialize_seg_mdic(void *place, const seg_mdic *d);
// Writes the image at the stream's position, pointers as file offsets; the bytes written,
// or 0 after the error.
uint64_t serialize_to_file_seg_mdic(FILE *file, const seg_mdic *d);
// Opens path "w+b" and writes the image directly; 1, or 0 after
// "%s: cannot open file for writing\n" or the writer's error, the partial file removed.
int create_mmapfile_direct_seg_mdic(const seg_mdic *d, const char *path);
// A header over the image the extent names (pieces from pool, the heap when null): the
// automata and the pointer arrays rebuilt, counts, lists and pool left in the image, which
// must outlive it. Null after "%s: corrupt image\n" or without memory.
seg_mdic *offset_pointers_seg_mdic_with_plmr(const void *image, const image_extent *extent, plmr *pool);
seg_mdic *offset_pointers_seg_mdic(const void *image, const image_extent *extent);
// Releases a header of offset_pointers_ made with pool (null: the heap) and what
// relocation made for it; the image stays.
void rm_offset_seg_mdic(seg_mdic *d, plmr *pool);

// The kinds' names for the same operations.
inline constexpr auto &mem_ar_mdic = mem_seg_mdic;
inline constexpr auto &serialize_ar_mdic = serialize_seg_mdic;
inline constexpr auto &serialize_to_file_ar_mdic = serialize_to_file_seg_mdic;
inline constexpr auto &offset_pointers_ar_mdic = offset_pointers_seg_mdic;
inline constexpr auto &offset_pointers_ar_mdic_with_plmr = offset_pointers_seg_mdic_with_plmr;
inline constexpr auto &mem_fa_mdic = mem_seg_mdic;
inline constexpr auto &serialize_fa_mdic = serialize_seg_mdic;
inline constexpr auto &serialize_to_file_fa_mdic = serialize_to_file_seg_mdic;
inline constexpr auto &offset_pointers_fa_mdic = offset_pointers_seg_mdic;
inline constexpr auto &offset_pointers_fa_mdic_with_plmr = offset_pointers_seg_mdic_with_plmr;
inline constexpr auto &mem_kr_mdic = mem_seg_mdic;
inline constexpr auto &serialize_kr_mdic = serialize_seg_mdic;
inline constexpr auto &serialize_to_file_kr_mdic = serialize_to_file_seg_mdic;
inline constexpr auto &offset_pointers_kr_mdic = offset_pointers_seg_mdic;
inline constexpr auto &offset_pointers_kr_mdic_with_plmr = offset_pointers_seg_mdic_with_plmr;
inline constexpr auto &mem_def_mdic = mem_seg_mdic;
inline constexpr auto &serialize_def_mdic = serialize_seg_mdic;
inline constexpr auto &serialize_to_file_def_mdic = serialize_to_file_seg_mdic;
inline constexpr auto &offset_pointers_def_mdic = offset_pointers_seg_mdic;
inline constexpr auto &offset_pointers_def_mdic_with_plmr = offset_pointers_seg_mdic_with_plmr;

// ---------------------------------------------------------------- builders
// Paths of text files and the directory under which the build makes its private working
// directory (removed at the end, also on failure). A null optional path: no such input.
// A new record, or null after the error raised. Pipeline in seg_mdic_build.h.
// Stem list, stem patterns (required), affix list (or null), affix patterns (required with
// an affix list), sequence list (or null).
ar_mdic *build_ar_mdic(const char *stem_list, const char *stem_patterns, const char *affix_list,
                       const char *affix_patterns, const char *sequence_list, const char *temp_dir);
// As build_ar_mdic; the affix patterns are optional.
fa_mdic *build_fa_mdic(const char *stem_list, const char *stem_patterns, const char *affix_list,
                       const char *affix_patterns, const char *sequence_list, const char *temp_dir);
// Stem list, stem patterns (required), affix list (or null), sequence patterns (or null).
kr_mdic *build_kr_mdic(const char *stem_list, const char *stem_patterns, const char *affix_list,
                       const char *sequence_patterns, const char *temp_dir);
// Stem list, affix list (or null), sequence patterns (or null).
def_mdic *build_def_mdic(const char *stem_list, const char *affix_list, const char *sequence_patterns,
                         const char *temp_dir);
