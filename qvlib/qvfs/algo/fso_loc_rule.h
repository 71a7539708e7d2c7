// Optional context rules: a two-band transducer T (input band 0, output band 1) that may
// rewrite a stretch of text wherever the text before it ends with a word of L and the text
// after it begins with a word of R, compiled into one transducer with a third band, the
// mark band: '1' on the transitions of a rewriting, 0 on those that copy a letter. Every
// place where the rule applies yields both a copying and a rewriting path; rewritings do not
// overlap and may touch; both contexts are read on the input. A letter that no transition of
// a state spells out follows the state's default transition (d, d, 0), which copies it.
// A non-deterministic R is read through its subset construction.
#pragma once

#include <cstdint>

struct dl_tab;
struct fso;
struct hash_long;
struct long_heap;
struct lset;
struct plmr;
struct slp;

// The work context of a compilation; one may serve any number of rules over one transducer.
struct op_rule_compile {
    lset *keys;          // result state k is the key numbered k
    long_heap *heap;     // sorts state sets
    dl_tab *key;         // the key being built
    dl_tab *step;        // right-context states of a step
    dl_tab *right;       // right-context states at the end of a rewriting
    hash_long *letters;  // letters met at the state being expanded
    slp *pairs;          // only with the flag: pair table and two pools for callers that need them
    plmr *pool1;
    plmr *pool2;
};

// Null after its error when memory ran out. The lset has room for 3 × (T's states) keys.
struct op_rule_compile *init_op_rule_compile(fso *T, int flag);
void free_op_rule_compile(struct op_rule_compile *context);   // everything it holds; null passes

// A new empty editable object with T's band alphabets (shared), one more band over a new
// byte alphabet (the mark band), T's graph properties and each of T's bands' properties;
// when T has no default band, a default letter unused by T on its first bands (band 0 the
// default band) and an epsilon letter on each of them. Null after the model's errors.
fso *add_band_for_loc_rule_fso(fso *T);
// A new object: f projected on all its bands but the last (the mark band).
fso *loc_rule_rm_mark_band_fso(fso *f);

// The compiled rule, a new object of three bands (input, output, mark), or null after
// "the dimension of the input first automaton should be 1 and not %d", "the dimension of the
// second input automaton should be 1 and not %d", "I can't unify the input and the ouput of
// the input transducer" or "I can't unify the alphabet of the first automaton with the
// transducer" (code 0). L or R null: that context always holds. L's and R's band alphabets
// become T's band-0 alphabet.
fso *op_rule_compile(fso *T, fso *L, fso *R);
// The compiled rule into result (emptied first), from add_band_for_loc_rule_fso: three bands,
// or two with the mark in place of the output letter. Argument errors are raised and the
// construction goes on where it can: a missing T or context part gives
// "[%s,%d] error 0 op_rule_compile_buff.\nOne of the argument is not defined" and nothing.
void op_rule_compile_buff(fso *result, fso *T, fso *L, fso *R, struct op_rule_compile *context);

// Trace of the compiler on standard error while the switch is on; turning it off silences
// later compilations.
void set_op_rule_compile_buff_trace(int flag);
void set_rule_compile_trace(int flag);   // no effect
