// The three small alphabet kinds: CHAR (alp_ascii), whose letters are the 256 byte values;
// INT (alp_int), whose letters are 32-bit integers written in decimal; FLOAT (alp_float),
// whose letters are the bit patterns of single-precision floats. None keeps a letter list:
// a letter is its own text. They are read back by read_alph_o once register_qvfs_kinds has
// added their rows; CHAR and INT also have a memory image. The shell is zade/alph_o.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "zade/alph_o.h"

struct image_extent;
struct plmr;

// Weight kinds of INT and FLOAT alphabets; they only decide the epsilon letter.
constexpr uint32_t ALP_INT_ADDITIVE = 0;         // epsilon 0
constexpr uint32_t ALP_INT_PLAIN = 1;            // plain integer letters; epsilon 0
constexpr uint32_t ALP_INT_MULTIPLICATIVE = 2;   // epsilon 1
constexpr uint32_t ALP_FLOAT_ADDITIVE = 0;       // epsilon 0
constexpr uint32_t ALP_FLOAT_MULTIPLICATIVE = 1; // epsilon 1

constexpr char ALP_ASCII_DEFAULT_EPSILON = '0';  // the epsilon of init_alp_ascii(0)

struct alp_ascii {
    uint32_t count;         // use count, 0 at creation
    int32_t owner;          // owner tag; -1 for a record rebuilt over a mapped image
    uint8_t epsilon_char;   // the byte standing for the empty word
    uint8_t in_region;      // 1: the record sits in a relocation pool, never freed alone; 0 in images
};
static_assert(sizeof(alp_ascii) == 12, "the image holds the 12-byte record");
static_assert(offsetof(alp_ascii, epsilon_char) == 8);

struct alp_int {
    uint32_t count;         // use count, 0 at creation
    int32_t owner;          // owner tag, 0 at creation; -1 for a record rebuilt over a mapped image
    uint32_t weight_kind;   // ALP_INT_ constants; any other value: no epsilon
    uint8_t in_region;      // 1: the record sits in a relocation pool, never freed alone; 0 in images
};
static_assert(sizeof(alp_int) == 16, "the image holds the 16-byte record");
static_assert(offsetof(alp_int, weight_kind) == 8);

struct alp_float {
    uint32_t count;         // use count, 0 at creation
    int32_t owner;          // owner tag, 0 at creation
    uint32_t weight_kind;   // ALP_FLOAT_ constants; any other value: no epsilon
};

// CHAR. New records have use count 0 and owner 0; null when no memory.
alp_ascii *init_alp_ascii(char epsilon);            // epsilon '0' when given 0
alph_o *alp_ascii_to_alph_o(alp_ascii *record);     // a new shell (ALPH_CHAR) over record; null when null or no memory
alph_o *get_alp_ascii_alph_o(char epsilon);         // both at once
// At a use count below 2 the record is freed whatever the owner (a record over an image goes
// with its one shell at any count); otherwise the count drops when owner matches.
void rm_alp_ascii(alp_ascii *record, int32_t owner);
void free_alp_ascii(alp_ascii *record);             // frees at once; null passes
// The stream body after the kind header: the one byte epsilon_char. 1, or 0 on a write error.
int write_alp_ascii(FILE *file, const alp_ascii *record);
// A new record (init_alp_ascii(0)) whose epsilon is the next byte; null after the
// truncation error of binio.h.
alp_ascii *read_alp_ascii(FILE *file);

// INT and FLOAT. New records have use count 0 and owner 0; null when no memory.
alp_int *init_alp_int(uint32_t weight_kind);        // ALP_INT_PLAIN for plain integer letters
alph_o *alp_int_to_alph_o(alp_int *record);         // a new shell (ALPH_INT); null when null or no memory
alp_float *init_alp_float(uint32_t weight_kind);
alph_o *alp_float_to_alph_o(alp_float *record);     // a new shell (ALPH_FLOAT); null when null or no memory
// Record and shell at once; null when no memory, with nothing left behind.
alph_o *new_alp_int_alph_o(uint32_t weight_kind);
alph_o *new_alp_float_alph_o(uint32_t weight_kind);
// As rm_alp_ascii (a record over an image goes with its one shell at any count).
void rm_alp_int(alp_int *record, int32_t owner);
void rm_alp_float(alp_float *record, int32_t owner);
void free_alp_int(alp_int *record);                 // frees at once; null passes
void free_alp_float(alp_float *record);

// Readers of read_alph_o, after the kind header: a new shell, or null after the error.
alph_o *read_alph_o_alp_ascii(FILE *file);          // the CHAR body
alph_o *read_alph_o_alp_int(FILE *file);            // no body: weight kind ALP_INT_PLAIN
alph_o *read_alph_o_alp_float(FILE *file);          // no body: weight kind ALP_FLOAT_ADDITIVE

