// Letter case for the linguistic components. Case semantics (case_semantic): an
// accented-letter table, the language's case type and, per case class of a word, the
// ordered case forms a dictionary lookup tries, in a text form, a binary record (230983,
// versions 2 and 3) and a memory image that owners embed in their own files. The standard
// case tables: the two fixed Latin-1 tables (index terms depend on every entry, unusual
// ones included) and the byte-wise functions over them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct accentuated_char;
struct d_string;
struct dl_tab;
struct image_extent;
struct plmr;

// Case classes of a word.
constexpr int CASE_STR_UPPER = 0;            // every byte a capital
constexpr int CASE_STR_FIRST_UPPER = 1;      // first byte a capital, not every one
constexpr int CASE_STR_LOWER = 2;            // any other word
constexpr int CASE_STR_DIGIT = 3;            // a number (the tokenizer says so)
constexpr int CASE_STR_SLASH = 4;            // a word with a slash (likewise)
constexpr int CASE_STR_PN = 6;               // in a list: look the tag "PN" up instead
constexpr int CASE_STR_UNKNOWN = 7;
constexpr int CASE_STR_END_SEQUENCE = 8;     // ends a whole list
constexpr int CASE_STR_END_SUBSEQUENCE = 9;  // ends one alternative
constexpr int CASE_STR_CLASSES = 10;

// Case types of a language.
constexpr int32_t CASE_INVARIANT = 0;
constexpr int32_t CASE_STANDARD = 1;
constexpr int32_t CASE_LOWER_AMBIGUOUS = 2;

constexpr int32_t CASE_SEMANTIC_TYPE = 230983;          // file header type and the record's first word
constexpr int32_t CASE_SEMANTIC_VERSION = 3;            // written; 2 before the date below
constexpr int32_t CASE_SEMANTIC_OLD_VERSION = 2;        // always carries the accented-letter record
constexpr int32_t CASE_SEMANTIC_VERSION_3_DATE = 20040831;
constexpr int32_t CASE_SEMANTIC_NO_CODE = 100000001;    // a tag code no user has set
constexpr int32_t CASE_SEMANTIC_MAPPED_OWNER = -1;
// Largest list data a reader accepts: each class's lists are a few dozen entries.
constexpr uint32_t CASE_SEMANTIC_MAX_DATA = 1u << 20;

// The record is copied first into its memory image, as laid out here; the pointers then
// hold places in the image.
struct case_semantic {
    uint32_t count;             // use count, 0 as made
    int32_t owner;              // 0 as made; -1 over an image
    int32_t case_type;          // CASE_INVARIANT, CASE_STANDARD or CASE_LOWER_AMBIGUOUS
    uint32_t other_size;        // entries of other_data
    uint32_t first_size;        // entries of first_data
    uint32_t reserved;
    accentuated_char *table;    // a counted use, or null
    int32_t *other_index;       // 10: where each class's list starts in other_data
    int32_t *other_data;        // lists for a word in any other position
    int32_t *first_index;       // 10, into first_data
    int32_t *first_data;        // lists for a word opening a sentence
    char **tags;                // 10: per input class null, "PN" or "inc"
    int32_t *codes;             // 10: per input class, set by the users of the table
    plmr *region;               // not in the image: the region a relocated header came from
};
static_assert(offsetof(case_semantic, table) == 24);
static_assert(offsetof(case_semantic, codes) == 72);
static_assert(sizeof(case_semantic) == 88);

// ---------------------------------------------------------------- life cycle
// Case type 0, no table, no lists, 10 null tags, codes CASE_SEMANTIC_NO_CODE; null only
// when memory ran out.
case_semantic *init_case_semantic();
// Above a use count of 1, lowers it when owner matches and does nothing else; otherwise
// releases the accented-letter table (owner 0) and frees the rest (over an image, only
// what relocation made).
void rm_case_semantic(case_semantic *cs, int32_t owner);

// ---------------------------------------------------------------- text form
// First line: CASE_INVARIANT, CASE_STANDARD or CASE_LOWER_AMBIGUOUS (any other first
// line leaves 0); the alphabet section (accent_char.h); then rule lines to the end, e.g.
//   FIRST_WORD START_UPPER: [START_UPPER][LOWER,PN]; PN
// Malformed rule lines never stop the reader. A new table; null when memory ran out or
// the alphabet was refused.
case_semantic *read_from_txt_file_case_semantic(FILE *file);
case_semantic *load_from_txt_file_case_semantic(const char *path);   // null after "Unable to open %s."
// The case-type line and the alphabet section; the rules are not written. 1, or 0 on a
// write error.
int write_to_txt_file_case_semantic(FILE *file, const case_semantic *cs);

