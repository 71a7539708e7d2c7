// at_lt12: an editable one-band automaton with byte labels and 16-bit state numbers whose
// states carry a typed value (a byte, a 16-bit number, an int32 or a float); file type and
// fso tag 20394. Spellers and compound decoders use it as a scratch lattice of candidate
// words with scores: they add states and transitions, give final states values, sort the
// transitions, enumerate the words, clear it and reuse it.
//
// The transitions of a state lie in one or more blocks of cells; a block ends with a
// terminator cell whose label is the separator and whose target is the index of the
// state's next block (0: none). Targets and links are 16 bits wide: a transition to a
// state past 65,535, a link to a cell past 65,535 and a state past 65,536 are refused with
// an error instead of being cut to 16 bits.
#pragma once

#include <cstdint>
#include <cstdio>

struct at_l13;
struct d_string;
struct fso;
struct props;

constexpr int32_t AT_LT12_TYPE = 20394;
constexpr uint32_t AT_LT12_MAX_STATES = 65536;   // state numbers fit in 16 bits
constexpr uint32_t AT_LT12_MAX_LINK = 65535;     // a block link names a cell up to this

// How state types are stored.
constexpr uint32_t AT_LT12_BYTE_TYPES = 0;    // one byte per state; setStateType does nothing
constexpr uint32_t AT_LT12_SHORT_TYPES = 1;   // the uint16 index is the type; setStateType does nothing
constexpr uint32_t AT_LT12_LONG_TYPES = 2;    // the index names an int32 slot
constexpr uint32_t AT_LT12_FLOAT_TYPES = 3;   // the index names a float slot; types are its bit pattern

struct at_lt12 {
    uint32_t count;             // use count
    int32_t owner;              // owner tag
    uint32_t nb_states;
    uint32_t nb_transitions;
    struct props *props;        // one band, owned
    uint32_t *first_cell;       // per state, its first cell (0: no transition)
    uint32_t state_capacity;    // entries of first_cell
    uint32_t last_state;        // the state whose block ends the cells (QV_NONE: none yet)
    uint32_t next_cell;         // the terminator that ends the last block; cell 0 is never used
    uint8_t *labels;            // per cell
    uint8_t separator;          // the terminators' label; never stored as a transition
    uint16_t *targets;          // per cell: the target, or a terminator's link
    uint32_t cell_capacity;     // entries of labels and targets
    uint32_t type_kind;         // AT_LT12_*_TYPES
    uint16_t *type_index;       // kinds 1 to 3
    uint32_t type_index_capacity;
    uint32_t next_value;        // next free value slot; slot 0 stands for type 0
    int32_t *long_values;       // kind 2
    uint32_t long_capacity;
    float *float_values;        // kind 3
    uint32_t float_capacity;
    uint8_t *byte_types;        // kind 0
    uint32_t byte_capacity;
};

// Construction and editing. init_at_lt12 gives null when no memory; another kind than 0 to
// 3 prints "Unknown type.\n" on standard error and gives an automaton without type tables.
at_lt12 *init_at_lt12(uint32_t kind);
// The new number of states; 0 after "AT_LT12 holds at most %u states\n" or when no memory.
uint32_t add_state_at_lt12(at_lt12 *a);
// Appends a transition; a label equal to the separator is ignored. Refused with an error
// (nothing changes) for a state or target that does not exist or does not fit in 16 bits
// ("AT_LT12 transition %u -> %u: no such state\n", "AT_LT12 target %u does not fit in
// 16 bits\n") and for a block link past cell 65,535 ("AT_LT12 block link %u does not fit
// in 16 bits\n"). 1 when added or ignored, 0 when refused or no memory.
int add_tr_at_lt12(at_lt12 *a, uint32_t state, uint8_t label, uint32_t target);
void set_long_type_at_lt12(at_lt12 *a, uint32_t state, int32_t value);
void set_float_type_at_lt12(at_lt12 *a, uint32_t state, float value);
uint32_t state_type_at_lt12(const at_lt12 *a, uint32_t state);   // as the fso's stateType
// Sorts the first block of every state by label (unsigned bytes, ascending).
void order_transitions_at_lt12(at_lt12 *a);
int compare_fake_cell_at_lt12(const void *x, const void *y);
void clear_at_lt12(at_lt12 *a);
// Below two uses a goes whatever the owner; otherwise the count drops when owner matches.
void rm_at_lt12(at_lt12 *a, int32_t owner);
uint64_t mem_at_lt12(const at_lt12 *a);
// The next transition cell after cell in its state's chain (links followed), 0 when none.
uint32_t next_cell_in_chain_at_lt12(const at_lt12 *a, uint32_t cell);

// Path enumeration: a word before its extensions, siblings in cell order.
struct path_at_lt12 {
    uint16_t *states;     // source state of each step
    uint32_t *cells;      // cell taken at each step
    char *letters;        // NUL-terminated
    uint32_t length;
    uint32_t capacity;
};
path_at_lt12 *init_path_at_lt12(uint32_t capacity);
void clear_path_at_lt12(path_at_lt12 *p);
void free_path_at_lt12(path_at_lt12 *p);
uint64_t mem_path_at_lt12(const path_at_lt12 *p);
int adapt_size_path_at_lt12(path_at_lt12 *p, uint32_t needed);   // 1, or 0 when no memory
// The end state's type, or QV_NONE when the word ends in a state that is not final or the
// enumeration is over; end, when given, gets the end state.
uint32_t first_path_at_lt12(path_at_lt12 *p, const at_lt12 *a, uint32_t start, uint32_t *end);
uint32_t next_path_at_lt12(path_at_lt12 *p, const at_lt12 *a);
void dsprint_path_at_lt12(d_string *s, const path_at_lt12 *p, const at_lt12 *a);
void display_path_at_lt12(FILE *file, const at_lt12 *a);
int is_path_in_at_lt12(const path_at_lt12 *p, const at_lt12 *a);   // 1 when it holds, else 0 after its error

// Files. Body (little-endian): 20394, nb_states, nb_transitions, props record,
// state_capacity and the first_cell words, last_state, next_cell, separator (a byte),
// cell_capacity, the labels bytes, the targets (uint16), type_kind, then by kind:
// 0: n, n bytes; 1: n, n uint16; 2: n, n uint16, next_value, m, m int32; 3: the same with
// m IEEE singles.
int write_at_lt12(FILE *file, const at_lt12 *a);   // 1, or 0 on a write error
// A new automaton (use count 0, owner 0), or null after "Incorrect object type (%u)\n", the
// truncation error or "Corrupt AT_LT12 automaton: %s\n" (a table walks would leave).
at_lt12 *read_at_lt12(FILE *file);
int save_at_lt12(const char *path, const at_lt12 *a);   // header 106, 20394, then the body; 1 or 0
at_lt12 *load_at_lt12(const char *path);

// Conversions. at_l13_to_at_lt12 gives null after "AT_LT12 holds at most %u states\n" for
// a larger AT_L13 (or when no memory).
at_lt12 *at_l13_to_at_lt12(const at_l13 *l13);
at_l13 *at_lt12_to_at_l13(at_lt12 *a);
fso *at_lt12_to_fsobject(at_lt12 *a);
fso *init_fso_at_lt12();   // empty record (its read slot reads a body)

void display_at_lt12(FILE *file, at_lt12 *a);
void display_at_lt12_std(at_lt12 *a);
int assert_struct_at_lt12(at_lt12 *a);          // 1
int assert_specific_at_lt12(const at_lt12 *a);  // 1
