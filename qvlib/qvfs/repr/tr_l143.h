// tr_l143: the editable two-band transducer (type, file type and fso tag 154, display name
// TR_L143). Band 0 carries byte letters, band 1 32-bit letters of the output alphabet the
// record names. Each state has a type, a list of cells kept sorted by (input, output) and
// per band a rho list of final outputs; cells and rho nodes come from one pool. Targets
// take 24 bits. Its fso slots are in tr_l143_fso.h; the cell node is at_l13.h's; its memory
// image in tr_l143_image.cpp.
// No locks: one thread edits a transducer; several may read one that nobody edits.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvfs/repr/at_l13.h"

struct image_extent;
struct props;
struct plmr;
struct l_list;
struct alph_o;
struct alp_dic_d143;

constexpr int32_t TR_L143_TYPE = 154;                   // type code, file type and fso tag
constexpr int32_t TR_L143_OBJECT_HEADER = 106;          // first word of the body
constexpr uint32_t TR_L143_MAX_TARGET = 16777215;       // 2^24 - 1: cells hold 24-bit targets
constexpr uint32_t MAX_TR_L143_STATES = 0x7FFFFF9Bu;    // the state table never grows past this
constexpr uint32_t TR_L143_FIRST_TABLE = 10;            // slots given to a table of none
constexpr uint32_t TR_L143_CELL_POOL_BLOCK = 10000;
constexpr uint32_t TR_L143_END_MARK = 100000001;        // ends a state's cells in the body
constexpr uint32_t TR_L143_TERMINAL = 5;                // the terminal type this representation writes
constexpr uint32_t TR_L143_BANDS = 2;

// Output-alphabet kinds (the kind word of the record and of the body).
constexpr uint32_t TR_L143_OUT_BYTES = 72923;           // the default
constexpr uint32_t TR_L143_OUT_INTEGERS = 77927;
constexpr uint32_t TR_L143_OUT_DICTIONARY = 9977;       // alp_dic_d143
constexpr uint32_t TR_L143_OUT_ALPH_O = 8533;           // a general alphabet object

struct tr_l143_state {
    uint32_t type;          // 0 not terminal; any other value terminal
    tr_l143_cell *trans;    // first cell, or null
};

struct tr_l143 {
    uint32_t count;                 // holders; 0 on creation
    int32_t owner;                  // owning thread tag; 0 = unowned
    struct props *props;            // two bands, owned
    uint32_t nb_states;             // states 0 .. nb_states - 1; 0 is initial
    uint32_t nb_trans;              // cells, kept by every insertion and deletion
    tr_l143_state **state;          // size_tab pointers into state_block
    uint32_t size_tab;              // capacity; one slot always stays free after growth
    plmr *cell_pool;                // cells and rho nodes; cleared at once
    l_list **rho[TR_L143_BANDS];    // per band, size_tab list heads
    uint32_t output_kind;           // TR_L143_OUT_*
    alph_o *out_alph;               // kind 8533: the output alphabet (one use held), else null
    alp_dic_d143 *dic_alph;         // kind 9977: the dictionary alphabet; not built, always null
    tr_l143_state *state_block;     // the entries the table points into (one block, owned)
};

// Life cycle. Constructors give null after their error or when memory ran out.
tr_l143 *init_tr_l143(uint32_t n);   // room for n states, none made, output kind 72923
// Null when share is 0; else an empty transducer with model's capacity, a copy of its props,
// its output kind and its output alphabet (one more use of it).
tr_l143 *init_tr_l143_from_model(const tr_l143 *model, int share);
void rm_tr_l143(tr_l143 *tr, int32_t owner);   // one use; a wrong owner changes nothing
void free_tr_l143(tr_l143 *tr);                // everything, whatever the count; null passes
void clear_tr_l143(tr_l143 *tr);               // no state, no cell; capacity and alphabets kept

