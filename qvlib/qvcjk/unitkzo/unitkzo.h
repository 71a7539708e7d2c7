// unitkzo: the tokenizer kind that gives every UTF-8 character of a text as a token of its
// own (kind tag 30922345). Positions are byte offsets, ends inclusive. Malformed bytes never
// stop a text: each is a one-byte token. The general readers do not take this tag; its file
// form is read with read_tokenizer_o_unitkzo on an empty shell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "qvtkzo/tokenizer_o.h"

struct token;

constexpr uint32_t UNITKZO_TAG = TKZO_UNICODE_WORD_OLD;   // 30922345
constexpr int32_t UNITKZO_VERSION = 1;

// Shared by every thread; holds no state of a text.
struct unitkzo {
    int32_t count;   // use count
    int32_t owner;
};

// Bytes of the UTF-8 character whose first byte is at text, never more than remaining:
// 1 below 0x80, 2 for 0xC0-0xDF, 3 for 0xE0-0xEF, 4 for 0xF0-0xF7, and 1 for a byte that
// cannot start a character (0x80-0xBF, 0xF8-0xFF). 0 when remaining is 0.
uint32_t utf8_char_length_unitkzo(const unsigned char *text, size_t remaining);
// The same over a NUL-terminated text: the lead byte never takes the NUL or what follows.
uint32_t utf8_char_length_in_text_unitkzo(const unsigned char *text);

// ---------------------------------------------------------------- life cycle
unitkzo *init_unitkzo();   // use count 0, owner 0; null when memory ran out
// Nothing unless owner matches; lowers a use count of 2 or more; else frees the record.
void rm_unitkzo(unitkzo *tokenizer, int32_t owner);

// ---------------------------------------------------------------- tokens
// The first (from byte 0) and the next character of the NUL-terminated text into t: its
// first and last byte and its bytes; the scan position lives in t->progress. t, or null at
// the end of the text, for a null or empty text or when the token text could not grow.
token *first_token_unitkzo(unitkzo *tokenizer, token *t, const char *text);
token *next_token_unitkzo(unitkzo *tokenizer, token *t, const char *text);
token *get_token_unitkzo(unitkzo *tokenizer);   // a plain token; null when memory ran out
void rm_token_unitkzo(unitkzo *tokenizer, token *t, int32_t owner);

// ---------------------------------------------------------------- files
// Body layout (little-endian int32): 30922345; version 1.
int write_unitkzo(FILE *file, const unitkzo *tokenizer);   // 1, or 0 on a write error
// A new record (use count 1), or null after "Incorrect file type (%u)\n" or
// "Unknown version (%u)\n" (a cut stream reads as 0).
unitkzo *read_unitkzo(FILE *file);

// ---------------------------------------------------------------- tokenizer object
// An empty shell of the kind (no record until its read slot gives one); null when memory ran out.
tokenizer_o *init_tokenizer_o_unitkzo();
// A shell over tokenizer, taking one use of it when its owner is 0; null when memory ran out.
tokenizer_o *unitkzo_to_tokenizer_o(unitkzo *tokenizer);
unitkzo *get_unitkzo(const tokenizer_o *tk);   // borrowed; null for another kind
// 30922345, then the body; 1, or 0 on a write error or for a shell without record.
int write_tokenizer_o_unitkzo(tokenizer_o *tk, FILE *file);

// Slots (filled by the constructors above).
token *first_token_tokenizer_o_unitkzo(tokenizer_o *tk, token *t, const char *text);
token *next_token_tokenizer_o_unitkzo(tokenizer_o *tk, token *t, const char *text);
// 30922345, the shell's kind tag, then the body: what the read slot reads after the tag.
int universal_write_tokenizer_o_unitkzo(tokenizer_o *tk, FILE *file);
// The kind tag (which must be 30922345), then the body; the record, or null after the error.
void *read_tokenizer_o_unitkzo(tokenizer_o *tk, FILE *file);
// Only the shell's owner releases; at the shell's last use the record loses the shell's use
// (freed at its own last) and the shell is freed; otherwise the shell loses one use.
void rm_tokenizer_o_unitkzo(tokenizer_o *tk, int32_t owner);
token *get_token_tokenizer_o_unitkzo(tokenizer_o *tk);
void rm_token_tokenizer_o_unitkzo(tokenizer_o *tk, token *t, int32_t owner);
case_semantic *case_semantic_tokenizer_o_unitkzo(tokenizer_o *tk);   // none: null
case_mapping *casemapping_tokenizer_o_unitkzo(tokenizer_o *tk);      // none: null
token *set_case_type_tokenizer_o_unitkzo(tokenizer_o *tk, token *t); // does nothing: t
void cp_token_tokenizer_o_unitkzo(tokenizer_o *tk, token *dst, const token *src);

// The tokenizer_o registry's row, for register_qvcjk_kinds.
int register_unitkzo_kind();
