// Where the comparison and the result-file transformations write their forms: a stdio
// stream or a d_string, behind one put(). The first failed write or growth is remembered and
// later output is dropped, so a caller checks ok() once at the end.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "qvstd/d_string.h"

struct lrt_text_sink {
    FILE *file = nullptr;       // stream form
    d_string *string = nullptr; // string form (appended to)
    bool failed = false;

    void put(std::string_view text)
    {
        if (failed || text.empty())
            return;
        if (file != nullptr)
            failed = std::fwrite(text.data(), 1, text.size(), file) != text.size();
        else if (string != nullptr)
            failed = memcat_d_string(string, text.data(), text.size()) != 1;
    }
    void put_unsigned(uint32_t value)
    {
        char digits[16];
        const int n = std::snprintf(digits, sizeof digits, "%u", value);
        put(std::string_view(digits, static_cast<size_t>(n)));
    }
    // Flushes a stream so that a refused write shows here rather than at its close.
    bool ok()
    {
        if (file != nullptr && !failed)
            failed = std::fflush(file) != 0 || std::ferror(file) != 0;
        return !failed;
    }
};
