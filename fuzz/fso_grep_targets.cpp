// The grep's line search over outside text: the first line of the input is the literal, the
// rest the text. Where no line is longer than the reader's piece, the number found must be
// the count of a plain scan with the same restart rule.
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "qvfs/algo/fso_grep.h"
#include "qvfs/algo/qvfs_kinds.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;

namespace {

// Occurrences of pattern in each line of text (cut at CR or LF), the next search one byte
// after an occurrence's end; 0 for an empty pattern.
uint64_t plain_count(std::string_view pattern, std::string_view text, bool *short_lines)
{
    *short_lines = true;
    if (pattern.empty())
        return 0;
    uint64_t n = 0;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(start, end - start);
        if (line.size() + 1 >= GREP_LINE_BUFFER)
            *short_lines = false;
        for (size_t at = line.find(pattern); at != std::string_view::npos; at = line.find(pattern, at + pattern.size() + 1))
            n++;
        start = end + 1;
    }
    return n;
}

}  // namespace

QV_FUZZ_TARGET(grep_lines)
{
    static const int registered = register_qvfs_kinds();
    (void)registered;
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    const size_t cut = input.find('\n');
    if (cut == std::string_view::npos)
        return 0;
    const std::string pattern(input.substr(0, cut));
    if (pattern.find('\0') != std::string::npos || pattern.find('\r') != std::string::npos)
        return 0;
    const std::string_view text = input.substr(cut + 1);
    if (text.find('\0') != std::string_view::npos)
        return 0;
    MemFile in(reinterpret_cast<const uint8_t *>(text.data()), text.size());
    uint64_t found = 0;
    bytes_written([&](FILE *out) {
        found = match_string_file(out, pattern.c_str(), in.get(), GREP_LEFT_WIDTH);
        return true;
    });
    bool short_lines = true;
    const uint64_t expected = plain_count(pattern, text, &short_lines);
    if (short_lines && found != expected)
        abort();
    return 0;
}

QV_FUZZ_SEEDS(grep_lines)
{
    sink.add(std::string("aa\naaaa\nbaab\r\nxaay"));
    sink.add(std::string("light\nthe lighthouse light\nlightlight\n"));
    sink.add(std::string("\nno pattern\n"));
}
