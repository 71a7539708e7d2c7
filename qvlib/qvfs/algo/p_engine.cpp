// The per-thread scratch pool of automaton objects: one record forwarding to nine pools.
#include "qvfs/algo/p_engine.h"

#include "qvmemd/mem.h"

namespace {

// Teardown shared by a failed init_p_engine and by the last release in rm_p_engine. The pools go
// first because their pointers live in the record that is freed after them. After a failed
// construction some of those pointers can be null, and each is still passed to its pool's rm
// function.
void free_pools(p_engine *e)
{
    rm_p_engine_pools(e);
    qv_free(e);
}

}   // namespace

p_engine *init_p_engine()
{
    // Zeroed memory supplies count 0 and owner 0, since init_p_engine_pools sets only the nine
    // pool pointers.
    auto *e = static_cast<p_engine *>(qv_alloc0(sizeof(p_engine)));
    if (e == nullptr)
        return nullptr;
    // All nine constructors run even when an early one fails, so a false answer can leave some
    // pools made; they have to be freed along with the record.
    if (!init_p_engine_pools(e)) {
        free_pools(e);
        return nullptr;
    }
    return e;
}

void rm_p_engine(p_engine *e, int32_t owner)
{
    if (e == nullptr)
        return;
    // Counts 0 and 1 both mean that this call is the last release. From count 2, a call with the
    // matching owner leaves 1, and the next call frees the engine without looking at owner.
    if (e->count >= 2) {
        if (owner == e->owner)
            e->count--;
        return;
    }
    free_pools(e);
}

// This and the other get and release functions read e unchecked, so they need a live engine; only
// rm_p_engine and drop_foreign_transX_p_engine accept null.
fso *get_fso_p_engine(p_engine *e, uint32_t n, alph_o *const *alphabets)
{
    return get_fso_fso_engine(e->fso_pool, n, alphabets);
}
void release_fso_p_engine(p_engine *e, fso *f) { release_fso_fso_engine(e->fso_pool, f); }
void *get_transX_p_engine(p_engine *e, fso *f) { return get_transX_fso_engine(e->fso_pool, f); }
void release_transX_p_engine(p_engine *e, void *t) { release_transX_fso_engine(e->fso_pool, t); }
void drop_foreign_transX_p_engine(p_engine *e)
{
    if (e != nullptr)
        drop_foreign_transX_fso_engine(e->fso_pool);
}
at_lt44 *get_at_lt44_p_engine(p_engine *e, alph_o *alph) { return get_at_lt44_at_lt44_engine(e->at_lt44_pool, alph); }
void release_at_lt44_p_engine(p_engine *e, at_lt44 *a) { release_at_lt44_at_lt44_engine(e->at_lt44_pool, a); }
d_string *get_ds_p_engine(p_engine *e) { return get_ds_ds_engine(e->ds_pool); }
void release_ds_p_engine(p_engine *e, d_string *s) { release_ds_ds_engine(e->ds_pool, s); }
dl_tab *get_dl_p_engine(p_engine *e) { return get_dl_dl_engine(e->dl_pool); }
void release_dl_p_engine(p_engine *e, dl_tab *t) { release_dl_dl_engine(e->dl_pool, t); }
plmr *get_plmr_p_engine(p_engine *e) { return get_plmr_plmr_engine(e->plmr_pool); }
void release_plmr_p_engine(p_engine *e, plmr *r) { release_plmr_plmr_engine(e->plmr_pool, r); }
lset *get_lset_p_engine(p_engine *e) { return get_lset_lset_engine(e->lset_pool); }
void release_lset_p_engine(p_engine *e, lset *s) { release_lset_lset_engine(e->lset_pool, s); }
slp *get_slp_p_engine(p_engine *e) { return get_slp_slp_engine(e->slp_pool); }
void release_slp_p_engine(p_engine *e, slp *s) { release_slp_slp_engine(e->slp_pool, s); }
hash_long *get_hash_long_p_engine(p_engine *e) { return get_hl_hash_long_engine(e->hash_long_pool); }
void release_hash_long_p_engine(p_engine *e, hash_long *h) { release_hl_hash_long_engine(e->hash_long_pool, h); }
lstack *get_lstack_p_engine(p_engine *e) { return get_lstack_lstack_engine(e->lstack_pool); }
void release_lstack_p_engine(p_engine *e, lstack *s) { release_lstack_lstack_engine(e->lstack_pool, s); }
