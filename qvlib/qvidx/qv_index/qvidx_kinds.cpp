// This library's rows in the shells' registries of kinds.
#include "qvidx/qv_index/qvidx_kinds.h"

#include "qvfs/algo/qvfs_kinds.h"
#include "qvidx/qv_index/alph_i_protocol.h"
#include "zade/alph_o.h"

int register_qvidx_kinds()
{
    int ok = register_qvfs_kinds();
    ok &= register_alph_o_kind({ALPH_LEGACY_INDEX, "alph_i", read_alph_o_alph_i, nullptr});
    return ok;
}
