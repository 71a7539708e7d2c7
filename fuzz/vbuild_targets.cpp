// Fuzz target of the UTF-8 word-list builders' reader of outside lists: the cut of
// every line of a buffer at its last ','.
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvcjk/chinese/utf8_build_common.h"

// Every line of the input as the builder cuts it: inside the buffer, non-empty, without a
// line end, the cut at its last ',' or at its end.
QV_FUZZ_TARGET(vietnamese_build_lines)
{
    const std::string text = qv_fuzz::text_of(data, size);
    size_t offset = 0, previous = 0;
    utf8_build_line line;
    while (next_utf8_build_line(text.data(), text.size(), &offset, &line) == 1) {
        if (line.start < previous || line.length == 0 || line.start + line.length > text.size() ||
            offset <= line.start || offset > text.size() || line.comma > line.length)
            __builtin_trap();
        const char *p = text.data() + line.start;
        if (memchr(p, '\n', line.length) != nullptr || p[line.length - 1] == '\r')
            __builtin_trap();
        const bool cut = line.comma < line.length;
        const char *after = cut ? p + line.comma + 1 : p;
        const size_t rest = cut ? line.length - line.comma - 1 : line.length;
        if ((cut && p[line.comma] != ',') || memchr(after, ',', rest) != nullptr)
            __builtin_trap();
        previous = offset;
    }
    if (offset != text.size())
        __builtin_trap();
    return 0;
}

QV_FUZZ_SEEDS(vietnamese_build_lines)
{
    sink.add("sinh viên,N\r\nsinh viên,V\n\nhọc\nTP,HCM,N\n,\n");
    sink.add("[0-9]+,NUM\nxin chào,a,b\r\r\n");
}
