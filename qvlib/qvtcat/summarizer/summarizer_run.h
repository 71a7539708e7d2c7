// The summary run: segmentation, weighting and special codes, then one ranked selection of
// sentences by a fixed order of pickers (forced, the first paragraph's lead, lead sentences
// with their continuations, the second paragraph, then plain weight order), and the result
// filled in document order. Every summary of the context is a prefix of that one selection.
// The pickers work over a borrowed view of the working state so they can be driven alone.
#pragma once

#include <cstdint>

#include "qvtcat/summarizer/summarizer_state.h"

struct dl_tab;
struct long_info_heap;
struct summarizer;
struct summarizer_context;
struct summarizer_engine;
struct summarizer_input;
struct summarizer_result;

constexpr uint32_t SUMMARIZER_FORCED_WEIGHT = 100000000;  // forces a sentence in
constexpr uint32_t SUMMARIZER_EXCLUDED_WEIGHT = 4294967295u;  // -1 stored unsigned: excluded

// The sentence tests the pickers ask (1 lead, 2 continuation, 3 forced, 4 free-standing,
// 5 not excluded, 6 can precede): 1 when sentence passes test, else 0.
using summarizer_sentence_test = int (*)(const void *tests, int test, uint32_t sentence);

// What the pickers read of a run, all borrowed.
struct summarizer_pick_view {
    uint32_t nb_sentences;           // n
    const dl_tab *weights;           // per sentence, compared unsigned (excluded lowest)
    const dl_tab *paragraphs;        // (first, last) pairs, ended by the (100000001, 100000001) pair
    uint32_t nb_paragraphs;
    uint32_t weight_margin;          // 40 unless the state says otherwise
    summarizer_sentence_test test;   // the special-code tests
    const void *tests;               // their argument
    dl_tab *selection;               // receives sentence numbers in order of selection
    uint32_t nb_selected;            // in and out
    long_info_heap *heap;            // max heap of the weight-order picker (emptied first)
};

// Run. compute_summarizer returns 1; the result (from init_summarizer_result) is overwritten.
// k multiplies the concept weights; unused is ignored.
int compute_summarizer(summarizer_result *result, summarizer_input *input, summarizer *sum,
                       summarizer_context *context, summarizer_engine *engine, uint32_t k, int unused);

// Selection over a view: at most N sentences into view->selection; the number selected.
uint32_t select_sentences_summarizer(summarizer_pick_view *view, uint32_t N);
// Appends sentence unless N are already selected or it is there; 1 when appended.
int add_sent_to_view_summarizer(summarizer_pick_view *view, uint32_t N, uint32_t sentence);
// Lowest-first ordering key of a weight: the excluded weight sorts below 0.
inline int64_t rank_weight_summarizer(uint32_t weight)
{
    return weight == SUMMARIZER_EXCLUDED_WEIGHT ? -1 : int64_t(weight);
}

// The state-level forms of the above (the view is built from the working state).
uint32_t apply_logic_summarizer(summarizer_internal *state, uint32_t N, summarizer_engine *engine);
int add_sent_to_sum_summarizer_internal(summarizer_internal *state, uint32_t N, uint32_t sentence);

// Incremental picker, its position kept in the engine: the lead of paragraph 0 (sentence 0
// unless a later one weighs 40 more), then the next sentences of paragraphs 0 and 1 not 20
// or more below the last weight (paragraph 1 opening with its first sentence, or its best
// when that weighs 40 more), then the rest of the document by weight. QV_NONE when done.
uint32_t find_first_sentence_summarizer(const summarizer_internal *state, summarizer_engine *engine);
uint32_t find_next_sentence_summarizer(const summarizer_internal *state, summarizer_engine *engine);
