// summarizer_names: output sentences rebuilt token by token. With a name matcher, the first
// mention of a person name in a summary is followed by its longest form in the document, in
// parentheses, and "he", "He" and "she" by the name of the nearest earlier sentence that
// names exactly one person; HTML entities the tokenizer split are glued back and spacing
// comes from the token offsets. Everything a run writes lives in the working state.
#pragma once

#include <cstdint>

struct clmatcher;
struct d_string;
struct summarizer_internal;
struct tokenizer_o;
struct tx_context;
struct tx_data;
struct tx_engine;
struct tx_result;

constexpr uint32_t SUMMARIZER_PRONOUN_REACH = 10;   // sentences examined for a pronoun, its own included

// What name expansion reads of the summariser and the engine. The matcher, the patterns and
// the tokenizer are the summariser's (read-only, shared); the text-analysis members are the
// engine's (one thread). Any member may be null: no matcher means no names and no pronoun
// marks, no patterns means every longest form is the name itself.
struct summarizer_name_sources {
    const clmatcher *name_matcher;
    const tx_data *name_patterns;
    tokenizer_o *tokenizer;          // used when there is no name matcher
    const tx_context *tx_ctx;
    tx_engine *tx_eng;
    tx_result *tx_res;
};

// A name found in the document, for sorting only.
struct summarizer_name_record {
    int32_t first_token;
    int32_t last_token;
    int32_t first_char;
    int32_t last_char;    // inclusive
    int32_t source;       // 1 name matcher, 0 name-pattern data
};

// Last character ascending, then pattern records before matcher records.
bool comp_summarizer_internal(const summarizer_name_record &a, const summarizer_name_record &b);

// Fills the state's name table (name -> longest form) from the whole input text; once per
// run, before any sentence is rebuilt. Nothing without a name matcher. 1, or 0 when memory
// ran out or the state has no name table.
int pre_post_process_summarizer_internal(summarizer_internal *state, const char *text,
                                         const summarizer_name_sources *sources);
// Sentence i of the state rebuilt into out (emptied first); names written with their
// longest form leave the name table. 1, or 0 when i is not a sentence or memory ran out.
int post_process_summarizer_internal(d_string *out, summarizer_internal *state, uint32_t i,
                                     const summarizer_name_sources *sources);
