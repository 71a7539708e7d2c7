// Accented-letter tables of one single-byte alphabet: which bytes are capitals, which
// capitals carry an accent, the lower-case forms of every capital and the base letter
// behind every accented one. Written by hand as an alphabet text, stored as a binary
// record (23093) or a memory image; case semantics own one, spellers and dictionaries use
// the tests and conversions directly. Read-only once built, except for the mode word,
// which the toupper_all_ forms set (so a shared or mapped table uses the other forms).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct d_string;
struct image_extent;
struct plmr;

constexpr int32_t ACCENTUATED_CHAR_TYPE = 23093;     // first word of the binary record
constexpr int32_t ACCENTUATED_CHAR_VERSION = 1;
constexpr int32_t ACCENTUATED_CHAR_MAPPED_OWNER = -1;  // a header relocated over an image
constexpr int32_t ACC_CHAR_MODE_BRUTE = 0;           // toupper_brute_ forms use the brute table
constexpr int32_t ACC_CHAR_MODE_ACCENTS = 1;         // ... the accent-preserving table
// Largest pool a reader accepts: far above any alphabet (256 capitals, a few forms each).
constexpr uint32_t ACCENTUATED_CHAR_MAX_POOL = 1u << 20;

// The record is copied first into its memory image, as laid out here; the pointers then
// hold places in the image.
struct accentuated_char {
    uint32_t count;              // use count
    int32_t owner;               // 0 as made; -1 over an image
    int32_t mode;                // ACC_CHAR_MODE_
    uint32_t lower_pool_length;  // bytes of lower_pool, its final NUL not counted
    uint32_t family_pool_length; // likewise for family_pool
    uint32_t reserved;
    unsigned char *capital;      // 256 flags: 1 for every capital, accented or not
    unsigned char *accented;     // 256 flags: 1 for every accented capital
    unsigned char *upper_brute;  // 256: each base capital's lower-case forms to it
    unsigned char *upper_accent; // 256: upper_brute, and each accented lower-case form to its capital
    unsigned char *strip;        // 256: accented capitals to their base, their lower forms to the base's first
    char *lower_pool;            // NUL-terminated strings, one NUL more at lower_pool_length
    char *family_pool;           // likewise
    char **lower_forms;          // 256 entries into lower_pool, null for no capital
    char **families;             // 256 entries into family_pool: base then its accented capitals; "" for accented ones
    plmr *region;                // not in the image: the region a relocated header came from
};
static_assert(offsetof(accentuated_char, capital) == 24);
static_assert(offsetof(accentuated_char, families) == 88);
static_assert(sizeof(accentuated_char) == 104);

// ---------------------------------------------------------------- life cycle
// Empty table: count, owner and mode 0, no capitals, identity mappings, no entries. Null
// only when memory ran out.
accentuated_char *init_accentuated_char();
// Above a use count of 1, lowers it when owner matches and does nothing else; otherwise
// frees the table (a relocated header frees only what relocation made).
void rm_accentuated_char(accentuated_char *table, int32_t owner);
// Stripping table again from the families and lower-case forms: each accented capital to
// its base, its lower-case form to the base's first one (none when the base has none).
void rebuild_strip_accentuated_char(accentuated_char *table);

// ---------------------------------------------------------------- alphabet text
// One line per base capital: the capital, its lower-case forms up to a blank, then pairs
// of an accented capital and its lower-case form, blanks between pairs. An empty line, a
// line opening with a blank, or the end of the stream ends the section (that line is
// consumed). A new table; null when memory ran out, or after "Alphabet too large." (code 0)
// when a pool would pass ACCENTUATED_CHAR_MAX_POOL bytes.
accentuated_char *read_from_alphabet_file(FILE *file);
// The inverse, ending with the empty closing line; 1, or 0 on a write error.
int write_to_alphabet_file_accentuated_char(FILE *file, const accentuated_char *table);

