// hquery_compile: a passage pattern, a regular expression whose letters are elements
// "<" NAME "/" WEIGHT "/" COUNT ">", compiled into the three-band automaton the pattern walk
// reads: band 0 the term's id in the query's alphabet, band 1 the weight (float bits), band
// 2 the capture count. Elements combine with "(", ")", "|" and the postfix "*", "+", "?";
// blanks are ignored. The alphabet is shared between workers: names are looked up, never
// added, and an element whose name it lacks can never match (its transition is dropped).
#pragma once

#include <cstdint>

struct alph_o;
struct fso;

constexpr uint32_t HQUERY_PATTERN_BANDS = 3;
// Limits on a pattern from outside: deeper nesting or a larger deterministic automaton
// refuses the pattern rather than holding a worker.
constexpr uint32_t HQUERY_MAX_NESTING = 200;
constexpr uint32_t HQUERY_MAX_STATES = 5000;
// A few states can still cost much: the subset construction's total work (the sizes of the
// state sets it builds) is bounded too, so that a wide alternation under a loop is refused
// in well under a second instead of holding the worker for minutes.
constexpr uint64_t HQUERY_MAX_CLOSURE_WORK = 2000000;
// Weights are cut to this, so that truncate(weight * 1000) always fits an int32.
constexpr float HQUERY_MAX_WEIGHT = 2000000.0f;

// The pattern holder.
struct hquery_pattern {
    int32_t reserved;
    fso *automaton;      // one use held, or null
    int32_t id_limit;    // not 0: a name whose id is at or above it is looked up lower-cased
};

hquery_pattern *init_hquery_pattern();              // empty; null when no memory
void rm_hquery_pattern(hquery_pattern *holder);     // gives back the automaton; null passes
// Gives back the holder's automaton and holds one use of f instead (null empties it).
void set_automaton_hquery_pattern(hquery_pattern *holder, fso *f);

// Compiles pattern_text into the holder's automaton (replacing the one it held): a
// deterministic automaton whose band-0 default letter is the alphabet's id of "?" (the
// wildcard; none when the alphabet lacks "?"). Unknown names are counted into *unknown
// (may be null). 1; 0 after raising "Invalid passage pattern: %s at %u" (the reason and
// the byte offset), "Passage pattern nested too deeply" or "Passage pattern too large",
// the holder then left without automaton.
int compile_hquery_pattern(hquery_pattern *holder, const char *pattern_text, alph_o *alphabet,
                           uint32_t *unknown = nullptr);
