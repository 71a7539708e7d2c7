// classifier: the string dictionary with attached information that linguistic components
// keep inside their own files. A thin shell over one of four dictionaries (pattern, Huffman-
// hashed, compound, finite-state) and, for strings and percentages, an info coder. Built once
// from a text file, then read-only and shared between threads; each thread brings its own
// classifier_engine. Files (versions 1 to 6 read, 6 written), memory images, mapped files and
// System V shared memory all answer look-ups alike.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvcl/huf_hash_string.h"
#include "qvstd/mem_image.h"

struct d_string;
struct dl_tab;
struct fso;
struct hash_compounds;
struct hash_match;
struct hf_ascii;

constexpr uint32_t CLASSIFIER_TYPE = 20398493;
constexpr uint32_t CLASSIFIER_VERSION = 6;
constexpr uint32_t CLASSIFIER_FILE_HEADER = 106;
constexpr uint32_t CLASSIFIER_FSO_TAG = 543;
constexpr uint32_t PERCENT_INFO_TYPE = 309482093;
constexpr uint32_t STRING_INFO_TYPE = 8887343;
constexpr uint32_t INFO_CODE_TAG = 181818;          // a Huffman code follows
constexpr int32_t PERCENT_PAIRS_END = 100000001;    // ends a decoded pair table

// Byte Huffman code over every info string's bytes plus the end-of-info code (byte 0).
struct info_data_for_string {
    int32_t count;     // references
    int32_t owner;
    hf_ascii *code;
};

struct info_data_for_percent_cl {
    int32_t count;            // references
    int32_t owner;
    uint32_t huffman;         // 1: percentages Huffman-coded, 0: 7 bits each
    uint32_t terminator;      // largest category + 1
    hf_ascii *code;           // percentage code, or null
    uint32_t category_width;  // bits of the terminator; 1 when it is 0
    uint32_t busy;            // set while an info is encoded
    d_string *scratch;        // used while encoding (capacity 100)
};

// Info coders: the dictionary builder calls them for every entry and while it verifies
// thinned keys. The dictionary keeps &coder; self points back to the record.
struct hufhash_disc_string {
    int32_t count;   // references
    int32_t owner;
    huf_info_coder coder;
    info_data_for_string *data;   // one reference
};

struct hufhash_disc_percent_cl {
    int32_t count;   // references
    int32_t owner;
    huf_info_coder coder;
    info_data_for_percent_cl *data;   // one reference
};

struct classifier {
    mmap_top_words top;            // count, owner, own address, mapping, its region
    hash_match *patterns;          // or null
    huf_hash_string *dict;         // or null
    hash_compounds *compounds;     // or null
    fso *automaton;                // or null
    info_data_for_percent_cl *percent_data;   // or null
    info_data_for_string *string_data;        // or null
    // Live coders; images keep them only as non-null flags, and relocation makes new ones
    // over the relocated info data.
    hufhash_disc_percent_cl *percent_coder;
    hufhash_disc_string *string_coder;
    uint32_t in_region;            // 1: a relocated header taken from a region (0 in images)
    uint32_t padding;
};

// Per-thread scratch of the look-ups that take one; never shared.
struct classifier_engine {
    int32_t count;   // references
    int32_t owner;
    dl_tab *table;   // match positions and decoded pairs (capacity 100)
    d_string *text;  // the writable copy the pattern matcher cuts words in
    d_string *words; // the pattern matcher's word tables for texts past 100 words
};

// Life cycle. Constructors give null when memory is short.
classifier *init_classifier();
void inc_refcount_classifier(classifier *cl);
// A header over an image frees only what its relocation made (never data in the image); a
// mapped classifier goes through free_mmap_classifier. Otherwise nothing unless owner
// matches; above one reference drops one, else releases every part and the record.
void rm_classifier(classifier *cl, int32_t owner);
classifier_engine *init_classifier_engine();
// Frees when owner matches and the count is below 2; else drops one reference.
void rm_classifier_engine(classifier_engine *engine, int32_t owner);
// Build diagnostics: with it on, each message the build catcher takes while a Huffman-hashed
// dictionary is built also dumps that dictionary's exception automaton to a log file made
// exclusively in a private temporary directory (its name printed on standard error).
void set_log_classifier(int flag);
void qvcl_dll_entry();   // the library's load entry; does nothing

