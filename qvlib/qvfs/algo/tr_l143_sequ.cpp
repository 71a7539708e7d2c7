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

fso *sequentialise(tr_l143 *tr, uint64_t max_groups)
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
    fso *result = sequ_fso(source, 0, max_groups);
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

fso *sequ_tr_l143_ascii(tr_l143 *tr, uint64_t max_groups)
{
    if (tr != nullptr && tr->props != nullptr && tr->props->acyclic == PROP_YES)
        return sequ_tr_l143_ascii_bound(tr, height_tr_l143(tr, nullptr));
    return sequ_tr_l143_ascii_unbound(tr, max_groups);
}

fso *sequ_tr_l143_ascii_unbound(tr_l143 *tr, uint64_t max_groups) { return sequentialise(tr, max_groups); }

fso *sequ_tr_l143_ascii_bound(tr_l143 *tr, uint32_t height)
{
    (void)height;   // every delay of an acyclic source is below its height: the default bound never binds
    return sequentialise(tr, 0);
}
