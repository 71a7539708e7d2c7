// tokenizer_length: tokenizing up to a length limit through a tokenizer object. The limit is
// a position at which no token starts and which no token crosses; the grammar, character-set
// and automaton kinds can stop there, reached by kind tag. Also a token dump of a text
// file, line by line, that uses the limit.
#pragma once

#include <cstdint>
#include <cstdio>

struct token;
struct tokenizer_o;

// The first token of the NUL-terminated text that ends before limit, into t; t, or null when
// there is none. Null after "Incorrect tokenizer type" (code 0) for a kind that cannot stop
// at a limit.
token *first_token_length_tokenizer_o(tokenizer_o *tk, token *t, const char *text, int64_t limit);
// The token after the one t holds, under the same limit; t, or null at the end or after the
// same error.
token *next_token_length_tokenizer_o(tokenizer_o *tk, token *t, const char *text, int64_t limit);

// Token dump formats, one output per token:
constexpr int TOKEN_DUMP_TEXT = 0;      // "%s\n"
constexpr int TOKEN_DUMP_OFFSETS = 1;   // "%s[ v] CHAR:%d-%d WORD:%d-%d\n"
constexpr int TOKEN_DUMP_QUOTED = 2;    // "token: \"%s\" (%u)\n" with the type
constexpr int TOKEN_DUMP_FIELDS = 3;    // "char=%u-%u word=%u-%u type=%u token=%s\n"
constexpr int TOKEN_DUMP_SLASHED = 4;   // "%s/"
constexpr int TOKEN_DUMP_SPACED = 5;    // "%s "
// Writes the tokens of every line of in (cut at its first CR or LF) under limit to out in
// format; formats 1, 4 and 5 end each input line with a line feed; other values write
// nothing. 1, or 0 when the kind cannot stop at a limit (after the error above, nothing
// read), no token record could be made or out refused a write.
int break_file_length_tokenizer_o(FILE *out, FILE *in, tokenizer_o *tk, int format, int64_t limit);
