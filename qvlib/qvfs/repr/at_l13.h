// at_l13: the editable one-band automaton over byte labels (type and file type 24, display
// name AT_L13), in which dictionaries are built, merged, minimised and stored. Each state
// has a type and a singly linked list of packed 32-bit cells (label in bits 24-31, target
// in bits 0-23), so an automaton holds at most 16,777,216 states; larger ones belong in
// AT_L44. Its fso slots are in at_l13_fso.h, its words and paths in at_l13_paths.h.
// No locks: one thread edits an automaton; several may read one that nobody edits.
#pragma once

#include <cstdint>
#include <cstdio>

struct props;
struct plmr;
struct fso;
struct dp_tab;
struct d_string;

constexpr int32_t AT_L13_TYPE = 24;                   // type code, file type and fso tag
constexpr int32_t AT_L13_OBJECT_HEADER = 106;          // first word of the body and of a saved file
constexpr uint32_t AT_L13_MAX_STATES = 16777216;       // 2^24: targets take 24 bits
constexpr uint32_t AT_L13_MAX_TABLE = 1000000000;      // the state table never grows past this (MAX_AT_L13_STATES)
constexpr uint32_t AT_L13_CELL_POOL_BLOCK = 160000;    // block size of the cell pool
constexpr uint32_t AT_L13_END_MARK = 100000001;        // ends a state's cells in the body
constexpr uint32_t AT_L13_TERMINAL = 5;                // plain terminal type (no information)

// One transition: value = label × 2^24 + target, little-endian in memory and in files.
struct at_l13_cell {
    uint32_t cell;
    at_l13_cell *next;    // null at the end of the state's list
};

struct at_l13_state {
    uint32_t type;        // 0 not terminal; otherwise the information of the words ending here
    at_l13_cell *trans;   // first cell, or null
};

struct at_l13 {
    uint32_t count;           // references; 0 on creation
    int32_t owner;            // owner tag compared by rm_at_l13
    struct props *props;      // one band, owned
    uint32_t nb_states;       // states 0 .. nb_states - 1; 0 is initial
    uint32_t nb_trans;        // kept up to date by the editing operations
    at_l13_state **state;     // size_tab pointers into state_block
    uint32_t size_tab;        // entries of the table; one always stays spare after growth
    plmr *cell_pool;          // every cell node comes from here; cleared at once
    at_l13_state *state_block;   // the records the table points into (one block, owned)
};

// The cell of an AT_L13. Labels are bytes; targets keep their low 24 bits.
inline uint32_t cel_g_13(const at_l13_cell *node) { return node->cell >> 24; }
inline uint32_t cel_d_13(const at_l13_cell *node) { return node->cell & 0xFFFFFFu; }
inline void set_cel_g_13(at_l13_cell *node, uint32_t label)
{
    node->cell = (node->cell & 0xFFFFFFu) | ((label & 0xFFu) << 24);
}
inline void set_cel_d_13(at_l13_cell *node, uint32_t target)
{
    node->cell = (node->cell & 0xFF000000u) | (target & 0xFFFFFFu);
}
inline uint32_t make_cell_13(uint32_t label, uint32_t target) { return ((label & 0xFFu) << 24) | (target & 0xFFFFFFu); }
at_l13_cell *reverse_cell_at_l13(at_l13_cell *list);   // the new head
void det_cell_at_l13(at_l13_cell **list);              // heap-made nodes only (qv_free); *list becomes null

// The cell of the two-band transducer tr_l143: word = input label × 2^24 + target.
struct tr_l143_cell {
    uint32_t word;
    uint32_t output;        // the output label
    tr_l143_cell *next;
};

inline uint32_t cel_g1_l143(const tr_l143_cell *node) { return node->word >> 24; }
inline uint32_t cel_d_l143(const tr_l143_cell *node) { return node->word & 0xFFFFFFu; }
inline void set_cel_g1_l143(tr_l143_cell *node, uint32_t label)
{
    node->word = (node->word & 0xFFFFFFu) | ((label & 0xFFu) << 24);
}
inline void set_cel_d_l143(tr_l143_cell *node, uint32_t target)
{
    node->word = (node->word & 0xFF000000u) | (target & 0xFFFFFFu);
}
tr_l143_cell *reverse_cell_tr_l143(tr_l143_cell *list);
void det_cell_tr_l143(tr_l143_cell **list);
// Input label, then output, unsigned: 1 when the node is greater, -1 smaller, 0 equal.
int cell_tr_l143_cmp(const tr_l143_cell *node, uint32_t label, uint32_t output);
// Pushes a new node (from pool, else the heap) at the head; the node, or null without memory.
tr_l143_cell *add_elt_cell_tr_l143(tr_l143_cell **list, uint32_t label, uint32_t output, uint32_t target, plmr *pool);
tr_l143_cell *add_elt_cp_cell_tr_l143(tr_l143_cell **list, const tr_l143_cell *node, plmr *pool);

