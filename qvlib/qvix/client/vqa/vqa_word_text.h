// Text helpers shared by the attribute-set filters: lower-casing an answer (through a
// case-semantics table for UTF-8 text, else byte by byte) and walking a text's tokens
// with one token record of a tokenizer.
#pragma once

#include <cstdint>
#include <cstdio>

struct case_semantic_ext;
struct d_string;
struct token;
struct tokenizer_o;

// length bytes of text, lower-cased, into out (NUL-terminated); with a table, copy holds
// the text for it and scratch serves it. 1, or 0 when memory ran out or the table could not
// convert the text.
int lower_text_vqa(d_string *out, const char *text, uint64_t length, const case_semantic_ext *semantics,
                   d_string *copy, d_string *scratch);

// One token record of a tokenizer, released with it; empty when the kind cannot cut text.
class vqa_token_reader {
public:
    explicit vqa_token_reader(tokenizer_o *tokenizer);
    ~vqa_token_reader();
    vqa_token_reader(const vqa_token_reader &) = delete;
    vqa_token_reader &operator=(const vqa_token_reader &) = delete;
    bool usable() const { return current_ != nullptr; }
    // The first and the following token texts of text; null at the end.
    const char *first(const char *text);
    const char *next(const char *text);
    // The first byte of the current token.
    unsigned char first_byte() const;

private:
    tokenizer_o *tokenizer_;
    token *current_;
};

// One line of stream into line without its trailing CR and LF; 0 at the end.
int read_line_vqa(d_string *line, FILE *stream);
