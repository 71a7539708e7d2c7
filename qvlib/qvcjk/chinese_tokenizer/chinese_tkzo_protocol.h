// The tokenizer_o shell of kind 544590807 around a chinese_tkzo: the slot functions, the
// file entry of the builders and the row the general tokenizer reader builds it from. The
// Korean and Thai tokenizer-file builders write it; tokenizer files of the kind read as
// the file header (1, 8872393), 544590807 (the reader's tag), 544590807 (the shell's kind
// tag), then the chinese_tkzo body.
#pragma once

#include <cstdint>
#include <cstdio>

struct case_mapping;
struct case_semantic;
struct chinese_tkzo;
struct chmap;
struct token;
struct tokenizer_o;
struct u_tokenizer_o;

// A new shell (use count 0, kind 544590807) holding tkzo, which it then owns (null: an empty
// shell whose read slot fills it). Null when memory ran out.
tokenizer_o *init_tokenizer_o_chinese_with(chinese_tkzo *tkzo);
tokenizer_o *init_tokenizer_o_chinese();   // the reader's constructor: an empty shell
chinese_tkzo *get_chinese_tkzo(const tokenizer_o *tk);   // borrowed; null for another kind
// Through the shell: as set_u_tokenizer_o_chinese_tkzo and set_chmap_chinese_tkzo; a shell
// without a record gets a new one first. 1, or 0 for another kind or without memory.
int set_u_tokenizer_o_tokenizer_o_chinese(tokenizer_o *tk, u_tokenizer_o *tokenizer);
int set_chmap_tokenizer_o_chinese(tokenizer_o *tk, chmap *map);

// Slots.
token *first_token_tokenizer_o_chinese(tokenizer_o *tk, token *t, const char *text);
token *next_token_tokenizer_o_chinese(tokenizer_o *tk, token *t, const char *text);
// int32 544590807, int32 the shell's kind tag, then the body; 1, or 0.
int universal_write_tokenizer_o_chinese(tokenizer_o *tk, FILE *file);
// One int32 into the shell's kind tag, then the body (read_chinese_tkzo): the record, or
// null after the body's error.
void *read_tokenizer_o_chinese(tokenizer_o *tk, FILE *file);
// The shared rule of every kind: nothing for another owner, a use count above 1 lowered;
// at the last use the record loses the shell's use (with its own owner) and the shell is
// freed. A shell is never freed while in use, and its record never leaks.
void rm_tokenizer_o_chinese(tokenizer_o *tk, int32_t owner);
token *get_token_tokenizer_o_chinese(tokenizer_o *tk);
void rm_token_tokenizer_o_chinese(tokenizer_o *tk, token *t, int32_t owner);
case_semantic *case_semantic_tokenizer_o_chinese(tokenizer_o *tk);   // null: no case semantics
case_mapping *casemapping_tokenizer_o_chinese(tokenizer_o *tk);      // null: no case mapping
token *set_case_type_tokenizer_o_chinese(tokenizer_o *tk, token *t); // no effect: t
// cp_token; the token data is not copied.
void cp_token_tokenizer_o_chinese(tokenizer_o *tk, token *dst, const token *src);

// The builders' entry: int32 544590807 then the body (they write the file header and one
// more 544590807 before it). 1, or 0.
int write_tokenizer_o_chinese(tokenizer_o *tk, FILE *file);

// The general reader's row of the kind, for register_qvcjk_kinds.
int register_chinese_tkzo_kind();
