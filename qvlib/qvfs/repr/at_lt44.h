// at_lt44: a table automaton with 32-bit labels (letters of an alphabet it holds) and
// 32-bit targets (type tag and file type 9995). Each state owns a list of (label, target)
// pairs in one shared array, closed by 100000001; the lists follow one another in state
// order and only the last state's list grows in place. Built incrementally (states and
// transitions appended, linear words added as a union), compiled from any fso, and pooled
// per thread in an engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct alph_o;
struct dl_tab;
struct fso;
struct image_extent;
struct plmr;
struct props;

constexpr int32_t AT_LT44_TYPE = 9995;
constexpr int32_t AT_LT44_OBJECT_HEADER = 106;
constexpr uint32_t AT_LT44_END = 100000001;               // closes a state's list; never a label
constexpr uint32_t AT_LT44_DEFAULT_STATES = 1000;         // capacities asked with QV_NONE
constexpr uint32_t AT_LT44_DEFAULT_CELLS = 10000;

struct at_lt44 {
    uint32_t count;           // use count
    int32_t owner;            // owner tag
    alph_o *alph;             // the letters' alphabet, or null; one use held
    struct props *props;      // one band, owned
    uint32_t nb_states;
    uint32_t nb_transitions;
    uint32_t *list_start;     // per state: index in cells of its first entry
    uint32_t *cells;          // per state: label, target of each transition, then AT_LT44_END
    uint32_t cells_used;      // index of the AT_LT44_END closing the last state's list
    uint32_t in_region;       // 1: a relocated head taken from a region (0 in images)
    int32_t *int_types;       // per state
    uint32_t state_capacity;
    uint32_t cell_capacity;
};
// The memory image head is the record itself (72 bytes, pointers 8 bytes).
static_assert(sizeof(at_lt44) == 72);
static_assert(offsetof(at_lt44, alph) == 8);
static_assert(offsetof(at_lt44, props) == 16);
static_assert(offsetof(at_lt44, nb_states) == 24);
static_assert(offsetof(at_lt44, list_start) == 32);
static_assert(offsetof(at_lt44, cells) == 40);
static_assert(offsetof(at_lt44, cells_used) == 48);
static_assert(offsetof(at_lt44, int_types) == 56);
static_assert(offsetof(at_lt44, state_capacity) == 64);
static_assert(offsetof(at_lt44, cell_capacity) == 68);

// Construction. Null when no memory.
at_lt44 *init_at_lt44(uint32_t states, uint32_t cells);
// The new number of states; 0 when no memory.
uint32_t add_state_at_lt44(at_lt44 *a);
// Appends (label, target) to the last state. 1; 0 when no memory or after "AT_LT44
// transition refused: %s\n" (no state yet, or the label 100000001).
int add_tr_at_lt44(at_lt44 *a, uint32_t label, uint32_t target);
int adjust_to_size_at_lt44(at_lt44 *a, uint32_t n);         // 1, or 0 when no memory
int adjust_to_trans_size_at_lt44(at_lt44 *a, uint32_t m);   // 1, or 0 when no memory
// Adds the words of w, an automaton whose last state is its only final one, without
// transitions, and whose start state nothing enters (a linear word, or the branching readings
// of a template): a's last state, of the same shape, becomes the common final state of both
// (type 5, the last state). 1; 0 after "AT_LT44 union refused: %s\n" when a or w is not of
// that shape (nothing changes), or when no memory.
int union_add_simple_at_lt44(at_lt44 *a, const at_lt44 *w);
// The same union, also rebuilding the caller's weight tables, one entry per transition in
// the order of the cells: a's table becomes the weights of a's start transitions, then w's,
// then a's other states' in state order, then w's; scratch holds the merge. 1, or 0 as
// union_add_simple_at_lt44 (the tables are then unchanged).
int union_add_simple_with_weights_at_lt44(at_lt44 *a, dl_tab *a_weights, const at_lt44 *w, const dl_tab *w_weights,
                                          dl_tab *scratch);
