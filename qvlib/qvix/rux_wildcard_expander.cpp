// The expander file is not read yet: every index loads without one.
#include "qvix/rux_wildcard_expander.h"

rux_wildcard_expander *load_rux_wildcard_expander(const char *path)
{
    (void)path;
    return nullptr;
}

void rm_rux_wildcard_expander(rux_wildcard_expander *expander, int32_t owner)
{
    (void)expander;   // none is ever made
    (void)owner;
}
