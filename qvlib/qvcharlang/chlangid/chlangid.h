// chlangid: the language and encoding identification model: the word-list identifier, the
// single-byte and UTF-8 word tokenizers, the character map that decodes UTF-8, the CJK
// detection information and three byte tables. Built from a configuration file, stored as
// a record inside other files or in a model file of its own; its memory images are in
// chlangid_serialized.h. A built model is read-only and shared by any number of threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "qvstd/mem_image.h"

struct language_id;
struct tokenizer_o;
struct chmap;
struct stat_language_id;
struct cjk_dtcinfo;

constexpr int32_t CHLANGID_TYPE = 23984738;        // record and model file type code
constexpr int32_t CHLANGID_VERSION = 4;            // the version written
constexpr int32_t CHLANGID_PRESENT = 1;            // marker of a present tokenizer or CJK part
constexpr int32_t CHLANGID_ABSENT = 100000000;     // marker of an absent part
constexpr int32_t CHLANGID_CHMAP_PRESENT = 29347938;   // marker of a present character map
constexpr int32_t CHLANGID_CHECKSUM_MARK = 1212121212;  // first word of a checksum header
constexpr uint32_t CHLANGID_TABLE_BYTES = 256;

// The record, 128 bytes with 64-bit pointers; memory images copy it as it lies.
struct chlangid {
    mmap_top_words top;                 // use count, owner, image address, mapping, its length, pool
    int32_t reserved;                   // 0 when built; kept through files; nothing reads it
    int32_t pad;                        // 0
    language_id *eulid;                 // the word-list identifier; required
    tokenizer_o *tokenizer;             // word tokenizer of single-byte text, or null
    tokenizer_o *utf8_tokenizer;        // word tokenizer of text reached through UTF-8, or null
    chmap *map;                         // decodes UTF-8 for the script step, or null
    unsigned char *eu_char;             // 256 bytes: 1 for the bytes counted as letters
    unsigned char *control_char;        // 256 bytes handed to every HTML-to-text conversion
    stat_language_id *eucjk_stat;       // "EUCJK:"; memory only, never stored
    cjk_dtcinfo *cjk;                   // CJK detection information, or null
    stat_language_id *eu_stat;          // "EU_STAT:"; memory only, never stored
    unsigned char *tolower_tab;         // 256 bytes handed to the word-list identifier
};
static_assert(sizeof(chlangid) == 128);
static_assert(offsetof(chlangid, reserved) == 40 && offsetof(chlangid, eulid) == 48);
static_assert(offsetof(chlangid, tolower_tab) == 120);

// Life cycle. Every operation that gives a model also holds the process-wide script tables
// for it; releasing the model lets them go, and the last release frees them.
chlangid *init_chlangid();   // empty model: parts null, tolower_tab the identity; null when no memory
// A model from a configuration file of "KEY:value" lines (CJK:, EUCJK:, EU_STAT:, EULID:,
// TOKENIZER:, UTF8_TOKENIZER:, CHMAP:, CASE_SEMANTIC:; the value is a path taken as written).
// A part that does not load stays absent; a key given twice keeps the later part and frees
// the earlier. Null after "Unable to open %s.\n".
chlangid *load_config_chlangid(const char *path);
unsigned char *create_eu_char();   // new 256-byte table: alphanumerics of the locale, tab, space
// Drops one use; at the last releases every part, the record and the model's hold on the
// script tables. A model rebuilt over an image (owner -1) is left alone: it goes with
// free_mmap_chlangid, free_shmem_chlangid or rm_offset_chlangid. Null passes.
void rm_chlangid(chlangid *model, int32_t owner);

// Record inside a binary file (version 4 written; 1-4 read; layout in chlangid.cpp).
int write_chlangid(FILE *file, const chlangid *model);   // 1, or 0 (raised) without an identifier or on a write error
// New model, or null after "Incorrect file type\n", "Unknown version\n", "Using an old
// version of the data file.\n" (version 1, read to its end) or a part that does not read.
chlangid *read_chlangid(FILE *file);
// Model file: optional checksum header (1212121212, checksum), file header (version,
// 23984738), the record. New model or null.
chlangid *load_chlangid(const char *path);
// Writes such a file (checksum header when with_checksum); 1, or 0 after a raised error.
int save_chlangid(const chlangid *model, const char *path, int with_checksum);
