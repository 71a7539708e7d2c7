// This library's rows in the shells' registries of kinds.
#include "qvix/qvix_kinds.h"

#include "qvix/rux_alph.h"
#include "zade/alph_o.h"

namespace {

const alph_o_kind alphabet_kinds[] = {
    // tag            name        reader                 relocator
    {RUX_ALPH_KIND, "rux_alph", read_alph_o_rux_alph, nullptr},   // images come with the index images
};

}  // namespace

int register_qvix_kinds()
{
    int ok = 1;
    for (const alph_o_kind &kind : alphabet_kinds)
        ok &= register_alph_o_kind(kind);
    return ok;
}
