// unicode_db: the Unicode database over the 16-bit code points of the system's UCS-2 text:
// general categories, combining classes, simple case mappings, canonical decompositions
// and their pair compositions. Built from a UnicodeData-layout text file or read from its
// binary file (type 34348273), then shared read-only by any number of threads. On it stand
// the category predicates, case conversion, the system's own normalisation forms C and KC
// (one- or two-level decomposition, one-pass reordering, composition with the preceding
// unit: not the standard algorithm), comparison and search on normalised text, and the
// utfqv1 byte form of UCS-2 text. Modules: unicode_db.cpp (record, files, predicates,
// case), unicode_db_text.cpp (text loader, hexadecimal helpers, utfqv1),
// unicode_normalize.cpp (normalisation, comparison, search).
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvstd/qv_defs.h"

struct d_string;
struct d_ustring;
struct lltab;
struct ddim_lltab;

constexpr int32_t UNICODE_DB_FILE_TYPE = 34348273;   // file header type and body type code
constexpr int32_t UNICODE_DB_VERSION = 1;
constexpr uint32_t UNICODE_DB_CODE_POINTS = 65536;    // every array is indexed by a 16-bit unit
constexpr int32_t UNICODE_DB_FLAGS_FOLLOW = 1;        // marker before the pair-second flags
constexpr int32_t UNICODE_DB_COMPOSITION_FOLLOWS = 99345;   // marker before the composition table
constexpr uint32_t UNICODE_DB_CATEGORY_WIDTH = 3;     // two letters and a NUL per code point

struct unicode_db {
    int32_t count;                       // use count
    int32_t owner;                       // owner tag
    char *categories;                    // 65,536 × 3 bytes: two letters and a NUL; "" where none
    lltab *decomposition_index;          // code point -> offset of its decomposition in the pool
    uint32_t decomposition_pool_length;  // units in decomposition_pool
    uint16_t *decomposition_pool;        // decompositions, each followed by a 0 unit; null when empty
    lltab *marker_index;                 // code point -> marker; 1 drops a decomposable unit
    uint8_t *pair_second_flags;          // 65,536: 1 where the unit ends some two-unit decomposition
    uint32_t *combining_classes;         // 65,536 canonical combining classes
    uint16_t *upper_case;                // 65,536 simple mappings; 0 = none
    uint16_t *lower_case;
    uint16_t *title_case;
    ddim_lltab *composition_table;       // (first, second) -> composite; 0 = none
};

// ---------------------------------------------------------------- life cycle and files
// Constructors give null only when a memory handler returned.
unicode_db *init_unicode_db();                          // empty: no categories, no decompositions, zero arrays
// Database from a UnicodeData-layout file: categories, classes, case mappings and canonical
// decompositions of every line whose code field has four digits; a range given by its
// "<..., First>" and "<..., Last>" lines gives every code point between them the category
// and class of its first line. A file that cannot be opened raises "Unable to open %s.\n"
// (code 0) and gives the empty database; null on a read error or when memory ran out.
unicode_db *load_from_txt_unicode_db(const char *path);
// Body (little-endian; the caller writes the file header before it):
//   int32 34348273, int32 1
//   decomposition_index as an lltab body
//   int32 n, n × uint16 decomposition pool
//   marker_index as an lltab body
//   65,536 × uint32 combining classes
//   int32 1 + 65,536 flag bytes, or int32 100000000 when there are no flags
//   int32 99345 + composition table as a ddim_lltab body, or int32 100000000
//   65,536 × 2 category bytes ("XX" where none)
//   65,536 × uint16 upper case, then lower case, then title case
int write_unicode_db(FILE *file, const unicode_db *db);     // 1 when every byte was written, else 0
// Database read from a body; code points without a category read "XX". Null after
// "Incorrect file type", "Unknown version", or a truncated or corrupt body (code 0).
unicode_db *read_unicode_db(FILE *file);
// Reads a whole file (header version 1, type 34348273, then the body); null after
// "Unable to open %s.\n" or "Incorrect file type in %s.\n" (code 0) or a failed body.
unicode_db *load_unicode_db(const char *path);
// Writes a whole file (header and body); 1, or 0 after "Unable to open %s.\n" or a write error.
int save_unicode_db(const char *path, const unicode_db *db);
// Owner first: nothing unless owner matches; a use count above 1 is lowered; else freed.
void rm_unicode_db(unicode_db *db, int32_t owner);
void display_unicode_db(const unicode_db *db);              // does nothing
void ucs2_to_usdec(d_string *out, const uint16_t *s);       // does nothing

