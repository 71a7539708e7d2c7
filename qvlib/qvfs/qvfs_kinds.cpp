// This library's rows in the shells' registries of kinds.
#include "qvfs/qvfs_kinds.h"

#include "qvzp/qvzp_kinds.h"

int register_qvfs_kinds()
{
    int ok = register_qvzp_kinds();
    // Finite-state representations (fso.h), then alphabet kinds (alph_o.h), each as rows
    // of its module.
    return ok;
}
