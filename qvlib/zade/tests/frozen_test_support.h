// Helpers of the frozen and freezable table tests: little-endian byte building, streams
// read back into bytes, and read-only mappings of an image at another address.
#pragma once

#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "qvtest/qv_test_support.h"

namespace frozen_test {

using bytes = std::string;

inline void put32(bytes &out, uint32_t value)
{
    for (int i = 0; i < 4; i++)
        out.push_back(static_cast<char>(value >> (8 * i)));
}

inline bytes words(std::initializer_list<uint32_t> values)
{
    bytes out;
    for (uint32_t v : values)
        put32(out, v);
    return out;
}

// Everything a writer put into a temporary stream.
template <typename Writer>
bytes written_by(Writer write)
{
    FILE *file = tmpfile();
    write(file);
    bytes out = qv_test::bytes_of_stream(file);
    fclose(file);
    return out;
}

// An 8-aligned zero-filled block of n bytes.
inline std::vector<uint64_t> zeroed_block(uint64_t n)
{
    return std::vector<uint64_t>((n + 7) / 8, 0);
}

// Offset and direction that move an image built at built to where it now is.
inline void relocation_for(const void *built, const void *now, uint64_t *offset, int *direction)
{
    const qv_test::Relocation relocation = qv_test::relocation_between(built, now);
    *offset = relocation.offset;
    *direction = relocation.direction;
}

// Bytes written to a temporary file and mapped read-only; unmapped at the end.
struct read_only_mapping {
    void *address = MAP_FAILED;
    size_t length = 0;
    read_only_mapping(const void *data, size_t n) : length(n)
    {
        FILE *file = tmpfile();
        fwrite(data, 1, n, file);
        fflush(file);
        address = mmap(nullptr, n, PROT_READ, MAP_SHARED, fileno(file), 0);
        fclose(file);
    }
    // Maps the first n bytes of an open stream.
    read_only_mapping(FILE *file, size_t n) : length(n)
    {
        fflush(file);
        address = mmap(nullptr, n, PROT_READ, MAP_SHARED, fileno(file), 0);
    }
    ~read_only_mapping()
    {
        if (address != MAP_FAILED)
            munmap(address, length);
    }
    read_only_mapping(const read_only_mapping &) = delete;
    read_only_mapping &operator=(const read_only_mapping &) = delete;
};

}  // namespace frozen_test
