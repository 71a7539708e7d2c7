// dt_engine: creation and release of the fourteen pools and the registry, and the
// hand-out pairs forwarding to each kind's pool.
#include "zade/dt_engine.h"

#include "qvmemd/mem.h"

// Releases every pool made so far, in the documented order, and the record. Each pool goes
// with owner 0, which frees it and everything it made; a pool not made is null and skipped.
static void free_pools(dt_engine *pool)
{
    if (pool->ds_pool != nullptr)
        rm_ds_engine(pool->ds_pool, 0);
    if (pool->us_pool != nullptr)
        rm_us_engine(pool->us_pool, 0);
    if (pool->dds_pool != nullptr)
        rm_dds_engine(pool->dds_pool, 0);
    if (pool->dl_pool != nullptr)
        rm_dl_engine(pool->dl_pool, 0);
    if (pool->dl2_pool != nullptr)
        rm_dl2_engine(pool->dl2_pool, 0);
    if (pool->plmr_pool != nullptr)
        rm_plmr_engine(pool->plmr_pool, 0);
    if (pool->lset_pool != nullptr)
        rm_lset_engine(pool->lset_pool, 0);
    if (pool->hash_long_pool != nullptr)
        rm_hash_long_engine(pool->hash_long_pool, 0);
    if (pool->hash_string_pool != nullptr)
        rm_hash_string_engine(pool->hash_string_pool, 0);
    if (pool->lstack_pool != nullptr)
        rm_lstack_engine(pool->lstack_pool, 0);
    if (pool->pstack_pool != nullptr)
        rm_pstack_engine(pool->pstack_pool, 0);
    if (pool->strstack_pool != nullptr)
        rm_strstack_engine(pool->strstack_pool, 0);
    if (pool->df_pool != nullptr)
        rm_df_engine(pool->df_pool, 0);
    if (pool->registry != nullptr)
        rm_f_engine(pool->registry, 0);
    if (pool->slp_pool != nullptr)
        rm_slp_engine(pool->slp_pool, 0);
    qv_free(pool);
}

dt_engine *init_dt_engine()
{
    auto *pool = static_cast<dt_engine *>(qv_alloc0(sizeof(dt_engine)));
    if (pool == nullptr)
        return nullptr;
    bool made = (pool->ds_pool = init_ds_engine()) != nullptr && (pool->us_pool = init_us_engine()) != nullptr &&
                (pool->dl_pool = init_dl_engine()) != nullptr && (pool->df_pool = init_df_engine()) != nullptr &&
                (pool->dl2_pool = init_dl2_engine()) != nullptr && (pool->dds_pool = init_dds_engine()) != nullptr &&
                (pool->plmr_pool = init_plmr_engine()) != nullptr &&
                (pool->lset_pool = init_lset_engine()) != nullptr &&
                (pool->hash_long_pool = init_hash_long_engine()) != nullptr &&
                (pool->hash_string_pool = init_hash_string_engine()) != nullptr &&
                (pool->lstack_pool = init_lstack_engine()) != nullptr &&
                (pool->pstack_pool = init_pstack_engine()) != nullptr &&
                (pool->strstack_pool = init_strstack_engine()) != nullptr &&
                (pool->registry = init_f_engine()) != nullptr && (pool->slp_pool = init_slp_engine()) != nullptr;
    if (!made) {
        free_pools(pool);
        return nullptr;
    }
    return pool;
}

void rm_dt_engine(dt_engine *pool, int32_t owner)
{
    if (pool == nullptr)
        return;
    if (pool->count > 1) {
        if (pool->owner == owner)
            pool->count--;
        return;
    }
    free_pools(pool);
}

d_string *get_ds_dt_engine(dt_engine *pool) { return get_ds_ds_engine(pool->ds_pool); }
void release_ds_dt_engine(dt_engine *pool, d_string *s) { release_ds_ds_engine(pool->ds_pool, s); }

d_ustring *get_us_dt_engine(dt_engine *pool) { return get_us_us_engine(pool->us_pool); }
void release_us_dt_engine(dt_engine *pool, d_ustring *s) { release_us_us_engine(pool->us_pool, s); }

d_strings *get_dds_dt_engine(dt_engine *pool) { return get_dds_dds_engine(pool->dds_pool); }
void release_dds_dt_engine(dt_engine *pool, d_strings *v) { release_dds_dds_engine(pool->dds_pool, v); }

dl_tab *get_dl_dt_engine(dt_engine *pool) { return get_dl_dl_engine(pool->dl_pool); }
void release_dl_dt_engine(dt_engine *pool, dl_tab *table) { release_dl_dl_engine(pool->dl_pool, table); }

df_tab *get_df_dt_engine(dt_engine *pool) { return get_df_df_engine(pool->df_pool); }
void release_df_dt_engine(dt_engine *pool, df_tab *table) { release_df_df_engine(pool->df_pool, table); }

dl2_tab *get_dl2_dt_engine(dt_engine *pool) { return get_dl2_dl2_engine(pool->dl2_pool); }
void release_dl2_dt_engine(dt_engine *pool, dl2_tab *table) { release_dl2_dl2_engine(pool->dl2_pool, table); }

plmr *get_plmr_dt_engine(dt_engine *pool) { return get_plmr_plmr_engine(pool->plmr_pool); }
void release_plmr_dt_engine(dt_engine *pool, plmr *region) { release_plmr_plmr_engine(pool->plmr_pool, region); }

lset *get_lset_dt_engine(dt_engine *pool) { return get_lset_lset_engine(pool->lset_pool); }
void release_lset_dt_engine(dt_engine *pool, lset *set) { release_lset_lset_engine(pool->lset_pool, set); }

hash_long *get_hash_long_dt_engine(dt_engine *pool) { return get_hl_hash_long_engine(pool->hash_long_pool); }
void release_hash_long_dt_engine(dt_engine *pool, hash_long *table)
{
    release_hl_hash_long_engine(pool->hash_long_pool, table);
}

hash_string *get_hash_string_dt_engine(dt_engine *pool) { return get_hs_hash_string_engine(pool->hash_string_pool); }
void release_hash_string_dt_engine(dt_engine *pool, hash_string *table)
{
    release_hs_hash_string_engine(pool->hash_string_pool, table);
}

lstack *get_lstack_dt_engine(dt_engine *pool) { return get_lstack_lstack_engine(pool->lstack_pool); }
void release_lstack_dt_engine(dt_engine *pool, lstack *stack)
{
    release_lstack_lstack_engine(pool->lstack_pool, stack);
}

pstack *get_pstack_dt_engine(dt_engine *pool) { return get_pstack_pstack_engine(pool->pstack_pool); }
void release_pstack_dt_engine(dt_engine *pool, pstack *stack)
{
    release_pstack_pstack_engine(pool->pstack_pool, stack);
}

strstack *get_strstack_dt_engine(dt_engine *pool) { return get_strstack_strstack_engine(pool->strstack_pool); }
void release_strstack_dt_engine(dt_engine *pool, strstack *stack)
{
    release_strstack_strstack_engine(pool->strstack_pool, stack);
}
