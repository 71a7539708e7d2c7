// Alpha codes, for sets of integers in which a few values dominate. alpha is a cost model
// only; alpha0 spends one bit on the most frequent value and a fixed-width field on every
// other; alpha_n lists the n most frequent values, Huffman-codes the list positions with an
// escape symbol (hf_ascii) and writes escaped values in a fixed width. alpha0 and alpha_n are
// code_o kinds. A code codes only the values it was built from (others may be cut or refused).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct bit_vector;
struct code_o;
struct hash_long;
struct hf_ascii;
struct image_extent;
struct plmr;

constexpr uint32_t CODE_O_ALPHA0 = 99993;    // kind tag of alpha0 codes
constexpr uint32_t CODE_O_ALPHA_N = 99994;   // kind tag of alpha_n codes
constexpr int32_t ALPHA_N_VERSION = 1;       // the only one written and read
// List positions and the escape are byte symbols of an hf_ascii code.
constexpr uint32_t ALPHA_N_MAX_LISTED = 255;

// alpha_n states.
constexpr uint32_t ALPHA_N_CREATED = 0;
constexpr uint32_t ALPHA_N_BUILT = 1;
constexpr uint32_t ALPHA_N_READ = 2;

struct alpha0 {
    int32_t all_positive;    // 1: no value is negative, no sign bit; 1 at creation
    int32_t most_frequent;   // coded as the single bit 1; QV_NONE at creation
    uint32_t width;          // bits of every other value (sign included in signed mode), 0 at creation
};
static_assert(sizeof(alpha0) == 12);

struct alpha_n {
    int32_t header;          // -1 in a record relocated over an image (its arrays are the image's)
    uint32_t state;          // ALPHA_N_CREATED, _BUILT or _READ
    uint32_t n;              // listed values
    int32_t *values;         // n values; list position = Huffman symbol
    hf_ascii *code;          // over symbols 0 to n, n being the escape
    int32_t all_positive;    // 1: escaped values carry no sign bit; 1 at creation
    uint32_t escape_width;   // bits of an escaped magnitude, 0 at creation
};
// Images copy the record as laid out here.
static_assert(sizeof(alpha_n) == 40);
static_assert(offsetof(alpha_n, values) == 16);
static_assert(offsetof(alpha_n, code) == 24);

// ---------------------------------------------------------------- alpha (cost only)
// 1 for 1; 9 within ±63; 17 within ±8191; 25 within ±1048576; 33 within ±268435456; beyond,
// 0 after "error cost_offset: n = %d is too big\n" (code 0).
uint32_t length_alpha_signed_long(int32_t x);
double alpha_average_length(const int32_t *values, uint32_t count);   // mean length; 0 for no values
// The mean over the numbers of a text file, one per line (lines without a number skipped).
double alpha_average_length_file(FILE *file);

// ---------------------------------------------------------------- alpha0
// Layout of x: the bit 1 when x is the most frequent value; otherwise 0 then, all-positive,
// the low width bits of x, or, signed, a sign bit (1 negative) and width-1 bits of |x|.
alpha0 *init_alpha0();                               // (1, QV_NONE, 0); null when no memory
// Adds one value: widens the field for it and counts it in counts (infos below QV_NONE);
// the value becomes the most frequent when its count passes *best_count. 1, or 0 when the
// count could not be kept.
int update_with_num_alpha0(alpha0 *record, int32_t x, uint32_t *best_count, hash_long *counts);
alpha0 *build_code_nb_alpha0(const int32_t *values, uint32_t count);   // new record; null when no memory
// From the numbers of a text file, one per line, as read (no first pass for signs).
alpha0 *build_code_file_alpha0(FILE *file);
uint32_t num_cost_alpha0(const alpha0 *record, int32_t x);      // 1 or width + 1
uint64_t cost_encode_nb_alpha0(const int32_t *values, uint32_t count);   // Σ num_cost over its own code
double file_cost_alpha0(FILE *file);                // builds from the file, rewinds, the mean cost
uint32_t length_alpha0_signed_long(int32_t x);      // 1 for 1, else 17
double alpha0_average_length_file(FILE *file);      // mean of that over a text file's numbers
uint32_t encode_long_alpha0_bv(bit_vector *bv, const alpha0 *record, uint32_t position, int32_t x);  // bits (0: no room)
int32_t l_decode_bv_alpha0(const alpha0 *record, const bit_vector *bv, uint32_t position, uint32_t *bits);
// Body after the code_o tag: int32 all-positive, int32 most frequent, int32 width.
int write_alpha0(FILE *file, const alpha0 *record);   // 1, or 0 on a write error
// New record; null after "Truncated alpha0 code" or "Corrupt alpha0 code: ..." (a flag
// other than 0 or 1, a width over 33) (code 0).
alpha0 *read_alpha0(FILE *file);
void free_alpha0(alpha0 *record);                    // null passes
int assert_struct_alpha0(const alpha0 *record);      // 1

