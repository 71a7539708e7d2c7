/*
 * Finds how far an offset lies past its unit boundary: 5000 with unit 4096 gives 904.
 */
#include "qvstd/qv_mmap.h"

uint64_t qv_map_delta(uint64_t offset, uint64_t unit)
{
    return unit == 0 ? 0 : offset % unit;
}
