// mul_l4: the editable automaton of any number of bands (type and file type 17765). Every
// transition carries one 32-bit letter per band and a 32-bit arrival state; each state
// keeps its cells in a list sorted by letters, band 0 first, and per band a rho list of
// letters. Its fso slots are in mul_l4_fso.h; its memory image in mul_l4_image.cpp.
// No locks: one thread edits an automaton; the owner tag and use count guard only releases.
#pragma once

#include <cstdint>
#include <cstdio>

struct alph_o;
struct image_extent;
struct l_list;
struct plmr;
struct props;

constexpr int32_t MUL_L4_TYPE = 17765;            // type code, file type and fso tag
constexpr int32_t MUL_L4_OBJECT_HEADER = 106;     // first word of the body
constexpr uint32_t MUL_L4_POOL_BLOCK = 10000;     // block size of the pool
constexpr uint32_t MUL_L4_FIRST_CAPACITY = 10;    // an automaton of capacity 0 grows to this
constexpr uint32_t MUL_L4_MAX_BANDS = 65536;      // readers refuse more bands than this

// A transition: its cell holds the letters of bands 0 .. n-1, then the arrival state.
struct mul_l4_node {
    uint32_t *cell;
    mul_l4_node *next;   // null at the end of the state's list
};

struct mul_l4_state {
    int32_t type;          // 0 not final
    mul_l4_node *trans;    // first node, or null
};

struct mul_l4 {
    uint32_t count;             // uses held; 0 on creation
    int32_t owner;              // owner tag; 0: wrapping in a record takes a use
    uint32_t nb_trans;          // cells in all lists
    uint32_t nb_bands;          // fixed at creation
    alph_o **alph;              // one per band, null when unset; a use held on each
    struct props *props;        // nb_bands bands, owned
    uint32_t nb_states;         // states 0 .. nb_states - 1
    mul_l4_state **state;       // capacity pointers into state_block
    uint32_t capacity;
    plmr *pool;                 // nodes, cells and rho nodes
    l_list ***rho;              // per band, capacity heads
    mul_l4_state *state_block;  // the records the table points into (one block, owned)
};

// Life cycle. Constructors give null after their error or when memory ran out.
mul_l4 *init_mul_l4(uint32_t capacity, uint32_t nb_bands);
void rm_mul_l4(mul_l4 *m, int32_t owner);   // one use; a wrong owner changes nothing
void free_mul_l4(mul_l4 *m);                // everything, whatever the count; null passes
void clear_mul_l4(mul_l4 *m);               // no state, no cell; capacity and alphabets kept

// Editing. State numbers and bands are trusted.
uint32_t add_state_mul_l4(mul_l4 *m);   // the new state count, or 0 when memory ran out
// Grows the state tables to capacity; below the state count it is refused, at or below the
// current capacity nothing changes. 1, or 0 after an error.
int adjust_to_size_mul_l4(mul_l4 *m, uint32_t capacity);
// Inserts the cell after every cell of s whose letters are not greater; an identical cell
// (letters and arrival) already there is answered instead. The node, or null without memory.
mul_l4_node *add_tr_mul_l4_ordered(mul_l4 *m, uint32_t s, const uint32_t *letters, uint32_t target);
// Letters band by band, unsigned: -1, 0 or 1 after the first band that differs.
int cell_mul_l4_cmp(const uint32_t *a, const uint32_t *b, uint32_t n);
void order_transitions_mul_l4(mul_l4 *m);   // every list sorted again by letters
// Adds letter to the rho list of (s, b) unless present; 1, or 0 without memory.
int add_rho_mul_l4(mul_l4 *m, uint32_t s, uint32_t b, uint32_t letter);
inline l_list *rho_mul_l4(const mul_l4 *m, uint32_t s, uint32_t b) { return m->rho[b][s]; }

// Old-interface handles: 8-byte units of the pool's blocks counted from 1 in chain order,
// so a handle stays valid until the automaton is cleared. 0 names no node.
uint32_t handle_of_node_mul_l4(const mul_l4 *m, const mul_l4_node *node);
mul_l4_node *node_of_handle_mul_l4(const mul_l4 *m, uint32_t h);   // null for 0 or a handle past the pool

// Checks.
int is_det_mul_l4(const mul_l4 *m, uint32_t *bad);            // 1, or 0 with the first state of two equal letter cells
int is_trans_ordered_mul_l4(const mul_l4 *m, uint32_t *bad);  // 1, or 0 with the first unordered state
int is_trans_ordered_at_state_mul_l4(const mul_l4 *m, uint32_t s);
uint64_t mem_mul_l4(const mul_l4 *m);

// Files. Body (little-endian int32 words):
//   106, 17765
//   transition count, band count n, state count, capacity
//   n alphabet records (an alphabet shared by bands is stored once per stream)
//   props
//   per state: type; per band its rho list (count, letters front to back); cell count m;
//              m cells of n + 1 words (letters of bands 0 .. n-1, arrival state)
// The writer gives a band without alphabet a new integer alphabet, which the automaton
// keeps. 1, or 0 on a write error.
int write_mul_l4(FILE *file, mul_l4 *m);
// A new automaton, lists sorted and repeated cells dropped, or null after "Incorrect
// object type\n", the truncation error or a corruption error (a count the body cannot
// hold, an arrival state outside the automaton, a band count out of bounds).
mul_l4 *read_mul_l4(FILE *file);
mul_l4 *read_mul_l4_compress(FILE *file);   // the same, dictionaries stored compressed

// Memory image (native words, every part at a multiple of 8):
//   the record from a zeroed copy: count, owner, nb_trans (cells counted), nb_bands,
//     nb_states, capacity nb_states + 1; alph, props and state hold places, the rest 0
//   alph: n places, then each band's alphabet image (null place: no alphabet)
//   props: its image
//   state: one block of uint32 words
//     nb_states state types
//     nb_states + 1 cell starts (the cells of state s are [start s, start s + 1))
//     nb_trans cells of n + 1 words (letters of bands 0 .. n-1, arrival state)
//     n × nb_states + 1 rho starts (band b of state s at b × nb_states + s), then the letters
// Lists cannot point into a read-only mapping, so relocation rebuilds them; the image is
// the automaton's content, not its pool. An alphabet without an image is refused by its
// own error, so the sizes never count a hole.
uint64_t mem_image_mul_l4(const mul_l4 *m);                    // image bytes; 0 after an alphabet's error
uint64_t serialize_mul_l4(void *buffer, const mul_l4 *m);      // buffer of mem_image_mul_l4 bytes; bytes used
uint64_t serialize_to_file_mul_l4(FILE *file, const mul_l4 *m);   // places as file positions; 0 on failure
// The automaton of the image, every list checked (starts in order and within the cells,
// arrivals below the state count, alphabets and props of n bands). Without a pool: a new
// heap automaton like a read one (owner 0), freed by rm_mul_l4. With one: every record
// from pool, owner -1, for reading only (no edit: its tables are the pool's); releasing it
// frees nothing. Null after "%s: corrupt image\n", a part's refusal, or without memory.
mul_l4 *offset_pointers_mul_l4_with_plmr(const void *image, const image_extent *extent, plmr *pool);