// code_o kind alpha0. The constructor leaves the tag unset; the wrapper and the reader set it.
code_o *init_code_o_alpha0();                  // null when no memory
code_o *alpha0_to_code_o(alpha0 *record);      // owns record; null when no memory
int writeO_alpha0(FILE *file, const code_o *code);   // 99993, then the body
void *readO_alpha0(code_o *code, FILE *file);
uint32_t l_encode_bv_alpha0(const code_o *code, bit_vector *bv, uint32_t position, int32_t value);
int32_t l_decode_bvO_alpha0(const code_o *code, const bit_vector *bv, uint32_t position, uint32_t *bits);
uint32_t ul_encode_bv_alpha0(const code_o *code, bit_vector *bv, uint32_t position, uint32_t value);
uint32_t ul_decode_bvO_alpha0(const code_o *code, const bit_vector *bv, uint32_t position, uint32_t *bits);
code_o *shrinkForDecode_alpha0(code_o *code);  // the code itself
void rmO_alpha0(code_o *code, int32_t owner);  // below use count 2 frees record and code_o, else lowers it
uint32_t byteModelCost_alpha0(const code_o *code);   // 136
uint32_t bitModelCost_alpha0(const code_o *code);    // 1088; not in a slot
int assertO_alpha0(const code_o *code);              // 1
// The code_o record (slots zeroed) then the three fields at offset 120: 136 bytes.
uint64_t serialize_alpha0_code_o(void *dest, const code_o *code);
// A new heap code_o whose record is the one inside the image (never freed by its rm). The
// pool is not used. Null when no memory.
code_o *offset_pointers_alpha0_code_o(const code_o *image, const image_extent *extent, plmr *pool);
uint64_t mem_alpha0_code_o(const code_o *code);   // what serialize_alpha0_code_o lays: 136

// ---------------------------------------------------------------- alpha_n
// Layout of x: listed at position i, the Huffman code of i; otherwise the code of the
// escape n, then, when not all-positive, a sign bit (1 for x <= 0), then escape-width bits of |x|.
alpha_n *init_alpha_n(uint32_t n, const int32_t *values);   // copy of the values, state 0; null when no memory
// The up to m most frequent values, in increasing order of count, into out (room for m);
// their number. A value enters a full list only when its count passes the smallest one.
uint32_t m_most_frequent_l(int32_t *out, uint32_t count, const int32_t *values, uint32_t m);
// Builds over a given list of n values (at most 255); null after "Condition failed" for a
// longer list, or when no memory.
alpha_n *build_given_S1_alpha_n(const int32_t *values, uint32_t count, uint32_t n, const int32_t *list);
alpha_n *build_given_n_alpha_n(uint32_t count, const int32_t *values, uint32_t n);   // over the n most frequent
alpha_n *build_alpha_n(uint32_t count, const int32_t *values);   // the cheapest n of 2, 5, 10, 100
uint64_t bitcost_model_alpha_n(const alpha_n *record);   // decode model of its code + 4 n + 40
uint32_t bitcost_encode_num_alpha_n(const alpha_n *record, int32_t x);
// Model plus value costs over the code built for them (built and freed here); 0 when no memory.
uint64_t bitcost_given_S1_alpha_n(const int32_t *values, uint32_t count, uint32_t n, const int32_t *list);
uint64_t bitcost_given_n_alpha_n(uint32_t count, const int32_t *values, uint32_t n);
uint64_t bitcost_alpha_n(const int32_t *values, uint32_t count);
// Bits written (the vector grows); 0 for a value the code cannot write (no code for its
// symbol, after the Huffman code's error) or when the vector could not grow.
uint32_t encode_long_bv_alpha_n(bit_vector *bv, const alpha_n *record, uint32_t position, int32_t x);
int32_t l_decode_bv_alpha_n(const alpha_n *record, const bit_vector *bv, uint32_t position, uint32_t *bits);
// 1 when every value comes back with its bit count, else 0 with the first bad index.
int is_exact_on_array_alpha_n(const int32_t *values, uint32_t count, const alpha_n *record, uint32_t *index);

