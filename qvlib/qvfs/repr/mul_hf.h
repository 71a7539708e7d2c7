// mul_hf: the read-only compressed automaton of any number of bands (type and file type
// 28343). Every state is one bit string in a single bit vector: its type, then per
// transition one letter per band and the offset of the target (target minus source), each
// field in the integer code chosen for it from the automaton's statistics (fso_codes.h); a
// value mapping gives each state's first bit, and entry n the total. Built from any fso or
// directly from an AT_L13; read through the fso slots (mul_hf_fso.h). Dictionaries and the
// generalisation map store their automata this way. Loaded records are shared read-only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct alph_o;
struct at_l13;
struct bit_vector;
struct code_o;
struct fso;
struct image_extent;
struct plmr;
struct props;
struct reg_mapping;

constexpr int32_t MUL_HF_TYPE = 28343;       // file type and fso tag
constexpr int32_t MUL_HF_VERSION = 2;        // the only one written and read
constexpr int32_t MUL_HF_FROM_FSO = 543;     // source type: built from any fso
constexpr int32_t MUL_HF_FROM_AT_L13 = 24;   // source type: built from an AT_L13 (unzip_mul_hf rebuilds it)
constexpr uint32_t MUL_HF_MAX_BANDS = 65536; // readers refuse more bands than this

// The record, in the order of its memory image (96 bytes, pointers 8 bytes).
struct mul_hf {
    uint32_t count;            // use count
    int32_t owner;             // owner tag; -1 for a record rebuilt over a memory image
    struct props *props;       // dim bands, owned
    int32_t reserved;          // 0
    uint32_t nb_states;        // n
    uint32_t nb_trans;
    uint32_t dim;              // bands
    bit_vector *bits;          // every state, without gaps
    code_o *type_code;         // decoding forms of the chosen codes, a use held on each
    code_o **band_codes;       // dim letter codes
    code_o *offset_code;       // signed
    reg_mapping *positions;    // state -> first bit; n + 1 entries
    int32_t source_type;       // MUL_HF_FROM_FSO or MUL_HF_FROM_AT_L13
    uint8_t band0_sorted;      // 1: every state lists its band-0 letters in increasing order (found on
                               // building, reading and relocation; 0 in images)
    uint8_t in_region;         // 1: a relocated record taken from a region, with all it holds (0 in images)
    uint16_t spare;            // 0
    alph_o **alph;             // dim entries; null for a band of a CHAR or INT alphabet
    alph_o **made_alph;        // dim alphabets getAlph made for bands without one; never in images
};
static_assert(sizeof(mul_hf) == 96);
static_assert(offsetof(mul_hf, props) == 8);
static_assert(offsetof(mul_hf, bits) == 32);
static_assert(offsetof(mul_hf, band0_sorted) == 76);
static_assert(offsetof(mul_hf, in_region) == 77);
static_assert(offsetof(mul_hf, alph) == 80);

// Life cycle. Constructors give null after their error or when memory ran out.
mul_hf *init_mul_hf(uint32_t dim);   // props of dim bands, no codes, no states
// Below two uses the record is freed at once; otherwise the count drops when owner matches.
void rm_mul_hf(mul_hf *m, int32_t owner);
// Everything: band codes, props, type code, offset code, mapping, bit vector and kept
// alphabets (codes and alphabets released with the record's owner). A record rebuilt over
// an image frees only what its relocation made, one relocated into a region nothing. Null
// passes.
void free_mul_hf(mul_hf *m);

