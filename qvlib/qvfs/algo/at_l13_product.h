// Cartesian product of two AT_L13 automata into a two-band transducer: each automaton is
// handed to the generic product in a temporary fso record, released at the end, so the
// use counts are unchanged.
#pragma once

struct at_l13;
struct slp;
struct tr_l143;

// A new transducer reading a word of a on band 0 and one of b on band 1, in parallel (the
// shorter side padded with epsilon letters); band 0 properties from a's, band 1 from b's.
// Null when memory ran out or the product could not be made.
tr_l143 *carte_product_at_l13(at_l13 *a, at_l13 *b);
// The product written into result (emptied first), pairs numbering its states.
void carte_product_at_l13_buff(tr_l143 *result, at_l13 *a, at_l13 *b, slp *pairs);
