// gf_token_stream: the token stream of a tagged-file or XML document: the tokenizer's tokens
// of the document's text into the builder's index token, followed, when the pair flag is
// set, by one "__c%d" token per pair of adjacent words (bigram_to_num of the two words
// joined by a blank). Pairs are cut by a tokenizer of letters and digits only, so a
// hyphenated Boolean term falls apart there; a word beginning "xybt" forms no pair. Each
// document record holds one stream; the stream holds one use of the document's tokenizer.
#pragma once

#include <cstdint>

struct charset_tkize;
struct dl_tab;
struct index_token;
struct token;
struct tokenizer_o;

constexpr uint32_t GF_PAIR_TABLE_SIZE = 1000;   // initial size of the pair table

struct gf_token_stream {
    tokenizer_o *tokenizer;       // the document's tokenizer; one use held
    token *record;                // from the tokenizer's getToken, reused for every token
    charset_tkize *pair_cut;      // the pair tokenizer, made at the first pair table
    int32_t pair_flag;            // 1: pair tokens follow the tokenizer's tokens
    uint32_t pair_count;          // numbers in pairs
    dl_tab *pairs;                // the pair numbers of the current text
    uint32_t pair_cursor;         // next pair to return
    int32_t pair_phase;           // 1 while pair tokens are being returned
};

// Life cycle: init takes one use of tokenizer (never null) and a token record. 1, or 0 when
// memory ran out (the stream is then empty and rm passes). rm gives everything back (the
// tokenizer released with owner 0).
int init_gf_token_stream(gf_token_stream *stream, tokenizer_o *tokenizer);
void rm_gf_token_stream(gf_token_stream *stream);

// The first and next token of text into out: the tokenizer token copied
// (cp_token_to_index_token), field = field_number, is_boolean 1 for a text beginning
// "xybt"; pair tokens keep the other fields of the last tokenizer token. out, or null at
// the end (first: a text without tokens). The same text must be given to every call of a
// pass; the pair table is computed by first when the pair flag is set.
index_token *first_token_gf_token_stream(gf_token_stream *stream, const char *text, index_token *out,
                                         int32_t field_number);
index_token *next_token_gf_token_stream(gf_token_stream *stream, const char *text, index_token *out,
                                        int32_t field_number);

// The pair table of text alone (the first step of first_token when the pair flag is set),
// into stream->pairs and pair_count; the phase back to 0. 1, or 0 when memory ran out.
int compute_pairs_gf_token_stream(gf_token_stream *stream, const char *text);
