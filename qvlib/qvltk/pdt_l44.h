// pdt_l44: the pushdown transducer over 32-bit letters (type and file type 123127): a
// four-band automaton whose bands are the input letter, the output letter, the letter popped
// from a stack and the letter pushed onto it. Applied to one-band AT_L44 automata, its
// product over the reachable stack configurations is the automaton of outputs; the fixed
// point reapplies it to its own output until a pass stays in the start state. Its fso slots
// and the application are in pdt_l44_fso.h and pdt_l44_apply.h.
// No locks: one thread edits a transducer; several may apply one that nobody edits.
#pragma once

#include <cstdint>
#include <cstdio>

struct alph_o;
struct plmr;
struct props;

constexpr int32_t PDT_L44_TYPE = 123127;          // type code, file type and fso tag
constexpr int32_t PDT_L44_OBJECT_HEADER = 106;     // first word of the file form
constexpr uint32_t PDT_L44_BANDS = 4;              // input, output, pop, push
constexpr uint32_t PDT_L44_POOL_BLOCK = 10000;     // block size of the cell pool
constexpr uint32_t PDT_L44_FIRST_CAPACITY = 10;    // what an empty state table grows to first
constexpr uint32_t PDT_L44_NO_LETTER = 100000000;  // an unset stack bottom, an absent alphabet (QV_NONE)
constexpr uint32_t PDT_L44_END_MARK = 100000001;   // ends a state's cells in the file form
constexpr uint32_t PDT_L44_SAME_BANDS = 3;         // band entries 0, 1, 2 name an earlier band's alphabet
constexpr uint32_t PDT_L44_FINAL = 5;              // the type the constructions give final states

// One transition; letters in band order, so that the four compare as one key.
struct pdt_l44_cell {
    uint32_t target;
    uint32_t input;
    uint32_t output;
    uint32_t pop;
    uint32_t push;
    pdt_l44_cell *next;   // null at the end of the state's list
};

struct pdt_l44_state {
    pdt_l44_cell *cells;   // first cell, or null; ascending (input, output, pop, push)
    uint32_t type;         // 0 not final
};

struct pdt_l44 {
    uint32_t count;            // uses held; 0 after creation
    int32_t owner;             // owner tag compared by rm_pdt_l44
    alph_o **alph;             // 4 band alphabets, null when unset; one use held per band
    struct props *props;       // 4 bands, owned
    uint32_t stack_bottom;     // band 2's letter that forms the initial stack; PDT_L44_NO_LETTER when unset
    uint32_t nb_states;        // states 0 .. nb_states - 1; 0 is the start state
    uint32_t nb_trans;         // cells in all states
    pdt_l44_state **states;    // capacity pointers into state_block
    uint32_t capacity;
    plmr *pool;                // every cell
    pdt_l44_state *state_block;   // the records the table points into (one block, owned)
};

// Life cycle. Constructors give null when memory ran out (reported by the allocator).
// Room for size states, none in use, props for 4 bands, four null alphabets, no bottom.
pdt_l44 *init_pdt_l44(uint32_t size);
// Props cleared, every used state non-final without cells, pool cleared, both counts 0.
void clear_pdt_l44(pdt_l44 *t);
void free_pdt_l44(pdt_l44 *t);                // everything, one use of each band alphabet; null passes
void rm_pdt_l44(pdt_l44 *t, int32_t owner);   // one use; a wrong owner changes nothing

// Editing. State numbers are trusted.
// The new number of states (the new state is the last), or 0 when the table could not grow.
uint32_t add_state_pdt_l44(pdt_l44 *t);
// Moves the states into a table of n entries; nothing when it has n already, refused with an
// error below the states in use. 1, or 0.
int adjust_to_size_pdt_l44(pdt_l44 *t, uint32_t n);
// Inserts after every cell of state whose four letters are not greater (unsigned); an equal
// cell with the same target is answered instead and not counted. Null without memory.
pdt_l44_cell *add_tr_pdt_l44_ordered(pdt_l44 *t, uint32_t state, uint32_t input, uint32_t output, uint32_t pop,
                                     uint32_t push, uint32_t target);
// Positive when the cell's letters are greater, negative when smaller, 0 when equal.
int cell_pdt_l44_cmp(const pdt_l44_cell *cell, uint32_t input, uint32_t output, uint32_t pop, uint32_t push);
// Band b's alphabet becomes a (a use taken when its owner is 0; the old one given back).
void set_alph_pdt_l44(pdt_l44 *t, uint32_t b, alph_o *a);
// Makes band b's alphabet one with alphabet (unify_alph_o_for_fso over a temporary record).
// 1, or 0 when they cannot agree.
int unify_alph_pdt_l44(pdt_l44 *t, alph_o *alphabet, uint32_t band);

// Files. Form (little-endian int32 words):
//   106, 123127; props; nb_states, nb_trans, size of the state table;
//   100000000, or 8533 then per band: 100000000 absent, 0/1/2 the alphabet of that earlier
//   band (the lowest), or 8533 and the alphabet as write_alph_o writes it (band 0: 8533 and
//   the alphabet, or 100000000);
//   per state: type, then input, output, pop, push, target per cell, then 100000001;
//   the stack bottom letter.
int write_pdt_l44(FILE *file, const pdt_l44 *t);   // 1, or 0 on a write error or an unstorable letter
// A new record, or null after "The file is of incorrect type.", the truncation error or a
// corruption error.
pdt_l44 *read_pdt_l44(FILE *file);

// Output. mode 0 everything, 1 counts and states, 2 counts, 3 props.
void display_pdt_l44(FILE *file, const pdt_l44 *t, int mode);

// Conversions.
struct fso;
// A new record over the states and transitions of a four-band f: alphabets (no use taken
// from f's, one of the record's own), epsilon and default letters copied; the stack bottom is
// the letter of text bottom in band 2's alphabet (added when absent). Null after "The input
// object should be of dimension 4" or when band 2 has no alphabet.
pdt_l44 *fso_to_pdt_l44(fso *f, const char *bottom);
// Turns the transducer of L into one of A* L A*, applied repeatedly. 1, or 0 after "The
// object doesnt have a default symbol in all dimensions\n" (nothing changed).
int ext_Astar_L_Astar_pdt_l44(pdt_l44 *t);
