// unitok: the mixed-script tokenizer kind (tag 58886189) for UTF-8 text where ideographs
// stand next to Latin words. Every maximal run of ASCII bytes is cut by an embedded English
// tokenizer, whose words come out with offsets in the whole text; every other character is
// a token of its own. Positions are byte offsets, ends inclusive. The universal tokenizer
// reader builds it from its tag; it keeps no state of a text (that lives in the token).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "qvstd/mem_image.h"
#include "qvtkzo/tokenizer_o.h"

struct d_string;
struct plmr;
struct token;

constexpr uint32_t UNITOK_TAG = TKZO_UNICODE_WORD;   // 58886189
constexpr int32_t UNITOK_VERSION = 1;
constexpr uint32_t UNITOK_RUN_ROOM = 1024;           // first room of a token's run text

// Read-only once built or read; shared by every thread. Image order.
struct unitok {
    int32_t count;          // use count
    int32_t owner;          // -1 for a record rebuilt over a memory image
    tokenizer_o *english;   // cuts the ASCII runs; owned
    uint32_t value;         // stored and read back; tokenizing does not look at it
    int32_t in_region;      // 1: a relocated record that goes with its region (0 in images)
};
static_assert(sizeof(unitok) == 24);
static_assert(offsetof(unitok, english) == 8 && offsetof(unitok, value) == 16);

// Per-token state (the token's kind_data): where the scan is and the ASCII run being cut.
struct unitok_data {
    uint32_t position;         // next byte to look at
    uint32_t run_start;        // first byte of the current ASCII run; QV_NONE when none
    int32_t run_end;           // its last byte; QV_NONE when none
    uint32_t length;           // bytes of the text
    d_string *run;             // the run's bytes, NUL-terminated, for the English tokenizer
    token *english_token;      // the English tokenizer's token, made on the first run
    tokenizer_o *english;      // the tokenizer that made english_token (borrowed)
};

// ---------------------------------------------------------------- life cycle
unitok *init_unitok();   // no English tokenizer, use count 0, owner 0; null when memory ran out
// Nothing unless owner matches; lowers a use count of 2 or more; else releases the English
// tokenizer (through its rm slot, or for a relocated record what relocation made) and frees.
void rm_unitok(unitok *tokenizer, int32_t owner);
// Puts english in place, taking over the caller's reference; the record releases the one it
// held before (unless it is the same): tokens cut with that one go back before the change.
void set_english_tkzo_unitok(unitok *tokenizer, tokenizer_o *english);
void set_english_tkzo_tokenizer_o_unitok(tokenizer_o *tk, tokenizer_o *english);   // nothing for another kind

// ---------------------------------------------------------------- tokens
unitok_data *init_unitok_data();   // cleared, run room UNITOK_RUN_ROOM; null when memory ran out
void clear_unitok_data(unitok_data *data);   // position 0, no run, run text empty (the English token kept)
// Gives the English token back to its tokenizer (which must still be alive); null passes.
void rm_unitok_data(unitok_data *data);
// The first and the next token of the NUL-terminated text into t, which must come from
// get_token_unitok: first byte, last byte and bytes. English words carry the English
// token's type; characters type 0. t, or null at the end, for a null or empty text, a token
// without this kind's data or when memory ran out.
token *first_token_unitok(unitok *tokenizer, token *t, const char *text);
token *next_token_unitok(unitok *tokenizer, token *t, const char *text);
token *get_token_unitok(unitok *tokenizer);   // a token with fresh data; null when memory ran out
void rm_token_unitok(unitok *tokenizer, token *t, int32_t owner);   // frees its data at its last use

// ---------------------------------------------------------------- files
// Body layout (little-endian int32): 58886189; version 1; the stored value; the English
// tokenizer as its write slot writes it (its kind tag, then its body).
int write_unitok(FILE *file, const unitok *tokenizer);   // 1, or 0 on a write error or without English tokenizer
// A new record (use count 1), or null after "Incorrect file type (%u)\n",
// "Unknown version (%u)\n" or the English tokenizer reader's error (read_tokenizer_o).
unitok *read_unitok(FILE *file);

// ---------------------------------------------------------------- memory images
// The record, then the English tokenizer's image at a multiple of 8 (the tokenizer object's
// image operations). 0 when it has none (raised) or there is no English tokenizer.
uint64_t mem_unitok(const unitok *tokenizer);
uint64_t serialize_unitok(void *buffer, const unitok *tokenizer);        // bytes laid, 0 on failure
uint64_t serialize_to_file_unitok(FILE *file, const unitok *tokenizer);  // bytes written, 0 on failure
// A new record (from region when given, else the heap; owner -1, use count 1) over the image
// lying in extent, the English tokenizer relocated by the tokenizer object's relocation.
// Null after the corruption error or when memory ran out. rm_unitok(.., -1) releases it.
unitok *offset_pointers_unitok_with_plmr(const unitok *image, const image_extent *extent, plmr *region);
unitok *offset_pointers_unitok(const unitok *image, const image_extent *extent);

// ---------------------------------------------------------------- tokenizer object
// An empty shell of the kind (no record until its read slot gives one); null when memory ran out.
tokenizer_o *init_tokenizer_o_unitok();
// A shell over tokenizer, taking one use of it when its owner is 0 (a relocated record is
// then released with the shell's last use); null when memory ran out.
tokenizer_o *unitok_to_tokenizer_o(unitok *tokenizer);
unitok *get_unitok(const tokenizer_o *tk);   // borrowed; null for another kind
// 58886189, then the body; 1, or 0 on a write error or for a shell without record.
int write_tokenizer_o_unitok(tokenizer_o *tk, FILE *file);

// Slots (filled by the constructors above).
token *first_token_tokenizer_o_unitok(tokenizer_o *tk, token *t, const char *text);
token *next_token_tokenizer_o_unitok(tokenizer_o *tk, token *t, const char *text);
// 58886189, the shell's kind tag, then the body: what the general reader and the read slot read.
int universal_write_tokenizer_o_unitok(tokenizer_o *tk, FILE *file);
// The kind tag (which must be 58886189), then the body; the record, or null after the error.
void *read_tokenizer_o_unitok(tokenizer_o *tk, FILE *file);
// Only the shell's owner releases; at the shell's last use the record loses the shell's use
// (freed at its own last) and the shell is freed; otherwise the shell loses one use.
void rm_tokenizer_o_unitok(tokenizer_o *tk, int32_t owner);
token *get_token_tokenizer_o_unitok(tokenizer_o *tk);
void rm_token_tokenizer_o_unitok(tokenizer_o *tk, token *t, int32_t owner);
case_semantic *case_semantic_tokenizer_o_unitok(tokenizer_o *tk);   // none: null
case_mapping *case_mapping_tokenizer_o_unitok(tokenizer_o *tk);     // none: null
void cp_token_tokenizer_o_unitok(tokenizer_o *tk, token *dst, const token *src);   // the token record, not its data

// The tokenizer_o registry's row, for register_qvcjk_kinds.
int register_unitok_kind();
