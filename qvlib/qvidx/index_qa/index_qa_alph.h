// index_qa_alph: seeds a QA build's alphabet with the tokens that are not ordinary words
// (stop words, punctuation, the sentence end, concept labels, skip markers, compounds) and
// their class codes (index_qa.h), from an initialisation file or a built-in list.
#pragma once

#include <cstdint>

struct alph_o;
struct index_qa_build_struct;

// Initialisation file lines: "token CLASS [component ...]", white-space separated.
constexpr uint32_t INDEX_QA_INIT_LINE_MAX = 998;    // bytes of a line, its line feed excluded
constexpr uint32_t INDEX_QA_INIT_FIELD_MAX = 99;    // bytes of a field
constexpr uint32_t INDEX_QA_INIT_FIELDS_MAX = 12;   // token, class and up to 10 components

// Built-in list sizes.
constexpr uint32_t INDEX_QA_NB_STOP_WORDS = 345;
constexpr uint32_t INDEX_QA_NB_STOP_WORDS_VES = 347;   // adds "," and "-"
constexpr uint32_t INDEX_QA_NB_CONCEPTS = 88;
constexpr uint32_t INDEX_QA_NB_CONCEPTS_VES = 136;
constexpr uint32_t INDEX_QA_NB_SKIPS = 1000;           // "SKIP0" to "SKIP999"

// Seeds build's alphabet (which must exist, see init_empty_index_qa_build_struct), word
// map, compound table and nb_words from the file at path; traces go to the diagnostic hook.
// 1, or 0 after raising ("Bad alph_qa init line %s" for a malformed line, a missing file).
int init_index_qa_alph(const char *path, index_qa_build_struct *build);
// Seed build's alphabet from the built-in lists and set the word map and nb_words; the
// alphabet (borrowed: the build keeps it), or null after raising.
alph_o *init_alph_o_for_index_qa(index_qa_build_struct *build);
alph_o *init_alph_o_for_index_qa_ves(index_qa_build_struct *build);
