// Listing the accepted paths of an AT_L44 through a temporary fso record.
#include "qvfs/algo/at_l44_paths.h"

#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_paths.h"
#include "qvstd/pup_exception.h"

void lst_path_at_l44(FILE *file, at_l44 *a)
{
    if (QV_FAILED(file != nullptr && a != nullptr))
        return;
    fso *f = at_l44_to_fsobject(a);
    if (f == nullptr)
        return;
    lst_paths_fso(file, f);
    // The wrapper's use goes back with it, so the automaton's count is as it was.
    free_fso_surface(&f);
}
