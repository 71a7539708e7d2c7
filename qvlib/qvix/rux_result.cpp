// Result sets: their life cycle.
#include "qvix/rux_result.h"

#include "qvmemd/mem.h"

rux_result *init_rux_result()
{
    return static_cast<rux_result *>(qv_alloc0(sizeof(rux_result)));
}

void rm_rux_result(rux_result *result, int32_t)
{
    qv_free(result);
}
