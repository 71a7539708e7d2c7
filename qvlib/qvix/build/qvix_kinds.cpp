// This library's rows in the shells' registries of kinds.
#include "qvix/build/qvix_kinds.h"

#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/build/rux_load_builder.h"
#include "qvix/index/rux_load_kinds.h"
#include "qvix/index/rux_loader.h"
#include "qvix/index/rux_source.h"
#include "zade/alph_o.h"

namespace {

// register_qvix_kinds walks this table, so a further alphabet kind needs only a row here.
const alph_o_kind alphabet_kinds[] = {
    // tag            name        reader                 relocator
    {RUX_ALPH_KIND, "rux_alph", read_alph_o_rux_alph, nullptr},   // images come with the index images
};

// Each tag selects the function that loads an index source of that kind.
const rux_source_kind source_kinds[] = {
    // tag                    name            reader                                 relocator
    {RUX_SOURCE_LIVE_BUILDER, "live builder", load_single_builder_from_loader_rux, nullptr},
    {RUX_SOURCE_ON_DEMAND, "main index with builder", load_main_builder_from_loader_rux, nullptr},
    {RUX_SOURCE_BUILDER_ONLY, "builder-only index", load_builder_only_from_loader_rux, nullptr},
};

}  // namespace

int register_qvix_source_kinds()
{
    // The results are joined with &=, so a refused row does not stop the later ones, yet its 0
    // stays: 1, 0, 1 gives 0.
    int ok = register_index_source_kinds_rux_loader();
    for (const rux_source_kind &kind : source_kinds)
        ok &= register_rux_source_kind(kind);
    return ok;
}

int register_qvix_kinds()
{
    int ok = 1;
    for (const alph_o_kind &kind : alphabet_kinds)
        ok &= register_alph_o_kind(kind);
    // With & rather than && the source kinds are registered even when an alphabet kind was
    // refused.
    return ok & register_qvix_source_kinds();
}
