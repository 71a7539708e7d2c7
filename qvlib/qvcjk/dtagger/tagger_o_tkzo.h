// tagger_o_tkzo: any dictionary tagger seen as a tokenizer kind (TKZO_TAGGER, 549043523),
// so that text is cut into words exactly as the tagger segments it. The rule-language
// compiler wraps a tagger with to_tokenizer_o_tagger_o; the general tokenizer-file reader
// reaches init_tagger_o_tkzo through the kind registry (register_qvcjk_kinds).
#pragma once

#include <cstdint>
#include <cstdio>

struct case_mapping;
struct case_semantic;
struct dtagger_result;
struct tagger_o;
struct token;
struct tokenizer_o;

// What each token of this kind carries in its kind_data: the result of the text being
// tokenized (of the tagger's kind, kind 0 for a default-kind tagger) and the next word.
struct tagger_o_token_holder {
    dtagger_result *result;
    uint32_t cursor;   // index of the next result word
};

// A new tokenizer over tagger, which gains one use; null for a null tagger or no memory.
tokenizer_o *to_tokenizer_o_tagger_o(tagger_o *tagger);
// A new tokenizer of the kind without a tagger, for the reader (its read slot fills it);
// null when memory ran out.
tokenizer_o *init_tagger_o_tkzo();

// The slots, in slot order. first_: tags the whole text and gives word 0 (start, end and a
// copy of its word; nothing else is set), null when the text has no word; next_: the word
// at the cursor, null past the last. Both give null for a token of another kind or a
// tokenizer without a tagger.
token *first_token_tokenizer_o_tagger_o(tokenizer_o *tk, token *t, const char *text);
token *next_token_tokenizer_o_tagger_o(tokenizer_o *tk, token *t, const char *text);
// Layout: int32 kind tag 549043523, then the tagger as fwrite_tagger_o writes it. 1, or 0 on
// a write error or without a tagger.
int write_tokenizer_o_tagger_o(tokenizer_o *tk, FILE *file);
// The body after the tag: the tagger (fread_tagger_o); it, or null after its error.
void *read_tokenizer_o_tagger_o(tokenizer_o *tk, FILE *file);
// Nothing unless owner matches; at the last use releases the tagger (rm_tagger_o with that
// owner) and frees the record, else one use less.
void rm_tokenizer_o_tagger_o(tokenizer_o *tk, int32_t owner);
// A new token with its holder (a fresh result, cursor 0); null without a tagger or memory.
token *get_token_tokenizer_o_tagger_o(tokenizer_o *tk);
// Frees the holder and its result, then releases the token (nothing unless owner matches).
void rm_token_tokenizer_o_tagger_o(tokenizer_o *tk, token *t, int32_t owner);
case_semantic *case_semantic_tokenizer_o_tagger_o(tokenizer_o *tk);   // null
case_mapping *casemapping_tokenizer_o_tagger_o(tokenizer_o *tk);      // null
token *set_case_type_tokenizer_o_tagger_o(tokenizer_o *tk, token *t); // t, unchanged
void cp_token_tokenizer_o_tagger_o(tokenizer_o *tk, token *dst, const token *src);   // cp_token
