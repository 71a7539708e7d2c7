// yas_builder: compiles a word list (one word a line) into a word automaton and its
// direct-access form, for a simple word check. It builds nothing more: the automata stay in
// the builder, which owns them.
#pragma once

#include <cstdint>

struct d_string;
struct fso;
struct speller;

constexpr uint32_t YAS_BUILDER_PATH_ROOM = 100;
constexpr uint32_t YAS_BUILDER_BLOCK_LINES = 10000;   // lines per block of the dictionary builder
constexpr uint32_t YAS_BUILDER_LINE_FORMAT = 2;       // the whole line is the word (DICT_WORD)

struct yas_builder {
    uint32_t no_direct_form;   // non-zero: no direct-access form is made; 0 after creation
    d_string *word_list;       // path of the word list
    fso *words;                // the word automaton (AT_L13), or null until built
    fso *direct_words;         // its direct-access form (AT_DIR_13), or null
};

yas_builder *init_yas_builder();   // an empty path, no automata; null when no memory
void rm_yas_builder(yas_builder *b);   // the automata and the builder; null passes
int set_simple_word_check_yas_builder(yas_builder *b, const char *path);   // copies the path; 1 (0 when no memory)
// Builds the automata from the word list, replacing those built before. A list that cannot
// be read, gives no automaton or holds no word leaves the builder unchanged. Null: no
// speller is made.
speller *build_speller_yas_builder(yas_builder *b);