// Building. Null after an error (a letter of a byte band above 255, an automaton of more
// bits than positions can name, a representation without a transition walk) or when
// memory ran out.
mul_hf *fso_to_mul_hf(fso *f);
mul_hf *at_l13_to_mul_hf(at_l13 *a);
// Uses each code given (letters, offsets, state types) and makes the missing ones; the
// caller keeps its own uses of the given codes.
mul_hf *at_l13_to_mul_hf_buff(at_l13 *a, code_o *letter_code, code_o *offset_code, code_o *type_code);
// The process-wide trace flag of both builders (traces on standard error and, per state,
// "stpos.foo" in the working directory); sets it and gives its address.
int *set_trace_at_l13_to_mul_hf_buff(int flag);
// The AT_L13 a record built from one came from, 24 in *type; null after "Unable to unzip
// the object" (code 0) for a record of another source.
at_l13 *unzip_mul_hf(mul_hf *m, int32_t *type);

// Reading a state. s below nb_states (not checked): its first bit, its type, and its end.
uint32_t state_position_mul_hf(const mul_hf *m, uint32_t s);
int32_t state_type_mul_hf(const mul_hf *m, uint32_t s);
// One transition at bit position: the letters (dim cells) and the target; the position
// after it. Trusts a record that passed the reader's or the relocation's check.
uint32_t decode_trans_mul_hf(const mul_hf *m, uint32_t s, uint32_t position, uint32_t *letters, uint32_t *target);
// Finds whether every state lists its band-0 letters in increasing order (band0_sorted).
void note_letter_order_mul_hf(mul_hf *m);
// A one-band record as a dictionary: the type of the state the word's bytes lead to from
// state 0, QV_NONE when they lead nowhere or to a non-final state.
uint32_t isin_word_mul_hf(const mul_hf *m, const char *word);
const reg_mapping *get_state_pos_mapping_mul_hf(const mul_hf *m);

// "AUTOMATON OF TYPE MUL_LH." (or TRANSDUCER for several bands), then by level: 0 and 1
// counts and every state with its transitions, 2 the counts, 3 or more nothing more.
void display_mul_hf(FILE *file, const mul_hf *m, int level);
int assert_struct_mul_hf(mul_hf *m);   // the generic fso check over a temporary wrapper; 1

// Files. Layout (little-endian int32 unless said):
//   28343, version 2, dim
//   props (write_props: 106, 89, ...)
//   reserved 0, nb_states, nb_trans
//   bit vector (write_bit_vector)
//   state-type code, dim band codes, offset code (each its kind tag, then its body)
//   state-position mapping (write_reg_mapping)
//   source type
//   per band: 1 and the alphabet (write_alph_o, shared ones once per stream), or 100000000
int write_mul_hf(FILE *file, const mul_hf *m);   // 1, or 0 on a write error
// A new record (use count 0), or null after "Incorrect file type.", "Unknown version.",
// the truncation error, the parts' own errors, or "Corrupt mul_hf automaton: %s" when
// the states do not decode inside their bits to states of the automaton (code 0).
mul_hf *read_mul_hf(FILE *file);

// Memory image: the 96-byte record, then at multiples of 8 the props image, the bit
// vector image, the type code, an array of dim places followed by the band codes, the
// offset code, the mapping, and an array of dim places followed by the kept alphabets.
// Each code image is its code_o record (tag set, slots zeroed) and the kind's image.
uint64_t mem_mul_hf(const mul_hf *m);
uint64_t serialize_mul_hf(void *buffer, const mul_hf *m);   // buffer of mem_mul_hf bytes; the bytes used
// The image at the stream's position (a multiple of 8), places as file positions; the
// bytes written, or 0 on a write error.
uint64_t serialize_to_file_mul_hf(FILE *file, const mul_hf *m);
// A new record (owner -1) over the image's parts, every stored place checked against the
// extent and every state decoded once; null after "%s: corrupt image\n" or when no memory.
// The record and the copies of its parts come from pool when one is given (else the
// heap); from a pool, the alphabets of the bands that kept none are made at once there
// too, and the record goes with the pool: releasing it frees nothing.
mul_hf *offset_pointers_mul_hf_with_plmr(const void *image, const image_extent *extent, plmr *pool);
mul_hf *offset_pointers_mul_hf(const void *image, const image_extent *extent);
