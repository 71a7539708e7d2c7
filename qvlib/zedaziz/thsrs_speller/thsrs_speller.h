// thsrs_speller: the misuse check of the spellers. It finds a correctly spelled word used in
// place of a related one (a homophone such as peace for piece): the word's thesaurus entry
// lists alternatives, and the words around it form a known phrase (a context list of
// '/'-joined lower-case patterns, plus an optional user list) with an alternative but not
// with the word itself. A thread speller holds one; the record is read-only while checking.
// Memory image: thsrs_speller_image.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct classifier;
struct d_string;
struct dl_tab;
struct image_extent;
struct p_engine;
struct plmr;
struct sent_info;
struct thesaurus;
struct tokenizer_o;

constexpr int32_t THSRS_SPELLER_TYPE = 2938743;    // file header type and the body's first word
constexpr int32_t THSRS_SPELLER_VERSION = 1;
constexpr int32_t THSRS_SPELLER_MAPPED_OWNER = -1;  // a record rebuilt over an image
constexpr uint32_t THSRS_SPELLER_CONTEXT_WORDS = 5; // words on each side that take part

// Laid out as its memory image: the parts follow, each 8-aligned, in field order.
struct thsrs_speller {
    uint32_t count;              // use count
    int32_t owner;               // owner thread id; -1 over an image
    thesaurus *th;               // alternatives of a word; one counted use
    classifier *context;         // known phrases; one counted use
    classifier *user_context;    // the user's phrases; one counted use, or null
};
static_assert(offsetof(thsrs_speller, th) == 8 && offsetof(thsrs_speller, context) == 16);
static_assert(offsetof(thsrs_speller, user_context) == 24 && sizeof(thsrs_speller) == 32);

// ---------------------------------------------------------------- life cycle
thsrs_speller *init_thsrs_speller();   // zero-filled; null when memory ran out
// A new record holding both (each use count raised); null when memory ran out.
thsrs_speller *build_thsrs_speller(thesaurus *th, classifier *context);
// Nothing unless owner is the record's or the record lies over an image; from a use count
// of 2 one use less; otherwise the thesaurus and both lists are given back and the record
// freed (one rebuilt in a region goes with its region). Null passes.
void rm_thsrs_speller(thsrs_speller *ts, int32_t owner);
int load_config_thsrs_speller();   // nothing to configure: always 0

// ---------------------------------------------------------------- user data
// The file's lines as user words of the thesaurus; 1, or 0 after "Unable to open %s.\n".
int add_user_thsrs_thsrs_speller(thsrs_speller *ts, const char *path);
// The text file compiled into a pattern classifier (words joined by '/', infos after ',',
// builder tracing off) that becomes the user context list, replacing an earlier one; 1, or
// 0 when nothing could be built.
int add_user_context_thsrs_speller(thsrs_speller *ts, const char *path);

// ---------------------------------------------------------------- checking
// 1 when a word of the sentence is used for one of its alternatives, else 0: the first word,
// in order, that no known phrase covers as written while one covers it with an alternative
// (tried in the thesaurus's order) within five words on each side. span gets the first and
// last word index of that phrase (entries 0 and 1); phrase, when not null, its lower-cased
// words joined by blanks. Scratch is borrowed from pool (one per thread).
int check_misuse_thsrs_speller(d_string *phrase, dl_tab *span, const sent_info *si, const thsrs_speller *ts,
                               p_engine *pool);
// The check over text cut by tk; span gets character positions instead: the phrase's first
// word's start and its last word's end (inclusive).
int check_misuse_str_thsrs_speller(d_string *phrase, dl_tab *span, const char *text, tokenizer_o *tk,
                                   const thsrs_speller *ts);

// ---------------------------------------------------------------- files
// Body layout (little-endian int32):
//   2938743, version 1, the thesaurus record (30987 ...), the context list (20398493 ...).
// The user context list is not written. A file adds the header (version 1, 2938743) first.
// 1, or 0 on a write error or for a record lacking its thesaurus or context list.
int write_thsrs_speller(FILE *file, const thsrs_speller *ts);
// A new record (count 0) holding what it read, or null after "Incorrect file type.\n",
// "Unknown version.\n" or the errors of its parts.
thsrs_speller *read_thsrs_speller(FILE *file);
// Null after "Unable to open %s.\n", "Incorrect file type in %s.\n" or read's errors.
thsrs_speller *load_thsrs_speller(const char *path);

// ---------------------------------------------------------------- memory image
// The record, then (8-aligned, when present) the images of the thesaurus, the context list
// and the user context list. It has no top words: it sits inside a thread speller's image.
uint64_t mem_thsrs_speller(const thsrs_speller *ts);
// Lays the image at buffer (8-aligned, zero-filled, mem_ bytes); the bytes used, or 0 when
// a part has no image (a thesaurus over a text and index).
uint64_t serialize_thsrs_speller(void *buffer, const thsrs_speller *ts);
// Writes it at the stream's position (a multiple of 8), places as file offsets; the bytes
// written, or 0 on a write error or a refused part.
uint64_t serialize_to_file_thsrs_speller(FILE *file, const thsrs_speller *ts);
// A new record (from region, or the heap) with owner -1 over an image lying in extent, each
// part relocated; null after the corruption error, a part's refusal, or without memory.
thsrs_speller *offset_pointers_thsrs_speller_with_plmr(const thsrs_speller *image, const image_extent *extent,
                                                       plmr *region);
thsrs_speller *offset_pointers_thsrs_speller(const thsrs_speller *image, const image_extent *extent);
