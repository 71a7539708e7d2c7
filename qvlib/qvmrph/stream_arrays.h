// stream_arrays: the dictionaries' stored arrays read whole from a stream, each length
// weighed against the bytes the stream still holds before anything is allocated.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/pup_exception.h"

// n int32 values into a new array of at least room words (null when both are 0), zero beyond
// n: 1, or 0 raised, what naming the record in the message.
inline int read_checked_u32_array(FILE *file, uint32_t **out, uint32_t n, const char *what, uint32_t room = 0)
{
    *out = nullptr;
    if (!qv_check_remaining_bytes(file, uint64_t{n} * 4, what))
        return 0;
    const uint64_t words = n > room ? n : room;
    if (words == 0)
        return 1;
    *out = static_cast<uint32_t *>(qv_alloc(words * 4));
    if (*out == nullptr)
        return 0;
    std::memset(*out, 0, words * 4);
    if (qv_read_int32_array(file, reinterpret_cast<int32_t *>(*out), n) != n) {
        QV_RAISE(0, "Truncated %s\n", what);
        return 0;
    }
    return 1;
}

// n bytes into a new array (null for n = 0): 1, or 0 raised, what naming the record.
template <typename Byte> int read_checked_byte_array(FILE *file, Byte **out, uint32_t n, const char *what)
{
    *out = nullptr;
    if (!qv_check_remaining_bytes(file, n, what))
        return 0;
    if (n == 0)
        return 1;
    *out = static_cast<Byte *>(qv_alloc(n));
    if (*out == nullptr)
        return 0;
    if (fread(*out, 1, n, file) != n) {
        QV_RAISE(0, "Truncated %s\n", what);
        return 0;
    }
    return 1;
}
