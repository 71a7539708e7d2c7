// wsp_o: a stream of words, one record over whatever produces them (a next-word slot and its
// state), and the word automaton built from one. The caller owns the stream and its state.
#pragma once

#include <cstdint>
#include <cstdio>

struct at_l13;
struct wsp_o;

// The next word of the stream (borrowed until the following call), or null at its end.
using wsp_o_next_word = const char *(*)(wsp_o *stream);

struct wsp_o {
    wsp_o_next_word next_word;
    void *state;                 // the producer's own, read by next_word only
};

constexpr uint32_t WSP_O_WORD_INFO = 5;          // information of every word of the automaton
constexpr uint32_t WSP_O_PROGRESS_STEP = 10000;  // words between two progress lines

// The automaton accepting every word of the stream (information WSP_O_WORD_INFO), new (the
// caller releases it); null for a stream without words or when memory ran out anywhere on
// the way. When verbose, "p1: %d\n" with the words read so far goes to progress (null: the
// diagnostics sink) before every WSP_O_PROGRESS_STEP-th word, counting from 0.
at_l13 *wsp_o_to_at_l13(wsp_o *stream, int verbose, FILE *progress = nullptr);
// The same over stream; the other arguments are not used.
at_l13 *histo_wsp_o(void *ignored, wsp_o *stream, void *unused, int verbose, FILE *progress = nullptr);
