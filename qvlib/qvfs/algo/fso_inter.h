// Intersection of finite-state objects of any representation: the synchronised product of
// two objects on one band of each, whose result takes each of its bands from a band of
// either input. With one band each it intersects two automata. Both inputs are read through
// the X interface and left unchanged, but that B's matched band is first renumbered into the
// alphabet of A's matched band when both are dictionaries of different letters
// (unify_alph_o_for_fso).
#pragma once

#include <cstdint>

struct fso;
struct slp;

// Band map entry: result band i takes band `band` of input `source` (0 the first, 1 the second).
struct inter_band {
    uint32_t source;
    uint32_t band;
};

// result (emptied first) gets the product of A and B synchronised on A's band a and B's band
// b; map holds one entry per result band. Its state i is the i-th pair of states met, from
// (0, 0); an epsilon letter of a matched band lets its side move alone, the other side's
// bands carrying their epsilon letters (its matched band, when it has none, the moving
// side's, which the result then names as that band's epsilon letter). When the global P
// (B's, else A's) is not 0, a final pair leads to one extra final state (type 5) through a
// transition per combination of the bands' final outputs; otherwise it takes A's type.
// A default letter on a matched band of an object with a default band hands the call to
// inter_match_1_fso_with_defaults. pairs, when given, is lent and left empty. The type of A's state in the last final pair
// met, or QV_NONE when none was reached (the result then accepts nothing).
uint32_t inter_match_1_fso(fso *result, fso *A, fso *B, uint32_t a, uint32_t b, const inter_band *map,
                           slp *pairs);

// The same where the matched bands carry default letters: a letter one side spells out
// meets the other side's default transitions, and a target at either side's trash state
// becomes the result's trash state 1 (kept without transitions) when the result has a
// default band. Without a default letter on either matched band, inter_match_1_fso.
uint32_t inter_match_1_fso_with_defaults(fso *result, fso *A, fso *B, uint32_t a, uint32_t b,
                                         const inter_band *map, slp *pairs);

// Does the intersection of A and B, matching every band, accept anything? The type of A's
// state in the first final pair found, or QV_NONE. Objects of different band counts raise
// "<fso1> and <fso2> should have the same dimensions\n" (code 0) and give QV_NONE.
uint32_t is_inter_mall_fso(fso *A, fso *B, slp *pairs);

// A new object of A's bands but its last then B's bands but its first, over their alphabets
// (shared), holding the composition of A and B: A's last band read against B's first, both
// dropped. Null when no result can be made (the error is raised) or A or B has no band to
// keep and none to match.
fso *compose_fso(fso *A, fso *B);
// The composition written into result (emptied first); pairs, when given, is lent and left
// empty. What inter_match_1_fso returns.
uint32_t compose_fso_buff(fso *result, fso *A, fso *B, slp *pairs);

// 1 when every path of A is one of B (equal letters on every band, final where A's is),
// else 0; 1 at once when either has a default band. An input not marked deterministic is
// determinised first into a new object, freed at the end (its epsilon transitions are
// removed in place on the way).
int is_strongly_included_fso(fso *A, fso *B);
int are_strongly_equivalent(fso *A, fso *B);   // inclusion both ways

// result (emptied first) gets the paths of A that B does not accept when B reads A's letters
// of band a on its band b; letters and types are A's. The difference when B is
// deterministic. 0, or -1 when the difference could not be made (bad arguments, or no
// memory: the error is raised and result is left empty).
int minus_fso(fso *result, fso *A, fso *B, uint32_t a, uint32_t b);

// The first state of a product over lists of bands: result (emptied first) gets state 0,
// final with A's initial type when both initial states are final; 1 then, else 0. No
// transition is followed yet. The band lists are not read.
int interg_fso(fso *result, fso *A, fso *B, uint32_t n_bands, const uint32_t *bands_A, const uint32_t *bands_B);

// The older two-band product through the old transition interface: A's letter on a_match
// meets B's transitions with that letter on b_match, each joint move labelled (A's letter on
// a_out, B's on b_out); A's band-0 epsilon letter moves A alone, labelled (epsilon, A's
// letter on a_out), and A's default letter is skipped. A final pair takes A's type. 1 when a
// final pair was reached, else 0. A result without addState, addTrans or setStateType
// raises "error inter_fso 0, the result object doesn't have\nall the required functions\n"
// (code 0) and gives 0.
int inter_fso(fso *result, fso *A, fso *B, uint32_t a_match, uint32_t a_out, uint32_t b_match, uint32_t b_out);
// inter_fso into a new object of A's kind (its init_new_fso slot); the caller's, or null.
fso *inter_fso_default(fso *A, fso *B, uint32_t a_match, uint32_t a_out, uint32_t b_match, uint32_t b_out);

// Process-wide switches of the listings of inter_match_1_fso and of its default-letter
// variant on standard error: each result state with its pair and its transitions.
void set_trace_inter_match_1_fso(int flag);
void set_trace_inter_match_1_fso_with_defaults(int flag);
