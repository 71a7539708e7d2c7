// The -build run mode.
#include "rux_build_mode.h"

#include <cstdio>

int run_build_mode_rux(const at_val *, rux_engine *)
{
    std::fputs("Error:  The run mode \"-build\" is not available in this program.\n", stderr);
    return 1;
}
