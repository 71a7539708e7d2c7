// Result automata for the generic algorithms. The table of shapes lives here so that a new
// editable representation is added in one place.
#include "qvfs/algo/fso_model.h"

#include <string>
#include <vector>

#include "qvfs/alph/alph_dispatch.h"
#include "qvfs/alph/alph_kinds.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/mul_l4.h"
#include "qvfs/algo/mul_l4_fso.h"
#include "qvfs/core/props.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/repr/tr_l143_fso.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"

namespace {

const char no_representation[] = "No editable representation for %u bands of kinds %s\n";

void raise_no_representation(uint32_t n, alph_o *const *alphabets)
{
    std::string kinds;
    for (uint32_t b = 0; b < n; b++) {
        if (b > 0)
            kinds += ",";
        kinds += alphabets == nullptr || alphabets[b] == nullptr ? std::string("none")
                                                                  : std::to_string(alphabets[b]->type);
    }
    QV_RAISE(QV_ERR_ERROR, no_representation, n, kinds.c_str());
}

bool is_kind(const alph_o *a, uint32_t kind) { return a != nullptr && a->type == kind; }

// A new empty alphabet of model's kind. INT is made here so that a shell that cannot be
// allocated does not strand its record; the other kinds through the type dispatch.
alph_o *new_alph_like(alph_o *model)
{
    if (model->type != ALPH_INT)
        return init_alph_o_from_model(model);
    alp_int *record = init_alp_int(ALP_INT_PLAIN);
    if (record == nullptr)
        return nullptr;
    alph_o *a = alp_int_to_alph_o(record);
    if (a == nullptr)
        free_alp_int(record);
    return a;
}

uint32_t epsilon_of(alph_o *a) { return a->slots.epsilon != nullptr ? a->slots.epsilon(a) : QV_NONE; }

fso *new_at_l13_fso(alph_o *band0)
{
    at_l13 *a = init_at_l13(FSO_MODEL_ROOM);
    if (a == nullptr)
        return nullptr;
    fso *f = at_l13_to_fsobject(a);
    if (f == nullptr) {
        free_at_l13(a);
        return nullptr;
    }
    if (band0 != nullptr)
        f->slots.setAlph(f, 0, band0);
    return f;
}

// The automaton holds the alphabet's only use when the alphabet is new (count 0).
fso *new_at_l44_fso(alph_o *alphabet, uint32_t epsilon)
{
    at_l44 *a = init_at_l44(FSO_MODEL_ROOM);
    if (a == nullptr) {
        if (alphabet->count == 0)
            rm_alph_o(alphabet, 0);   // made for this automaton: nobody else holds it
        return nullptr;
    }
    set_alph_o_at_l44(a, alphabet);
    a->props->epsilon[0] = epsilon;
    fso *f = at_l44_to_fsobject(a);
    if (f == nullptr)
        free_at_l44(a);
    return f;
}

// With share the given alphabets are attached as well: a scratch pool hands an automaton out
// again only when its band alphabets are the ones asked for, so an unattached transducer
// would never be reused and the pool would grow with every request.
fso *new_tr_l143_fso(alph_o *input, alph_o *output, int share)
{
    tr_l143 *tr = init_tr_l143(FSO_MODEL_ROOM);
    if (tr == nullptr)
        return nullptr;
    if (output->type == ALPH_INT) {
        tr->output_kind = TR_L143_OUT_INTEGERS;
        tr->props->epsilon[1] = epsilon_of(output);
    } else {
        tr->output_kind = TR_L143_OUT_BYTES;
    }
    fso *f = tr_l143_to_fsobject(tr);
    if (f == nullptr) {
        free_tr_l143(tr);
        return nullptr;
    }
    if (share) {
        set_alph_fsobject(f, 0, input);
        set_alph_fsobject(f, 1, output);   // the record's place: the output kind stays bytes or integers
    }
    return f;
}

fso *new_mul_l4_fso(uint32_t n, alph_o *const *alphabets, int share)
{
    fso *f = new_fso_mul_l4(FSO_MODEL_ROOM, n);
    if (f == nullptr)
        return nullptr;
    for (uint32_t b = 0; alphabets != nullptr && b < n; b++) {
        alph_o *given = alphabets[b];
        if (given == nullptr)
            continue;
        alph_o *alphabet = share ? given : new_alph_like(given);
        if (alphabet == nullptr) {
            rm_fsobject(f);
            return nullptr;
        }
        f->slots.setAlph(f, b, alphabet);
        if (alphabet->type == ALPH_INT)
            static_cast<mul_l4 *>(f->surface)->props->epsilon[b] = epsilon_of(alphabet);
    }
    return f;
}

// Without share the copy must not write to the model (other threads may read it): its
// output alphabet is a new one of the same kind rather than another use of the model's.
fso *new_tr_l143_from_fso_model(fso *model, int share)
{
    const tr_l143 *source = static_cast<const tr_l143 *>(model->surface);
    tr_l143 *tr = nullptr;
    if (share) {
        tr = init_tr_l143_from_model(source, share);
    } else if ((tr = init_tr_l143(source->size_tab)) != nullptr) {
        cp_props(tr->props, source->props);
        tr->output_kind = source->output_kind;
        if (source->out_alph != nullptr) {
            alph_o *output = new_alph_like(source->out_alph);
            if (output == nullptr) {
                free_tr_l143(tr);
                return nullptr;
            }
            keep_alph_fsobject(&tr->out_alph, output, 0);
        }
    }
    if (tr == nullptr)
        return nullptr;
    fso *f = tr_l143_to_fsobject(tr);
    if (f == nullptr) {
        free_tr_l143(tr);
        return nullptr;
    }
    // The alphabets the model's record made or was given stay the same objects.
    if (share) {
        if (model->alph0 != nullptr)
            set_alph_fsobject(f, 0, model->alph0);
        if (model->alph1 != nullptr && tr->out_alph == nullptr)
            set_alph_fsobject(f, 1, model->alph1);
    }
    return f;
}

fso *new_at_l44_from_fso_model(fso *model, int share)
{
    if (share)
        return init_new_fso_at_l44(model);
    at_l44 *a = init_at_l44(model->nb_states);
    if (a == nullptr)
        return nullptr;
    fso *f = at_l44_to_fsobject(a);
    if (f == nullptr)
        free_at_l44(a);
    return f;
}

}   // namespace

