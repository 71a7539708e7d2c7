// Elias gamma and delta codes over bit vectors, extended to signed numbers and to zero by
// three flags learned from the numbers to be coded, and the unary and fixed-width binary
// codes beneath them (also used directly by value mappings, classifiers and the index).
// Both are code_o kinds. Magnitudes are 32-bit; codes are written most significant bit first.
// The records are gamma_code and delta_code: a bare `gamma` would collide with the C
// library's gamma() function.
#pragma once

#include <cstdint>
#include <cstdio>

struct bit_vector;
struct code_o;
struct image_extent;
struct plmr;

constexpr uint32_t CODE_O_DELTA = 38344;      // kind tag of delta codes
constexpr uint32_t CODE_O_GAMMA = 38384344;   // kind tag of gamma codes
constexpr int32_t GAMMA_VERSION = 106;        // written; every version from 102 is read
constexpr int32_t GAMMA_MIN_VERSION = 102;
constexpr int32_t DELTA_VERSION = 2;          // the only one written and read

// Values of the sign flag.
constexpr uint8_t CODE_SIGN_NEGATIVE = 0;
constexpr uint8_t CODE_SIGN_POSITIVE = 1;
constexpr uint8_t CODE_SIGN_UNDECIDED = 2;    // decodes as positive

struct gamma_code {
    uint32_t count;      // use count, 0 at creation
    int32_t owner;       // owner tag, 0 at creation
    uint8_t has_zero;    // 1: 0 is among the numbers, every magnitude is coded plus 1
    uint8_t one_sign;    // 1: every nonzero number has the sign below, no sign bits are written
    uint8_t sign;        // the common sign in one-sign mode
};

struct delta_code {      // the same layout as gamma_code
    uint32_t count;
    int32_t owner;
    uint8_t has_zero;
    uint8_t one_sign;
    uint8_t sign;
};

// ---------------------------------------------------------------- unary and binary codes
// Encoders grow the vector and give the bits written, 0 when it could not grow (nothing is
// written then). Decoders read bits past the vector's buffer as 0.
uint32_t encode_long_unary_bv(bit_vector *bv, uint32_t position, uint32_t k);       // k-1 one-bits, a zero-bit; k (0 writes nothing)
uint32_t decode_long_unary_bv(const bit_vector *bv, uint32_t position, uint32_t *k); // bits up to the first zero-bit included; stored in *k too
uint32_t encode_rev_long_unary_bv(bit_vector *bv, uint32_t position, uint32_t k);   // a zero-bit, k-1 one-bits; k
uint32_t encode_ulong_binary_bv(bit_vector *bv, uint32_t position, uint32_t k, uint32_t v);   // the low k bits of v; k
uint32_t decode_ulong_binary_bv(const bit_vector *bv, uint32_t position, uint32_t k);   // k bits into the low bits of the result
// Unsigned: as decode_ulong_binary_bv. Signed: a sign bit, then k-1 bits of magnitude,
// negated when the sign bit is 1.
int32_t decode_long_binary_bv(const bit_vector *bv, uint32_t position, uint32_t k, int is_signed);
uint32_t encode_rev_long_binary_bv(bit_vector *bv, uint32_t position, uint32_t k, uint32_t v);   // bits 31 down to 32-k of v; k
uint32_t my_log_2_floor_long(uint32_t v);   // floor(log2 v); 0 for 0 and 1

// ---------------------------------------------------------------- gamma
// Records. Constructors give null only when a memory handler returned.
gamma_code *init_gamma();                                           // all fields 0
gamma_code *build_gamma(const int32_t *values, uint32_t count);     // flags learned from the numbers
void set_no_zero_gamma(gamma_code *g);        // has-zero 0: never give it a 0 afterwards
void set_all_positive_gamma(gamma_code *g);   // one-sign, positive
void set_two_signes_gamma(gamma_code *g);     // sign bits on
// Frees the record when its use count is below 2, else lowers the count for the matching owner.
void rm_gamma(gamma_code *g, int32_t owner);
int assert_struct_gamma(const gamma_code *g);  // 1

// The bare code, v >= 1 (a 0 is coded only through the has-zero shift).
uint32_t encode_sulong_gamma_bv(bit_vector *bv, uint32_t position, uint32_t v);   // its length 2c+1 (0: no room)
uint32_t decode_sulong_gamma_bv(const bit_vector *bv, uint32_t position, uint32_t *bits);   // v; bits read in *bits
// A signed number under the record's flags; in one-sign mode give only numbers of its sign.
uint32_t encode_long_bv_gamma(bit_vector *bv, const gamma_code *g, uint32_t position, int32_t x);   // bits (0: no room)
int32_t decode_long_bv_gamma(const bit_vector *bv, const gamma_code *g, uint32_t position, uint32_t *bits);
// Encodes and decodes each number at position 0 of a scratch vector; 1 when every value and
// bit count comes back, else 0 with the first failing index in *index (0 also when no memory).
int is_exact_on_array_gamma(const int32_t *values, uint32_t count, const gamma_code *g, uint32_t *index);

// Costs, in bits.
uint32_t length_gamma_ulong(uint32_t v);             // 2 floor(log2 v) + 1; 1 for 0
uint32_t length_gamma_signed_long(int32_t x);        // of |x|, plus a sign bit
uint32_t bitcost_num_gamma(int32_t x, const gamma_code *g);   // of |x|, plus 1 without one-sign; no has-zero shift
uint64_t bitcost_gamma(const int32_t *values, uint32_t count);  // learned flags, every number, plus 12
double gamma_average_length(const int32_t *values, uint32_t count);   // bitcost_gamma / count; 0 for no numbers
// The same over a text file of one decimal number per line; lines without a 32-bit number
// are not counted.
double gamma_average_length_file(FILE *file);