// The first pair of state's list labelled letter (label, then target), or null.
const uint32_t *first_trans_let_at_lt44(const at_lt44 *a, uint32_t state, uint32_t letter);
// Compiles a one-band fso through its slots; no alphabet, fresh props. Null when no memory
// or after "AT_LT44 compiles one-band automata only (%u bands)\n".
at_lt44 *fsobject_to_at_lt44(fso *f);
void clear_at_lt44(at_lt44 *a);
void rm_at_lt44(at_lt44 *a, int32_t owner);   // below two uses it goes; else the count drops when owner matches
void free_at_lt44(at_lt44 *a);

// Body (little-endian int32): 106, 9995, the alphabet (write_alph_o; an automaton without
// one is first given an integer alphabet, which stays), props record, nb_states,
// nb_transitions, state_capacity, cell_capacity, cells_used, nb_states list starts,
// cells_used + 1 cells, nb_states types.
int write_at_lt44(FILE *file, at_lt44 *a);   // 1, or 0 on a write error
// A new automaton (use count 0, owner 0), or null after "Incorrect object type\n", the
// alphabet's or the truncation error, or "Corrupt AT_LT44 automaton: %s\n" (lists that do
// not follow one another to cells_used, or a target past the states).
at_lt44 *read_at_lt44(FILE *file);

void display_at_lt44(FILE *file, at_lt44 *a, int detail);
void display_at_lt44_std(at_lt44 *a);
int assert_struct_at_lt44(at_lt44 *a);   // 1

// Memory image: the 72-byte head, then the alphabet image (when it has one), the props
// image, list_start (nb_states entries), cells (cells_used + 1) and int_types (nb_states),
// each part at a multiple of 8. An alphabet kind without a memory image (INT, FLOAT) cannot
// go into one: mem_ and serialize_ then give 0 after the alphabet's error. The file form
// writes no alphabet image (serialize_to_file_alph_o has none) and gives 0 for an
// automaton that holds one.
uint64_t mem_at_lt44(const at_lt44 *a);
uint64_t serialize_at_lt44(void *buffer, const at_lt44 *a);
uint64_t serialize_to_file_at_lt44(FILE *file, const at_lt44 *a);
// A new head (owner -1) over the image's arrays, every list and target checked first; null
// after "%s: corrupt image\n" or the alphabet's relocation error, or when no memory. The
// head and its relocated props and alphabet go with rm_at_lt44 (nothing when from a region).
at_lt44 *offset_pointers_at_lt44_with_plmr(const void *image, const image_extent *extent, plmr *pool);
at_lt44 *offset_pointers_at_lt44(const void *image, const image_extent *extent);
uint64_t memO_at_lt44(fso *f);
uint64_t serializeO_at_lt44(fso *f, void *buffer);
fso *offset_pointersFSO_at_lt44(const void *image, const image_extent *extent, plmr *pool);

fso *init_fso_at_lt44();
fso *at_lt44_to_fsobject(at_lt44 *a);   // one use taken when a's owner is 0
// List automata (AT_L44, AT_L13) have no image: this lays one as a table automaton for an
// image, keeping every state's number (failure links name them). Any other automaton, or
// null, comes back as given; null when no memory.
fso *laid_as_table_fso(fso *f);
fso *init_new_fso_at_lt44(fso *model);

// A per-thread pool of automata sharing alphabets.
struct at_lt44_engine {
    uint32_t count;
    int32_t owner;
    uint32_t nb;             // automata held
    uint32_t capacity;
    at_lt44 **automata;
    uint8_t *in_use;         // one flag per automaton
};
at_lt44_engine *init_at_lt44_engine();   // room for 20; null when no memory
// The first free pooled automaton holding alph, marked in use; or a new one holding alph
// (init_at_lt44(100, 100)). Null when no memory.
at_lt44 *get_at_lt44_at_lt44_engine(at_lt44_engine *e, alph_o *alph);
void release_at_lt44_at_lt44_engine(at_lt44_engine *e, at_lt44 *a);
void rm_at_lt44_engine(at_lt44_engine *e, int32_t owner);
