// Optional context rules over TR_L143: the rule's transducer and its contexts as the list
// transducer and list automata, compiled by the generic compiler (fso_loc_rule.h) and handed
// back as a TR_L143 without the mark band.
#pragma once

struct at_l13;
struct tr_l143;

// The transducer of the optional rule tr in the contexts left and right (either null: that
// context always holds): tr's properties, output kind and output alphabet (one more use),
// band 0's default letter copying every letter a state does not spell out (band 1's default
// writes it). Null when memory ran out or the compiler refused its arguments.
tr_l143 *op_rule_compile_tr_l143(tr_l143 *tr, at_l13 *left, at_l13 *right);