// ---------------------------------------------------------------- categories
// The code point's two-letter category (borrowed), "" when it has none.
const char *get_category_unicode_db(uint16_t ch, const unicode_db *db);
// 1 when the category matches, else 0 (also without a category). "any" tests the first
// letter alone; no predicate tests Me, Co or Cn by its second letter.
int uni_isupper(uint16_t ch, const unicode_db *db);            // Lu
int uni_islower(uint16_t ch, const unicode_db *db);            // Ll
int uni_istitlecase(uint16_t ch, const unicode_db *db);        // Lt
int uni_ismodifier(uint16_t ch, const unicode_db *db);         // Lm or Sk
int uni_isotherletter(uint16_t ch, const unicode_db *db);      // Lo
int uni_isanyletter(uint16_t ch, const unicode_db *db);        // any L
int uni_isnonspacing_mark(uint16_t ch, const unicode_db *db);  // Mn
int uni_iscombining_mark(uint16_t ch, const unicode_db *db);   // Mc
int uni_isdashpunc(uint16_t ch, const unicode_db *db);         // Pd
int uni_isopenpunc(uint16_t ch, const unicode_db *db);         // Ps
int uni_isclosepunc(uint16_t ch, const unicode_db *db);        // Pe
int uni_isconnectorpunc(uint16_t ch, const unicode_db *db);    // Pc
int uni_isinitialpunc(uint16_t ch, const unicode_db *db);      // Pi
int uni_isfinalpunc(uint16_t ch, const unicode_db *db);        // Pf
int uni_isotherpunc(uint16_t ch, const unicode_db *db);        // Po
int uni_isanypunc(uint16_t ch, const unicode_db *db);          // any P
int uni_isanynb(uint16_t ch, const unicode_db *db);            // any N
int uni_ismath_symb(uint16_t ch, const unicode_db *db);        // Sm
int uni_iscurrency_symb(uint16_t ch, const unicode_db *db);    // Sc
int uni_ismodifier_symb(uint16_t ch, const unicode_db *db);    // Sk
int uni_isother_symb(uint16_t ch, const unicode_db *db);       // So
int uni_isany_symb(uint16_t ch, const unicode_db *db);         // any S
int uni_isspace_sep(uint16_t ch, const unicode_db *db);        // Zs
int uni_isline_sep(uint16_t ch, const unicode_db *db);         // Zl
int uni_isparagraph_sep(uint16_t ch, const unicode_db *db);    // Zp
int uni_isany_sep(uint16_t ch, const unicode_db *db);          // any Z
int uni_iscontrol_char(uint16_t ch, const unicode_db *db);     // Cc
int uni_isformat_char(uint16_t ch, const unicode_db *db);      // Cf
int uni_issurrogate_char(uint16_t ch, const unicode_db *db);   // Cs
int uni_isother_char(uint16_t ch, const unicode_db *db);       // any C
int uni_isdecimalnb(uint16_t ch, const unicode_db *db);        // Nd
int uni_isletternb(uint16_t ch, const unicode_db *db);         // Nl
int uni_isothernb(uint16_t ch, const unicode_db *db);          // No

// ---------------------------------------------------------------- case
uint16_t uni_tolower_char(uint16_t ch, const unicode_db *db);  // the simple mapping, 0 = none
uint16_t uni_toupper_char(uint16_t ch, const unicode_db *db);  // the simple mapping, 0 = none
// Append to out (not emptied first) each unit of the 0-terminated s, mapped where it has
// a mapping; out stays 0-terminated. 1, or 0 when out could not grow. s must not lie in out.
int uni_tolower(d_ustring *out, const uint16_t *s, const unicode_db *db);
int uni_toupper(d_ustring *out, const uint16_t *s, const unicode_db *db);

