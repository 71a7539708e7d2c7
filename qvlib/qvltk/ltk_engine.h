// ltk_engine: the per-thread scratch pool of the linguistic toolkit. One record bundles ten
// pools of working objects (automata, table automata, strings, integer tables, memory
// regions, integer sets, pair sets, integer hash tables, integer stacks, sentence records)
// that tokenizing, tagging, rules and extraction borrow and give back instead of allocating
// per call. Per-thread: an engine and everything it hands out are used by one thread only,
// never locked; code that runs on several threads makes one engine per thread.
#pragma once

#include <cstdint>

#include "qvstd/object_pools.h"
#include "qvstd/string_pools.h"
#include "zade/hash_long.h"
#include "zade/lset.h"
#include "zade/slp.h"
#include "zade/stacks.h"

struct alph_o;
struct at_lt44;
struct at_lt44_engine;
struct fso;
struct fso_engine;
struct sent_info;
struct sent_info_engine;
struct tokenizer_o;

struct ltk_engine {
    uint32_t count;                     // use count, 0 when made
    int32_t owner;                      // owner tag, 0 when made
    fso_engine *fso_pool;               // editable automata, keyed by bands and alphabets
    at_lt44_engine *at_lt44_pool;       // one-band table automata, keyed by alphabet
    ds_engine *ds_pool;                 // strings, emptied when handed out
    dl_engine *dl_pool;                 // integer tables, as left
    plmr_engine *plmr_pool;             // memory regions of block size 100, as left
    lset_engine *lset_pool;             // integer sets, emptied when handed out
    slp_engine *slp_pool;               // integer pair sets, as left
    hash_long_engine *hash_long_pool;   // integer hash tables, as left
    lstack_engine *lstack_pool;         // integer stacks, as left
    sent_info_engine *sent_info_pool;   // sentence records, keyed by tokenizer, emptied
};

// ---------------------------------------------------------------- life cycle
ltk_engine *init_ltk_engine();   // ten empty pools; null when memory ran out
// Above a use count of 1 the count drops when owner matches, and nothing else. Otherwise
// every pool goes with everything it made, borrowed or not (the sentence-record pool with
// owner, the others with 0), then the engine. Null passes.
void rm_ltk_engine(ltk_engine *e, int32_t owner);

// ---------------------------------------------------------------- borrowing
// get_ gives a borrowed object: the first free one of its pool that fits, else a new one;
// valid until the engine goes; null when none could be made (the memory error raised).
// release_ marks it free again; an object the pool does not hold, or holds free, is ignored.
// An object never released stays in use and the pool makes another.

// An editable automaton of n bands over these alphabets (band by band the same, or both of
// the integer kind); handed out empty.
fso *get_fso_ltk_engine(ltk_engine *e, uint32_t n, alph_o *const *alphabets);
void release_fso_ltk_engine(ltk_engine *e, fso *f);
// A one-band table automaton over alphabet, as its last borrower left it.
at_lt44 *get_at_lt44_ltk_engine(ltk_engine *e, alph_o *alphabet);
void release_at_lt44_ltk_engine(ltk_engine *e, at_lt44 *a);
d_string *get_ds_ltk_engine(ltk_engine *e);   // empty
void release_ds_ltk_engine(ltk_engine *e, d_string *s);
dl_tab *get_dl_ltk_engine(ltk_engine *e);
void release_dl_ltk_engine(ltk_engine *e, dl_tab *table);
plmr *get_plmr_ltk_engine(ltk_engine *e);
void release_plmr_ltk_engine(ltk_engine *e, plmr *region);
lset *get_lset_ltk_engine(ltk_engine *e);     // empty
void release_lset_ltk_engine(ltk_engine *e, lset *set);
slp *get_slp_ltk_engine(ltk_engine *e);
void release_slp_ltk_engine(ltk_engine *e, slp *set);
hash_long *get_hash_long_ltk_engine(ltk_engine *e);
void release_hash_long_ltk_engine(ltk_engine *e, hash_long *table);
lstack *get_lstack_ltk_engine(ltk_engine *e);
void release_lstack_ltk_engine(ltk_engine *e, lstack *stack);
// A sentence record made for tk, emptied; the tokenizer must outlive the engine, which
// releases the record's tokens through it.
sent_info *get_sent_info_ltk_engine(ltk_engine *e, tokenizer_o *tk);
void release_sent_info_ltk_engine(ltk_engine *e, sent_info *si);