// Editing. State numbers are trusted.
// The new number of states (the new state is the old count), or 0 after an error.
uint32_t add_state_tr_l143(tr_l143 *tr);
void adjust_to_size_trl143(tr_l143 *tr, uint32_t n);   // grows the table to n slots when below
// Inserts (input, output) -> target in order after the run of equal letters; the new cell,
// the existing equal cell, or null without memory or after "Target state %u does not fit
// in the 24 bits of a TR_L143 transition (at most 16777215).\n".
tr_l143_cell *add_tr_trl143_ordered(tr_l143 *tr, uint32_t s, uint32_t input, uint32_t output, uint32_t target);
// 1 when target fits a cell's 24 bits, else 0 after the error above.
int target_fits_tr_l143(uint32_t target);
int trans_ordered_at_state_tr_l143(const tr_l143 *tr, uint32_t s);   // 1 when sorted
int are_trans_ordered_tr_l143(const tr_l143 *tr);                   // 1 when every state is
inline uint32_t get_type_tr_l143(const tr_l143 *tr, uint32_t s) { return tr->state[s]->type; }
inline void set_type_tr_l143(tr_l143 *tr, uint32_t s, uint32_t type) { tr->state[s]->type = type; }
inline tr_l143_cell *first_cell_tr_l143(const tr_l143 *tr, uint32_t s) { return tr->state[s]->trans; }
// Adds letter to the rho list of s on band (0 or 1) unless present; new letters go first.
// 1, or 0 without memory or for another band.
int add_rho_tr_l143(tr_l143 *tr, uint32_t s, uint32_t band, uint32_t letter);

// Body layout (little-endian int32 words):
//   106, 154                     object header (only the type word is checked)
//   props                        its own stream form, 106, 89 first
//   nb_states, nb_trans, capacity
//   per state: type; per cell in list order its packed word and output; 100000001;
//              the band-0 rho list, the band-1 rho list (count, letters in list order)
//   output kind
//   kind 8533: the alphabet record (write_alph_o: once per stream through file cookies)
// write_tr_l143: 1, or 0 on a write error or when the transducer cannot be stored: a cell
// whose packed word equals the end mark, or an output kind whose alphabet is missing
// (refused before the first byte).
int write_tr_l143(FILE *file, const tr_l143 *tr);
// A new transducer from a body, or null after "Incorrect object type\n", the truncation
// error or a corruption error (a count the body cannot hold, a target past the states). The
// table gets max(capacity, states + 1) slots, the capacity bounded by what the states justify.
tr_l143 *read_tr_l143(FILE *file);

// Display: level 0 everything, 1 counts and states, 2 counts, 3 props.
void display_tr_l143(FILE *file, const tr_l143 *tr, int level);
void display_tr_l143_std(const tr_l143 *tr);   // level 1 on standard output

uint64_t mem_tr_l143(const tr_l143 *tr);         // bytes held
int assert_specific_tr_l143(const tr_l143 *tr);  // props and output alphabet checked; 1

// Memory image (native words, every part at a multiple of 8):
//   the record from a zeroed copy: count, owner, nb_states, nb_trans (cells counted),
//     size_tab nb_states + 1, output_kind; props, out_alph and state hold places, the rest 0
//   props: its image;  out_alph: its alphabet image, when it has one
//   state: one block of uint32 words
//     nb_states state types
//     nb_states + 1 cell starts (the cells of state s are [start s, start s + 1))
//     nb_trans cells of 3 words: input byte, output, target
//     2 × nb_states + 1 rho starts (band b of state s at b × nb_states + s), then the letters
// Lists cannot point into a read-only mapping, so relocation rebuilds them. An output
// alphabet without an image is refused by its own error, so the sizes never count a hole.
uint64_t mem_image_tr_l143(const tr_l143 *tr);                    // image bytes; 0 after the alphabet's error
uint64_t serialize_tr_l143(void *buffer, const tr_l143 *tr);      // buffer of mem_image_tr_l143 bytes; bytes used
uint64_t serialize_to_file_tr_l143(FILE *file, const tr_l143 *tr);   // places as file positions; 0 on failure
// The transducer of the image, every list checked (starts in order and within the cells,
// inputs below 256, targets below the state count, props of two bands, an alphabet object
// where the output kind names one). Without a pool: a new heap transducer like a read one
// (owner 0), freed by rm_tr_l143. With one: every record from pool, owner -1, for reading
// only (no edit: its tables are the pool's); releasing it frees nothing. Null after
// "%s: corrupt image\n", a part's refusal, or without memory.
tr_l143 *offset_pointers_tr_l143_with_plmr(const void *image, const image_extent *extent, plmr *pool);
