// mdic_alg: accent codes (remove accents from a word and say how to put them back)
// and the two word-list filters that prepare the input of the prefix/accent code compiler.
// The lookups apply accent codes through accent_word_morph; the rest is for hosts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// A zeroed 256-byte table (qv_alloc, the caller frees) where each line of at least two bytes
// sets entry[first byte] = second byte; null after "%s: cannot open file\n" (code 0).
unsigned char *load_conf_remove_accent_tab(const char *path);

// The word without accents into out_word (the word's length plus one bytes) and the
// accent code that restores them into out_spec (11 bytes per accented letter plus one);
// both NUL-terminated. The number of accented letters.
uint32_t de_accent_morph(char *out_word, char *out_spec, const char *word, const unsigned char *table);
// Bytes out_spec may need for word: 11 per accented letter plus one.
size_t spec_size_de_accent_morph(const char *word, const unsigned char *table);

// Applies the accent code (ended by NUL or ',') to text in place; text lives in a buffer
// of capacity bytes. An item whose base letter is not in the table appends its letter, only
// when it fits with the terminator. 1, or 0 when such a letter was left out for want of room.
int accent_word_morph(char *text, size_t capacity, const char *spec, const unsigned char *table);

// Filters of word lists, line by line "word,root:rest". Both give 1, or 0 after a write
// error or (add_without_accents_morph) a table that could not be loaded, raised.
// Writes, for each line whose word has accents, the line without them (the root's
// accent code after '!' when the root had some).
int add_without_accents_morph(FILE *out, FILE *in, const char *table_path);
// Writes each line with its root replaced by its prefix/suffix code. A line whose code would
// be misread (a remainder of the root that begins with a digit) is left out with the warning
// "%s: the root's remainder begins with a digit, line left out\n" (code 1).
int fact_pref_suf_morph(FILE *out, FILE *in);
// The prefix/suffix code of root against word into code: false when the compiler would
// misread it (a side of the root left over begins with a digit).
bool pref_suf_code_morph(std::string *code, const char *word, const char *root);
