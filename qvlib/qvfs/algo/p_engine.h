// p_engine: the per-thread scratch pool the matching algorithms over automata take their
// working objects from (automata, iterators, strings, tables, sets, stacks), one pool per
// kind behind one record, so that repeated matches allocate nothing once warmed up. An
// engine and everything in it belong to one thread; nothing is locked.
#pragma once

#include <cstdint>

#include "qvfs/algo/fso_engine.h"
#include "qvfs/repr/at_lt44.h"
#include "qvstd/object_pools.h"
#include "qvstd/string_pools.h"
#include "zade/hash_long.h"
#include "zade/lset.h"
#include "zade/slp.h"
#include "zade/stacks.h"

struct p_engine {
    uint32_t count;                     // holders
    int32_t owner;                      // owning thread's tag
    fso_engine *fso_pool;               // fso records and their iterators
    at_lt44_engine *at_lt44_pool;       // at_lt44 automata, by alphabet
    ds_engine *ds_pool;                 // d_string, handed out empty
    dl_engine *dl_pool;                 // dl_tab, as released
    plmr_engine *plmr_pool;             // plmr of block size 100, as released
    lset_engine *lset_pool;             // lset, handed out cleared
    slp_engine *slp_pool;               // slp, as released
    hash_long_engine *hash_long_pool;   // hash_long, as released
    lstack_engine *lstack_pool;         // lstack, as released
};

// The nine pools of p_engine, for any record that holds them under the same names (the
// linguistic engine adds its own): all made, true when none failed; all freed.
template <typename Engine> bool init_p_engine_pools(Engine *e)
{
    e->fso_pool = init_fso_engine();
    e->at_lt44_pool = init_at_lt44_engine();
    e->ds_pool = init_ds_engine();
    e->dl_pool = init_dl_engine();
    e->plmr_pool = init_plmr_engine();
    e->lset_pool = init_lset_engine();
    e->slp_pool = init_slp_engine();
    e->hash_long_pool = init_hash_long_engine();
    e->lstack_pool = init_lstack_engine();
    return e->fso_pool != nullptr && e->at_lt44_pool != nullptr && e->ds_pool != nullptr && e->dl_pool != nullptr &&
           e->plmr_pool != nullptr && e->lset_pool != nullptr && e->slp_pool != nullptr &&
           e->hash_long_pool != nullptr && e->lstack_pool != nullptr;
}
template <typename Engine> void rm_p_engine_pools(Engine *e)
{
    rm_fso_engine(e->fso_pool, 0);
    rm_at_lt44_engine(e->at_lt44_pool, 0);
    rm_ds_engine(e->ds_pool, 0);
    rm_dl_engine(e->dl_pool, 0);
    rm_plmr_engine(e->plmr_pool, 0);
    rm_lset_engine(e->lset_pool, 0);
    rm_slp_engine(e->slp_pool, 0);
    rm_hash_long_engine(e->hash_long_pool, 0);
    rm_lstack_engine(e->lstack_pool, 0);
}

p_engine *init_p_engine();   // count 0, owner 0, nine empty pools; null without memory
// From 2 holders on: one holder less when owner is the engine's owner tag, nothing when it
// is not. Otherwise every pool is freed with everything it made, then the record. Null passes.
void rm_p_engine(p_engine *e, int32_t owner);

// Each get hands out the first free object that fits (made when none is free) and keeps it
// busy until its release; null when none could be made. A release of an object the pool
// did not hand out changes nothing (the fso release still empties the record it is given).
// Objects handed out "as released" hold what their last user left.
fso *get_fso_p_engine(p_engine *e, uint32_t n, alph_o *const *alphabets);   // emptied on release
void release_fso_p_engine(p_engine *e, fso *f);
void *get_transX_p_engine(p_engine *e, fso *f);   // an iterator made for f
void release_transX_p_engine(p_engine *e, void *t);
void drop_foreign_transX_p_engine(p_engine *e);   // drop_foreign_transX_fso_engine of its pool
at_lt44 *get_at_lt44_p_engine(p_engine *e, alph_o *alph);   // over that same alphabet object
void release_at_lt44_p_engine(p_engine *e, at_lt44 *a);
d_string *get_ds_p_engine(p_engine *e);
void release_ds_p_engine(p_engine *e, d_string *s);
dl_tab *get_dl_p_engine(p_engine *e);
void release_dl_p_engine(p_engine *e, dl_tab *t);
plmr *get_plmr_p_engine(p_engine *e);
void release_plmr_p_engine(p_engine *e, plmr *r);
lset *get_lset_p_engine(p_engine *e);
void release_lset_p_engine(p_engine *e, lset *s);
slp *get_slp_p_engine(p_engine *e);
void release_slp_p_engine(p_engine *e, slp *s);
hash_long *get_hash_long_p_engine(p_engine *e);
void release_hash_long_p_engine(p_engine *e, hash_long *h);
lstack *get_lstack_p_engine(p_engine *e);
void release_lstack_p_engine(p_engine *e, lstack *s);
