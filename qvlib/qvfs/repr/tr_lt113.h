// tr_lt113: the read-only byte-table transducer, two bands of byte letters stored as one
// byte string. A state is the offset of its run: the byte 255 when it is terminal, five
// bytes per transition (input letter, output letter, target offset in three bytes, low
// first), then the byte 254. Applied to strings with any amount of non-determinism
// (paths followed side by side in an applier) and intersected with automata. Type, file
// type and fso tag 29. Loaded ones are shared between threads; an applier is one caller's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct at_l13;
struct fso;
struct image_extent;
struct plmr;
struct props;
struct slp;
struct tr_l143;

constexpr int32_t TR_LT113_TYPE = 29;
constexpr uint8_t TR_LT113_TERMINAL = 255;           // opens the run of a terminal state
constexpr uint8_t TR_LT113_END = 254;                // ends every run
constexpr uint32_t TR_LT113_TRANSITION_BYTES = 5;
constexpr uint32_t TR_LT113_MAX_OFFSET = 16777215;   // targets take three bytes
constexpr uint32_t TR_LT113_MAX_WIDTH = 256;         // an applier's positions and lengths are bytes
constexpr uint32_t TR_LT113_FILE_PATHS = 100;        // the applier of apply_tr_lt113_to_file
constexpr uint32_t TR_LT113_FILE_WIDTH = 100;

// The record, in the order of its memory image (40 bytes, pointers 8 bytes).
struct tr_lt113 {
    uint32_t count;          // holders
    int32_t owner;           // owner tag; -1 over a mapped image
    struct props *props;     // two bands
    uint32_t nb_states;
    uint32_t nb_trans;
    uint8_t *table;          // the runs, state 0 first
    uint32_t len;            // bytes in the table
    uint32_t in_region;      // 1: a relocated record taken from a region (0 in images)
};
static_assert(sizeof(tr_lt113) == 40);
static_assert(offsetof(tr_lt113, table) == 24);

// Life cycle. A record with props of two bands, counts 0 and a zeroed table of size bytes
// (len 0 until filled); null without memory.
tr_lt113 *init_tr_lt113(uint32_t size);
// Below 2 uses frees props, table and record (over a mapped image only the relocated
// records); otherwise the count drops when owner matches.
void rm_tr_lt113(tr_lt113 *tr, int32_t owner);

// Compiles a TR_L143 (a pruned copy unless its props say pruned and accessible); output
// letters keep their low byte. Null, with nothing made, after "Conflict at state %d with
// END_TRANSI_TR_LT113.\n" or "Conflict at state %d with IS_TERMINAL_TR_LT113.\n" (an input
// letter 254 or 255, which a run cannot tell from its markers), "Unable to do 3-byte
// tr_lt113 conversion\n" (a run past the three-byte offsets), or without memory.
tr_lt113 *tr_l143_2_tr_lt113(tr_l143 *tr);

// The three-byte target offset of the transition at t (its five bytes).
inline uint32_t cel_d_tr_lt113(const uint8_t *t)
{
    return uint32_t{t[2]} | uint32_t{t[3]} << 8 | uint32_t{t[4]} << 16;
}

// File form: 106, 29 (write_file_type); props (write_props); int32 nb_states; int32 len;
// len bytes.
int write_tr_lt113(FILE *file, const tr_lt113 *tr);   // 1, or 0 on a write error
// A new record, or null after "Incorrect object type\n", the truncation error or "Corrupt
// TR_LT113 transducer: %s\n" (runs that do not parse, a target that is no run, a state
// count that is not the runs'). The transitions are counted.
tr_lt113 *read_tr_lt113(FILE *file);

// Display: "Transducer of type TR_L113\n", the props, the counts, then per state
// "[offset,5]:" or "[offset,0]:" and "-%c,%c->%d," per transition.
void display_tr_lt113(FILE *file, const tr_lt113 *tr);
void display_state_tr_lt113(FILE *file, const tr_lt113 *tr, uint32_t offset);

// Applier: room for paths simultaneous paths with output buffers of width bytes (the NUL
// included). Null after "The applier of a TR_LT113 needs 1 path or more and a width from 2
// to 256 (%u paths, width %u)\n" or without memory.
struct apply_tr_lt113 {
    uint32_t paths;
    uint32_t width;
    uint32_t *state;       // per path: the offset of its state
    uint32_t *position;    // input position
    uint32_t *length;      // output length
    uint32_t *epsilons;    // letters read as epsilon since the last real one (ends epsilon cycles)
    uint8_t *active;
    uint8_t *accepted;
    char **outputs;        // per path: width bytes
    uint32_t *current;     // path numbers of this step and of the next
    uint32_t *next;
};
apply_tr_lt113 *alloc_apply_tr_lt113(uint32_t paths, uint32_t width);
void free_apply_tr_lt113(apply_tr_lt113 **applier);   // *applier becomes null
// Every output of the string (ended by NUL, line feed or carriage return). band 1 reads input
// letters and writes output letters, band 2 the other way round, any other band reads
// output letters and writes nothing; the band-0 epsilon letter of the props is read and
// written as nothing. The outputs are the applier's first buffers (*outputs gets the
// buffer array); their number. A path whose input passes width - 2 letters or whose
// output would not fit its buffer is dropped, as is one that reads more epsilon letters in
// a row than its width; a continuation that finds no free path is given up.
uint32_t apply_tr_lt113_buff(char ***outputs, const char *string, const tr_lt113 *tr, apply_tr_lt113 *applier,
                             uint32_t band, int mode);
// Each line of in (up to 9,999 bytes, end of line removed) through an applier of 100 paths
// of 100 bytes: "OUT\n" without output, else one line per output, "%s,%s\n" (line, output)
// when flag is set, else "%s\n". 1, or 0 on a write error or without memory.
int apply_tr_lt113_to_file(FILE *out, FILE *in, const tr_lt113 *tr, uint32_t band, int flag);

// The TR_L143 of the automaton's language through the transducer: pairs (automaton state,
// run offset) numbered in order of first insertion from (0, 0) are result's states; a pair
// of a terminal state and a terminal run has type 5. 1 when such a pair was reached, else
// 0. pairs (cleared first) numbers the pairs; the first form makes its own.
int inter_apply_tr_lt113_at_l13_tr_l143(tr_l143 *result, const tr_lt113 *tr, const at_l13 *automaton);
int inter_apply_tr_lt113_at_l13_tr_l143_B(tr_l143 *result, const tr_lt113 *tr, const at_l13 *automaton, slp *pairs);

// Memory image: the 40-byte record, the props image and the table, each at a multiple of 8.
uint64_t mem_tr_lt113(const tr_lt113 *tr);
uint64_t serialize_tr_lt113(void *buffer, const tr_lt113 *tr);
uint64_t serialize_to_file_tr_lt113(FILE *file, const tr_lt113 *tr);   // bytes written, 0 on failure
// A new record (from pool when given; owner -1) over the image's table, checked as the
// reader checks it; null after "%s: corrupt image\n" or without memory.
tr_lt113 *offset_pointers_tr_lt113_with_plmr(const void *image, const image_extent *extent, plmr *pool);
tr_lt113 *offset_pointers_tr_lt113(const void *image, const image_extent *extent);

// The runs parse: every run lies in the table, targets name runs and nb_states is their
// number. Null when they do; else what is wrong, in detail. *transitions, when given,
// gets the number of transitions.
const char *table_fault_tr_lt113(const tr_lt113 *tr, char *detail, size_t size, uint32_t *transitions);
