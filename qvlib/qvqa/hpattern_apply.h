// hpattern_apply: the walk of a passage pattern over one passage, the step that turns a
// question's weighted pattern into answer matches. The pattern is seen through a small
// transition table (filled from the compiled automaton) and the passage through its
// position arrays, so the walk itself needs neither. Per thread: the walk allocates its own
// element set; pattern and passage are only read.
#pragma once

#include <cstdint>
#include <vector>

#include "qvqa/cont_result.h"

constexpr uint32_t HPATTERN_NO_WILDCARD = 100000000;
constexpr uint32_t HPATTERN_MAX_OUTPUT = 997;   // output ids kept per match

struct hpattern_transition {
    uint32_t term;     // letter: a term id, or the wildcard letter
    float weight;      // adds truncate(weight * 1000) to the relevancy
    int32_t count;     // not 0: the transition captures the content words it passes over
    uint32_t to;       // target state
};

struct hpattern {
    std::vector<uint8_t> final;                              // per state; state 0 starts
    std::vector<std::vector<hpattern_transition>> transitions;  // per state
    uint32_t wildcard = HPATTERN_NO_WILDCARD;                // the letter non-content words take
};

// One passage, position by position (n positions; every array has n entries).
struct hpassage {
    uint32_t n = 0;
    const uint32_t *terms = nullptr;        // letter of each position
    const uint8_t *content = nullptr;       // 1: content word
    const uint8_t *skip = nullptr;          // 1: skip marker
    const uint32_t *skip_count = nullptr;   // positions a skip marker lets the pattern pass over
    const uint32_t *output_ids = nullptr;   // what a capture records of each position
};

// How many transitions an element takes on a letter: every one (the router's path), or only
// the first, with a content word falling back on the wildcard and the walk ending at the
// first final state reached at the passage's end (the QA-context path).
enum class hpattern_walk { every_transition, first_transition };

// Applies the pattern from every start position that holds no skip marker and adds each
// match to result (score = relevancy - length, the captured ids, start, end); the result's
// earlier matches are kept. Each distinct (position, state, relevancy, output) is expanded
// once per start. 1 when a match reached the passage's end, else 0; -1 when no memory.
// An output longer than HPATTERN_MAX_OUTPUT ids is cut there; the cut is reported once
// to the diagnostic hook ("apply_hquery_pattern_tocc ERROR yy_output too int32_t\n") and
// through *cut (may be null).
int apply_hpattern(cont_result *result, const hpassage &passage, const hpattern &pattern, int *cut = nullptr,
                   hpattern_walk mode = hpattern_walk::every_transition);
