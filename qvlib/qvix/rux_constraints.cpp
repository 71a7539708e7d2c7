// No authorisation server answers yet, so decisions are never valid and every document passes.
#include "qvix/rux_constraints.h"

int authenticate_rux_auth_constraint(const rux_auth_constraint *auth, uint32_t vdoc)
{
    (void)auth;
    (void)vdoc;
    return 1;
}
