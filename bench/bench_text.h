// Sizes of bench texts as the figures count them.
#pragma once

#include <cstddef>
#include <string>

namespace qv_bench {

// Bytes of the text in UTF-8, unit by unit as the library's converter writes them: the
// figure MB per second is counted in.
inline size_t utf8_bytes(const std::u16string &text)
{
    size_t n = 0;
    for (char16_t c : text)
        n += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
    return n;
}

}   // namespace qv_bench