// ---------------------------------------------------------------- binary record
// Layout (little-endian int32 unless said otherwise):
//   23093, version 1, mode, capital flags (256 bytes), accented flags (256), brute upper
//   table (256), accent-preserving upper table (256), lower pool length L, L bytes,
//   256 × offset into the lower pool (100000000: no entry), family pool length F, F bytes,
//   256 × offset into the family pool.
// The stripping table is not stored: the reader rebuilds it from the families, so a table
// read back strips as the one written.
int write_accentuated_char(FILE *file, const accentuated_char *table);   // 1, or 0 on a write error
// A new table (count and owner 0). Version other than 1: "ADD MESSAGE." (code 0) and an
// empty table. Null after "Corrupt accented-letter table: ..." for a record cut short or
// an entry outside its pool, or when memory ran out.
accentuated_char *read_accentuated_char(FILE *file);
// The same over memory, never past end; *position moves past the record on success.
accentuated_char *mem_read_accentuated_char(const unsigned char **position, const unsigned char *end);
// The record into memory at *position (room for file_size_accentuated_char bytes).
void mem_write_accentuated_char(unsigned char **position, const accentuated_char *table);
uint64_t file_size_accentuated_char(const accentuated_char *table);

// ---------------------------------------------------------------- memory image
// The record, then (8-aligned, only when present) the two flag tables, the two upper
// tables, the stripping table, the lower pool, the family pool (each with its final NUL),
// the 256 lower-form entries and the 256 family entries.
uint64_t mem_accentuated_char(const accentuated_char *table);
// Builds the image at buffer (8-aligned, zero-filled, mem_ bytes); the bytes used.
uint64_t serialize_accentuated_char(void *buffer, const accentuated_char *table);
// Writes it at the stream's position (a multiple of 8), places as file offsets; the bytes
// written, or 0 on a write error.
uint64_t serialize_to_file_accentuated_char(FILE *file, const accentuated_char *table);
// New header (from region, or the heap) with owner -1 and count 0 over an image lying in
// extent: tables and pools stay in the mapping, the two entry arrays are new. Every place
// and entry is checked first; null after "%s: corrupt image\n" or when memory ran out.
accentuated_char *offset_pointers_accentuated_char_with_plmr(const void *image, const image_extent *extent,
                                                             plmr *region);
accentuated_char *offset_pointers_accentuated_char(const void *image, const image_extent *extent);

// ---------------------------------------------------------------- tests
int isupper_acc_char(unsigned char c, const accentuated_char *table);     // the capital flag
int islower_acc_char(unsigned char c, const accentuated_char *table);     // 1 when c is no capital
int all_upper_acc_char(const char *word, const accentuated_char *table);  // every byte a capital; 1 for ""
int all_lower_acc_char(const char *word, const accentuated_char *table);  // no byte a capital; 1 for ""
int has_accentuated_upper(const char *word, const accentuated_char *table);  // 0 for a null table

// ---------------------------------------------------------------- conversions
unsigned char toupper_char_brute_acc_char(unsigned char c, const accentuated_char *table);
// The first byte of c's lower-form entry; c when it has none or an empty one.
unsigned char tolower_char_brute_acc_char(unsigned char c, const accentuated_char *table);
// Into a caller's buffer of strlen(source) + 1 bytes, NUL-terminated; source and
// destination may be the same buffer.
void tolower_all_brute_str_acc_char(char *destination, const char *source, const accentuated_char *table);
void toupper_brute_str_acc_char(char *destination, const char *source, const accentuated_char *table);  // by mode
void toupper_all_brute_str_acc_char(char *destination, const char *source, accentuated_char *table);    // mode 0
void toupper_all_brute_str_acc_char_preserve_accents(char *destination, const char *source,
                                                     accentuated_char *table);                        // mode 1
void strip_accents_str_acc_char(char *destination, const char *source, const accentuated_char *table);
// Into a d_string, emptied first; its length is the word's. 1, or 0 when it could not grow.
int tolower_all_brute_acc_char(d_string *out, const char *word, const accentuated_char *table);
int toupper_brute_acc_char(d_string *out, const char *word, const accentuated_char *table);   // by mode
int toupper_all_brute_acc_char(d_string *out, const char *word, accentuated_char *table);     // mode 0
int toupper_all_brute_acc_char_preserve_accents(d_string *out, const char *word, accentuated_char *table);
int strip_accents_acc_char(d_string *out, const char *word, const accentuated_char *table);
int tolower_after_first_acc_char(d_string *out, const char *word, const accentuated_char *table);
// The word of case class source (0 all capitals, 1 first capital, 2 other) rewritten as one
// of class target into out; a copy for equal or other classes. The mode is left alone.
// 1, or 0 when out could not grow.
int change_type_accentuated_char(d_string *out, int target, const char *word, int source,
                                 const accentuated_char *table);
// tab[c] = tolower_char_brute_acc_char(c) for every byte.
void make_tolower_tab_acc_char(unsigned char *tab, const accentuated_char *table);
