// Intersection of AT_L13 automata: both are wrapped for the one call, so their use counts
// are what they were before.
#pragma once

struct at_l13;

// A new automaton accepting the words of both a and b, with a's types; null when an argument
// is null or no memory.
at_l13 *inter_at_l13(at_l13 *a, at_l13 *b);