// CHAR memory image: the record from a zeroed copy (16 bytes with padding), nothing to patch.
uint64_t mem_alp_ascii(const alp_ascii *record);                          // 16
uint64_t serialize_alp_ascii(void *buffer, const alp_ascii *record);      // the bytes used, 16
// Appends the image at the stream's position and aligns the stream to 8; the bytes written
// (16), or 0 on a write error.
uint64_t serialize_to_file_alp_ascii(FILE *file, const alp_ascii *record);
// A new record from pool (the heap when null) with the image's use count and epsilon and
// owner -1; null after the corruption error (the record not inside the extent) or when no
// memory was left.
alp_ascii *offset_pointers_alp_ascii_with_plmr(const alp_ascii *image, const image_extent *extent, plmr *pool);
alp_ascii *offset_pointers_alp_ascii(const alp_ascii *image, const image_extent *extent);
// The relocator of the CHAR row: the record relocated and wrapped in a new shell.
alph_o *relocate_alph_o_alp_ascii(const void *image, const image_extent *extent, plmr *pool);

// INT memory image: the record from a zeroed copy (16 bytes), nothing to patch.
uint64_t mem_alp_int(const alp_int *record);                              // 16
uint64_t serialize_alp_int(void *buffer, const alp_int *record);          // the bytes used, 16
uint64_t serialize_to_file_alp_int(FILE *file, const alp_int *record);    // 16, or 0 on a write error
// A new record from pool (the heap when null) with the image's use count and weight kind and
// owner -1; null after the corruption error (the record not inside the extent) or when no
// memory was left.
alp_int *offset_pointers_alp_int_with_plmr(const alp_int *image, const image_extent *extent, plmr *pool);
// The relocator of the INT row: the record relocated and wrapped in a new shell.
alph_o *relocate_alph_o_alp_int(const void *image, const image_extent *extent, plmr *pool);

// Slot functions.
uint32_t nbStrings_alp_ascii(alph_o *a);                                   // 256
uint32_t inAddString_alp_ascii(alph_o *a, const char *text);               // the first byte, 0 for ""
uint32_t inString_alp_ascii(alph_o *a, const char *text, void *engine);    // the first byte
int getString_alp_ascii(alph_o *a, char *buffer, uint32_t size, uint32_t letter);   // the byte, cut to size; 1
int getDString_alp_ascii(alph_o *a, d_string *destination, uint32_t letter);        // 1, or QV_NONE when no memory
alph_o *compress_alp_ascii(alph_o *a);                                     // a itself
int writeO_alp_ascii(alph_o *a, FILE *file);                               // 106, 72923, epsilon byte; 1 or 0
uint32_t epsilon_alp_ascii(alph_o *a);
void setEpsilon_alp_ascii(alph_o *a, uint32_t letter);                     // keeps the low byte
alph_o *getStar_alp_ascii(alph_o *a);   // a new dictionary alphabet over these bytes, or null (alph_dispatch.h)
void rmO_alp_ascii(alph_o *a, int32_t owner);
void freeFSO_alp_ascii(alph_o *a);
uint64_t memO_alp_ascii(alph_o *a);
uint64_t serializeO_alp_ascii(alph_o *a, void *buffer);

uint32_t nbStrings_alp_int(alph_o *a);                                     // QV_NONE: no letter list
uint32_t inAddString_alp_int(alph_o *a, const char *text);                 // the decimal value, in 32 bits
uint32_t inString_alp_int(alph_o *a, const char *text, void *engine);      // QV_NONE
int getString_alp_int(alph_o *a, char *buffer, uint32_t size, uint32_t letter);     // "%d", cut to size; 1
int getDString_alp_int(alph_o *a, d_string *destination, uint32_t letter);          // "%d"; 1, or QV_NONE
alph_o *compress_alp_int(alph_o *a);                                       // null
int writeO_alp_int(alph_o *a, FILE *file);                                 // 106, 77927; 1 or 0
uint32_t epsilon_alp_int(alph_o *a);
// Changes nothing; warns (code 1) when the letter is not the weight kind's epsilon.
void setEpsilon_alp_int(alph_o *a, uint32_t letter);
uint32_t concatStrLet_alp_int(alph_o *a, uint32_t first, uint32_t second);  // first + second
uint32_t lcpO_alp_int(alph_o *a, uint32_t first, uint32_t second);          // the smaller, signed
uint32_t invAB_alp_int(alph_o *a, uint32_t prefix, uint32_t whole);         // whole - prefix
alph_o *getStar_alp_int(alph_o *a);                                         // a itself
void rmO_alp_int(alph_o *a, int32_t owner);
void freeFSO_alp_int(alph_o *a);
uint64_t memO_alp_int(alph_o *a);
uint64_t serializeO_alp_int(alph_o *a, void *buffer);

uint32_t nbStrings_alp_float(alph_o *a);                                   // QV_NONE: no letter list
uint32_t inAddString_alp_float(alph_o *a, const char *text);               // the float's bit pattern
uint32_t inString_alp_float(alph_o *a, const char *text, void *engine);    // QV_NONE
int getString_alp_float(alph_o *a, char *buffer, uint32_t size, uint32_t letter);   // "%f", cut to size; 1
int getDString_alp_float(alph_o *a, d_string *destination, uint32_t letter);        // "%f"; 1, or QV_NONE
alph_o *compress_alp_float(alph_o *a);                                     // a itself
int writeO_alp_float(alph_o *a, FILE *file);                               // 106, 77940; 1 or 0
uint32_t epsilon_alp_float(alph_o *a);
void setEpsilon_alp_float(alph_o *a, uint32_t letter);                     // as setEpsilon_alp_int
void rmO_alp_float(alph_o *a, int32_t owner);
void freeFSO_alp_float(alph_o *a);
