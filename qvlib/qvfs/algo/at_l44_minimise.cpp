// AT_L44 entry point of minimisation.
#include "qvfs/algo/at_l44_minimise.h"

#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_minimise.h"
#include "qvstd/pup_exception.h"

// Hands the automaton to gmnm_fso through a short-lived fso record; when no record can be made,
// the automaton stays as it was.
void gmnm_at_l44(at_l44 *a, int flag, plmr *work, plmr *scratch, lset *tuples)
{
    if (QV_FAILED(a != nullptr))
        return;
    fso *f = at_l44_to_fsobject(a);
    if (f == nullptr)
        return;
    gmnm_fso(f, flag, work, scratch, tuples);
    free_fso_surface(&f);
}
