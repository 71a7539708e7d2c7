// thesaurus: given a word, the comma-separated list of its related words, from the first of
// three stores that has the word (user words added at run time, a classifier's info texts,
// or a compressed entry text reached through its word index), then filtered by an optional
// remove list and restrict-output list. The misuse check of the spellers, the rule
// converters and the per-language tables hold it; it is read-only while they look up.
// File record, user word files and word lists: thesaurus_file.cpp and thesaurus_user.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct case_semantic;
struct classifier;
struct d_string;
struct hash_string;
struct image_extent;
struct itext_o;
struct plmr;

constexpr int32_t THESAURUS_TYPE = 30987;            // file header type and the record's first word
constexpr int32_t THESAURUS_VERSION = 2;             // written; 1 (no case semantic part) is read too
constexpr int32_t THESAURUS_CASE_TAG = 230983;       // a case semantic record follows
constexpr int32_t THESAURUS_CLASSIFIER_TYPE = 20398493;   // file header of a classifier-only thesaurus
constexpr int32_t THESAURUS_MAPPED_OWNER = -1;       // a record rebuilt over an image
// Buckets asked for when each table is made on its first word.
constexpr uint32_t THESAURUS_USER_BUCKETS = 6247;
constexpr uint32_t THESAURUS_REMOVE_BUCKETS = 1237;
constexpr uint32_t THESAURUS_RESTRICT_BUCKETS = 14057;

// A text entry is: its head, the list-start marker, the related words joined by ",", the
// list-end marker. The record is copied first into its memory image, as laid out here.
struct thesaurus {
    int32_t owner;                 // 0; -1 over an image (nothing the image holds is freed)
    uint32_t count;                // use count; rm_thesaurus frees at 1 or below
    itext_o *text_index;           // one counted use, or null; an image stores only a flag
    uint32_t max_entry_length;     // bytes one look-up decodes, head and list together
    uint8_t first_marker;          // kept in the file, consulted by nothing
    uint8_t list_start_marker;     // ends a text entry's head
    uint16_t in_region;            // 1: a relocated record taken from a region (0 in images)
    uint32_t second_marker;        // low byte only; consulted by nothing
    uint32_t list_end_marker;      // low byte only; ends a text entry's list
    hash_string *user_words;       // head -> its related words (value texts), or null
    hash_string *remove_list;      // words never returned, or null
    hash_string *restrict_list;    // when present, the only words returned, or null
    case_semantic *cs;             // lower-cases the looked-up word; one counted use, or null
    classifier *cl;                // info texts of a classifier file; one counted use, or null
};
static_assert(offsetof(thesaurus, text_index) == 8 && offsetof(thesaurus, max_entry_length) == 16);
static_assert(offsetof(thesaurus, second_marker) == 24 && offsetof(thesaurus, user_words) == 32);
static_assert(offsetof(thesaurus, cs) == 56 && offsetof(thesaurus, cl) == 64);
static_assert(sizeof(thesaurus) == 72);

// ---------------------------------------------------------------- life cycle
// Every field zero; null only when memory ran out.
thesaurus *init_thesaurus();
// A new thesaurus over a text and index (its use count raised), the markers (the second and
// fourth keep their low byte), the entry bound and a case semantic or null (use raised).
thesaurus *build_thesaurus(itext_o *text_index, int first_marker, int list_start_marker, int second_marker,
                           int list_end_marker, uint32_t max_entry_length, case_semantic *cs);
// Above a use count of 1 lowers it; otherwise frees the thesaurus and gives back its uses of
// the text and index, the case semantic and the classifier. Over an image only what the
// relocation made is freed. Null passes through.
void rm_thesaurus(thesaurus *th);

// ---------------------------------------------------------------- look-ups
// The number of related words of word, joined by "," into out; 0 when none (out left as it
// was, except that a filter that drops every word leaves it empty). Scratch is per thread.
uint32_t lookup_word_thesaurus(d_string *out, const char *word, const thesaurus *th);
// For every input line (empty ones too, CR and LF cut): "-> %s\n" with its list, or "OUT\n".
void lookup_file_thesaurus(FILE *output, FILE *input, const thesaurus *th);

// ---------------------------------------------------------------- user words and lists
// One user-file line: "head,w1,w2" adds to head's list; "a:b:c" makes each word a head
// listing the others in line order; a line with neither separator is ignored. Words
// already listed for a head are not repeated. 1, or 0 when memory ran out.
int add_word_user_thesaurus(thesaurus *th, const char *line);
// Every line of the stream to add_word_user_thesaurus; 1, or 0 when memory ran out.
int load_user_file_thesaurus(thesaurus *th, FILE *file);
// One word for the list (an empty word is not added); 1, or 0 when memory ran out.
int add_word_remove_list_thesaurus(thesaurus *th, const char *word);
int add_word_restrict_output_list_thesaurus(thesaurus *th, const char *word);
// One word a line (CR and LF cut, empty lines skipped); 1, or 0 when memory ran out.
int load_remove_list_thesaurus(thesaurus *th, FILE *file);
int load_restrict_output_list_thesaurus(thesaurus *th, FILE *file);

// ---------------------------------------------------------------- files
// Record layout (little-endian int32):
//   30987, version 2, the text and index (its kind tag 88347428 and body), first marker,
//   list-start marker, second marker, list-end marker (low byte kept of each), maximum
//   entry length, [v2: 230983 and the case semantic record, or 100000000].
// 1, or 0 on a write error or for a thesaurus without a text and index (raised).
int write_thesaurus(FILE *file, const thesaurus *th);
// A new thesaurus (count 0), or null after "Incorrect file type.", "Unknown version." or
// the errors of its parts. With the on-file text switch on, a thesaurus read takes the
// stream (its text reads from it and closes it); after a failure the stream stays the
// caller's.
thesaurus *read_thesaurus(FILE *file);
// A file: header type 30987 and the record, or header type 20398493 and a classifier
// (looked up through its info texts). Null after "I can't open %s." or "Unknown file type.".
thesaurus *load_thesaurus(const char *path);
// A thesaurus file, a user word file, or both (the user words added to the loaded one);
// null when neither is given, after "Unable to open %s." for the user file, or when the
// load failed. The user file is closed before returning.
thesaurus *load_extended_thesaurus(const char *thesaurus_path, const char *user_path);

// ---------------------------------------------------------------- memory image
// The record, then (8-aligned, when present) the user words, the remove list, the
// restrict-output list, the case semantic and the classifier, each in its image form. The
// text and index has no image: a thesaurus holding one is refused by the two writers with
// "NOT IMPLEMENTED" (they give 0), and its image keeps a flag that makes the relocation
// refuse it too, so that a mapped thesaurus never silently finds nothing.
uint64_t mem_thesaurus(const thesaurus *th);
// Builds the image at buffer (8-aligned, zero-filled, mem_ bytes); the bytes used, or 0.
uint64_t serialize_thesaurus(void *buffer, const thesaurus *th);
// Writes it at the stream's position (a multiple of 8), places as file offsets; the bytes
// written, or 0 on a write error or a refusal.
uint64_t serialize_to_file_thesaurus(FILE *file, const thesaurus *th);
// New record (from region, or the heap) with owner -1 over an image lying in extent; the
// parts relocated in turn. Null after "%s: corrupt image\n", after "The image of a
// thesaurus holds no text and index." for an image flagged so, or when memory ran out.
thesaurus *offset_pointers_thesaurus_with_plmr(const thesaurus *image, const image_extent *extent, plmr *region);
thesaurus *offset_pointers_thesaurus(const thesaurus *image, const image_extent *extent);
