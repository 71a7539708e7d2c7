// The synonym tokenizer: wraps another tokenizer and reads "<" ... ">" as one token, so that
// dictionary keys and canonical forms can hold concept tags such as <PERSON>.
#pragma once

#include <cstdint>
#include <cstdio>

struct token;
struct tokenizer_o;

struct syndic_tokenizer {
    int32_t count = 0;
    int32_t owner = 0;
    tokenizer_o *wrapped = nullptr;   // one use held
};

syndic_tokenizer *init_syndic_tokenizer(tokenizer_o *wrapped);
tokenizer_o *syndic_tokenizer_to_tokenizer_o(syndic_tokenizer *object);
tokenizer_o *init_tokenizer_o_syndic_tokenizer();
token *first_token_syndic_tokenizer(token *t, syndic_tokenizer *object, const char *text);
token *next_token_syndic_tokenizer(token *t, syndic_tokenizer *object, const char *text);
int write_syndic_tokenizer(FILE *file, const syndic_tokenizer *object);
syndic_tokenizer *read_syndic_tokenizer(FILE *file);
void rm_syndic_tokenizer(syndic_tokenizer *object, int32_t owner);
// The kind tag, then the body of a synonym, grammar or character-set tokenizer; null after
// "Unknown tokenizer type." for any other tag.
tokenizer_o *read_syndic_tokenizer_o(FILE *file);
// Adds the synonym kind to the tokenizer registry; 1, or 0 after the registry's error.
int register_syndic_tokenizer_kind();