// Life cycle. Constructors give null after their error or when memory ran out.
// A table of n entries, no state, a one-band props record marked tree, deterministic,
// subsequential, pruned, acyclic and minimal. n of 16,777,216 or more: "Number of states
// %d is greater than 16777216 which is the maximum of AT_L13. Please use AT_L44\n".
at_l13 *init_at_l13(uint32_t n);
// As init_at_l13 without the limit on n (readers: a body of 16,777,216 states needs one more entry).
at_l13 *new_at_l13(uint32_t n);
props *clear_at_l13(at_l13 *a);           // no state, no cell, the table kept; the props
props *clear_props_at_l13(at_l13 *a);     // marks the six default flags again; the props
void release_at_l13(at_l13 *a);           // clears a and frees it for reuse in the pool
void rm_at_l13(at_l13 *a, int32_t owner); // one reference; a wrong owner changes nothing
void free_at_l13(at_l13 *a);              // everything, whatever the count; null passes
at_l13 *duplicate_at_l13(const at_l13 *a);   // a new copy, cells in list order
at_l13 *fso_char_to_at_l13(fso *f);       // a new AT_L13 from a one-band byte fso; tree 3

// Editing. State numbers, labels and targets are trusted.
// The new number of states (the new state is the last), or 0 after an error.
uint32_t add_state_atl13(at_l13 *a);
// Regrows the table to n entries when n is above its size; a shrink below the states is refused.
void adjust_to_size_atl13(at_l13 *a, uint32_t n);
// Inserts (label, target) after every cell of s not greater than label; the node, or null
// without memory.
at_l13_cell *add_tr_atl13_ordered(at_l13 *a, uint32_t s, uint32_t label, uint32_t target);
// The same insertion with the walk started at hint, a cell of s's list whose label is not
// above label (null: the head). Builders that add a state's cells in label order pass the
// cell added last, so each insertion costs a step instead of a walk of the list.
at_l13_cell *add_tr_atl13_ordered_after(at_l13 *a, uint32_t s, at_l13_cell *hint, uint32_t label, uint32_t target);
// Adds word below s with the type at its end; the minimal flag becomes 0. An existing end
// with another type raises the incompatible-type error and keeps its type.
void add_path_tree_atl13(at_l13 *a, uint32_t s, const char *word, uint32_t type);
void string_to_at_l13_buff(at_l13 *a, const char *word);   // a becomes the linear automaton of word
inline uint32_t get_type_at_l13(const at_l13 *a, uint32_t s) { return a->state[s]->type; }
inline void set_type_at_l13(at_l13 *a, uint32_t s, uint32_t type) { a->state[s]->type = type; }
inline at_l13_cell *first_cell_at_l13(const at_l13 *a, uint32_t s) { return a->state[s]->trans; }

// Checks.
int is_trans_of_state_ordered_at_l13(const at_l13 *a, uint32_t s);   // 1 when labels never decrease
int is_trans_ordered_l13(const at_l13 *a, uint32_t *bad);             // 1, or 0 with the first unordered state
int check_prop_at_l13(const at_l13 *a);   // 0 (and a line on stderr) when marked ordered but a state is not
int is_topo_order_at_l13(const at_l13 *a, uint32_t *s, uint32_t *t);  // 1, or 0 with the first backward transition
int assert_specific_at_l13(const at_l13 *a);   // 1
uint64_t mem_at_l13(const at_l13 *a);          // bytes held
void reset_call_to_double_buff_cell_at_l13();
uint32_t get_call_to_double_buff_cell_at_l13();   // always 0

// Files. Body layout (little-endian int32 words):
//   106, 24                     object header
//   props                       its stream form (106, 89, ...)
//   nb_states, nb_trans, size_tab
//   per state: type, its cells in list order, 100000001
// write_at_l13: 1, or 0 on a write error or when a cell equals the end mark (nothing written then).
int write_at_l13(FILE *file, const at_l13 *a);
// A new automaton from a body at the stream's position, or null after "Incorrect object
// type\n", "nb_states doesn't fit on three bytes, please use AT_L44 instead.", the
// truncation error or a corruption error (a count or target the body cannot hold).
at_l13 *read_at_l13(FILE *file);
int save_at_l13(const char *path, const at_l13 *a);   // file header 106, 24, then the body; 1 or 0
at_l13 *load_at_l13(const char *path);                // null after its error

// Pools. The list of reusable automata is the calling thread's own.
at_l13 *get_at_l13();         // a free automaton (use count 0) of the list; the caller raises its count
void init_list_of_at_l13();
void double_list_of_at_l13();

struct at_l13_engine {
    uint32_t count;       // references
    int32_t owner;        // owner tag
    uint32_t nb;          // automata held
    dp_tab *automata;     // at_l13 pointers
    d_string *in_use;     // one flag byte per automaton
};

at_l13_engine *init_at_l13_engine();                              // null without memory
at_l13 *get_aut_at_l13_engine(at_l13_engine *e);                  // a free automaton, marked in use
void release_aut_at_l13_engine(at_l13_engine *e, at_l13 *a);      // clears a and frees its flag
void rm_at_l13_engine(at_l13_engine *e, int32_t owner);

// Display.
void display_at_l13(FILE *file, const at_l13 *a, int level);   // level 0 everything, 1 counts and states, 2 counts, 3 props
void display_at_l13_std(const at_l13 *a, int level);
void display_state_at_l13(FILE *file, const at_l13 *a, uint32_t s);
void print_string_at_l13(FILE *file, const at_l13 *a);
// Source text rebuilding the table and the state types (not the transitions).
void pup_2_c_at_l13(FILE *file, const at_l13 *a, const char *name, int no_header);
void atl13__struc_rec_2_c(FILE *file);   // writes nothing
