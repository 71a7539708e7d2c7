// Reading an AT_L13 as a dictionary: membership with the stored information, the longest
// accepted prefix, the accepted words in depth-first order through a resumable path
// iterator, and the numbering of the words of an acyclic automaton by the word counts of
// its states. Everything here only reads the automaton; each thread uses its own iterator.
//
// Word order: from a state, its own word (when terminal) first, then the words through its
// cells in list order. A path stops at the first terminal state or at a state without cells.
#pragma once

#include <cstdint>
#include <cstdio>

struct at_l13;
struct d_string;

struct path_at_l13 {
    uint32_t *state_stack;     // the state at each depth of the current path
    uint32_t *pos_stack;       // at each depth, the position in that state's list of the cell taken
    unsigned char *word_buf;   // the labels of the current path, NUL-terminated
    unsigned char *spare_buf;  // as large as word_buf, unused
    uint32_t depth;            // length of the current path
    uint32_t max_depth;        // capacity; descents grow it (see first_path_at_l13)
    uint32_t stop;             // the state where the current path stops, QV_NONE once the walk is over
};

// Membership: the type of the state reached from 0 by word when it is terminal, else QV_NONE.
uint32_t isin_at_l13(const char *word, const at_l13 *a);
int *set_trace_isin_at_l13(int value);   // sets the process-wide switch; its address
// The type of the state reached by the longest prefix of text that a follows from 0 (at
// least the first byte is tried; the end of text and LF stop it); the bytes followed in
// *len, the state in *s.
uint32_t longest_prefix_atl13(const char *text, const at_l13 *a, uint32_t *len, uint32_t *s);

// The iterator. Null without memory.
path_at_l13 *init_path_at_l13(uint32_t n);
void free_path_at_l13(path_at_l13 *path);
uint64_t mem_path_at_l13(const path_at_l13 *path);   // 10 × max_depth + 40
int assert_struct_path_at_l13(const path_at_l13 *path);   // 1
// Starts at s: the type of the stop state when terminal, else QV_NONE. Paths longer than the
// capacity grow the iterator; a descent longer than the automaton's state count runs round
// a cycle and stops there, as a dead end does.
uint32_t first_path_at_l13(path_at_l13 *path, const at_l13 *a, uint32_t s);
// The next stop in word order: its type when terminal, else QV_NONE; after the last word
// the path is emptied and QV_NONE returned. A first path that stopped at its start state
// continues below it.
uint32_t next_path_at_l13(path_at_l13 *path, const at_l13 *a);
// The current word and "\n"; bytes equal to a's band-0 epsilon letter are left out.
void print_path_at_l13(FILE *file, const path_at_l13 *path, const at_l13 *a);
// Into buf (room for the word and two bytes): "%s\n" without an epsilon letter, else the
// word without its epsilon bytes and without "\n".
void sprint_path_at_l13(char *buf, const path_at_l13 *path, const at_l13 *a);
// The word into dst, without epsilon bytes and without "\n"; 1, or 0 without memory.
int dsprint_path_at_l13(d_string *dst, const path_at_l13 *path, const at_l13 *a);

// Listings.
void lst_words_at_l13(FILE *file, const at_l13 *a);
void lst_words_with_pref_atl13(FILE *file, const char *prefix, const at_l13 *a);
void lst_words_from_to(FILE *file, const at_l13 *a, uint32_t from, uint32_t to);   // words cut at 999 bytes

// Word counts of an acyclic automaton. state_card_atl13 fills card (nb_states entries): 1,
// or 0 after "The automaton has a cycle through state %u: its words cannot be counted.\n".
int state_card_atl13(uint32_t *card, const at_l13 *a);
uint32_t card_atl13(const at_l13 *a);   // the number of words; 0 for a cyclic one (after the error)
// Word number n (from 0, in word order; n below the number of words) into buf, NUL-terminated.
void nb_to_word_atl13(char *buf, uint32_t n, const at_l13 *a, const uint32_t *card);
