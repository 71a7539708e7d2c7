// Sentence segmentation of a summary run: cuts the prepared input text into the sentences
// and paragraphs of the working state. Western text goes through the word tokenizer's
// sentence tokenizer and drops short sentences and copyright lines; text for a summariser
// with a Unicode tokenizer is converted to UCS-2 and every sentence is kept.
#pragma once

#include <cstdint>

#include "qvstd/qv_encoding.h"

struct chmap;
struct d_ustring;
struct ltk_engine;
struct summarizer;
struct summarizer_engine;
struct summarizer_input;
struct summarizer_internal;
struct tokenizer_o;
struct u_tokenizer_o;

// The whole segmentation step of a run: clears the state, segments the input's text (the
// Unicode way when the summariser holds a Unicode tokenizer), stores n and sizes the
// code-count table to n, zeroed. The number of sentences.
uint32_t compute_sentences_summarizer_internal(summarizer_internal *state, const summarizer_input *input,
                                               const summarizer *sum, summarizer_engine *engine);

// The two segmentations over plain arguments; both expect a cleared state and give n.
// Western: text is NUL-terminated and segmented unchanged; engine is the tokenizer's
// per-thread scratch (may be null); encoding (the input's) only decides what a character is
// when short sentences are counted: UTF-8 counts characters, any other encoding bytes.
uint32_t get_sentences_summarizer_internal(summarizer_internal *state, const char *text, tokenizer_o *tokenizer,
                                           ltk_engine *engine, int32_t encoding = QV_ENCODING_ISO8859_1);
// Unicode: length bytes of text in encoding go through map into buffer (the caller's UCS-2
// scratch), then the Unicode sentence tokenizer of segmenter walks it. 0 sentences when the
// conversion fails.
uint32_t get_cjk_sentences_summarizer_internal(summarizer_internal *state, const char *text, uint64_t length,
                                               int32_t encoding, const u_tokenizer_o *segmenter, const chmap *map,
                                               d_ustring *buffer);
