// huf_hash_string: a compact read-only dictionary from strings to numbers or coded infos,
// built once from lines "key<separator>info". Keys are Huffman-coded in one bit vector and
// reached through an open-addressing table of bit positions packed at the smallest width; a
// two-hash bit filter turns most absent keys away before any decoding. Key thinning keeps
// only some characters of long keys; keys it would confuse go to an exact exception
// automaton. Built on one thread, then shared read-only; look-ups allocate nothing.
#pragma once

#include <cstdint>
#include <cstdio>

struct at_l13;
struct at_tab_l13;
struct bit_vector;
struct hf_ascii;
struct image_extent;
struct plmr;

constexpr uint32_t HUF_HASH_STRING_TYPE = 20984393;
constexpr uint32_t HUF_HASH_STRING_VERSION = 2;

// The info coder of an owning classifier: writes an info text at a data position and tells
// whether the info stored at a position equals a text.
struct huf_info_coder {
    uint32_t (*encode)(void *self, bit_vector *data, uint32_t position, const char *info) = nullptr;   // bits written
    int (*is_equal)(void *self, const bit_vector *data, uint32_t position, const char *info) = nullptr;
    void *self = nullptr;
};

struct huf_hash_string {
    int32_t count;            // references
    int32_t owner;            // -1 for a header rebuilt over an image
    uint32_t entries;         // non-empty source lines
    uint32_t slots;           // trunc((entries + 10) × 1.5)
    uint32_t filter_bits;     // 4 × entries
    uint32_t *filter;         // (filter_bits + 15) / 16 words, low 16 bits used
    bit_vector *slot_table;   // slots fields of slot_width bits: data position of a key, 0 empty
    uint32_t slot_width;
    uint32_t id_mode;         // never set by this library's builder
    uint32_t numbers;         // entries carry numbers
    hf_ascii *key_code;
    bit_vector *data;         // per entry: key code, code of byte 0, checksum, info; positions from 1
    uint32_t number_width;
    uint32_t checksum_width;  // 0 in everything built here
    uint32_t thinning;
    uint32_t exceptions;      // keys in the exception automaton
    at_l13 *exception;        // exact keys to values, or null
    at_tab_l13 *exception_table;   // its read-only form, made with the automaton so images of a
                                   // shared dictionary never change it
    huf_info_coder *coder;    // borrowed from the owner, or null; images keep the value
                              // only as a flag, so the owner sets a live coder after relocation
    uint32_t in_region;       // 1: a relocated header taken from a region (0 in images)
};

huf_hash_string *init_huf_hash_string();   // zeroed; null when memory is short

// Builds from path with separator between key and info; "\c" in a key stands for a comma.
// id_mode must be 0 (refused otherwise). An unreadable source raises "Unable to open %s.\n"
// and still gives an empty dictionary; null only when memory ran out.
huf_hash_string *build_from_file_huf_hash_string(const char *path, char separator, uint32_t id_mode,
                                                 uint32_t numbers, uint32_t thinning, huf_info_coder *coder);

// The key's number, or QV_NONE when absent. *id (may be null) gets 0 for a key of the
// exception automaton, else QV_NONE.
uint32_t in_huf_hash_string(const char *key, uint32_t *id, const huf_hash_string *dict);
// The data position of the key's info (also in *data when not null), or QV_NONE when absent.
// For a key of the exception automaton: its value with a coder, else the value minus 1.
uint32_t get_bv_pos(uint32_t *data, const char *key, const huf_hash_string *dict);

// Record layout (little-endian int32 unless said):
//   20984393, 2, entries, slots, filter bits
//   (filter bits + 15) / 16 × uint16   the low half of each filter word
//   slot table (bit vector), slot width, id mode, numbers
//   key code (full Huffman code), data (bit vector)
//   number width, checksum width, thinning, exceptions
//   24 and the exception automaton, or 100000000
// Versions 1 and 100 are read too: their filter is filter bits / 4 raw bytes of the words.
int write_huf_hash_string(FILE *file, const huf_hash_string *dict);   // 1, or 0 on a write error
// New dictionary (one reference), or null after "Incorrect file type." or a corruption error.
huf_hash_string *read_huf_hash_string(FILE *file);

// Memory image: the record, the filter words, the slot table, the key code, the data and the
// exception automaton in its table form (the editable one is null there). Parts at multiples
// of 8; the stream form needs the stream at a multiple of 8.
uint64_t mem_huf_hash_string(const huf_hash_string *dict);
uint64_t serialize_huf_hash_string(void *dest, const huf_hash_string *dict);   // bytes used
uint64_t serialize_to_file_huf_hash_string(FILE *file, const huf_hash_string *dict);   // 0 on a write error
// A new header (owner -1; from region, or the heap when null) over the image, every stored
// pointer checked against the extent; null after "%s: corrupt image\n" or without memory.
huf_hash_string *offset_pointers_huf_hash_string_with_plmr(const huf_hash_string *image, const image_extent *extent,
                                                           plmr *region);
huf_hash_string *offset_pointers_huf_hash_string(const huf_hash_string *image, const image_extent *extent);

// Below two references frees everything; a header over an image frees only what its
// relocation took from the heap (nothing when taken from a region); otherwise drops one
// reference when owner matches. frees everything; otherwise drops one when owner matches.
void rm_huf_hash_string(huf_hash_string *dict, int32_t owner);

void set_trace_build_classifier(int flag);   // builder progress on standard error; on at start
int get_trace_build_classifier();
// Accepted for callers; the builder keeps no diagnostic file.
void set_log_huf_hash(int flag);
huf_hash_string *get_static_huf_hash();      // the dictionary the builder started last; null once freed

// The table hashes a key over the characters it keeps (all of them without thinning).
uint32_t hd_huf1(const char *key, uint32_t modulus);   // slot hash
uint32_t hd_huf2(const char *key, uint32_t modulus);   // filter hashes
uint32_t hd_huf3(const char *key, uint32_t modulus);
