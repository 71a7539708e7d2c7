// The table of fuzz targets, one row per line of fuzz_targets.def.
#include "fuzz_targets.h"

#include <cstring>

namespace qv_fuzz {

const Target targets[] = {
#define QV_FUZZ_ENTRY(name) {#name, fuzz_##name, seeds_##name},
#include "fuzz_targets.def"
#undef QV_FUZZ_ENTRY
};
const size_t target_count = sizeof targets / sizeof targets[0];

const Target *find_target(const char *name)
{
    for (const Target &t : targets)
        if (strcmp(t.name, name) == 0)
            return &t;
    return nullptr;
}

}  // namespace qv_fuzz
