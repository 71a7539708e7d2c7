// AT_L13 entry points of the cartesian product.
#include "qvfs/algo/at_l13_product.h"

#include <algorithm>

#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_product.h"
#include "qvfs/core/props.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/repr/tr_l143_fso.h"
#include "qvstd/pup_exception.h"
#include "zade/slp.h"

// Forms the product by lending both automata and the result to the generic product as temporary
// fso records. The allocating entry point prepares the transducer, its band properties and the
// pair table, then calls the buffered one. The caller owns the returned transducer, while the pair
// table lives only for the call.
void carte_product_at_l13_buff(tr_l143 *result, at_l13 *a, at_l13 *b, slp *pairs)
{
    if (QV_FAILED(result != nullptr && a != nullptr && b != nullptr && pairs != nullptr))
        return;
    fso *fa = at_l13_to_fsobject(a);
    fso *fb = at_l13_to_fsobject(b);
    fso *fr = tr_l143_to_fsobject(result);
    if (fa != nullptr && fb != nullptr && fr != nullptr)
        carte_product_fso_buff(fr, fa, fb, pairs);
    // Each record is tested separately, because one conversion may fail after others have
    // succeeded.
    for (fso **f : {&fa, &fb, &fr})
        if (*f != nullptr)
            free_fso_surface(f);
}

tr_l143 *carte_product_at_l13(at_l13 *a, at_l13 *b)
{
    if (QV_FAILED(a != nullptr && b != nullptr))
        return nullptr;
    const uint32_t size = a->nb_states + b->nb_states;
    tr_l143 *result = init_tr_l143(size);
    // A pair table cannot be empty; two empty automata still get their (empty) product.
    slp *pairs = init_slp(std::max<uint32_t>(size, 1));
    if (result == nullptr || pairs == nullptr) {
        free_tr_l143(result);
        free_slp(pairs);
        return nullptr;
    }
    // Both sources are band 0, since each automaton has a single band; the target band tells the
    // operands apart.
    cp_props_band(result->props, 0, a->props, 0);
    cp_props_band(result->props, 1, b->props, 0);
    carte_product_at_l13_buff(result, a, b, pairs);
    free_slp(pairs);
    return result;
}
