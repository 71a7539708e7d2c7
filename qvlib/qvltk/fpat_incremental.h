// fpat_incremental: the occurrences of a phrase matcher's entries handed out one at a time,
// so a caller can stop early and a long input is never copied whole. With a tokenizer the
// word string is built only as far as matching needs, in a ring buffer of fixed size.
// The state belongs to one caller and one thread; the matcher stays shared and read-only.
// Only ordinary matchers (no union, no word dictionary); default letters and anchors play
// no part here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qvltk/fpat_scan.h"

struct d_string;
struct dl_tab;
struct fpat;
struct token;

// Told (start, end) of a token that does not fit the ring, or (dropped, length) of the ring
// when a backward scan reaches bytes that left it.
using fpat_state_callback = void (*)(uint32_t first, uint32_t second, void *data);

constexpr size_t FPAT_STATE_RING_SIZE = 1024;   // ring bytes of a new state

struct fpat_state {
    fpat *matcher;               // the matcher being run, borrowed
    const char *input;           // the input text (NUL-terminated), borrowed
    struct token *token;         // filled by the matcher's tokenizer, or null
    int32_t match_start;         // the last occurrence: first byte
    int32_t match_end;           // and last byte (inclusive)
    int32_t sum;                 // reversed transducer's output sum at the last occurrence
    uint32_t pos;                // the byte that ended the last occurrence, or the next to read
    int32_t fstate;              // forward automaton state
    int32_t back_pos;            // where an unfinished backward scan resumes
    int32_t rstate;              // reversed automaton state of that scan
    int32_t match_info;          // information number of the last occurrence
    int32_t in_backward;         // 1 while a backward scan may have more occurrences
    fpat_any_view fwd_iter;      // walkers of the forward and reversed automata, taken per input
    fpat_any_view rev_iter;
    size_t ring_size;            // ring capacity in bytes
    uint32_t ring_dropped;       // bytes that left the ring: absolute position of its oldest
    uint32_t ring_len;           // bytes written: absolute position of the next
    d_string *ring;              // absolute position p at p modulo ring_size
    dl_tab *ring_pos;            // per ring byte its text offset; 0 for separators
    int32_t case_insensitive;    // bytes are lowered with tolower before matching
    int32_t warnings;            // the default callbacks report only when set
    fpat_state_callback token_cb;
    void *token_cb_data;
    fpat_state_callback match_cb;
    void *match_cb_data;
    int32_t tokens_done;         // the tokenizer has given its last token
};

// Life cycle. init: ring of 1024, warnings on, the default callbacks pointing at the new
// state; null when memory ran out.
fpat_state *init_fpat_state();
void free_fpat_state(fpat_state *state);   // null passes
// Ends an input: walkers and token given back, every field 0 but the ring, its size, the
// warnings switch and the callbacks.
void clear_fpat_state(fpat_state *state);
// The destination continues where the source is, independently: its own token and walkers,
// a copy of the ring. Callbacks are copied, except that a default callback reporting to the
// source reports to the destination (the source may go first). 1, or 0 when memory ran out
// (the destination is then cleared).
int copy_fpat_state(fpat_state *destination, const fpat_state *source);
// Resizes and empties the ring (size at least 1); call it before first_match_inc_fpat. 1, or
// 0 when memory ran out (the ring is kept as it was).
int set_ringbuffer_size_fpat_state(fpat_state *state, size_t size);
// A null callback is never called.
void set_oversize_token_callback_fpat_state(fpat_state *state, fpat_state_callback callback, void *data);
void set_oversize_match_callback_fpat_state(fpat_state *state, fpat_state_callback callback, void *data);
void set_warnings_fpat_state(fpat_state *state, int32_t warnings);

// Matching. 1 with an occurrence, 0 when there is none (more); at the end of an input the
// walkers and token are given back, so the matcher need only outlive the inputs in course.
// first_match_inc_fpat gives 0 for a union, a word-dictionary matcher or one without
// automata.
int first_match_inc_fpat(fpat_state *state, fpat *matcher, const char *text);
int next_match_inc_fpat(fpat_state *state);
void get_match_fpat_state(int32_t *start, int32_t *end, int32_t *info, const fpat_state *state);
int get_match_info_fpat_state(int32_t *info, int32_t ignored, const fpat_state *state);   // 1

// Appends the current token to the ring, each byte with its text offset, then a separator.
void add_token_to_ring_buffer(fpat_state *state);

// The default callbacks; data is the state. With its warnings set they raise code 1 with
// "Token too large for ring buffer [%u-%u]\n" and "Attempting to match an item larger than
// the ring buffer [%u-%u]\n".
void default_oversize_token_cb(uint32_t start, uint32_t end, void *state);
void default_oversize_match_cb(uint32_t dropped, uint32_t length, void *state);
