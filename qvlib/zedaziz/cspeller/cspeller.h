// cspeller: the white-space speller, a small speller that a thread speller carries beside its
// finite-state speller. It knows one word list and repairs a word by a fixed set of cheap
// edits: a capital first letter, the bytes an insertion transducer proposes, one deleted
// byte, or a blank between two listed words. It ranks nothing and keeps no state between
// calls: once made or read it is read-only and may be shared by threads, each correction
// taking its scratch from the caller's string pool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct at_dir_13;
struct d_string;
struct dl_tab;
struct fso;
struct image_extent;
struct p_engine;
struct plmr;

constexpr int32_t CSPELLER_TYPE = 9837832;         // stored form's type word and file type
constexpr int32_t CSPELLER_VERSION = 2;            // written: with extra automaton and reversed list
constexpr int32_t CSPELLER_VERSION_1 = 1;          // read too: word list and transducer only
constexpr int32_t CSPELLER_EXTRA_TAG = 543;        // a stored extra automaton follows
constexpr int32_t CSPELLER_REVERSED_TAG = 486949;  // a stored reversed word list follows
constexpr char CSPELLER_END_MARK = '#';            // ends the word the transducer reads
constexpr char CSPELLER_NO_INSERTION = '@';        // the transducer's "insert nothing"
constexpr int32_t CSPELLER_ACCEPTED = 5;           // the transducer's accepting state type
constexpr uint32_t CSPELLER_MIN_PART = 4;          // bytes on each side of an inserted blank

// In the order of its 40-byte memory image.
struct cspeller {
    uint32_t count;         // use count; 0 after creation
    int32_t owner;          // owner thread id; -1 over a memory image
    at_dir_13 *words;       // the correct words; always present in a made speller
    fso *insertion;         // deterministic byte transducer over word + "#" (band 0 in, band 1 out)
    fso *extra;             // stored and imaged with the speller, never used by the correction; or null
    at_dir_13 *reversed;    // the words written backwards, or null; its presence enables splitting
};
static_assert(sizeof(cspeller) == 40, "cspeller is its 40-byte image record");
static_assert(offsetof(cspeller, words) == 8 && offsetof(cspeller, reversed) == 32);

// ---------------------------------------------------------------- life cycle
cspeller *init_cspeller();   // every field null or 0; null when memory ran out
// A new speller over the objects (words and insertion required), taking a use of each whose
// owner is 0; null after the argument check or when memory ran out (no use taken then).
cspeller *build_cspeller(at_dir_13 *words, fso *insertion, fso *extra, at_dir_13 *reversed);
// With two or more uses, one use less when owner is the speller's owner, else nothing.
// Otherwise the uses it took are given back (over an image: what relocation made) and the
// record is freed; a speller rebuilt in a region is left to rm_offset_cspeller. Null passes.
void rm_cspeller(cspeller *c, int32_t owner);

// 1 when f can serve as the insertion transducer: two bands or more and the slots the
// correction's walk calls; else 0. Readers refuse a stored automaton that cannot.
int is_insertion_transducer_cspeller(fso *f);

// ---------------------------------------------------------------- correction
// Words are NUL-terminated byte strings.
int is_word_correct_cspeller(const char *word, const cspeller *c);   // 1 when listed, else 0
// One correction of word, tried in this order: the first letter a-z made A-Z when that is
// listed; the insertion transducer's output over word + "#"; word less one byte (first
// position first) when listed; two listed words with a blank (only with a reversed list);
// each word less one byte (first position first) through the transducer. 1 with the
// correction in out and offset 0 at entry 0 of offsets (when given); 0 when none was found
// or memory ran out midway (out then holds nothing). unused is ignored (callers pass null). The scratch strings come
// from pool when it is given (none made once it is warm), else are made for the call.
int suggest_correction_cspeller(d_string *out, dl_tab *offsets, void *unused, const char *word, const cspeller *c,
                                p_engine *pool);
