// Result automata for the generic algorithms. The table of shapes lives here so that a new
// editable representation is added in one place.
#include "qvfs/fso_model.h"

#include <string>
#include <vector>

#include "qvfs/at_l13.h"
#include "qvfs/at_l13_fso.h"
#include "qvfs/fso.h"
#include "qvfs/props.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"

namespace {

constexpr uint32_t MODEL_ROOM = 1000;   // initial state room of a result automaton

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

fso *new_at_l13_fso(alph_o *band0)
{
    at_l13 *a = init_at_l13(MODEL_ROOM);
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

}   // namespace

fso *init_fso_from_model(uint32_t n, alph_o *const *alphabets, int share)
{
    if (n == 1 && alphabets != nullptr && alphabets[0] != nullptr && alphabets[0]->type == ALPH_CHAR)
        // Without share the AT_L13 makes its own byte alphabet on first getAlph.
        return new_at_l13_fso(share ? alphabets[0] : nullptr);
    raise_no_representation(n, alphabets);
    return nullptr;
}

fso *init_fso_from_fso_model(fso *model, int share)
{
    if (model->type == FSO_AT_L13)
        return new_at_l13_fso(share ? model->slots.getAlph(model, 0) : nullptr);
    const uint32_t n = model->slots.spaceDim(model);
    std::vector<alph_o *> alphabets(n);
    for (uint32_t b = 0; b < n; b++)
        alphabets[b] = model->slots.getAlph != nullptr ? model->slots.getAlph(model, b) : nullptr;
    fso *f = init_fso_from_model(n, alphabets.data(), share);
    if (f != nullptr && f->slots.props != nullptr && model->slots.props != nullptr)
        cp_props(f->slots.props(f), model->slots.props(model));
    return f;
}
