// The linguistic engine: ten pools made and freed together, each request forwarded to the
// pool of its kind.
#include "qvltk/ltk_engine.h"

#include "qvfs/algo/p_engine.h"
#include "qvltk/sentence_token.h"
#include "qvmemd/mem.h"

// Every pool goes whatever it holds; the sentence records with the engine's caller's owner.
static void free_pools(ltk_engine *e, int32_t owner)
{
    // init_ltk_engine also comes here after a partial failure, so sent_info_pool can still be null
    // at this point.
    rm_p_engine_pools(e);
    rm_sent_info_engine(e->sent_info_pool, owner);
    qv_free(e);
}

ltk_engine *init_ltk_engine()
{
    // The zeroed record starts with count 0, owner 0 and null pool pointers, so a pool that was
    // not made reads as null when free_pools runs.
    auto *e = static_cast<ltk_engine *>(qv_alloc0(sizeof(ltk_engine)));
    if (e == nullptr)
        return nullptr;   // memory error already raised
    // The result is kept instead of returning at once: the sentence pool is tried as well, and one
    // test below covers both failures.
    const bool pools = init_p_engine_pools(e);
    e->sent_info_pool = init_sent_info_engine();
    if (!pools || e->sent_info_pool == nullptr) {
        free_pools(e, 0);
        return nullptr;
    }
    return e;
}

// Example: with count 2 and owner 0, a call with 0 leaves count 1; the next call frees the engine
// whatever owner it passes, and that owner reaches the sentence pool.
void rm_ltk_engine(ltk_engine *e, int32_t owner)
{
    if (e == nullptr)
        return;
    if (e->count > 1) {
        // A caller with another owner tag changes nothing and is not told.
        if (owner == e->owner)
            e->count--;
        return;
    }
    free_pools(e, owner);
}

// e must not be null: this function and the forwarders below read the pool pointer unchecked.
fso *get_fso_ltk_engine(ltk_engine *e, uint32_t n, alph_o *const *alphabets)
{
    return get_fso_fso_engine(e->fso_pool, n, alphabets);
}

// Give an object back to the engine that lent it; another engine ignores it and it stays in use in
// its own pool.
void release_fso_ltk_engine(ltk_engine *e, fso *f)
{
    release_fso_fso_engine(e->fso_pool, f);
}

at_lt44 *get_at_lt44_ltk_engine(ltk_engine *e, alph_o *alphabet)
{
    return get_at_lt44_at_lt44_engine(e->at_lt44_pool, alphabet);
}

void release_at_lt44_ltk_engine(ltk_engine *e, at_lt44 *a)
{
    release_at_lt44_at_lt44_engine(e->at_lt44_pool, a);
}

d_string *get_ds_ltk_engine(ltk_engine *e)
{
    return get_ds_ds_engine(e->ds_pool);
}

void release_ds_ltk_engine(ltk_engine *e, d_string *s)
{
    release_ds_ds_engine(e->ds_pool, s);
}

// Old entries may still be in the table, so the borrower resets it before reading. The same goes
// for the other kinds handed out as left.
dl_tab *get_dl_ltk_engine(ltk_engine *e)
{
    return get_dl_dl_engine(e->dl_pool);
}

void release_dl_ltk_engine(ltk_engine *e, dl_tab *table)
{
    release_dl_dl_engine(e->dl_pool, table);
}

plmr *get_plmr_ltk_engine(ltk_engine *e)
{
    return get_plmr_plmr_engine(e->plmr_pool);
}

void release_plmr_ltk_engine(ltk_engine *e, plmr *region)
{
    release_plmr_plmr_engine(e->plmr_pool, region);
}

lset *get_lset_ltk_engine(ltk_engine *e)
{
    return get_lset_lset_engine(e->lset_pool);
}

void release_lset_ltk_engine(ltk_engine *e, lset *set)
{
    release_lset_lset_engine(e->lset_pool, set);
}

slp *get_slp_ltk_engine(ltk_engine *e)
{
    return get_slp_slp_engine(e->slp_pool);
}

void release_slp_ltk_engine(ltk_engine *e, slp *set)
{
    release_slp_slp_engine(e->slp_pool, set);
}

hash_long *get_hash_long_ltk_engine(ltk_engine *e)
{
    return get_hl_hash_long_engine(e->hash_long_pool);
}

void release_hash_long_ltk_engine(ltk_engine *e, hash_long *table)
{
    release_hl_hash_long_engine(e->hash_long_pool, table);
}

lstack *get_lstack_ltk_engine(ltk_engine *e)
{
    return get_lstack_lstack_engine(e->lstack_pool);
}

void release_lstack_ltk_engine(ltk_engine *e, lstack *stack)
{
    release_lstack_lstack_engine(e->lstack_pool, stack);
}

// A record made for another tokenizer does not fit, so each tokenizer used with the engine gets
// records of its own.
sent_info *get_sent_info_ltk_engine(ltk_engine *e, tokenizer_o *tk)
{
    return get_sent_info_sent_info_engine(e->sent_info_pool, tk);
}

void release_sent_info_ltk_engine(ltk_engine *e, sent_info *si)
{
    release_sent_info_sent_info_engine(e->sent_info_pool, si);
}
