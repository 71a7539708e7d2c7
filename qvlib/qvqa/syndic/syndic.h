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
struct concepts_context;
struct fso;
struct hash_string;
struct lset;
struct mul_dir_4;
struct tokenizer_o;

constexpr int32_t SYNDIC_FILE_TYPE = 2398743;
constexpr int32_t SYNDIC_VERSION = 1;

// Fields in file order (the context, the weights and the form set are not stored).
struct syndic {
    int32_t count = 0;
    int32_t owner = 0;
    concepts *extractor = nullptr;          // one use held
    concepts_context *context = nullptr;    // owned: priorities of the question's concepts
    hash_string *weights = nullptr;         // owned: concept type to lattice weight
    tokenizer_o *tokenizer = nullptr;       // a synonym tokenizer, one use held
    alph_o *words = nullptr;                // one letter per dictionary word, one use held
    hash_string *noise_words = nullptr;     // owned, or null
    std::vector<uint8_t> noise_flags;       // one byte per letter of words
    fso *automaton = nullptr;               // keys; final state type = entry number + 1; owned
    int32_t nb_entries = 0;
    std::vector<int32_t> entry_offsets;
    std::vector<uint8_t> packed;            // its size is the packed-entry size
    lset *forms = nullptr;                  // canonical letter sequences; only while building
    int32_t nb_forms = 0;
    std::vector<int32_t> form_counts;       // entries per canonical form
    std::vector<int32_t> form_first;        // where each form's entries start in entry_lists
    std::vector<int32_t> entry_lists;       // entry numbers grouped by form, file order within one
    std::vector<int32_t> form_letter_pos;   // where each form's letters start in form_letters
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

struct syndic_engine;   // syndic_engine.h


// 1 when the word is a noise word of the dictionary (null dictionary: never).
int is_noise_letter_syndic(int32_t letter, const syndic *dic);
// The type's lattice weight (the dictionary's table, the built-in one without a dictionary); 0
// for a type it does not list.
int32_t get_concept_weight_syndic(const char *type, const syndic *dic);

// An empty dictionary with its concept context and weights; null without memory.
syndic *init_syndic();
// Nothing unless owner matches; with 2 uses or more one is dropped, else every component
// goes and the record is freed. Null passes.
void rm_syndic(syndic *dic, int32_t owner);
// "SYNDIC %d entries.\n", then each entry unpacked and "<<<<\n\n".
void display_syndic(FILE *file, const syndic *dic);
// The compact automaton under the dictionary automaton (direct transition access; the
// start is base 0), or null when the automaton is of another kind.
const mul_dir_4 *compact_automaton_syndic(const syndic *dic);

syndic_entry *init_syndic_entry();
void rm_syndic_entry(syndic_entry *e, int32_t owner);
// 1 for a line of five ";"-separated fields.
int parse_syndic_entry(syndic_entry *e, const char *line);
// Appends entry e (its KEY, CANONICAL, transformation text and INFO) packed to out: key
// letters, canonical form number (a new form joins dic->forms), transformation, INFO. The
// words must be in the alphabet already. The packed length, 0 when the dictionary has no
// form set or tokenizer.
int32_t pack_syndic_entry(std::vector<uint8_t> &out, syndic_entry *e, syndic *dic, syndic_engine *engine);
// Entry number into e (strings not made); 1 when number is below E and its bytes are sound.
int unpack_syndic_entry(syndic_entry *e, int32_t number, const syndic *dic, syndic_engine *engine);
// KEY and CANONICAL spelt from the letters, once per unpacking.
void expand_string_syndic_entry(syndic_entry *e, const syndic *dic, syndic_engine *engine);
void display_syndic_entry(FILE *file, syndic_entry *e, const syndic *dic, syndic_engine *engine);

// Splits text with the tokenizer; a trailing digit of a token is its link number (not part
// of the word). Words are looked up in the alphabet (SYNDIC_ABSENT when absent), or added
// when add is 1. Letters end with SYNDIC_END; links (when given) one per token. Token count.
int32_t tok_syn_entry(std::vector<int32_t> *letters, std::vector<int32_t> *links, const char *text,
                      tokenizer_o *tokenizer, alph_o *alphabet, int add = 0);

