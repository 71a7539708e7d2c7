// bytetkzo: the byte tokenizer. Every byte that is not a separator is a token of its own, one
// byte long, for texts cut into characters rather than words (single-byte scripts handled
// letter by letter). Its one setting is a 256-entry separator table; by default only the
// space separates. It knows nothing of multi-byte characters. Its memory image is the
// tokenizer record block and the record, whose table is read in place.
#pragma once

#include <cstdint>
#include <cstdio>

struct image_extent;
struct plmr;
struct token;
struct tokenizer_o;

constexpr int32_t BYTETKZO_TYPE = 564642352;   // the body's type code, equal to the kind tag

struct bytetkzo {
    int32_t count;                  // use count
    int32_t owner;                  // owner tag
    unsigned char separators[256];  // entry b nonzero: byte value b separates, never a token
};

// Life cycle.
bytetkzo *init_bytetkzo();   // every entry 0 but the space's; null when memory ran out
// Count 0 or 1: frees the record whatever the owner. Above 1: the count drops when owner
// matches, else nothing. Null passes.
void rm_bytetkzo(bytetkzo *record, int32_t owner);

// Cutting. Tokens are the bytes at progress onwards that are not separators: start = end =
// the byte's offset, text that byte, word_start and word_end each one more than before
// (numbering goes on from the record's earlier values, across texts too), progress the next
// offset. Nothing else of the token changes. first_ sets progress to 0 first. t, or null at
// the NUL (or for a negative progress).
token *first_token_bytetkzo(token *t, const bytetkzo *record, const char *text);
token *next_token_bytetkzo(token *t, const bytetkzo *record, const char *text);

// Body layout (after the kind tag the tokenizer's write slot puts in front):
//   int32   type code 564642352
//   256 bytes separator table
int write_bytetkzo(FILE *file, const bytetkzo *record);   // 1, or 0 when a write failed
// A new record (count 0, owner 0), or null after "Unknown type" (a type code other than
// 564642352) or "Truncated separator table" (code 0).
bytetkzo *read_bytetkzo(FILE *file);

// As a tokenizer object (kind TKZO_BYTE): first and next token, write, read, rm, getToken
// (init_token), rmToken (rm_token), cpToken (cp_token) and the image slots (mem,
// serialize, serialize_to_file: 440 bytes; rm_client_shmem frees a record relocated
// without a region). The read slot replaces the
// record with the one read. rm: at count 0 or 1 the record is released with the same owner
// and the object freed (never one over an image, owner -1); above 1 the count drops when
// the owners match.
tokenizer_o *init_tokenizer_o_bytetkzo();   // with a default record attached; null when memory ran out
// Wraps a record, taking one use of it when its owner is 0; null when memory ran out.
tokenizer_o *bytetkzo_to_tokenizer_o(bytetkzo *record);
// Relocation of the image in the extent: a new record (from pool when given; owner -1)
// over the table in place. Null after the corruption error or when no memory.
tokenizer_o *offset_pointers_bytetkzo_o(const void *image, const image_extent *extent, plmr *pool);