// ---------------------------------------------------------------- normalisation
// Each rewrites out from position 0 with a 0-terminated result and gives its buffer
// (borrowed), or null when out could not grow. s must not lie inside out.
// One level of canonical decomposition, unit by unit (a unit whose marker is 1 is dropped).
uint16_t *decompose_C_unicode(d_ustring *out, const uint16_t *s, const unicode_db *db);
uint16_t *decompose_unicode(d_ustring *out, const uint16_t *s, const unicode_db *db);     // the same
uint16_t *decompose_KC_unicode(d_ustring *out, const uint16_t *s, const unicode_db *db);  // the same
// One left-to-right pass: a unit of class c > 0 that follows a unit of class p > c is
// exchanged with it; longer runs of marks are only partly sorted.
uint16_t *canonical_reorder(d_ustring *out, const uint16_t *s, const unicode_db *db);
// Each unit combines with the unit last written when the pair has a composite; a
// composite may combine again. No exclusions, no blocking.
uint16_t *compose_C_unicode(d_ustring *out, const uint16_t *s, const unicode_db *db);
uint16_t *normalize_C_unicode(d_ustring *out, const uint16_t *s, const unicode_db *db);  // decompose twice, reorder, compose
uint16_t *compose_KC_unicode(d_ustring *out, const uint16_t *s, const unicode_db *db);   // a copy of s
uint16_t *normalize_KC_unicode(d_ustring *out, const uint16_t *s, const unicode_db *db); // decompose once

// ---------------------------------------------------------------- comparison and search
// Each works on the normalize_C_unicode forms of its strings, in which a line feed ends a
// string as its 0 unit does.
// Three-way comparison: -1, 0 or 1 as a ranks below, equal to or above b; a string that is
// a proper prefix of the other ranks below it. 0 also when memory ran out.
int uni_strcmp(const uint16_t *a, const uint16_t *b, const unicode_db *db);
int uni_stricmp(const uint16_t *a, const uint16_t *b, const unicode_db *db);   // on the upper-case forms
// Positions are indexes into the normalised form of s (normalize_C_unicode gives it).
// The first / last position of ch, the terminator's for ch = 0; QV_NONE when absent.
uint32_t uni_strchr(const uint16_t *s, uint16_t ch, const unicode_db *db);
uint32_t uni_strrchr(const uint16_t *s, uint16_t ch, const unicode_db *db);
// The first position at which the normalised needle occurs in the normalised haystack
// (0 for an empty needle); QV_NONE when it occurs nowhere or memory ran out.
uint32_t uni_strstr(const uint16_t *haystack, const uint16_t *needle, const unicode_db *db);

// ---------------------------------------------------------------- hexadecimal and utfqv1
int charex2_num(int c);   // 0-9 for "0"-"9", 10-15 for "A"-"F", -1 otherwise (lower case too)
// The value of exactly four upper-case hexadecimal digits; 0 after
// "Incorrect format in \"%s\"." (code 0) for anything else.
uint32_t hexa3_to_decimal(const char *s);
// The same on length bytes that need not end with a NUL: 1 with the value in *value, or 0
// after the same error. Tells a failure from the digits "0000".
int hexa3_to_decimal_n(const char *digits, uint64_t length, uint32_t *value);
// utfqv1: units below 256 are one byte of their value, except the backslash; every other
// unit, the backslash included, is "\u" and four upper-case hexadecimal digits.
// Writes the utfqv1 form of s into out from position 0; out's text (borrowed), null on failure.
char *ucs2_to_utfqv1(d_string *out, const uint16_t *s);
// The inverse into out from position 0: "\u" and four digits give one unit, "\u" with fewer
// is dropped with its digits, any other byte is its own unit. out's buffer, null on failure.
uint16_t *utfqv1_to_ucs2(d_ustring *out, const char *bytes);
