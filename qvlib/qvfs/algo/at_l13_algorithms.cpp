// Thin AT_L13 layers over determinisation, checks, topological order and label codes.
#include "qvfs/algo/at_l13_algorithms.h"


#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_checks.h"
#include "qvfs/core/fso_codes.h"
#include "qvfs/algo/fso_det.h"
#include "qvfs/algo/fso_traversal.h"
#include "qvfs/core/props.h"
#include "qvstd/pup_exception.h"

namespace {

// Runs body on temporary records over a and b (b may be null); false when one failed.
template <class Body>
bool over_records(at_l13 *a, at_l13 *b, Body body)
{
    // With b null the second record stays null and that alone does not count as a failure; body
    // then receives null as its second argument and must not use it.
    fso *fa = at_l13_to_fsobject(a);
    fso *fb = b != nullptr ? at_l13_to_fsobject(b) : nullptr;
    const bool ok = fa != nullptr && (b == nullptr || fb != nullptr);
    if (ok)
        body(fa, fb);
    // Both records are released on the failure path too, so a record that was made is not leaked
    // when its partner could not be.
    free_fso_surface(&fa);
    free_fso_surface(&fb);
    return ok;
}

// dst cleared, or a new automaton of n entries when null.
at_l13 *destination(at_l13 *dst, uint32_t n, bool &made)
{
    made = dst == nullptr;
    // A count of 0 is raised to 1 before allocation. made tells the caller whether the automaton
    // is its own to free if a later step fails.
    if (dst == nullptr)
        return new_at_l13(n > 0 ? n : 1);
    clear_at_l13(dst);
    return dst;
}

}  // namespace

at_l13 *det_at_l13(at_l13 *dst, at_l13 *src)
{
    if (QV_FAILED(src != nullptr))
        return nullptr;
    bool made = false;
    at_l13 *d = destination(dst, src->nb_states, made);
    if (d == nullptr)
        return nullptr;
    cp_props(d->props, src->props);
    fso *out = nullptr;
    if (!over_records(d, src, [&](fso *fd, fso *fs) { out = det_fsobject(fd, fs, 0); }) || out == nullptr) {
        // An automaton made here is freed on failure, while a dst passed in stays with its caller,
        // already cleared.
        if (made)
            free_at_l13(d);
        return nullptr;
    }
    return d;
}

int check_min_at_l13(uint32_t *pos, uint32_t *other, at_l13 *a)
{
    if (QV_FAILED(a != nullptr))
        return 0;
    // r keeps 0 when the record could not be made, so 0 with pos and other untouched can also mean
    // that the check did not run.
    int r = 0;
    over_records(a, nullptr, [&](fso *f, fso *) { r = check_min_fsobject(pos, other, f); });
    return r;
}

int is_acyclic_at_l13(at_l13 *a)
{
    if (QV_FAILED(a != nullptr))
        return 0;
    int r = 0;
    over_records(a, nullptr, [&](fso *f, fso *) { r = is_acyclic_fso(f); });
    return r;
}

at_l13 *reorder_topo_sort_at_l13(at_l13 *dst, at_l13 *src, int *acyclic)
{
    if (QV_FAILED(src != nullptr))
        return nullptr;
    bool made = false;
    at_l13 *d = destination(dst, src->nb_states, made);
    if (d == nullptr)
        return nullptr;
    // Unlike det_at_l13, this passes no props from src to d before the algorithm runs.
    fso *out = nullptr;
    if (!over_records(d, src, [&](fso *fd, fso *fs) { out = reorder_topo_sort_fso(fd, fs, acyclic); }) ||
        out == nullptr) {
        if (made)
            free_at_l13(d);
        return nullptr;
    }
    return d;
}

