// Lazy intersection (kind DYN_INTER, 623491): an fso whose states are pairs of states of two
// operand automata, matched on one band of each, built only when their transitions are first
// asked for. The result's bands are a chosen list of operand bands, so the same object
// intersects two automata, matches a transducer band against an automaton, or applies a
// transducer to a lazily given input. Epsilon and default letters, trash states and final
// outputs of the operands are honoured as the eager inter_match_1_fso honours them. Built
// states live in a cache bounded by the reset policy of fso_lazy. One thread's at a time:
// reading expands; two threads may each hold their own over shared operands, only read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "qvfs/algo/fso_lazy.h"
#include "qvfs/core/fso.h"

struct alph_o;
struct d_string;

constexpr uint32_t RESET_FULL_DIF = LAZY_RESET_FULL;        // 1
constexpr uint32_t RESET_BOUND_DIF = LAZY_RESET_BOUND;      // 2
constexpr uint32_t RESET_NORESET_DIF = LAZY_RESET_NORESET;  // 3
// A band list is pairs (operand, band), operand 0 the first and 1 the second, closed by this.
constexpr uint32_t DIF_BANDS_END = 100000001;

struct dyn_inter_record {
    lazy_cache lazy;               // first member: the cache, its policy and counters
    uint32_t count;                // uses; 0 at creation
    int32_t owner;                 // owner tag; 0
    uint32_t dim;                  // result bands: pairs in the band list
    uint32_t default_mode;         // 1 when a matched band has a default letter
    fso *fso1;                     // operands; one use each held when its owner is 0; null once cleared
    fso *fso2;
    uint32_t dim1, dim2;           // the operands' band counts
    uint32_t b1, b2;               // the matched bands
    std::vector<uint32_t> bands;   // the band list, DIF_BANDS_END included
    uint32_t final_output_mode;    // 1 when an operand's global P is not 0
    uint32_t end_state;            // the state final outputs lead to; QV_NONE until made
    std::vector<uint32_t> epsilon1, epsilon2;   // per band of each operand (QV_NONE: none)
    uint32_t e1, e2, d1, d2;       // epsilon and default letters of the matched bands (QV_NONE: none)
    uint32_t default_band;         // first result band that is its operand's default band, or QV_NONE
    uint32_t t1, t2;               // the operands' trash states (QV_NONE: none)
    uint32_t trash_state;          // 1 once the result's trash state is made, else QV_NONE
    lazy_pairs pairs;              // state n = pair n
    uint32_t same_alph;            // 1: the matched bands share letters
    alph_o *alph1, *alph2;         // the matched bands' alphabets, for conversion (borrowed)
    d_string *text;                // scratch of the conversion
    void *it1, *it2;               // an iterator of each operand
    // Scratch of one expansion: each side's labels (its band count per transition) and
    // targets; the second side's matched letters in the first one's letters; a rewritten
    // label of each side; the result label.
    std::vector<uint32_t> labels1, targets1, labels2, targets2, keys2, own1, own2, label;
};

// Life cycle.
// dyn_inter_match_1_with_reset_type_fso (..., 1, no bound).
fso *dyn_inter_match_1(fso *fso1, fso *fso2, int unify, uint32_t b1, uint32_t b2, const uint32_t *bands);
// The lazy intersection as a new fso; null on failure (operands then untouched).
fso *dyn_inter_match_1_with_reset_type_fso(fso *fso1, fso *fso2, int unify, uint32_t b1, uint32_t b2,
                                           const uint32_t *bands, uint32_t reset_type, uint32_t reset_bound);
// The same into buffer, an fso of this kind (its operands given back first): buffer, or null
// after "The lazy intersection's buffer is not a lazy intersection\n" or update's errors.
fso *dyn_inter_match_1_fso_buff(fso *buffer, fso *fso1, fso *fso2, int unify, uint32_t b1, uint32_t b2,
                                const uint32_t *bands);
fso *dyn_inter_match_1_with_reset_type_fso_buff(fso *buffer, fso *fso1, fso *fso2, int unify, uint32_t b1,
                                                uint32_t b2, const uint32_t *bands, uint32_t reset_type,
                                                uint32_t reset_bound);
// A new record matching band b1 of fso1 with band b2 of fso2, result bands from bands.
// When the matched bands' alphabets differ: with unify fso2's is given fso1's
// (unify_alph_o_for_fso), else fso2's matched letters are converted through their texts
// (same-alphabet flag 0). With plog set the call is written to stderr first. Null without
// memory, for a null operand, or after "The lazy intersection: %s\n" (code 0) naming a
// matched band or a band list that does not fit the operands.
dyn_inter_record *init_dyn_inter_fso(fso *fso1, fso *fso2, int unify, uint32_t b1, uint32_t b2,
                                     const uint32_t *bands, uint32_t reset_type, uint32_t reset_bound);
// Gives record new operands, bands and policy (the old operands given back, the cache made
// anew); 1, or 0 after init's errors with the record cleared and without operands.
int update_dyn_inter_fso_with_fsos(dyn_inter_record *record, fso *fso1, fso *fso2, int unify, uint32_t b1,
                                   uint32_t b2, const uint32_t *bands, uint32_t reset_type, uint32_t reset_bound);
// The record in a new fso (counts QV_NONE); one use taken.
fso *dyn_inter_fso_to_fso(dyn_inter_record *record);
// An empty fso of the kind, whose read slot reads a body (the registry's constructor).
fso *init_fso_dyn_inter_fso();
// Reset by the policy; clear (the same emptying whatever the policy, then both operands are
// given back: the object then has no state until update gives it operands).
void reset_dyn_inter_fso(dyn_inter_record *record);
void clear_dyn_inter_fso(dyn_inter_record *record);
// Gives back one use (owner matches) or frees the record when it has fewer than 2.
void rm_dyn_inter_fso(dyn_inter_record *record, int32_t owner);

// Access.
// The record of a DYN_INTER fso, or null. Borrowed.
dyn_inter_record *dyn_inter_of_fso(fso *f);
// The cache automaton holding the states built so far, or null. Borrowed.
fso *internal_fso3_dyn_inter_fso(fso *f);
// out (fso2's band count) = in, a label of the second operand, its matched band's letter in
// the first operand's matched-band letters: a copy when they share letters; else through
// the letter's text (a letter whose text the first alphabet lacks is kept as it is).
void converts_labels_dif(uint32_t *out, const uint32_t *in, dyn_inter_record *record);

// Files: the body after the tag: both operands through their write slots, int32 reset
// type, int32 bound, int32 same-alphabet flag, int32 b1, int32 b2, int32 n, then the n
// integers of the band list (DIF_BANDS_END included). 1, or 0 on a write error or after
// "The lazy intersection has no operands to write\n" (code 0).
int write_dyn_inter_fso(FILE *file, const dyn_inter_record *record);
// A new empty record, or null after the error ("Corrupt lazy intersection: ...", init's or
// the operand reader's).
dyn_inter_record *read_dyn_inter_fso(FILE *file);
