// The libFuzzer entry of one target, chosen at compile time by QV_FUZZ_NAME.
#include <cstddef>
#include <cstdint>

#include "fuzz_targets.h"
#include "qvfs/algo/qvfs_kinds.h"

#define QV_FUZZ_CONCAT(a, b) a##b
#define QV_FUZZ_ENTRY_OF(name) QV_FUZZ_CONCAT(fuzz_, name)

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qv_fuzz::quiet_errors();
    register_qvfs_kinds();   // start-up, as a program makes it: readers dispatch on the kinds
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return QV_FUZZ_ENTRY_OF(QV_FUZZ_NAME)(data, size);
}
