// A compiled pattern set as a tokenizer_o: the tokens of a text are the matches of the
// pattern set in it, each carrying the normalized text of its match and its byte and word
// span. Kind tag 39287383 (the type code of tx_data); tokenizer files hold the tag, then the
// pattern data record. Each token owns its own result and engine, so tokens of one
// tokenizer may serve different threads; the pattern data and its default options are only
// read.
#pragma once

#include <cstdint>
#include <cstdio>

struct token;
struct tokenizer_o;
struct tx_context;
struct tx_data;
struct tx_engine;
struct tx_result;

constexpr uint32_t TX_TOKENIZER_KIND = 39287383;

// The private part of each token of this kind.
struct tx_token_data {
    int32_t ref_count;      // 0 at creation
    int32_t owner;          // 0 at creation
    int32_t nb_tokens;      // matches of the current text
    int32_t current;        // index of the current match
    tx_result *result;      // owned
    tx_engine *engine;      // owned
    tx_context *context;    // shared: the pattern data's default_context, one use taken
};

// New token data over the data's default options (one use taken of them), or null: no
// memory, or data without a default_context.
tx_token_data *init_tx_token_data(const tx_data *data);
// Nothing when owner differs; below two uses releases result, context and engine with owner
// and frees the record; else drops one use.
void rm_tx_token_data(tx_token_data *token_data, int32_t owner);

// The kind's empty record (no pattern data); its read slot reads the body. Null without memory.
tokenizer_o *init_tokenizer_o_tx_tkize();
// A new tokenizer of this kind over data, taking a use of it only when its owner is 0.
tokenizer_o *tx_to_tokenizer_o(tx_data *data);
// The pattern data a tokenizer of this kind matches with (borrowed), or null for another kind.
tx_data *get_tx_data_tokenizer_o(const tokenizer_o *tk);

// Slots.
token *first_tokenO_tx_tkize(tokenizer_o *tk, token *t, const char *text);
token *next_tokenO_tx_tkize(tokenizer_o *tk, token *t, const char *text);
void rmO_tx_tkize(tokenizer_o *tk, int32_t owner);
token *getToken_tx_tkize(tokenizer_o *tk);
void rmToken_tx_tkize(tokenizer_o *tk, token *t, int32_t owner);
void cpToken_tx_tkize(tokenizer_o *tk, token *dst, const token *src);
// int32 39287383, then the pattern data (write_tx_data). 1, or 0 on a write error.
int writeO_tx_tkize(tokenizer_o *tk, FILE *file);
// The pattern data after the tag (read_tx_data) into tk, kind 39287383; the data read, or
// null after the reader's error (tk then unchanged). A pattern data file carries no match
// options: data read without them gets the defaults (get_from_data_tx_context).
void *readO_tx_tkize(tokenizer_o *tk, FILE *file);

// A tokenizer stored as an int32 kind tag and its body: 243359 a grammar tokenizer, 3837483
// a character-set tokenizer, 39287383 this kind. Null after "[%s,%d,%s] error 0.\nUnknown
// tokenizer type.\n" (any other tag, or a kind not registered) or the body's error.
tokenizer_o *read_tx_tokenizer_o(FILE *file);

// The registry row of this kind (with, first, those of the grammar and character-set
// tokenizers read_tx_tokenizer_o builds), added at start-up before threads. 1; 0 after a
// registry's error.
int register_tx_tokenizer_kind();
