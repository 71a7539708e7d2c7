// Sequentialisation of byte-output list transducers through the general construction.
#include "qvfs/algo/tr_l143_sequ.h"

#include "qvfs/algo/fso_sequ.h"
#include "qvfs/algo/tr_l143_transform.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/repr/tr_l143_fso.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

fso *sequentialise(tr_l143 *tr, uint64_t max_groups, uint64_t max_delayed)
{
    if (tr == nullptr)
        return nullptr;
    if (tr->output_kind != TR_L143_OUT_BYTES) {
        QV_RAISE(QV_ERR_WARNING, "sequ_tr_l143_ascii: The type of alp2 should be T_ALP_ASCII\n");
        return nullptr;
    }
    // A view of tr for the general construction; tr stays the caller's.
    tr->count++;
    fso *source = tr_l143_to_fsobject(tr);
    if (source == nullptr) {
        tr->count--;
        return nullptr;
    }
    fso *result = sequ_fso(source, 0, max_groups, max_delayed);
    rm_fsobject(source);
    tr->count--;
    if (result != nullptr) {
        props *p = result->slots.props(result);
        p->pruned = PROP_YES;
        p->accessible = PROP_YES;
        p->coaccessible = PROP_YES;
        p->minimal = PROP_NO;
    }
    return result;
}

}   // namespace

fso *sequ_tr_l143_ascii(tr_l143 *tr, uint64_t max_groups, uint64_t max_delayed)
{
    if (tr != nullptr && tr->props != nullptr && tr->props->acyclic == PROP_YES)
        return sequ_tr_l143_ascii_bound(tr, height_tr_l143(tr, nullptr));
    return sequ_tr_l143_ascii_unbound(tr, max_groups, max_delayed);
}

fso *sequ_tr_l143_ascii_unbound(tr_l143 *tr, uint64_t max_groups, uint64_t max_delayed)
{
    return sequentialise(tr, max_groups, max_delayed);
}

fso *sequ_tr_l143_ascii_bound(tr_l143 *tr, uint32_t height)
{
    // Every delay of an acyclic source is shorter than its height, so the delayed letters
    // stay below height per pair: the default bound on pairs covers them too.
    (void)height;
    return sequentialise(tr, 0, UINT64_MAX);
}
