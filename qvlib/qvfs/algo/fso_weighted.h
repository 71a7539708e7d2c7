// Weighted application of a rule automaton to a text automaton: the lattice of every
// admissible set of rule applications over the text's paths, each transition weighted by
// the text weight plus the weights of the rule steps applied there.
#pragma once

#include <cstdint>

struct fso;
struct lset;

// text: acyclic in practice, band 0 the letters, optional band 1 a weight per transition.
// rules: band 0 letter sequences, band 1 a weight per letter; a rule state follows x by its
// first transition on x, else on the rules' band-0 default letter. Weights are floats when
// the text's band-1 alphabet (for a one-band text the rules') is FLOAT, else integers.
//
// What a result path is: a text path from state 0 to a final text state, together with a
// set of rule occurrences on it (a rule word read from rule state 0 to a final state on
// consecutive text letters), at most one starting at each text position, such that
//  - every occurrence in the set is the longest one from its start on that path (an applied
//    occurrence that could run on to a longer complete one must run on), and
//  - at a position where the rule start can follow the letter but no occurrence of the set
//    starts, no occurrence of two or more letters completes (a complete one-letter
//    application may be declined; a declined longer one kills the path when it completes).
// A step's weight is the text weight plus the rule weights of the set's occurrences over it.
// Overlapping applications in one rule state at one step are one (their weight counts once).
//
// result (two bands: the text letter, the weight) is cleared and rebuilt; result state n is
// the n-th distinct entry interned in set (text state, active rule states ended by
// 100000000, declined rule states ended by 100000001, each list sorted). Final result
// states have type 5. The result's props are the rules', with every default cleared when
// the text's or the rules' default band is 100000000, acyclic when either is. Refused with an error: a result of other than two bands, alphabets
// that cannot agree, more than WEIGHTED_MAX_CANDIDATES candidates at one step.
constexpr uint32_t WEIGHTED_MAX_CANDIDATES = 20;
void apply_weighted_aut_to_aut_buff(fso *result, fso *text, fso *rules, lset *set);
// The same with a set of its own.
void apply_weighted_aut_to_aut(fso *result, fso *text, fso *rules);
