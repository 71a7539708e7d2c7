// known_sequence_tag: the tagging pass that the arabic and korean dictionary taggers share.
// Every occurrence of a known word sequence fixes the analysis of its words; every other
// token takes one analysis of the morphological dictionary, chosen by the member's rule.
// Reads its inputs only, so one tagger serves any number of threads.
#pragma once

#include <cstdint>

struct d_strings;
struct dtagger_result;
struct fso;
struct mdic_o;
struct tokenizer_o;

// How a token outside every known sequence picks among its dictionary analyses.
enum class root_choice {
    nearest_root,    // smallest edit distance of the root to the token, then the longer root
    longest_root,    // the longest root in bytes
};

// Edit-distance costs of the nearest-root choice: a byte of the root left out, a byte of
// the token added, a byte substituted.
constexpr float NEAREST_ROOT_DROP_COST = 3.0f;
constexpr float NEAREST_ROOT_ADD_COST = 1.0f;
constexpr float NEAREST_ROOT_SUBSTITUTE_COST = 4.0f;

// Copies text into result and appends one result per token of text (tokenizer): a token
// inside a known sequence (words, with the analysis line of key n at infos[n]; either may be
// null) takes the stored part of its word, any other the analysis that choice picks among
// dic's, or its class. Inconsistent stored data ("e:02394305309": a line whose parts do not
// pair with the words; "err:03295643": a part without "/") is reported as a warning and
// tagging goes on. The result's number of results; 0 when memory ran out before any.
uint32_t tag_known_sequences(dtagger_result *result, const char *text, tokenizer_o *tokenizer, fso *words,
                             const d_strings *infos, const mdic_o *dic, root_choice choice);