// Body after the code_o tag (little-endian): int32 version 106; bytes has-zero, one-sign, sign.
int write_gamma(FILE *file, const gamma_code *g);   // 1, or 0 on a write error
// New record; null after "Unknown object version." for a version below 102, "Truncated gamma
// code" when the stream ends, or "Corrupt gamma code" for a flag out of range (code 0).
gamma_code *read_gamma(FILE *file);

// ---------------------------------------------------------------- delta
delta_code *init_delta();
delta_code *build_delta(const int32_t *values, uint32_t count);
void set_no_zero_delta(delta_code *d);
void set_all_positive_delta(delta_code *d);
void set_two_signes_delta(delta_code *d);
void rm_delta(delta_code *d, int32_t owner);
int assert_struct_delta(const delta_code *d);

// delta(v) = gamma(c+1) then the low c bits of v, c = floor(log2 v).
uint32_t encode_sulong_delta_bv(bit_vector *bv, uint32_t position, uint32_t v);
uint32_t decode_sulong_delta_bv(const bit_vector *bv, uint32_t position, uint32_t *bits);
uint32_t encode_long_bv_delta(bit_vector *bv, const delta_code *d, uint32_t position, int32_t x);
int32_t decode_long_bv_delta(const bit_vector *bv, const delta_code *d, uint32_t position, uint32_t *bits);
int is_exact_on_array_delta(const int32_t *values, uint32_t count, const delta_code *d, uint32_t *index);

uint32_t length_delta_ulong(uint32_t v);             // floor(log2 v) + length_gamma_ulong(floor(log2 v) + 1)
uint32_t length_delta_signed_long(int32_t x);
uint32_t bitcost_num_delta(int32_t x, const delta_code *d);
uint64_t bitcost_delta(const int32_t *values, uint32_t count);
double delta_average_length(const int32_t *values, uint32_t count);
double delta_average_length_file(FILE *file);

// Body after the code_o tag: int32 version 2; bytes one-sign, sign, has-zero (not gamma's order).
int write_delta(FILE *file, const delta_code *d);
// New record; null after "Uknown version." for any version but 2, "Truncated delta code" or
// "Corrupt delta code" (code 0).
delta_code *read_delta(FILE *file);

// ---------------------------------------------------------------- code_o kinds
// Constructors: every slot but bitModelCost and serialize filled, the tag set, no record yet
// (the read slot supplies one). Wrappers: a code_o over a built record, whose use count rises
// by one when its owner is 0. Null when no memory.
code_o *init_code_o_gamma();
code_o *gamma_to_code_o(gamma_code *g);
code_o *init_code_o_delta();
code_o *delta_to_code_o(delta_code *d);

// The slots (the signed and unsigned forms share one coder).
int writeO_gamma(FILE *file, const code_o *code);   // 38384344, then the body
void *readO_gamma(code_o *code, FILE *file);
uint32_t byteModelCost_gamma(const code_o *code);   // 12
uint32_t bitModelCost_gamma(const code_o *code);    // 96; not in a slot
uint32_t ul_encode_bv_gamma(const code_o *code, bit_vector *bv, uint32_t position, uint32_t value);
uint32_t l_encode_bv_gamma(const code_o *code, bit_vector *bv, uint32_t position, int32_t value);
uint32_t ul_decode_bvO_gamma(const code_o *code, const bit_vector *bv, uint32_t position, uint32_t *bits);
int32_t l_decode_bvO_gamma(const code_o *code, const bit_vector *bv, uint32_t position, uint32_t *bits);
// Below use count 2: releases the record with rm_gamma and frees the code_o; else lowers the count.
void rmO_gamma(code_o *code, int32_t owner);
code_o *shrinkForDecode_gamma(code_o *code);        // the code itself
int assertO_gamma(const code_o *code);              // 1

int writeO_delta(FILE *file, const code_o *code);   // 38344, then the body
void *readO_delta(code_o *code, FILE *file);
uint32_t byteModelCost_delta(const code_o *code);   // 12
uint32_t bitModelCost_delta(const code_o *code);    // 96; not in a slot
uint32_t ul_encode_bv_delta(const code_o *code, bit_vector *bv, uint32_t position, uint32_t value);
uint32_t l_encode_bv_delta(const code_o *code, bit_vector *bv, uint32_t position, int32_t value);
uint32_t ul_decode_bv_delta(const code_o *code, const bit_vector *bv, uint32_t position, uint32_t *bits);
int32_t l_decode_bvO_delta(const code_o *code, const bit_vector *bv, uint32_t position, uint32_t *bits);
void rmO_delta(code_o *code, int32_t owner);
code_o *shrinkForDecode_delta(code_o *code);
int assertO_delta(const code_o *code);

// Nested memory images (code_o.h): the code_o record, then the three flags has-zero,
// one-sign, sign in the 16 bytes at CODE_O_IMAGE_RECORD_BYTES; 136 bytes. The relocation
// gives a new code over a new record with the image's flags; null after the corruption
// error for a flag out of range or an image outside the extent.
uint64_t mem_nested_gamma_delta_code_o(const code_o *code);   // 136, for both kinds
uint64_t serialize_nested_gamma_delta_code_o(void *dest, const code_o *code);
code_o *relocate_nested_gamma_code_o(const code_o *image, const image_extent *extent, plmr *pool);
code_o *relocate_nested_delta_code_o(const code_o *image, const image_extent *extent, plmr *pool);
