// The body of one extraction: the input text with every byte at its own offset, markup
// blanked with spaces, or with the break byte where markup ends a text run, so that match
// positions need no table back to the input. The entry point, parse_body_for_concepts, is
// declared with the extraction calls (concepts_extract.h); this header holds what the
// extraction and its tests share about the body.
#pragma once

#include <cstdint>

#include "qvtcat/concepts/concepts_extract.h"

constexpr char CONCEPTS_BODY_BREAK = '`';   // markup that ends a text run; the matcher breaks there
constexpr char CONCEPTS_BODY_BLANK = ' ';   // markup inside a text run

// A scratch string for one scope: the engine's pool lends it, or without an engine (or its
// pool) a fresh one is made; given back or freed on every way out; null when none.
struct concepts_scratch_string {
    struct dt_engine *pool;
    d_string *string;
    explicit concepts_scratch_string(concepts_engine *engine);
    ~concepts_scratch_string();
    concepts_scratch_string(const concepts_scratch_string &) = delete;
    concepts_scratch_string &operator=(const concepts_scratch_string &) = delete;
};

// The zone of field number zone in the last body prepared with engine: (start, end) as the
// body stored them, CONCEPTS_NONE both when the field was not found or not listed.
void get_zone_concepts_body(uint32_t *start, uint32_t *end, const concepts_engine *engine, uint32_t zone);
