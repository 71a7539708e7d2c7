// Lazy union (kind DYN_UNION, 623490): an fso that behaves as the union of two
// deterministic automata of the same band count and builds its states, pairs of operand
// states where either side may be absent, only when their transitions are first asked
// for, by a simultaneous walk of both operands. The speller lays a user dictionary over its
// main one this way. Built states live in a cache of the first operand's model, bounded by
// the reset policy of fso_lazy. One thread's at a time: reading expands; two threads may
// each hold their own union over shared operands, which are only read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "qvfs/algo/fso_lazy.h"
#include "qvfs/core/fso.h"

struct alph_o;
struct d_string;

constexpr uint32_t RESET_FULL_DUF = LAZY_RESET_FULL;        // 1
constexpr uint32_t RESET_BOUND_DUF = LAZY_RESET_BOUND;      // 2
constexpr uint32_t RESET_NORESET_DUF = LAZY_RESET_NORESET;  // 3
constexpr uint32_t DUF_ABSENT = 100000001;                  // a pair side that is no state

struct dyn_union_record {
    lazy_cache lazy;               // first member: the cache, its policy and counters
    uint32_t count;                // uses; 0 at creation
    int32_t owner;                 // owner tag; 0
    uint32_t dim;                  // the first operand's band count
    fso *fso1;                     // operands; one use each held when its owner is 0
    fso *fso2;
    uint32_t same_alph;            // 1: the second operand's letters are the first's
    lazy_pairs pairs;              // state n = pair n
    std::vector<alph_o *> alph1;   // per band, for label conversion (borrowed)
    std::vector<alph_o *> alph2;
    d_string *text;                // scratch of the conversion
    void *it1;                     // an iterator of each operand
    void *it2;
    // Scratch of one expansion: labels (dim per transition) and targets of each side.
    std::vector<uint32_t> labels1, targets1, order1, labels2, targets2, order2, converted;
};

// Life cycle.
// dyn_union_with_reset_type_fso (fso1, fso2, unify, 1, no bound).
fso *dyn_union_fso(fso *fso1, fso *fso2, int unify);
// The lazy union as a new fso; null on failure (operands then untouched).
fso *dyn_union_with_reset_type_fso(fso *fso1, fso *fso2, int unify, uint32_t reset_type, uint32_t reset_bound);
// A new record. For each band whose alphabets differ: with unify the second operand is
// given the first one's (unify_alph_o_for_fso), else the letters are converted through
// their texts (same-alphabet flag 0). With plog set the call is written to stderr first.
// Null without memory, for a null operand, or "The lazy union needs two automata of the
// same band count (%u and %u)\n" (code 0).
dyn_union_record *init_dyn_union_fso(fso *fso1, fso *fso2, int unify, uint32_t reset_type, uint32_t reset_bound);
// The record in a new fso (counts QV_NONE); one use taken.
fso *dyn_union_fso_to_fso(dyn_union_record *record);
// An empty fso of the kind, whose read slot reads a body (the registry's constructor).
fso *init_fso_dyn_union_fso();
// Reset by the policy; clear (the same emptying whatever the policy).
void reset_dyn_union_fso(dyn_union_record *record);
void clear_dyn_union_fso(dyn_union_record *record);
// Gives back one use (owner matches) or frees the record when it has fewer than 2.
void rm_dyn_union_fso(dyn_union_record *record, int32_t owner);
// The record of a DYN_UNION fso, or null. Borrowed.
dyn_union_record *dyn_union_of_fso(fso *f);
// out (dim letters) = in, a label of the second operand, in the first one's letters: a
// copy when they share letters; else through each letter's text (a letter whose text the
// first alphabet lacks is kept as it is).
void converts_labels_duf(uint32_t *out, const uint32_t *in, dyn_union_record *record);

// Files: the body after the tag: both operands through their write slots, int32 reset
// type, int32 bound, one byte the same-alphabet flag. 1, or 0 on a write error.
int write_dyn_union_fso(FILE *file, const dyn_union_record *record);
// A new empty record, or null after the error ("Corrupt lazy union: ..." or the operand
// reader's).
dyn_union_record *read_dyn_union_fso(FILE *file);
