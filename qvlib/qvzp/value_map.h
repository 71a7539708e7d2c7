// Value mappings: reg_mapping stores a table of n unsigned 32-bit numbers compactly and
// answers a lookup without decoding the rest: each number is a base on a line through the
// origin (or 0) plus a fixed-width correction in a bit vector. The cheapest of three shapes
// is chosen: identity (no line), sub-linear (smallest slope, corrections never negative) and
// linear (mean slope, signed corrections when needed). Also the slope estimators and small
// text tools for studying such tables. Lookups wrap modulo 2^32, so every table maps back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct bit_vector;
struct dl_tab;
struct image_extent;
struct plmr;

constexpr uint32_t REG_MAPPING_IDENTITY = 0;   // mapping types
constexpr uint32_t REG_MAPPING_LINE = 1;       // linear and sub-linear alike
// Widest correction: a sign bit and the 32-bit magnitude of a signed 32-bit difference.
constexpr uint32_t REG_MAPPING_MAX_WIDTH = 33;
constexpr uint32_t REG_MAPPING_MAX_PARAMETERS = 1024;   // a reader's sanity limit

struct reg_mapping {
    int32_t header;            // QV_NONE at creation; -1 in a record relocated over an image
    uint32_t type;             // REG_MAPPING_IDENTITY or _LINE; QV_NONE at creation
    uint32_t nb_parameters;    // 1 for a line, 0 for identity
    double *parameters;        // parameter 0 is the slope
    uint32_t n;                // elements
    uint32_t width;            // bits per correction
    uint32_t is_signed;        // 1: a correction is a sign bit then width-1 bits of magnitude
    bit_vector *corrections;   // correction i at bit i × width
};
// Images copy the record as laid out here.
static_assert(sizeof(reg_mapping) == 48);
static_assert(offsetof(reg_mapping, parameters) == 16);
static_assert(offsetof(reg_mapping, corrections) == 40);

// ---------------------------------------------------------------- building
// Builders give a new mapping, or null when memory ran out or after an error for a table
// whose corrections would pass 2^32 bits.
reg_mapping *init_reg_mapping();   // creation values, no corrections
// Identity when the linear and sub-linear costs are both at least the identity's; else
// linear when it is strictly cheaper than sub-linear; else sub-linear.
reg_mapping *build_from_utab_reg_mapping(const uint32_t *values, uint32_t n);
reg_mapping *build_from_utab_identity_reg_mapping(const uint32_t *values, uint32_t n);
reg_mapping *build_from_utab_sublinear_reg_mapping(const uint32_t *values, uint32_t n);
reg_mapping *build_from_utab_linear_reg_mapping(const uint32_t *values, uint32_t n);
// Correction bits of each shape (parameters not counted); 0 for an empty table.
uint64_t cost_from_utab_identity_reg_mapping(const uint32_t *values, uint32_t n);
uint64_t cost_from_utab_sublinear_reg_mapping(const uint32_t *values, uint32_t n);
uint64_t cost_from_utab_linear_reg_mapping(const uint32_t *values, uint32_t n);
// From a text file of "index value" lines (put_map_file_in_tab); null after its error.
reg_mapping *build_from_file_reg_mapping(FILE *file);
// Reads lines "%u %u" (index, value), indexes 0, 1, 2 ... in order (blank lines skipped),
// storing each value at its index of table; the number of lines. QV_NONE after "put_map_file_in_tab: the input
// numbers should be from 0 to N\n" (code 0) for an index out of order or a line without two
// numbers, or when the table could not grow.
uint32_t put_map_file_in_tab(dl_tab *table, FILE *file);

// ---------------------------------------------------------------- lookups
// base (0, or floor(i × slope)) + correction, modulo 2^32. i is not checked: past the table
// the corrections read as 0.
uint32_t maps_reg_mapping(uint32_t i, const reg_mapping *mapping);

// ---------------------------------------------------------------- files
// Layout (little-endian):
//   int32   0                  header word
//   int32   mapping type
//   int32   k                  parameter count
//   k × double                 parameters (IEEE-754)
//   int32   n, int32 width, int32 signed flag
//   bit vector: int32 bit length, int32 byte size, bytes
int write_reg_mapping(FILE *file, const reg_mapping *mapping);   // 1, or 0 on a write error
// New mapping (header as stored); null after "Truncated reg_mapping..." or "Corrupt
// reg_mapping: ..." (a type, parameter count, width or flag out of range, corrections
// shorter than n × width bits) or the bit vector's own errors (code 0).
reg_mapping *read_reg_mapping(FILE *file);
// Frees corrections, parameters and record; a record relocated on the heap frees only what
// the relocation allocated. Null passes.
void free_reg_mapping(reg_mapping *mapping);
int assert_struct_reg_mapping(const reg_mapping *mapping);   // 1
// "mapping of type REG_MAPPING\n" on standard error, then by mode: 1 every "%d,%d\n" pair;
// 2 the description and every pair; 3 the description only; others nothing more.
void display_reg_mapping(FILE *file, const reg_mapping *mapping, int mode);

// ---------------------------------------------------------------- memory image
// The record, the parameters, then the corrections' bit-vector image, each at the next
// multiple of 8.
uint64_t mem_reg_mapping(const reg_mapping *mapping);
uint64_t serialize_reg_mapping(void *dest, const reg_mapping *mapping);          // its size
uint64_t serialize_to_file_reg_mapping(FILE *file, const reg_mapping *mapping);  // bytes written, 0 on error
// New record (pool, or the heap when null) with header -1 over the image's parameters and a
// relocated bit vector from the same pool; every place and the corrections' extent are
// checked first (bit reads stop at the buffer's end). Null when no memory, or after the corruption error (mem_image.h).
reg_mapping *offset_pointers_reg_mapping_with_plmr(const reg_mapping *image, const image_extent *extent, plmr *pool);
reg_mapping *offset_pointers_reg_mapping(const reg_mapping *image, const image_extent *extent);

// ---------------------------------------------------------------- slopes and text tools
// The smallest values[i] / i over i from 1 to n-1 with values[i] not 0; QV_NONE when none.
double find_approx_sub_linear_map(const uint32_t *values, uint32_t n);
// The mean of those ratios; 0 when none.
double find_approx_average_linear_map(const uint32_t *values, uint32_t n);
// Over lines of two numbers (the digits opening the line, then the next run of digits): the
// ratio second / first of the last line whose numbers are both nonzero; 0 when none.
double find_approx_sub_linear_map_file(FILE *file);
// Reads such lines as table[first] = second (m the largest first number), takes
// s = find_approx_sub_linear_map(table, m) and prints "%d\t%d\t%f\n" for x from 1 to m-1:
// x, table[x] minus the integer part of s × x, table[x] / x. 1, or 0 when no memory.
int linear_deviation_file(FILE *output, FILE *input);
// Makes table at least 34 entries long with entries 0 to 31 zero, then adds 1 at
// floor(log2 |v|) (0 for 0 and 1) for the number v of each non-empty line; the largest
// entry index used (0 when none).
uint32_t histo_log2_file(dl_tab *table, FILE *file);
