// user_dic and user_dic_set: words a user adds at run time, each stored with its phonetic
// code band by band (letter, phonetic letter) so that phonetic phases treat them like
// dictionary words. A speller owns one set: the numbered dictionaries, which are active,
// which is current, and one automaton uniting the active ones, which the speller merges
// into its search automaton.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct d_string;
struct fso;
struct slp;

constexpr int32_t USER_DIC_TYPE = 43949283;     // stored form's first word
// Raised when words would go into a dictionary through a speller without a word engine.
inline constexpr char USER_DIC_NO_WORD_ENGINE[] =
    "The speller has no word engine of its own: words cannot be added to a user dictionary.";
constexpr uint32_t USER_DIC_SET_FIRST_CAPACITY = 5;
constexpr uint32_t USER_DIC_SET_GROWTH = 10;

// In the order of its 40-byte memory image.
struct user_dic {
    uint32_t count;              // use count
    int32_t owner;               // -1 over a memory image
    int32_t active;              // 1 while active in its set
    int32_t stored;              // 1 when made from a stored automaton
    d_string *name;              // kept with the dictionary and its image (100 bytes)
    uint32_t nb_words;           // words added since made (0 for a stored one)
    fso *automaton;              // two bands: letter, phonetic letter; a word ends in type 5
};
static_assert(sizeof(user_dic) == 40, "user_dic is its 40-byte image record");

// In the order of its 56-byte memory image.
struct user_dic_set {
    uint32_t count;              // use count
    int32_t owner;
    uint32_t current;            // number of the current dictionary; QV_NONE for none
    uint32_t nb_dics;            // dictionaries ever added: numbers are never reused
    user_dic **dics;             // slot i: dictionary i, or null after removal
    uint32_t capacity;           // slots (5 at first, grown by 10)
    uint32_t nb_active;
    d_string *active_flags;      // one byte per dictionary: 1 active, 0 not
    fso *union_fso;              // null (none active), the one active's own automaton, or a union
    slp *pairs;                  // scratch of the union, made on first need
};
static_assert(sizeof(user_dic_set) == 56, "user_dic_set is its 56-byte image record");

struct speller;
struct speller_word_engine;

// ---------------------------------------------------------------- user_dic
user_dic *init_user_dic();             // empty tr_l143 transducer (100 states); null when no memory
user_dic *create_empty_user_dic();     // the same
user_dic *init_user_dic_with_fso(fso *automaton);   // takes a use of it; stored 1
// Adds the word with its phonetic code through the speller's core and scratch; the new
// word count, or 0 when refused (raised).
uint32_t add_word_user_dic(user_dic *dic, char *word, speller *sp);
// The same with the caller's word engine (a thread speller's), for a speller without one.
uint32_t add_word_user_dic_with_engine(user_dic *dic, char *word, speller *sp, speller_word_engine *engine);
// One word per line, empty lines skipped; null (raised) for a speller without a word engine.
user_dic *load_user_dic(FILE *stream, speller *sp);
int save_word_list_user_dic(FILE *stream, const user_dic *dic);   // 1, or 0 on a write error
int write_user_dic(FILE *stream, const user_dic *dic);            // 1, or 0 on a write error
user_dic *read_user_dic(FILE *stream);                            // null after the error
void rm_user_dic(user_dic *dic, int32_t owner);
void free_user_dic(user_dic *dic);
int assert_struct_user_dic(const user_dic *dic);   // 1

// ---------------------------------------------------------------- user_dic_set
user_dic_set *init_user_dic_set();     // null when no memory
uint32_t add_dic_user_dic_set(user_dic_set *set, user_dic *dic);   // its number, or QV_NONE
int activate_udic_user_dic_set(user_dic_set *set, uint32_t n);     // 1 (also when active); 0 out of range, empty slot, no memory
int deactivate_user_dic_user_dic_set(user_dic_set *set, uint32_t n);
// Removing the current dictionary leaves no current one.
void rm_user_dic_user_dic_set(user_dic_set *set, uint32_t n);
uint64_t display_memory_user_dic_set(FILE *stream, const user_dic_set *set);
void rm_user_dic_set(user_dic_set *set, int32_t owner);
void free_user_dic_set(user_dic_set *set);
int assert_struct_user_dic_set(const user_dic_set *set);   // 1
