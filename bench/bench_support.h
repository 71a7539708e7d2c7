// Inputs shared by the benchmarks.
#pragma once

#include <fstream>
#include <string>
#include <vector>

namespace qv_bench {

// The American word list, one word a line, empty lines left out; empty when the list is
// not installed.
inline std::vector<std::string> american_words()
{
    std::vector<std::string> list;
    std::ifstream in("/usr/share/dict/american-english");
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            list.push_back(line);
    return list;
}

}   // namespace qv_bench
