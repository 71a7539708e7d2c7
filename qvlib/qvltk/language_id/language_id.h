// language_id: the word-list language identifier. For every word one of its languages lists
// it keeps the set of languages that list it: a minimised direct-access acceptor whose end
// state type is the word's language-set number, and the sets as runs of language numbers.
// A built, read or relocated record is read-only; its use count is the owners' to lock.
// The folder's modules: language_id (record, build, lookups, files), language_id_image
// (its memory images, declared here), language_id_identify (texts, sentences and words
// identified; language_id_listing writes the diagnostic listings declared there) and
// lang_tokenizer_image (memory images of the language tokenizer).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct fso;
struct image_extent;
struct plmr;
struct tokenizer_o;

constexpr int32_t LANGUAGE_ID_TYPE = 23948;        // record type and stand-alone file type
constexpr int32_t LANGUAGE_ID_VERSION = 1;
constexpr int32_t LANGUAGE_ID_SET_END = 1;         // ends each run of set_lists; never a member
constexpr uint32_t LANGUAGE_ID_MAX_LANGUAGES = 256;   // marker letters are the positions 0..n-1
constexpr uint32_t LANGUAGE_ID_COUNTERS = 308;     // counters indexed by language number

struct language_id {
    int32_t count;                      // use count; 0 after creation
    int32_t owner;                      // owner tag; -1 in a header over an image
    uint32_t nb_languages;              // languages
    uint32_t longest_set;               // languages of the largest set (computed at build and read)
    int32_t *language_numbers;          // nb_languages numbers, in build order
    fso *word_fso;                      // acceptor; end state type = set number (1 upwards)
    uint32_t nb_sets;                   // sets + 1
    uint32_t reserved0;                 // zero
    uint32_t *set_start;                // nb_sets offsets into set_lists; entry 0 names no set
    uint32_t set_list_length;           // entries of set_lists
    uint32_t reserved1;                 // zero
    int32_t *set_lists;                 // runs of language numbers, each ended by 1
    tokenizer_o *short_text_tokenizer;  // for the short-text identification; never in the file
};
static_assert(sizeof(language_id) == 72);
static_assert(offsetof(language_id, language_numbers) == 16);
static_assert(offsetof(language_id, word_fso) == 24);
static_assert(offsetof(language_id, set_start) == 40);
static_assert(offsetof(language_id, set_lists) == 56);
static_assert(offsetof(language_id, short_text_tokenizer) == 64);

// ---------------------------------------------------------------- life cycle
language_id *init_language_id();   // every field zero; null when no memory
// A new record over n language automata (one-band byte acceptors, words in the case form
// they are looked up in); the automata stay the caller's. Null after "No language to build
// the language identifier from\n", "Too many languages (%u) for the language identifier\n",
// "Language number %d cannot be a member of a language set\n" (1, or a duplicate), "The word
// automaton of language %u is missing\n", or "A letter of the words of language %u (code %u)
// could be taken for a language marker\n" (a label below n), each code 0, or when any
// allocation of the build was refused.
language_id *build_language_id(uint32_t n, const int32_t *language_numbers, fso *const *automata);
// Above a use count of 1 the count drops when owner matches (nothing otherwise); at 0 or 1
// everything is released whatever the owner, except in a header over an image (owner -1),
// which is left to rm_offset_language_id.
void rm_language_id(language_id *lid, int32_t owner);
int combine_language_ids();   // 0

// ---------------------------------------------------------------- lookups
// The set number of the whole word, or QV_NONE when it is not accepted.
uint32_t set_of_word_language_id(const language_id *lid, const char *word);
// The languages of set k (borrowed, ended by 1) and their number through count; null when k
// names no set.
const int32_t *languages_of_set_language_id(const language_id *lid, uint32_t k, uint32_t *count);

// ---------------------------------------------------------------- files
// Record layout (little-endian):
//   int32 23948, int32 version 1, uint32 nb_languages, nb_languages × int32,
//   the automaton's stream form (its tag, then its body), uint32 nb_sets,
//   nb_sets × uint32 set_start, uint32 set_list_length, set_list_length × int32 set_lists.
// A stand-alone file is the file header (version 1, type 23948) followed by the record.
int write_language_id(FILE *file, const language_id *lid);   // 1, or 0 on a write error
// A new record or null after "[language_id,%d,read_language_id] error 0.\nUnknwon version.\n",
// "Truncated language identifier\n" (a short stream), "Corrupt language identifier: %s\n"
// (counts, offsets or set numbers the record cannot hold) or the automaton reader's error.
language_id *read_language_id(FILE *file);
// Null after "I can't open %s." or the reader's error; null without a message for a file
// whose type is not 23948.
language_id *load_language_id(const char *path);
int save_language_id(const char *path, const language_id *lid);   // 1, or 0 after its error

// ---------------------------------------------------------------- memory images
// The 72-byte record, then language_numbers, the automaton's image, set_start, set_lists and
// the tokenizer's image, each present part at the next multiple of 8.
// Bytes; 0 when a part has no image ("The short-text tokenizer (kind %u) has no memory
// image\n" for a tokenizer of a kind without image slots).
uint64_t mem_language_id(const language_id *lid);
uint64_t serialize_language_id(void *block, const language_id *lid);   // zero-filled block; bytes used, 0 on error
// At the stream's position, stored pointers as file offsets; bytes written, 0 on error.
uint64_t serialize_to_file_language_id(FILE *file, const language_id *lid);
// Opens path "w+b" and writes the image directly; 1, or 0 after "%s: cannot open file for
// writing\n" or the writer's error, the partial file removed.
int create_mmapfile_direct_language_id(const language_id *lid, const char *path);
// A header (owner -1) over the image the extent names, from region (the heap when null); the
// automaton and tokenizer rebuilt by their own relocation. Null after "%s: corrupt image\n"
// or without memory. The image must outlive the header.
language_id *offset_pointers_language_id_with_plmr(const language_id *image, const image_extent *extent, plmr *region);
language_id *offset_pointers_language_id(const language_id *image, const image_extent *extent);
// Releases a relocated header made with region (null: the heap) and what relocation made.
void rm_offset_language_id(language_id *lid, plmr *region);
