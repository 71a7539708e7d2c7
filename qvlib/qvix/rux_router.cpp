// Document services of the loaded index that read through its patch.
#include "qvix/rux_router.h"

#include <algorithm>

#include "qvix/rux.h"
#include "qvix/rux_docs.h"
#include "qvix/rux_patch.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"

uint32_t get_bool_terms_rux(dl_tab *out, const rux *index, uint32_t vdoc)
{
    clear_dl_tab(out);
    const uint32_t *ids = nullptr;
    // Without a document table the count is 0, so the null ids pointer is not read.
    const uint32_t stored = index->docs != nullptr ? get_bool_terms_rux_docs(&ids, index->docs, vdoc) : 0;
    const rux_patch *patch = index->patch;
    uint32_t n = 0;
    for (uint32_t i = 0; i < stored; i++) {
        // A term the patch has touched is dropped here; if it still belongs to vdoc, it comes from
        // the patch's own run. Stored 3, 7, 9 with 7 touched and a patch run of 5 gives 3, 9, 5,
        // sorted to 3, 5, 9.
        if (patch != nullptr && get_term_state_rux_patch(patch, ids[i]) != RUX_PATCH_UNCHANGED)
            continue;
        if (set_at_dl_tab(out, n++, static_cast<int32_t>(ids[i])) == nullptr)
            return 0;
    }
    // Without a patch the stored order is returned as it is, unsorted.
    if (patch == nullptr)
        return n;
    // The patch's own list: a run ended by QV_NONE; start 0 is the empty run.
    const auto start = vdoc < patch->nb_vdoc_starts ? static_cast<uint32_t>(get_at_dl_tab(patch->vdoc_starts, vdoc)) : 0;
    // The bound on k also ends a run that has no QV_NONE before the end of the lists.
    for (uint32_t k = start; k != 0 && k < patch->nb_bool_lists; k++) {
        const auto id = static_cast<uint32_t>(get_at_dl_tab(patch->bool_lists, k));
        if (id == QV_NONE)
            break;
        if (set_at_dl_tab(out, n++, static_cast<int32_t>(id)) == nullptr)
            return 0;
    }
    int32_t *values = get_pointer_dl_tab(out);
    // Ids are compared unsigned because the table holds them as int32_t: an id of 2147483648 or
    // more is stored negative and would otherwise sort first.
    std::sort(values, values + n, [](int32_t a, int32_t b) {
        return static_cast<uint32_t>(a) < static_cast<uint32_t>(b);
    });
    return n;
}