fso *init_fso_from_model(uint32_t n, alph_o *const *alphabets, int share)
{
    if (n == 0) {
        raise_no_representation(n, alphabets);
        return nullptr;
    }
    alph_o *first = alphabets != nullptr ? alphabets[0] : nullptr;
    if (n == 1 && is_kind(first, ALPH_CHAR))
        // Without share the AT_L13 makes its own byte alphabet on first getAlph.
        return new_at_l13_fso(share ? first : nullptr);
    if (n == 1 && is_kind(first, ALPH_DICTIONARY)) {
        alph_o *alphabet = share ? first : new_alph_like(first);
        return alphabet == nullptr ? nullptr : new_at_l44_fso(alphabet, QV_NONE);
    }
    if (n == 1 && is_kind(first, ALPH_INT)) {
        alph_o *alphabet = new_alph_like(first);
        return alphabet == nullptr ? nullptr : new_at_l44_fso(alphabet, epsilon_of(alphabet));
    }
    if (n == 2 && is_kind(first, ALPH_CHAR) && (is_kind(alphabets[1], ALPH_CHAR) || is_kind(alphabets[1], ALPH_INT)))
        return new_tr_l143_fso(first, alphabets[1], share);
    return new_mul_l4_fso(n, alphabets, share);
}

fso *init_fso_from_fso_model(fso *model, int share)
{
    switch (model->type) {
    case FSO_AT_L13:
        return new_at_l13_fso(share ? model->slots.getAlph(model, 0) : nullptr);
    case FSO_TR_L143:
        return new_tr_l143_from_fso_model(model, share);
    case FSO_AT_L44:
        return new_at_l44_from_fso_model(model, share);
    default:
        break;
    }
    const uint32_t n = model->slots.spaceDim(model);
    std::vector<alph_o *> alphabets(n);
    for (uint32_t b = 0; b < n; b++)
        alphabets[b] = model->slots.getAlph != nullptr ? model->slots.getAlph(model, b) : nullptr;
    fso *f = init_fso_from_model(n, alphabets.data(), share);
    if (f != nullptr && f->slots.props != nullptr && model->slots.props != nullptr)
        cp_props(f->slots.props(f), model->slots.props(model));
    return f;
}
