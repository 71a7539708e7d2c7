// syndic: the synonym dictionary. Recognises the form of a question (a key of words and
// concept types covering it whole) and restates it in canonical order; generates the
// equivalent key forms of a canonical parse. Loaded once, read-only and shared; results and
// engines are per thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "qvqa/syndic/syndic_parse.h"
#include "qvqa/syndic/syndic_trans.h"

struct alph_o;
struct concepts;
struct fso;
struct tokenizer_o;

constexpr int32_t SYNDIC_FILE_TYPE = 2398743;
constexpr int32_t SYNDIC_VERSION = 1;

struct syndic {
    int32_t count = 0;
    int32_t owner = 0;
    concepts *extractor = nullptr;          // one use held
    tokenizer_o *tokenizer = nullptr;       // a synonym tokenizer, one use held
    alph_o *words = nullptr;                // one letter per dictionary word, one use held
    std::vector<std::string> noise_words;
    std::vector<uint8_t> noise_flags;       // one byte per letter of words
    fso *automaton = nullptr;               // keys; final state type = entry number + 1
    int32_t nb_entries = 0;
    std::vector<int32_t> entry_offsets;
    std::vector<uint8_t> packed;
    int32_t nb_forms = 0;
    std::vector<int32_t> form_counts;
    std::vector<int32_t> form_first;
    std::vector<int32_t> entry_lists;
    std::vector<int32_t> form_letter_pos;
    std::vector<int32_t> form_letters;      // each form's letters then SYNDIC_END
};

struct syndic_entry {
    int32_t count = 0;
    int32_t owner = 0;
    int32_t strings_made = 0;
    std::string key, canonical, key_type, trans_text, info;
    syndic_trans trans;
    std::vector<int32_t> key_letters;       // ended by SYNDIC_END
    int32_t form = 0;
    std::vector<int32_t> can_letters;       // ended by SYNDIC_END
};

struct syndic_engine {
    int32_t count = 0;
    int32_t owner = 0;
    syndic_entry scratch_entry;
    syndic_parse scratch_parse;
};

struct syndic_result {
    int32_t count = 0;
    int32_t owner = 0;
    int32_t entry_number = -1;
    syndic_entry entry;
    syndic_parse key_parse;
    syndic_parse can_parse;
    int32_t has_equivalents = 0;
    syndic_parse_set equivalents;
};

// 1 when the word is a noise word of the dictionary (null dictionary: never).
int is_noise_letter_syndic(int32_t letter, const syndic *dic);
int32_t get_concept_weight_syndic(const char *type, const syndic *dic);

syndic *init_syndic();
void rm_syndic(syndic *dic, int32_t owner);

syndic_entry *init_syndic_entry();
void rm_syndic_entry(syndic_entry *e, int32_t owner);
// 1 for a line of five ";"-separated fields.
int parse_syndic_entry(syndic_entry *e, const char *line);

// Splits text with the tokenizer; a trailing digit of a token is its link number (not part
// of the word). Words are looked up in the alphabet (SYNDIC_ABSENT when absent), or added
// when add is 1. Letters end with SYNDIC_END; links (when given) one per token. Token count.
int32_t tok_syn_entry(std::vector<int32_t> *letters, std::vector<int32_t> *links, const char *text,
                      tokenizer_o *tokenizer, alph_o *alphabet, int add = 0);

syndic_result *init_syndic_result();
void rm_syndic_result(syndic_result *r, int32_t owner);
syndic_engine *init_syndic_engine();
void rm_syndic_engine(syndic_engine *engine, int32_t owner);
