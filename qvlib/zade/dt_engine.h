// dt_engine: the per-thread scratch pool of containers. One record owns a pool per
// container kind and the function-engine registry, so inner loops borrow an emptied or
// reused container and give it back instead of allocating. Made with the engine of the
// component that owns it, used by that one thread only, released with it. No locks.
#pragma once

#include <cstdint>

#include "qvstd/object_pools.h"
#include "qvstd/string_pools.h"
#include "qvstd/d_ustring.h"
#include "qvstd/tables_2d.h"
#include "zade/hash_long.h"
#include "zade/hash_string.h"
#include "zade/lset.h"
#include "zade/slp.h"
#include "zade/stacks.h"

struct dt_engine {
    uint32_t count;                         // reference count, 0 at creation
    int32_t owner;                          // owner thread id, 0 at creation
    ds_engine *ds_pool;                     // d_string, handed out cleared
    us_engine *us_pool;                     // d_ustring, handed out unchanged
    dl_engine *dl_pool;                     // dl_tab, unchanged
    df_engine *df_pool;                     // df_tab, unchanged
    dl2_engine *dl2_pool;                   // dl2_tab, unchanged
    dds_engine *dds_pool;                   // d_strings, cleared
    plmr_engine *plmr_pool;                 // plmr of block size 100, unchanged
    lset_engine *lset_pool;                 // lset, cleared
    hash_long_engine *hash_long_pool;       // hash_long, unchanged
    hash_string_engine *hash_string_pool;   // hash_string of size 2777, unchanged
    lstack_engine *lstack_pool;             // lstack, unchanged
    pstack_engine *pstack_pool;             // pstack, unchanged
    strstack_engine *strstack_pool;         // strstack, unchanged
    f_engine *registry;                     // function engines cached under fixed keys
    slp_engine *slp_pool;                   // slp, reached through this field (no pair below)
};

// Life cycle.
dt_engine *init_dt_engine();   // every pool empty, empty registry; null when memory ran out
// Count first: above 1 the count drops when owner matches, else nothing. At 0 or 1 frees
// every pool with everything it made (the registry calls each engine's free function
// first), then the record. Null passes.
void rm_dt_engine(dt_engine *pool, int32_t owner);

// Hand-out pairs, forwards to each kind's own pool. get_ gives a borrowed object (null
// when none could be made); release_ takes it back (an object this pool did not hand out
// is ignored). Objects handed out "unchanged" hold what their last user left: empty them
// before use.
d_string *get_ds_dt_engine(dt_engine *pool);
void release_ds_dt_engine(dt_engine *pool, d_string *s);
d_ustring *get_us_dt_engine(dt_engine *pool);
void release_us_dt_engine(dt_engine *pool, d_ustring *s);
d_strings *get_dds_dt_engine(dt_engine *pool);
void release_dds_dt_engine(dt_engine *pool, d_strings *v);
dl_tab *get_dl_dt_engine(dt_engine *pool);
void release_dl_dt_engine(dt_engine *pool, dl_tab *table);
df_tab *get_df_dt_engine(dt_engine *pool);
void release_df_dt_engine(dt_engine *pool, df_tab *table);
dl2_tab *get_dl2_dt_engine(dt_engine *pool);
void release_dl2_dt_engine(dt_engine *pool, dl2_tab *table);
plmr *get_plmr_dt_engine(dt_engine *pool);
void release_plmr_dt_engine(dt_engine *pool, plmr *region);
lset *get_lset_dt_engine(dt_engine *pool);
void release_lset_dt_engine(dt_engine *pool, lset *set);
hash_long *get_hash_long_dt_engine(dt_engine *pool);
void release_hash_long_dt_engine(dt_engine *pool, hash_long *table);
hash_string *get_hash_string_dt_engine(dt_engine *pool);
void release_hash_string_dt_engine(dt_engine *pool, hash_string *table);
lstack *get_lstack_dt_engine(dt_engine *pool);
void release_lstack_dt_engine(dt_engine *pool, lstack *stack);
pstack *get_pstack_dt_engine(dt_engine *pool);
void release_pstack_dt_engine(dt_engine *pool, pstack *stack);
strstack *get_strstack_dt_engine(dt_engine *pool);
void release_strstack_dt_engine(dt_engine *pool, strstack *stack);

// A container lent by a pool for one scope and given back on every way out; item is null
// when the pool ran out of memory.
template <typename T, T *(*Get)(dt_engine *), void (*Release)(dt_engine *, T *)>
struct dt_lent {
    dt_engine *pool;
    T *item;
    explicit dt_lent(dt_engine *p) : pool(p), item(Get(p)) {}
    ~dt_lent()
    {
        if (item != nullptr)
            Release(pool, item);
    }
    dt_lent(const dt_lent &) = delete;
    dt_lent &operator=(const dt_lent &) = delete;
};
using dt_lent_ds = dt_lent<d_string, get_ds_dt_engine, release_ds_dt_engine>;
using dt_lent_dl = dt_lent<dl_tab, get_dl_dt_engine, release_dl_dt_engine>;
using dt_lent_df = dt_lent<df_tab, get_df_dt_engine, release_df_dt_engine>;
using dt_lent_dds = dt_lent<d_strings, get_dds_dt_engine, release_dds_dt_engine>;
using dt_lent_hs = dt_lent<hash_string, get_hash_string_dt_engine, release_hash_string_dt_engine>;