// Walks words along the length bytes of word: at the first i with 4 <= i <= length - 4
// where word's first i bytes and the rest are both listed, out becomes "first rest" and
// the result is 1. 0 when there is no such split (out is then left alone) or memory ran out.
int insert_white_space(d_string *out, const char *word, uint32_t length, const at_dir_13 *words);
// The earlier splitting walk, kept for callers of its form: first reversed is walked from
// word's end, positions receiving (ended by 100000001) each length k at which the last k
// bytes are listed; then words is walked from the start and the first i >= 4 where the first
// i bytes are listed and length - i was recorded (0 < i < length) gives out "first rest" and
// 1. Unlike insert_white_space the rest may be shorter than 4 bytes. 0 when there is no such
// split or memory ran out (out is then left alone).
int insert_white_space_old(d_string *out, const char *word, uint32_t length, const at_dir_13 *words,
                           const at_dir_13 *reversed, dl_tab *positions);
// For each non-empty line of in (cut at its first CR or LF): "IN: %s\n" when it is correct,
// else "OUT: %s\n", then "-> %s," with the correction when there is one, then "\n".
// 1, or 0 on a write error or when memory ran out.
int check_words_file_cspeller(FILE *out, FILE *in, const cspeller *c);

// ---------------------------------------------------------------- files
// Stored form (little-endian int32 unless said):
//   9837832, version 2
//   the word list (write_at_dir_13)
//   the insertion transducer (its stream form: type tag, then body)
//   543 and the extra automaton's stream form, or 100000000
//   486949 and the reversed word list (write_at_dir_13), or 100000000
// Version 1 ends after the transducer.
int write_cspeller(FILE *file, const cspeller *c);   // 1, or 0 on a write error
// A new speller (use count 0), or null: after "Incorrect file type (%u)\n" or "Unknown
// version (%u)\n" (nothing more read), "Truncated white-space speller\n", "Corrupt
// white-space speller: %s\n" (a bad tag, an insertion automaton that is no transducer) or a
// part's own error.
cspeller *read_cspeller(FILE *file);
// The file header (106, 9837832), then the stored form; 1, or 0 after "%s: cannot open
// file\n" or a write error.
int save_cspeller(const char *path, const cspeller *c);
// Opens path "rb", checks the file header's type 9837832 and reads; null after "%s: cannot
// open file\n", "%s: incorrect file type (%u)\n" or the reader's errors.
cspeller *load_cspeller(const char *path);

// ---------------------------------------------------------------- building
// An insertion the builder's transducer may propose: byte inserted before a position of a
// listed word whose following bytes start with context ('#' in context stands for the end
// of the word). {'\'', "t#"} repairs "dont" into "don't" when "don't" is listed.
struct cspeller_insertion_rule {
    char byte;
    const char *context;
};
// A speller over the non-empty lines of the word list at path (each cut at its first CR or
// LF): its word list, with the reversed list when with_reversed is set, and an insertion
// transducer that maps every listed word less one byte a rule inserts back to that word
// (where two words give the same input, the first in list order, then position, then rule
// order, wins). No extra automaton. Null after "%s: cannot open file\n", "%s: empty word
// list\n" or when memory ran out.
cspeller *build_cspeller_from_word_list(const char *path, const cspeller_insertion_rule *rules, uint32_t nb_rules,
                                        int with_reversed);

// ---------------------------------------------------------------- memory image
// The 40-byte record, then the images of the word list, the insertion transducer, the extra
// automaton and the reversed list, each present part at a multiple of 8.
uint64_t mem_cspeller(const cspeller *c);                     // image bytes; 0 when a part has no image
uint64_t serialize_cspeller(void *buffer, const cspeller *c);   // zeroed buffer of mem_cspeller bytes; bytes used
uint64_t serialize_to_file_cspeller(FILE *file, const cspeller *c);   // places as file positions; 0 on failure
// A new record (from region, else the heap; owner -1) over the parts rebuilt from the image
// at image, every stored place checked against the extent. Null after "%s: corrupt image\n"
// (also for an image without word list or with no usable transducer), a part's refusal or
// without memory.
cspeller *offset_pointers_cspeller_with_plmr(const cspeller *image, const image_extent *extent, plmr *region);
cspeller *offset_pointers_cspeller(const cspeller *image, const image_extent *extent);
// What relocation made for a rebuilt speller (the image's bytes and region stay); the record
// too when region is null. rm_cspeller on a heap-rebuilt speller does the same.
void rm_offset_cspeller(cspeller *c, plmr *region);
