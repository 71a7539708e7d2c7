// This library's rows in the shells' registries of kinds.
#include "qvfs/qvfs_kinds.h"

#include "qvfs/at_l13.h"
#include "qvfs/at_l13_fso.h"
#include "qvfs/fso.h"

#include "qvzp/qvzp_kinds.h"

int register_qvfs_kinds()
{
    int ok = register_qvzp_kinds();
    // Finite-state representations (fso.h), then alphabet kinds (alph_o.h), each as rows
    // of its module.
    ok &= register_fso_kind({FSO_AT_L13, "AT_L13", init_fso_at_l13, nullptr});   // no image
    ok &= register_fso_surface_use(FSO_AT_L13, give_back_surface_use<at_l13>);
    return ok;
}
