// The table of fuzz targets, built from fuzz_targets.def: one row per target with its entry
// point and its seed writer. Listed in one place, so no registration depends on static
// initialisers surviving the link of static libraries.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"

#define QV_FUZZ_ENTRY(name)                                 \
    int fuzz_##name(const uint8_t *data, size_t size);      \
    void seeds_##name(qv_fuzz::SeedSink &sink);
#include "fuzz_targets.def"
#undef QV_FUZZ_ENTRY

namespace qv_fuzz {

struct Target {
    const char *name;
    int (*run)(const uint8_t *data, size_t size);
    void (*seeds)(SeedSink &sink);
};

extern const Target targets[];
extern const size_t target_count;
const Target *find_target(const char *name);   // null when no target has that name

}  // namespace qv_fuzz
