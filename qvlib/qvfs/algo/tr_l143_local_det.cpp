// The list-transducer entry of the local determinisation. The construction is the one
// fso_det_default.cpp shares between the global and the local forms, run on the two
// transducers' records, whose cell handles are the marks' keys.
#include "qvfs/algo/tr_l143_local_det.h"

#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_det_default.h"
#include "qvfs/algo/fso_local_det.h"
#include "qvfs/core/props.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/repr/tr_l143_fso.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

struct record_holder {
    fso *f;
    explicit record_holder(tr_l143 *tr) : f(tr_l143_to_fsobject(tr)) {}
    ~record_holder()
    {
        if (f != nullptr)
            free_fso_surface(&f);
    }
};

}  // namespace

int tr_l143_local_det_applies(const tr_l143 *source)
{
    const props *p = source->props;
    return source->output_kind == TR_L143_OUT_BYTES && p != nullptr && p->default_band < p->dim &&
           p->defaults[p->default_band] != QV_NONE;
}

int det_default_loc_tr_l143_buff(tr_l143 *result, hash_long *result_marks, tr_l143 *source, hash_long *source_marks,
                                 plmr *table_pool, lset *sets, long_heap *heap, dl_tab *dl, hash_long *epsilon_hash,
                                 plmr *pool)
{
    if (QV_FAILED(result != nullptr && source != nullptr))
        return 0;
    record_holder r(result), s(source);
    if (r.f == nullptr || s.f == nullptr)
        return 0;
    // Transducers the list form does not fit take the generic construction, which never
    // hands them back here.
    fso *made = det_default_loc_any_fsobject_buff(r.f, result_marks, s.f, source_marks, table_pool, sets, heap, dl,
                                                  epsilon_hash, pool);
    return made != nullptr ? 1 : 0;
}

void set_trace_det_default_loc_tr_l143_buff(int flag) { set_trace_det_default_fsobject_buff(flag); }
