// alp_dic_d143: the dictionary alphabet (kind 9977), whose letters are byte strings numbered
// densely in order of first entry, letter 0 being the empty string. It carries the string
// algebra that sequentialised transducers emit their outputs in: a string followed by a
// byte, the longest common prefix of two strings, and the rest of a string after a prefix.
// Strings are kept as the nodes of one prefix tree, so a family of strings that extend one
// another costs one node per byte. This form has no base automaton, no save points and no
// file or image form: writing it raises the shell's "cannot be written" error.
// No locks: one thread at a time per alphabet.
#pragma once

#include <cstdint>

struct alph_o;
struct d_string;

constexpr uint32_t ALP_DIC_D143_INFO = 5;              // the info of a string added without one
constexpr char ALP_DIC_D143_NEUTRAL_CHAR = '0';        // the byte concatenation ignores, at creation

struct alp_dic_d143_tree;   // the prefix tree (private)

struct alp_dic_d143 {
    uint32_t count;              // holders; 0 on creation
    int32_t owner;               // owner tag, 0 on creation
    uint32_t locked;             // 1 refuses additions (with an error the handler may let through)
    uint32_t star;               // 1: strings over a byte alphabet whose epsilon is neutral_char
    uint32_t epsilon_letter;     // letter of the empty string, 0 on creation
    uint32_t neutral_char;       // the byte concat_str_let_alp_dic_d143 ignores
    uint32_t nb_strings;         // letters 0 .. nb_strings - 1
    alp_dic_d143_tree *tree;     // owned
};

// Life cycle. init: a new alphabet holding the empty string (letter 0, info 5); room is the
// number of strings expected. Null when memory ran out.
alp_dic_d143 *init_alp_dic_d143(uint32_t room);
// One holder less when owner matches; below 2 holders everything is freed. Null passes.
void rm_alp_dic_d143(alp_dic_d143 *dic, int32_t owner);
void free_alp_dic_d143(alp_dic_d143 *dic);   // at once, whatever the count; null passes
// A new shell (kind 9977) over dic, taking one use of it when its owner is 0; null when
// dic is null or memory ran out.
alph_o *alp_dic_d143_to_alph_o(alp_dic_d143 *dic);
// The getStar of a byte alphabet: a new shell over a new dictionary whose neutral byte is
// bytes' epsilon byte and whose star flag is set; null when memory ran out.
alph_o *star_alp_dic_d143_alph_o(alph_o *bytes);
// A new shell over a new empty dictionary (the type dispatch's create); null without memory.
alph_o *new_alp_dic_d143_alph_o(uint32_t room);

// Letters. info may be null; a string is read up to its NUL.
// The letter of text, added when new with the info (5 without a holder); a known string
// writes its info into the holder. A locked alphabet raises "Alphabet is locked,
// modification not authorized\n" before an addition. QV_NONE without memory.
uint32_t in_add_alp_dic_d143(const int32_t *info, const char *text, alp_dic_d143 *dic);
uint32_t in_alp_dic_d143(int32_t *info, const char *text, const alp_dic_d143 *dic);   // QV_NONE when absent
// The letter's text into buffer (at most size - 1 bytes and a NUL): 1 when it fitted, 0 when
// it was cut or for the epsilon letter, QV_NONE for a letter at or past nb_strings.
int get_str_alp_dic_d143(char *buffer, uint32_t size, int32_t *info, uint32_t letter, const alp_dic_d143 *dic);
// The letter's text into ds: 1 (0 for the epsilon letter, info 1), QV_NONE for a letter at
// or past nb_strings with ds unchanged.
int get_dstr_alp_dic_d143(d_string *ds, int32_t *info, uint32_t letter, const alp_dic_d143 *dic);
uint32_t length_alp_dic_d143(uint32_t letter, const alp_dic_d143 *dic);   // bytes; QV_NONE past nb_strings

// String algebra; results are letters, added when new; QV_NONE for a letter past nb_strings
// or without memory.
// a's string followed by byte c; a itself when c is the neutral byte.
uint32_t concat_str_let_alp_dic_d143(alp_dic_d143 *dic, uint32_t a, uint32_t c);
uint32_t lcp_alp_dic_d143(alp_dic_d143 *dic, uint32_t a, uint32_t b);     // longest common prefix
// b's string without its prefix a; QV_NONE when a is not a prefix of b.
uint32_t inv_a_b_alp_dic_d143(alp_dic_d143 *dic, uint32_t a, uint32_t b);

void lock_alp_dic_d143(alp_dic_d143 *dic);
void unlock_alp_dic_d143(alp_dic_d143 *dic);
