// at_l44: the editable one-band automaton for large alphabets and large automata (type and
// file type 649345, display name AT_L44). As AT_L13, each state has a type and a singly
// linked list of transitions, but a transition keeps a whole 32-bit label and a whole
// 32-bit target, so labels are letters of any alphabet and state numbers go up to 2^32.
// Its fso slots are in at_l44_fso.h.
// No locks: one thread edits an automaton; several may read one that nobody edits.
#pragma once

#include <cstdint>
#include <cstdio>

struct alph_o;
struct at_l13;
struct d_string;
struct dl_tab;
struct fbmr;
struct plmr;
struct props;

constexpr int32_t AT_L44_TYPE = 649345;           // type code, file type and fso tag
constexpr int32_t AT_L44_OBJECT_HEADER = 106;      // first word of the body
constexpr uint32_t AT_L44_END_MARK = 100000001;    // ends a label sequence, and a state's pairs in the body
constexpr uint32_t AT_L44_TERMINAL = 5;            // plain final type
constexpr uint32_t AT_L44_POOL_BLOCK = 10000;      // block size of the transition pool
constexpr uint32_t AT_L44_FIRST_CAPACITY = 10;     // what an empty table grows to first

// 16 bytes, taken one at a time from the pool or the creator's fixed-block region.
struct at_l44_trans {
    uint32_t label;
    uint32_t target;
    at_l44_trans *next;   // null at the end of the state's list
};
static_assert(sizeof(at_l44_trans) == 16);

struct at_l44_state {
    uint32_t type;         // 0 not final; otherwise the value of the words ending here
    at_l44_trans *trans;   // first transition, or null
};

struct at_l44 {
    uint32_t count;            // uses; 0 on creation
    int32_t owner;             // owner tag compared by rm_at_l44
    alph_o *alph;              // the band's alphabet, or null
    struct props *props;       // one band, owned
    uint32_t nb_states;        // states 0 .. nb_states - 1; 0 is the start state
    uint32_t nb_trans;
    at_l44_state **states;     // capacity pointers into state_block
    uint32_t capacity;
    plmr *pool;                // owned transition pool, or null when fb is given
    fbmr *fb;                  // the creator's fixed-block region (16-byte elements), or null
    at_l44_state *state_block; // the records the table points into (one block, owned)
};

// Life cycle. Constructors give null when memory ran out (reported by the allocator).
// Room for capacity states, none made, "tree" set; transitions from fb when given (its
// elements must be 16 bytes; the automaton takes it over and releases it with rm_fbmr),
// else from an owned pool of 10000-byte blocks.
at_l44 *init_with_fbmr_at_l44(uint32_t capacity, fbmr *fb);
at_l44 *init_at_l44(uint32_t capacity);
void clear_at_l44(at_l44 *a);              // props cleared, no state, no transition; capacity and alph kept
void rm_at_l44(at_l44 *a, int32_t owner);  // one use; a wrong owner changes nothing
void free_at_l44(at_l44 *a);               // everything, whatever the count; null passes
// The old alphabet goes back through its rmO with a's owner; a use of alph is taken when its owner is 0.
void set_alph_o_at_l44(at_l44 *a, alph_o *alph);

// Editing. State numbers and targets are trusted.
// The new number of states (the new state is the last), or 0 when the table could not grow.
uint32_t add_state_at_l44(at_l44 *a);
// Regrows the table to size entries when size is above the capacity; a shrink below the
// states is refused with a warning on standard error.
void adjust_to_size_at_l44(at_l44 *a, uint32_t size);
// A transition from a's pool or region, linked nowhere and not counted; null without memory.
at_l44_trans *new_tr_at_l44(at_l44 *a, uint32_t label, uint32_t target);
// Inserts after every transition of s whose label is not greater (unsigned); the new
// transition, or null without memory.
at_l44_trans *add_tr_at_l44_ordered(at_l44 *a, uint32_t s, uint32_t label, uint32_t target);
// Adds the labels (ended by AT_L44_END_MARK) below start, its end state of the given type.
// An end that already has another type raises the incompatibility error and nothing changes.
void add_path_tree_at_l44(at_l44 *a, uint32_t start, const uint32_t *labels, uint32_t type);
void add_ustr_at_l44(at_l44 *a, uint32_t start, const uint16_t *text, uint32_t type);   // UCS-2, 0-ended
// Pieces of text between separators become letters of a's alphabet (inAddString).
void add_path_string_at_l44(at_l44 *a, uint32_t start, const char *text, char separator, uint32_t type);
// a becomes the linear automaton of line's pieces (runs of separators count as one); each
// piece passes through buffer, which must hold the longest piece and its NUL.
void line_to_at_l44(at_l44 *a, const char *line, char separator, char *buffer);
// The linear automaton of text's pieces (adjacent separators give empty pieces) over alph,
// which a keeps without taking a use; into a new automaton when a is null. Null without memory.
at_l44 *string_to_at_l44(at_l44 *a, const char *text, char separator, alph_o *alph);
// Sorts every state's list by label, unsigned; equal labels keep their order.
void order_transitions_at_l44(at_l44 *a);
int compare_cell_at_l44(const void *x, const void *y);   // two transitions' labels, unsigned: -1, 0, 1
// Relabels through the strings when alph and a's alphabet are both dictionary alphabets; 0.
int make_alph_agree_at_l44(at_l44 *a, alph_o *alph);
at_l44 *at_l13_to_at_l44(const at_l13 *source);   // the same states and transitions; no alphabet

inline uint32_t get_type_at_l44(const at_l44 *a, uint32_t s) { return a->states[s]->type; }
inline void set_type_at_l44(at_l44 *a, uint32_t s, uint32_t type) { a->states[s]->type = type; }
inline at_l44_trans *first_trans_at_l44(const at_l44 *a, uint32_t s) { return a->states[s]->trans; }

// State sets: the count of the states kept; table maps each to its rank in state order
// and the others to 100000000 (QV_NONE).
uint32_t acc_states_at_l44(dl_tab *table, const at_l44 *a);     // reachable from state 0
// States that may reach a final state: all but those whose every path ends, without a final
// state, at a state without transitions (a state that only leads into a cycle is kept).
uint32_t coacc_states_at_l44(dl_tab *table, const at_l44 *a);

// Files. Body layout (little-endian int32 words):
//   106, 649345                  object header
//   8533 and the alphabet as write_alph_o writes it, or 0 without one
//   props                        its stream form
//   nb_states, nb_trans, capacity
//   per state: type, a (label, target) pair per transition in list order, 100000001
// write_at_l44: 1, or 0 on a write error or when a label equals the end mark (nothing written then).
int write_at_l44(FILE *file, const at_l44 *a);
// A new automaton from a body at the stream's position, every list sorted by label, or null
// after "Incorrect object type\n", the truncation error or a corruption error.
at_l44 *read_at_l44(FILE *file);

// Checks and output.
int assert_specific_at_l44(const at_l44 *a);   // 1
void display_at_l44(FILE *file, const at_l44 *a, int level);   // 0 everything, 1 counts and states, 2 counts, 3 props
void display_at_l44_std(const at_l44 *a, int level);
// The label's text in alph (getString, else getDString) into text, emptied first.
void label_text_at_l44(alph_o *alph, d_string *text, uint32_t label);
