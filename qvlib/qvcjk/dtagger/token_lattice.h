// token_lattice: the automaton whose paths spell every dictionary analysis of every token of
// a sentence, for the grammar-matching dictionary taggers. States 0 to n are the token
// positions (state i of type i from 1 on); from position i one chain per analysis spells its
// root string, ":", its tag string and a blank that leads to position i + 1. A token the
// dictionary does not know spells "/word/:/class/ " (a "/" or "\" of the word after a "\").
#pragma once

#include <cstdint>
#include <string>

struct fso;
struct mdic_o;

// The analysis of a word the dictionary does not know, as root string and tag string.
void unknown_analysis_token_lattice(std::string &roots, std::string &tags, const char *word, const char *word_class);

// The lattice of n tokens (words[i] with class classes[i]) over the dictionary: a new
// byte-labelled automaton the caller releases with rm_fsobject, or null when memory ran out.
// A null dictionary knows no word.
fso *init_token_lattice(const char *const *words, const char *const *classes, uint32_t n, const mdic_o *dic);

// The members' names for it.
fso *init_token_fso_ar_tagger(const char *const *words, const char *const *classes, uint32_t n, const mdic_o *dic);
fso *init_token_fso_kr_tagger(const char *const *words, const char *const *classes, uint32_t n, const mdic_o *dic);
