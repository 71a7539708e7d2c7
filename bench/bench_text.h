// Sizes of bench texts as the figures count them, and word lists the benches read.
#pragma once

#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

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

// The words of a Hunspell dictionary file (its first line, the count, left out) holding none
// of the bytes in excluded (affix flags after '/', blanks, list separators); empty when the
// file is absent.
inline std::vector<std::string> hunspell_words(const char *path, const char *excluded)
{
    std::vector<std::string> out;
    std::ifstream in(path);
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        if (first) {
            first = false;
            continue;
        }
        if (!line.empty() && line.find_first_of(excluded) == std::string::npos)
            out.push_back(line);
    }
    return out;
}

}   // namespace qv_bench
