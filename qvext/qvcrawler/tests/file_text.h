// The whole bytes of a file the crawler's stores or log wrote, for the tests that compare
// them; empty when the file does not open.
#pragma once

#include <cstdio>
#include <string>

namespace qv_crawler_test {

inline std::string file_text(const std::string &path)
{
    std::string text;
    FILE *in = fopen(path.c_str(), "rb");
    if (in == nullptr)
        return text;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, in)) > 0;)
        text.append(buffer, n);
    fclose(in);
    return text;
}

}  // namespace qv_crawler_test
