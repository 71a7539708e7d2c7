// The optional rule compiler over TR_L143: wrap, compile, project away the mark band.
#include "qvfs/algo/tr_l143_rule.h"

#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_copy.h"
#include "qvfs/algo/fso_loc_rule.h"
#include "qvfs/core/props.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/repr/tr_l143_fso.h"
#include "zade/alph_o.h"

// Compiles an optional rule by wrapping tr and its contexts as generic records, running the
// generic compiler into a copy with an extra band, and projecting that band away into a new list
// transducer. The records are released at the end on every path, while tr, left and right stay the
// caller's.
tr_l143 *op_rule_compile_tr_l143(tr_l143 *tr, at_l13 *left, at_l13 *right)
{
    fso *T = tr_l143_to_fsobject(tr);
    fso *L = left != nullptr ? at_l13_to_fsobject(left) : nullptr;
    fso *R = right != nullptr ? at_l13_to_fsobject(right) : nullptr;
    fso *marked = T != nullptr ? add_band_for_loc_rule_fso(T) : nullptr;
    struct op_rule_compile *context = T != nullptr ? init_op_rule_compile(T, 0) : nullptr;
    tr_l143 *result = nullptr;
    fso *out = nullptr;
    // A null context is allowed, but a given context that could not be wrapped stops the
    // compilation.
    const bool ready = T != nullptr && marked != nullptr && context != nullptr && (left == nullptr || L != nullptr) &&
                       (right == nullptr || R != nullptr);
    if (ready) {
        op_rule_compile_buff(marked, T, L, R, context);
        // A missing context counts as one state: 5 states, a left context of 3 and no right one
        // give 9.
        const uint32_t room = tr->nb_states + (left != nullptr ? left->nb_states : 1) +
                              (right != nullptr ? right->nb_states : 1);
        result = init_tr_l143(room);
    }
    if (result != nullptr) {
        cp_props(result->props, tr->props);
        result->output_kind = tr->output_kind;
        result->out_alph = tr->out_alph;
        if (result->out_alph != nullptr)
            add_count_alph_o(result->out_alph);
        out = tr_l143_to_fsobject(result);
        if (out == nullptr) {
            free_tr_l143(result);
            result = nullptr;
        }
    }
    if (out != nullptr) {
        // Keeps the input and output bands, in that order.
        const uint32_t bands[2] = {0, 1};
        proj_fso_buff(out, marked, 2, bands);
        free_fso_surface(&out);   // the record's use of result goes back; result stays
    }
    free_op_rule_compile(context);
    // Unlike the records below, marked wraps no caller's object, so it is removed whole.
    if (marked != nullptr)
        marked->slots.rmO(marked, 0);
    if (T != nullptr)
        free_fso_surface(&T);
    if (L != nullptr)
        free_fso_surface(&L);
    if (R != nullptr)
        free_fso_surface(&R);
    return result;
}
