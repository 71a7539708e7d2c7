// The entry of the local determinisation: list transducers to their own entry, sources
// without marks to the global construction, the rest to the marked construction that
// fso_det_default.cpp shares with the global one.
#include "qvfs/algo/fso_local_det.h"

#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_det_default.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/algo/tr_l143_local_det.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/hash_long.h"
#include "zade/keyed_heaps.h"
#include "zade/lset.h"

namespace {

// The working objects: the caller's, or made here and freed with this holder.
struct working {
    lset *sets;
    long_heap *heap;
    dl_tab *dl;
    hash_long *hash;
    // Each flag records that the caller passed null for that object, so only objects made here are
    // freed.
    bool own_sets, own_heap, own_dl, own_hash;

    working(lset *s, long_heap *h, dl_tab *d, hash_long *e, uint32_t states)
        : sets(s != nullptr ? s : init_lset(states, 2 * states)), heap(h != nullptr ? h : init_long_heap(100, 1)),
          dl(d != nullptr ? d : init_dl_tab(100)), hash(e != nullptr ? e : init_hash_long(1000)), own_sets(s == nullptr),
          own_heap(h == nullptr), own_dl(d == nullptr), own_hash(e == nullptr)
    {
    }
    ~working()
    {
        if (own_sets)
            free_lset(sets);
        if (own_heap)
            free_long_heap(heap);
        if (own_dl)
            free_dl_tab(dl);
        if (own_hash)
            free_hash_long(hash);
    }
    // Must be checked before the objects are used: a failed creation shows only as a null pointer.
    bool ok() const { return sets != nullptr && heap != nullptr && dl != nullptr && hash != nullptr; }
};

}  // namespace

fso *det_default_loc_fsobject_buff(fso *result, hash_long *result_marks, fso *source, hash_long *source_marks,
                                   plmr *pool, lset *sets, long_heap *heap, dl_tab *dl, hash_long *epsilon_hash,
                                   plmr *list_pool)
{
    if (QV_FAILED(result != nullptr && source != nullptr))
        return nullptr;
    // Both types are tested before the surface is cast, and the source must also suit the list
    // entry. A mixed pair takes the general path below.
    if (result->type == FSO_TR_L143 && source->type == FSO_TR_L143 &&
        tr_l143_local_det_applies(static_cast<tr_l143 *>(source->surface))) {
        // The working objects are passed on as given, nulls included; none is made on this path.
        if (!det_default_loc_tr_l143_buff(static_cast<tr_l143 *>(result->surface), result_marks,
                                          static_cast<tr_l143 *>(source->surface), source_marks, pool, sets, heap, dl,
                                          epsilon_hash, list_pool))
            return nullptr;
        // The list entry wrote to the surface beneath result, so the object around it is
        // readjusted afterwards, if it has a slot for that. A failed construction returns before
        // this step.
        if (result->slots.reAdjust != nullptr)
            result->slots.reAdjust(result);
        return result;
    }
    return det_default_loc_any_fsobject_buff(result, result_marks, source, source_marks, pool, sets, heap, dl,
                                             epsilon_hash, list_pool);
}

fso *det_default_loc_any_fsobject_buff(fso *result, hash_long *result_marks, fso *source, hash_long *source_marks,
                                       plmr *pool, lset *sets, long_heap *heap, dl_tab *dl, hash_long *epsilon_hash,
                                       plmr *list_pool)
{
    // Tested again because this function can be called directly, and source is read on the next
    // step.
    if (QV_FAILED(result != nullptr && source != nullptr))
        return nullptr;
    // An empty source counts as one state, so a set table made here is asked for sizes 1 and 2,
    // not zero; 50 states give 50 and 100. The holder frees its own objects on every return below.
    working w(sets, heap, dl, epsilon_hash, source->nb_states > 0 ? source->nb_states : 1);
    if (!w.ok())
        return nullptr;
    // Marks need both tables. A result_marks given without source_marks isn't passed on, so it
    // keeps its old content here.
    if (result_marks == nullptr || source_marks == nullptr)
        return det_default_fsobject_buff(result, source, pool, w.sets, w.heap, w.dl, w.hash, list_pool);
    // The marked construction takes no list_pool; that pool matters only to the list entry and the
    // global construction.
    return det_default_marked_fsobject_buff(result, result_marks, source, source_marks, pool, w.sets, w.heap, w.dl,
                                            w.hash);
}