// Info data and coders. Coders take one reference on their data; null without memory.
info_data_for_string *init_info_data_for_string(hf_ascii *code);          // takes the code
info_data_for_percent_cl *init_info_data_for_percent_cl();
void rm_info_data_for_string(info_data_for_string *data, int32_t owner);
void rm_info_data_for_percent_cl(info_data_for_percent_cl *data, int32_t owner);
hufhash_disc_string *init_hufhash_disc_string(info_data_for_string *data);
hufhash_disc_percent_cl *init_hufhash_disc_percent_cl(info_data_for_percent_cl *data);
// Coders over relocated info data (owner -1, no reference taken; from region or the heap).
hufhash_disc_string *relocated_hufhash_disc_string(info_data_for_string *data, plmr *region);
hufhash_disc_percent_cl *relocated_hufhash_disc_percent_cl(info_data_for_percent_cl *data, plmr *region);
void rm_hufhash_disc_string(hufhash_disc_string *coder, int32_t owner);
void rm_hufhash_disc_percent_cl(hufhash_disc_percent_cl *coder, int32_t owner);

// Scans of a source file for the info codes. Null after "Unable to open %s." (strings) or
// "Unable to open %s.\n" (percentages), or without memory.
info_data_for_string *scan_info_in_filename_for_string(const char *path, char separator);
info_data_for_percent_cl *scan_info_in_filename_for_percent_classifier(const char *path, char separator);

// Info codings at a bit position; encoders return the bits written (0 on failure).
uint32_t encode_info_bv_string(bit_vector *bv, uint32_t position, const char *info, const info_data_for_string *data);
int decode_info_bv_string(d_string *info, const bit_vector *bv, uint32_t position, const info_data_for_string *data);
// The info at position appended to infos from offset at, then its byte 0; the bytes added.
int64_t append_info_bv_string(d_string *infos, uint64_t at, const bit_vector *bv, uint32_t position,
                              const info_data_for_string *data);
int isinfo_equal_string(const bit_vector *bv, uint32_t position, const char *info, const info_data_for_string *data);
// Raises "Incorrect syntax in line %s.\n" for a pair without '-'.
uint32_t encode_info_bv_pcl(bit_vector *bv, uint32_t position, const char *info, info_data_for_percent_cl *data);
// Pairs decoded into table (category, percentage, ..., PERCENT_PAIRS_END); their number.
uint32_t decode_info_bv_pcl(dl_tab *table, const bit_vector *bv, uint32_t position,
                            const info_data_for_percent_cl *data);
int isinfo_equal_pcl(const bit_vector *bv, uint32_t position, const char *info, const info_data_for_percent_cl *data);

// Builders: a new classifier (count 0). An unreadable source is reported and gives null,
// except for compounds3 and compounds4, which give a classifier with an empty dictionary.
// The percentage and compounds4 builders report bad lines through the build catcher and go
// on; the caller's error catcher is back in place when they return.
classifier *build_classifier_with_strings(const char *path, char ignored, char separator, int pattern);
// The same with whole keys stored: the thinned form above answers for any text that agrees
// with a key on the characters it keeps, which is sound only when every key looked up is
// known to be present. Matchers that look up stretches of outside text need this one.
classifier *build_classifier_with_exact_strings(const char *path, char ignored, char separator, int pattern);
classifier *build_classifier_with_percentages(const char *path, char ignored, char separator);
classifier *build_classifier_compounds3(const char *path);
classifier *build_classifier_compounds4(const char *path);
classifier *build_classifier_compounds2(const char *path, char word_separator, char info_separator);
classifier *build_classifier_compounds(const char *path, char word_separator, char info_separator);
classifier *build_classifier_charsequ(const char *path, char separator);
// Writes the normalised companion (each "//" before the separator made '/') into a private
// temporary directory, builds a pattern classifier from it and removes both. Null after
// "Unable to open %s.".
classifier *build_url_classifier(const char *path, char separator, int ignored);

// Look-ups. All answer 0 for an absent key.
// The stored number plus one (Huffman-hashed), the compound's number, or the automaton's.
uint32_t lookup_entry_classifier(const char *key, char separator, const classifier *cl);
// 1 with the key's info in info; 0 without a string coder or for an absent key.
int lookup_string_entry_classifier(d_string *info, const char *key, char separator, const classifier *cl,
                                   classifier_engine *engine);
// The number n of (category, percentage) pairs, copied as 2n values into pairs from 0.
uint32_t lookup_percent_entry_classifier(dl_tab *pairs, char ignored, const char *key, char ignored2,
                                         const classifier *cl, classifier_engine *engine);
