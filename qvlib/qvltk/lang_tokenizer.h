// lang_tokenizer: a word tokenizer over a lexer of the grammar toolkit built from a lexer
// specification: every token the lexer reads becomes a token record, ignored tokens are
// skipped. Two specifications are built in, one for ASCII text and one for Russian in
// UTF-8. Kind tag TKZO_LANGUAGE.
//
// A built record is read-only and shared by every thread: the lexer's reading state lives
// in the token (its kind data, made by getToken), so each thread cuts with its own tokens.
#pragma once

#include <cstdint>
#include <cstdio>

struct case_semantic;
struct tlex;
struct tlex_engine;
struct tlex_token;
struct token;
struct tokenizer_o;

constexpr int32_t LANG_TOKENIZER_TYPE = 8265028;   // first word of the body, equal to the kind tag
constexpr int32_t LANG_TOKENIZER_VERSION = 1;
constexpr int32_t LANG_TOKENIZER_LEXER_MARKER = 23897438;
constexpr int32_t LANG_TOKENIZER_CASE_MARKER = 1;

struct lang_tokenizer {
    uint32_t count;              // use count
    int32_t owner;
    int32_t language;            // language number
    tlex *lexer;                 // counted, or null (no token is ever read)
    case_semantic *case_table;   // counted, or null
};

// A token's reading state over the lexer: the lexer's cursor and its scratch.
struct lang_tokenizer_token_data {
    tlex_token *cursor;
    tlex_engine *engine;
};

// The lexer specifications built in (made once, then shared).
const char *lang_tokenizer_default_specification();
const char *lang_tokenizer_russian_specification();

// A record for the language (0 taken as 2) over the lexer compiled from the lexer specification
// (the default one when null); no case-semantics table. Null when the lexer specification does
// not compile (its parser's error raised) or memory ran out.
lang_tokenizer *init_lang_tokenizer(int32_t language, const char *specification);
lang_tokenizer *create_russian_lang_tokenizer();   // language 15, the Russian specification
tokenizer_o *create_russian_tokenizer_o();
// A record over the empty specification, which compiles to no lexer: it reads no token.
lang_tokenizer *create_lang_tokenizer(int32_t language);
// Nothing unless owner matches; then the count drops, or at the last use the lexer and the
// case-semantics table are released and the record freed.
void rm_lang_tokenizer(lang_tokenizer *lt, int32_t owner);
void acquire_thread_lang_tokenizer(lang_tokenizer *lt, int32_t thread, int force);   // owner set when forced or unowned
int assert_struct_lang_tokenizer(const lang_tokenizer *lt);                          // 1

// Per-token reading state; null when memory ran out. The free form gives both parts back.
lang_tokenizer_token_data *init_lang_tokenizer_token_data();
void free_lang_tokenizer_token_data(lang_tokenizer_token_data *data);
// The first token of the NUL-terminated text, then the next ones over the same text. The
// token needs reading state (getToken of this kind); t filled (start, end inclusive, text,
// type TOKEN_DEFAULT, case_type unknown, sentence_end for a lone "!", "." or "?"), or
// null at the end, after "This token holds no lexer state." for a token without it, or
// for a record without a lexer.
token *first_token_lang_tokenizer(token *t, const lang_tokenizer *lt, const char *text);
token *next_token_lang_tokenizer(token *t, const lang_tokenizer *lt);

// Body (little-endian int32): 8265028, version 1, language, then 23897438 and the lexer
// (write_tlex) or 100000000, then 1 and the case-semantics record or 100000000. The lexer
// is written through the stream's file cookies: the caller releases them (p_fclose).
int write_lang_tokenizer(FILE *file, const lang_tokenizer *lt);   // 1, or 0 on a write error
// Null after "Unknown input version.", a cut body or a sub-object's own error.
lang_tokenizer *read_lang_tokenizer(FILE *file);

tokenizer_o *init_tokenizer_o_lang_tokenizer();   // empty record of this kind; its read slot reads the body
// The object over lt; takes one use of lt when its owner is 0.
tokenizer_o *lang_tokenizer_to_tokenizer_o(lang_tokenizer *lt);
