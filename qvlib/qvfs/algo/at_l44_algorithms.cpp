// Thin AT_L44 layers over determinisation and cheapest paths.
#include "qvfs/algo/at_l44_algorithms.h"

#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_det.h"
#include "qvfs/algo/fso_weights.h"
#include "qvfs/core/props.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/lset.h"

namespace {

// Runs the generic fso algorithms on AT_L44 automata. Both automata get a temporary record, the
// body works through the records, and both records are given back whether or not the body ran, so
// the caller still owns the automata. The entry points empty or make a destination first, then
// call the algorithm inside that body and carry its result out through a captured local.
template <class Body>
bool over_records(at_l44 *dst, at_l44 *src, Body body)
{
    fso *fd = at_l44_to_fsobject(dst);
    fso *fs = at_l44_to_fsobject(src);
    const bool ok = fd != nullptr && fs != nullptr;
    if (ok)
        body(fd, fs);
    free_fso_surface(&fd);
    free_fso_surface(&fs);
    return ok;
}

// dst cleared (taking a's alphabet when it has none), or a new one over a's alphabet.
at_l44 *destination(at_l44 *dst, at_l44 *a, bool &made)
{
    made = dst == nullptr;
    if (dst == nullptr)
        dst = init_at_l44(a->nb_states > 0 ? a->nb_states : 1);
    else
        clear_at_l44(dst);
    if (dst != nullptr && dst->alph == nullptr && a->alph != nullptr)
        set_alph_o_at_l44(dst, a->alph);
    return dst;
}

}  // namespace

at_l44 *det_at_l44(at_l44 *dst, at_l44 *a)
{
    if (QV_FAILED(a != nullptr))
        return nullptr;
    bool made = false;
    at_l44 *d = destination(dst, a, made);
    if (d == nullptr)
        return nullptr;
    // Copied before the run, so whatever det_fsobject notes in the destination's props comes later
    // and is not overwritten.
    cp_props(d->props, a->props);
    fso *out = nullptr;
    if (!over_records(d, a, [&](fso *fd, fso *fs) { out = det_fsobject(fd, fs, 0); }) || out == nullptr) {
        // Only an automaton made here is freed; a dst that was passed in stays with the caller,
        // though its old content is gone.
        if (made)
            free_at_l44(d);
        return nullptr;
    }
    return d;
}

uint32_t best_paths_at_l44_buff(at_l44 *dst, at_l44 *a, uint32_t letter, dl_tab *costs, lset *set)
{
    if (QV_FAILED(dst != nullptr) || QV_FAILED(a != nullptr))
        return QV_NONE;
    clear_at_l44(dst);
    uint32_t best = QV_NONE;
    over_records(dst, a, [&](fso *fd, fso *fs) { best = best_paths_fso_buff(fd, fs, letter, 0, costs, set); });
    return best;
}

at_l44 *best_paths_at_l44(at_l44 *a, uint32_t letter)
{
    if (QV_FAILED(a != nullptr))
        return nullptr;
    bool made = false;
    at_l44 *d = destination(nullptr, a, made);
    // An automaton without states still asks for room for one. With 5 states the set is made with
    // 5 and 15.
    const uint32_t n = a->nb_states > 0 ? a->nb_states : 1;
    dl_tab *costs = init_dl_tab(n);
    lset *set = init_lset(n, 3 * n);
    if (d == nullptr || costs == nullptr || set == nullptr) {
        free_at_l44(d);
        d = nullptr;
    } else {
        best_paths_at_l44_buff(d, a, letter, costs, set);
    }
    free_dl_tab(costs);
    free_lset(set);
    return d;
}
