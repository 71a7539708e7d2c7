// The morphology engine: seven pools and the alphabet copies made and freed together, each
// request forwarded to the pool of its kind.
#include "qvmrph/mrph_engine.h"

#include "qvfs/algo/fso_engine.h"
#include "qvfs/repr/at_lt44.h"
#include "qvltk/sentence_token.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/pup_exception.h"
#include "zade/alph_o.h"
#include "zade/dt_engine.h"
#include "zade/hash_alph.h"

// Everything the engine holds, in the order the pools were named; parts never made are null.
static void free_parts(mrph_engine *e, int32_t owner)
{
    if (e->ds_pool != nullptr)
        rm_ds_engine(e->ds_pool, 0);
    if (e->dl_pool != nullptr)
        rm_dl_engine(e->dl_pool, 0);
    if (e->fso_pool != nullptr)
        rm_fso_engine(e->fso_pool, 0);
    if (e->at_lt44_pool != nullptr)
        rm_at_lt44_engine(e->at_lt44_pool, 0);
    if (e->sent_info_pool != nullptr)
        rm_sent_info_engine(e->sent_info_pool, owner);
    if (e->dp_pool != nullptr)
        rm_dp_engine(e->dp_pool, 0);
    if (e->lset_pool != nullptr)
        rm_lset_engine(e->lset_pool, 0);
    // An engine whose creation failed still has nb_copies at 0, so the loop does not touch the
    // copies table, which may then be null. The copies must go before that table is freed, since
    // it is where their addresses are kept.
    for (uint32_t i = 0; i < e->nb_copies; i++)
        rm_alph_o(static_cast<alph_o *>(get_at_dp_tab(e->copies, i)), owner);
    free_d_string(e->copy_in_use);
    if (e->copy_sources != nullptr)
        free_dp_tab(e->copy_sources);
    if (e->copies != nullptr)
        free_dp_tab(e->copies);
    if (e->general_pool != nullptr)
        rm_dt_engine(e->general_pool, 0);
    // The engine sees the heap as a bare void pointer, so the function stored beside it is what
    // can free it. A heap set without its function is passed over here, as is the scratch below.
    if (e->heap != nullptr && e->free_heap != nullptr)
        e->free_heap(e->heap);
    if (e->search_scratch != nullptr && e->free_search_scratch != nullptr)
        e->free_search_scratch(e->search_scratch);
    qv_free(e);
}

mrph_engine *init_mrph_engine()
{
    // The zeroed block matters: free_parts tells made parts from unmade ones by null, and the use
    // count, owner, number of copies and both search pointers start from these zeros.
    auto *e = static_cast<mrph_engine *>(qv_alloc0(sizeof(mrph_engine)));
    if (e == nullptr)
        return nullptr;   // memory error already raised
    // The eleven parts are requested first and tested together, so a single cleanup call undoes
    // whichever of them succeeded.
    e->ds_pool = init_ds_engine();
    e->dl_pool = init_dl_engine();
    e->fso_pool = init_fso_engine();
    e->at_lt44_pool = init_at_lt44_engine();
    e->sent_info_pool = init_sent_info_engine();
    e->dp_pool = init_dp_engine();
    e->lset_pool = init_lset_engine();
    e->copy_in_use = init_d_string(MRPH_ENGINE_FIRST_COPIES);
    e->copy_sources = init_dp_tab(MRPH_ENGINE_FIRST_COPIES);
    e->copies = init_dp_tab(MRPH_ENGINE_FIRST_COPIES);
    e->general_pool = init_dt_engine();
    if (e->ds_pool == nullptr || e->dl_pool == nullptr || e->fso_pool == nullptr || e->at_lt44_pool == nullptr ||
        e->sent_info_pool == nullptr || e->dp_pool == nullptr || e->lset_pool == nullptr ||
        e->copy_in_use == nullptr || e->copy_sources == nullptr || e->copies == nullptr ||
        e->general_pool == nullptr) {
        free_parts(e, 0);
        return nullptr;
    }
    return e;
}

void rm_mrph_engine(mrph_engine *e, int32_t owner)
{
    if (e == nullptr || owner != e->owner)
        return;
    // Counts 0 and 1 both free the engine. A new one has count 0, so a creator that adds no use
    // frees it with the first call; at count 2 the first call leaves 1 and the second frees.
    if (e->count > 1) {
        e->count--;
        return;
    }
    free_parts(e, owner);
}

d_string *get_ds_mrph_engine(mrph_engine *e)
{
    // QV_FAILED takes the condition that must hold and is true when it does not, so a null engine
    // gives null before its pool is read. The other get_ functions follow the same pattern.
    return QV_FAILED(e != nullptr) ? nullptr : get_ds_ds_engine(e->ds_pool);
}

void release_ds_mrph_engine(mrph_engine *e, d_string *s)
{
    // A null engine or object is passed over without going through QV_FAILED, so a cleanup path
    // may release what it failed to borrow.
    if (e != nullptr && s != nullptr)
        release_ds_ds_engine(e->ds_pool, s);
}

