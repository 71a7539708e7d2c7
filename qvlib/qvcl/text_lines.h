// Small helpers the classifier builders and readers share.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sys/types.h>

namespace qvcl_detail {

// floor(log2 value) + 1, and 1 for 0: the width of a field that must hold value.
inline uint32_t bits_for(uint64_t value)
{
    return std::max<uint32_t>(1, static_cast<uint32_t>(std::bit_width(value)));
}

// Line-by-line reader over a stdio stream, lines of any length, trailing CR and LF cut.
struct Lines {
    FILE *file;
    char *line = nullptr;
    size_t room = 0;
    size_t length = 0;
    explicit Lines(FILE *f) : file(f) {}
    ~Lines() { free(line); }
    Lines(const Lines &) = delete;
    Lines &operator=(const Lines &) = delete;
    bool next()
    {
        const ssize_t n = getline(&line, &room, file);
        if (n < 0)
            return false;
        length = static_cast<size_t>(n);
        while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r'))
            line[--length] = 0;
        return true;
    }
};

}  // namespace qvcl_detail