// Matches text (its words joined by separator) against the patterns; bounds and infos as
// match_pattern_hash_match gives them; every match's info into infos, each followed by its
// byte 0. The number of matches.
uint32_t match_pattern_with_string_classifier(dl_tab *word_bounds, dl_tab *char_bounds, d_string *infos,
                                              const char *text, char separator, const classifier *cl, int mode,
                                              int single_word, classifier_engine *engine);
uint32_t match_pattern_with_string_u_classifier();   // always 0
// 1 with the longest qualifying entry's info and the URL cut after it in prefix; else 0
// and both left unchanged.
int longest_url_classifier(d_string *prefix, d_string *info, const char *url, const classifier *cl,
                           classifier_engine *engine);

// Files. Record (little-endian int32): 20398493, 6, then six slots each a tag and its part
// or 100000000: 398373 patterns, 20984393 Huffman-hashed, 543 automaton, 309384 compounds,
// 309482093 percentage info data, 8887343 string info data.
int write_classifier(FILE *file, const classifier *cl);   // 1, or 0 on a write error
// New classifier (one reference held by nobody: count 0), or null after "incorrect file
// type (%u)\n", "Unknown file version.\n" or a part's error.
classifier *read_classifier(FILE *file);
int save_classifier(const char *path, const classifier *cl);   // header 106, 20398493; 1 or 0
// Null after "Cannot open %s.\n" or "Unknown file type in %s.\n".
classifier *load_classifier(const char *path);
int write_info_data_for_string(FILE *file, const info_data_for_string *data);
int write_info_data_for_percent_cl(FILE *file, const info_data_for_percent_cl *data);
// Null after "Unknown file type." / "Unknown file type.\n" or a corruption error.
info_data_for_string *read_info_data_for_string(FILE *file);
info_data_for_percent_cl *read_info_data_for_percent_cl(FILE *file);
// Images of the info data: the record, then its code (the encoder's scratch is not kept).
uint64_t mem_info_data_for_string(const info_data_for_string *data);
uint64_t serialize_info_data_for_string(void *dest, const info_data_for_string *data);
uint64_t serialize_to_file_info_data_for_string(FILE *file, const info_data_for_string *data);
info_data_for_string *offset_pointers_info_data_for_string_with_plmr(const info_data_for_string *image,
                                                                     const image_extent *extent, plmr *region);
uint64_t mem_info_data_for_percent_cl(const info_data_for_percent_cl *data);
uint64_t serialize_info_data_for_percent_cl(void *dest, const info_data_for_percent_cl *data);
uint64_t serialize_to_file_info_data_for_percent_cl(FILE *file, const info_data_for_percent_cl *data);
info_data_for_percent_cl *offset_pointers_info_data_for_percent_cl_with_plmr(const info_data_for_percent_cl *image,
                                                                             const image_extent *extent, plmr *region);

// Memory image: the record, then the pattern, Huffman-hashed, compound and automaton images,
// the percentage info data (record, code, scratch) and the string info data (record, code).
uint64_t mem_classifier(const classifier *cl);
uint64_t serialize_classifier(void *dest, const classifier *cl);   // into a zeroed block; bytes used
uint64_t serialize_to_file_classifier(FILE *file, const classifier *cl);   // 0 on failure
// A new header (owner -1, from region or the heap) over the image with live coders; null
// after the corruption error or without memory.
classifier *offset_pointers_classifier_with_plmr(const classifier *image, const image_extent *extent, plmr *region);
classifier *offset_pointers_classifier(const classifier *image, const image_extent *extent);
// The image at address (length bytes, built where its own-address field says) made usable.
classifier *deserialize_classifier(const void *address, uint64_t length);
classifier *get_mmap_classifier(const char *path);   // with a region of its own
classifier *get_mmap_classifier_with_plmr(const char *path, plmr *region);
void free_mmap_classifier(classifier *cl);
int create_mmapfile_classifier(const classifier *cl, const char *path);          // 1 or 0
int create_mmapfile_direct_classifier(const classifier *cl, const char *path);   // 1 or 0
int write_mmapfile_classifier(const classifier *cl, FILE *file, uint64_t *size); // 1 or 0
// Creates a segment of the image's size under key and fills it; the segment's address (size
// in *size), or null when it cannot be made (nothing written).
void *share_mem_classifier(const classifier *cl, int key, uint64_t *size);
// Attaches the segment of key read-only and rebuilds the header in a new region; null after
// the attach or relocation error. Release with free_shmem_classifier.
classifier *get_shmem_classifier(int key, uint64_t size);
void free_shmem_classifier(classifier *cl);   // detaches and frees the region