// ---------------------------------------------------------------- binary record
// Layout (little-endian int32):
//   230983, version (3; 2 under a compatibility date before 20040831), 100000000,
//   case type, [v3: table flag 1/0], [accented-letter record when flagged; always in v2],
//   other index (10), other size n, n entries, first index (10), first size m, m entries,
//   per input class 0-9: 1, tag length L, L bytes, code; or 0.
// 1, or 0 on a write error or after "Version 2 needs an accented-letter table." (code 0).
int write_case_semantic(FILE *file, const case_semantic *cs);
// A new table (count and owner 0) holding one use of the accented-letter table it reads.
// Null after "Unknown version." (code 0) for a version other than 2 or 3, after "Corrupt
// case semantics: ..." (code 0) for a record cut short, an index outside its data or a
// list without its end, or when memory ran out.
case_semantic *read_case_semantic(FILE *file);
// A binary file (header 1, 230983). Null after "Unable to open %s." or "Incorrect file
// type in %s." (code 0) or a failed record; the file is closed in every case.
case_semantic *load_case_semantic(const char *path);

// ---------------------------------------------------------------- look-ups
// The case class of a word: 0 when every byte is a capital (the empty word too), 1 when
// the first one is, else 2. Without an accented-letter table no byte is a capital.
int get_case_str_case_semantic(const char *word, const case_semantic *cs);
// The list of a class (0-9) for a word in the first position (other_position 0) or any
// other; borrowed. Null for another class or a table without lists.
const int32_t *get_case_directions_case_semantic(const case_semantic *cs, int case_class, int other_position);
// The case variants of a word: variant k at byte k × (strlen(word) + 1) of out, each
// NUL-terminated; marks[k] set for each. The number of variants (0 for an unknown case
// type, and when out or marks could not grow).
int variants_case(d_string *out, dl_tab *marks, const char *word, int first_position, const case_semantic *cs);
// The class's name into buffer (25 bytes), which is given back; null for 5, for negative
// classes and above 9.
char *case_str_type_to_str(char *buffer, int case_class);
void display_case_semantic(FILE *file, const case_semantic *cs);
void display_case_semantic_std(const case_semantic *cs);

// ---------------------------------------------------------------- memory image
// The record, then (8-aligned, only when present) the accented-letter table's image, the
// other index and data, the first index and data, the 10 tag places, each tag text with
// its NUL, and the 10 codes.
uint64_t mem_case_semantic(const case_semantic *cs);
// Builds the image at buffer (8-aligned, zero-filled, mem_ bytes); the bytes used.
uint64_t serialize_case_semantic(void *buffer, const case_semantic *cs);
// Writes it at the stream's position (a multiple of 8), places as file offsets; the bytes
// written, or 0 on a write error.
uint64_t serialize_to_file_case_semantic(FILE *file, const case_semantic *cs);
// New header (from region, or the heap) with owner -1 and count 0 over an image lying in
// extent; lists, texts and codes stay in the mapping. Every place, index and list end is
// checked first; null after "%s: corrupt image\n" or when memory ran out.
case_semantic *offset_pointers_case_semantic_with_plmr(const void *image, const image_extent *extent, plmr *region);
case_semantic *offset_pointers_case_semantic(const void *image, const image_extent *extent);

// ---------------------------------------------------------------- standard case tables
// std_tolower_tab: A-Z to a-z, and every byte 0xC0-0xDF 32 up (0xD7 and 0xDF included).
// std_toupper_tab: a-z to A-Z, and every byte 0xC0-0xDF 32 up as well; 0xE0-0xFF stay.
// Constant, shared by every thread.
const unsigned char *get_std_tolower_tab();
const unsigned char *get_std_toupper_tab();
// out emptied, then the word mapped byte by byte; 1, or 0 when out could not grow.
int tolower_all_brute_std(d_string *out, const char *word);
int toupper_all_brute_std(d_string *out, const char *word);
// Each byte of source through tab, then a NUL; destination holds strlen(source) + 1 bytes
// and may be source itself. The two are the same: the table decides.
void tolower_all_brute_str_direct(char *destination, const char *source, const unsigned char *tab);
void toupper_all_brute_str_direct(char *destination, const char *source, const unsigned char *tab);
void tolower_str(char *destination, const char *source);   // through std_tolower_tab
// -1, 0 or 1, comparing images under std_tolower_tab; a proper prefix sorts first.
int strcmp_i(const char *a, const char *b);
