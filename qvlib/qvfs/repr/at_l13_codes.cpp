// AT_L13 entry points of the code choice: each wraps its automaton for the one call.
#include "qvfs/repr/at_l13_codes.h"

#include <array>

#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_codes.h"
#include "qvstd/pup_exception.h"
#include "qvzp/hf_ascii.h"

namespace {

// Runs body on a record over a, given back afterwards; failed when a or the record is missing.
template <class Body, class Result> Result with_fso(at_l13 *a, Result failed, Body body)
{
    if (QV_FAILED(a != nullptr))
        return failed;
    fso *f = at_l13_to_fsobject(a);
    if (f == nullptr)
        return failed;
    Result r = body(f);
    free_fso_surface(&f);
    return r;
}

}  // namespace

void display_offset_at_l13(FILE *file, at_l13 *a)
{
    with_fso(a, 0, [&](fso *f) {
        display_offset_fso(file, f);
        return 0;
    });
}

code_o *build_best_offset_code_o_at_l13(at_l13 *a)
{
    return with_fso(a, static_cast<code_o *>(nullptr), build_best_offset_code_o_fso);
}

code_o *build_best_stype_code_o_at_l13(at_l13 *a)
{
    return with_fso(a, static_cast<code_o *>(nullptr), build_best_stype_code_o_fso);
}

namespace {

// Each cell's label counts once.
std::array<uint32_t, 256> label_counts(at_l13 *a)
{
    std::array<uint32_t, 256> counts{};
    for (uint32_t s = 0; s < a->nb_states; s++)
        for (const at_l13_cell *c = first_cell_at_l13(a, s); c != nullptr; c = c->next)
            counts[cel_g_13(c)]++;
    return counts;
}

}  // namespace

hf_ascii *make_hf_ascii_from_at_l13(at_l13 *a)
{
    if (QV_FAILED(a != nullptr))
        return nullptr;
    return make_hf_code_hf_ascii(label_counts(a).data());
}

hf_ascii *make_hf_ascii_withend_from_at_l13(at_l13 *a, uint32_t *end)
{
    if (QV_FAILED(a != nullptr) || QV_FAILED(end != nullptr))
        return nullptr;
    std::array<uint32_t, 256> counts = label_counts(a);
    *end = 0;
    for (uint32_t l = 1; l <= 254; l++)
        if (counts[l] == 0) {
            *end = l;
            counts[l] = a->nb_states;
            break;
        }
    return make_hf_code_hf_ascii(counts.data());
}