// Body after the code_o tag (little-endian): int32 version 1, int32 n, n × int32 values,
// int32 all-positive, int32 escape width, then the decode-only hf_ascii form (its own 181818, 2).
int write_for_decode_alpha_n(FILE *file, const alpha_n *record);   // 1, or 0 on a write error
// New record (state 2); null after "Unknown version number.", "Truncated alpha_n code",
// "Corrupt alpha_n code: ..." (a list longer than 255, a code that is not over n+1 byte
// symbols 0 to n, a flag or width out of range) or the Huffman reader's errors (code 0).
alpha_n *read_alpha_n(FILE *file);
// Frees values, code and record; a record relocated on the heap frees only what the
// relocation allocated. Null passes.
void free_alpha_n(alpha_n *record);
int assert_struct_alpha_n(const alpha_n *record);   // 1

// Memory image: the record, the values, then the hf_ascii image, each at the next multiple of 8.
uint64_t mem_alpha_n(const alpha_n *record);
uint64_t serialize_alpha_n(void *dest, const alpha_n *record);     // its size
uint64_t serialize_to_file_alpha_n(FILE *file, const alpha_n *record);   // bytes written, 0 on error
// New record (pool, or the heap when null) with header -1 over the image's values and a
// relocated code from the same pool. Null when no memory.
alpha_n *offset_pointers_alpha_n_with_plmr(const alpha_n *image, const image_extent *extent, plmr *pool);
alpha_n *offset_pointers_alpha_n(const alpha_n *image, const image_extent *extent);

// Text tools, numbers one per line; the cost tools skip empty lines. The count read goes to
// *count. Builders give null when no memory.
uint64_t bitcost_file_given_n_alpha_n(FILE *file, uint32_t n, uint32_t *count);
uint64_t bitcost_file_alpha_n(FILE *file, uint32_t *count);
alpha_n *build_file_given_S1_alpha_n(FILE *file, uint32_t n, const int32_t *list);
alpha_n *build_file_alpha_n(FILE *file);
alpha_n *build_file_given_n_alpha_n(FILE *file, uint32_t n);

// code_o kind alpha_n. The constructor leaves the tag unset; the wrapper and the reader set it.
code_o *init_code_o_alpha_n();
code_o *alpha_n_to_code_o(alpha_n *record);   // owns record; null when no memory
int writeO_alpha_n(FILE *file, const code_o *code);   // 99994, then the body
void *readO_alpha_n(code_o *code, FILE *file);
uint32_t l_encode_bv_alpha_n(const code_o *code, bit_vector *bv, uint32_t position, int32_t value);
uint32_t ul_encode_bv_alpha_n(const code_o *code, bit_vector *bv, uint32_t position, uint32_t value);
int32_t l_decode_bvO_alpha_n(const code_o *code, const bit_vector *bv, uint32_t position, uint32_t *bits);
uint32_t ul_decode_bvO_alpha_n(const code_o *code, const bit_vector *bv, uint32_t position, uint32_t *bits);
code_o *shrinkForDecode_alpha_n(code_o *code);   // the code itself
void rmO_alpha_n(code_o *code, int32_t owner);
uint32_t byteModelCost_alpha_n(const code_o *code);   // bitcost_model_alpha_n / 8
uint32_t bitModelCost_alpha_n(const code_o *code);    // bitcost_model_alpha_n; not in a slot
// The alpha_n image only, without a code_o record (so not relocated through code_o).
uint64_t serializeO_alpha_n(void *dest, const code_o *code);
// Nested memory images (code_o.h): the code_o record, then the alpha_n image at
// CODE_O_IMAGE_RECORD_BYTES. The relocation gives a new code over the relocated alpha_n
// image; null after the corruption error.
uint64_t mem_nested_alpha_n_code_o(const code_o *code);
uint64_t serialize_nested_alpha_n_code_o(void *dest, const code_o *code);
code_o *relocate_nested_alpha_n_code_o(const code_o *image, const image_extent *extent, plmr *pool);