dl_tab *get_dl_mrph_engine(mrph_engine *e)
{
    return QV_FAILED(e != nullptr) ? nullptr : get_dl_dl_engine(e->dl_pool);
}

void release_dl_mrph_engine(mrph_engine *e, dl_tab *table)
{
    if (e != nullptr && table != nullptr)
        release_dl_dl_engine(e->dl_pool, table);
}

dp_tab *get_dp_mrph_engine(mrph_engine *e)
{
    return QV_FAILED(e != nullptr) ? nullptr : get_dp_dp_engine(e->dp_pool);
}

void release_dp_mrph_engine(mrph_engine *e, dp_tab *table)
{
    if (e != nullptr && table != nullptr)
        release_dp_dp_engine(e->dp_pool, table);
}

at_lt44 *get_at_lt44_mrph_engine(mrph_engine *e, alph_o *alphabet)
{
    return QV_FAILED(e != nullptr) ? nullptr : get_at_lt44_at_lt44_engine(e->at_lt44_pool, alphabet);
}

void release_at_lt44_mrph_engine(mrph_engine *e, at_lt44 *a)
{
    if (e != nullptr && a != nullptr)
        release_at_lt44_at_lt44_engine(e->at_lt44_pool, a);
}

sent_info *get_sent_info_mrph_engine(mrph_engine *e, tokenizer_o *tk)
{
    return QV_FAILED(e != nullptr) ? nullptr : get_sent_info_sent_info_engine(e->sent_info_pool, tk);
}

void release_sent_info_mrph_engine(mrph_engine *e, sent_info *si)
{
    if (e != nullptr && si != nullptr)
        release_sent_info_sent_info_engine(e->sent_info_pool, si);
}

fso *get_fso_mrph_engine(mrph_engine *e, uint32_t n, alph_o *const *alphabets)
{
    return QV_FAILED(e != nullptr) ? nullptr : get_fso_fso_engine(e->fso_pool, n, alphabets);
}

void release_fso_mrph_engine(mrph_engine *e, fso *f)
{
    if (e != nullptr && f != nullptr)
        release_fso_fso_engine(e->fso_pool, f);
}

lset *get_lset_mrph_engine(mrph_engine *e)
{
    return QV_FAILED(e != nullptr) ? nullptr : get_lset_lset_engine(e->lset_pool);
}

void release_lset_mrph_engine(mrph_engine *e, lset *set)
{
    if (e != nullptr && set != nullptr)
        release_lset_lset_engine(e->lset_pool, set);
}

// Searches three parallel tables in which index i means the same copy, comparing sources by
// address, so an equal alphabet elsewhere gets its own copy. Two borrowers of one source at once
// get slots 0 and 1; once slot 0 is released, the next borrower gets it again. Slots are not
// removed, so the search lengthens with the number of copies made.
alph_o *get_alph_cp_mrph_engine(mrph_engine *e, alph_o *source)
{
    if (QV_FAILED(e != nullptr && source != nullptr))
        return nullptr;
    for (uint32_t i = 0; i < e->nb_copies; i++) {
        if (get_at_dp_tab(e->copy_sources, i) != source || get_at_d_string(e->copy_in_use, i) != 0)
            continue;
        auto *copy = static_cast<alph_o *>(get_at_dp_tab(e->copies, i));
        set_at_d_string(e->copy_in_use, i, 1);
        // The strings added during the copy's last use go; the source's stay.
        if (copy->type == ALPH_HASH_ALPH)
            reset_alph_alph(static_cast<hash_alph *>(copy->object));
        return copy;
    }
    alph_o *copy = create_extandable_alph_o(source);
    if (copy == nullptr)
        return nullptr;   // error raised
    // The new slot lies just past the counted ones. nb_copies rises after all three writes
    // succeed, so a half-written slot stays out of reach of the loops and the next attempt
    // overwrites it.
    const uint32_t i = e->nb_copies;
    if (call_set_at_dp_tab(e->copy_sources, i, source) == nullptr || call_set_at_dp_tab(e->copies, i, copy) == nullptr ||
        set_at_d_string(e->copy_in_use, i, 1) == nullptr) {
        rm_alph_o(copy, 0);   // the tables could not grow: nothing is kept, so the invariant holds
        return nullptr;
    }
    add_count_alph_o(copy);
    e->nb_copies++;
    return copy;
}

void release_alph_cp_mrph_engine(mrph_engine *e, alph_o *copy)
{
    if (e == nullptr || copy == nullptr)
        return;
    for (uint32_t i = 0; i < e->nb_copies; i++)
        if (get_at_dp_tab(e->copies, i) == copy) {
            // Clearing the flag is the whole release: strings added to the copy stay in it until
            // the next borrower's reset.
            set_at_d_string(e->copy_in_use, i, 0);
            return;
        }
}

void qvmrph_dll_entry() {}
