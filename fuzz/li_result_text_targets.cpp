// Inline concept tags over outside bytes: the first byte gives the number of spans, five
// bytes each follow (start, end, export flag, export start, export end, the flag's high
// bits choosing a name), the rest is the input text. Spans may overlap, repeat a start,
// point past the text or at themselves. Seeds: a pronoun with its antecedent, overlapping
// spans and spans past the text.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvkowa/li/li_result_text.h"
#include "qvstd/d_string.h"

QV_FUZZ_TARGET(li_result_text)
{
    if (size == 0)
        return 0;
    static const char *const names[] = {"PERSON", "PRON", "", nullptr};
    size_t count = data[0] % 16;
    size_t at = 1;
    std::vector<li_inline_span> spans;
    while (spans.size() < count && at + 5 <= size) {
        const uint8_t *b = data + at;
        spans.push_back({b[0], b[1], b[2] & 1, b[3], b[4], names[(b[2] >> 1) % 4]});
        at += 5;
    }
    d_string *out = init_d_string(16);
    if (out == nullptr)
        return 0;
    inline_tags_from_spans_li_result(out, reinterpret_cast<const char *>(data + at), size - at,
                                     spans.data(), static_cast<uint32_t>(spans.size()));
    free_d_string(out);
    return 0;
}

QV_FUZZ_SEEDS(li_result_text)
{
    auto seed = [&sink](std::vector<uint8_t> spans, const char *text) {
        std::string bytes(1, static_cast<char>(spans.size() / 5));
        bytes.append(spans.begin(), spans.end());
        bytes += text;
        sink.add(bytes);
    };
    seed({0, 3, 0, 0, 0, 10, 11, 3, 0, 3}, "John said he came");
    seed({0, 3, 4, 0, 0, 2, 5, 1, 2, 2, 2, 5, 0, 0, 0}, "abcdef");
    seed({1, 90, 0, 0, 0, 50, 60, 1, 200, 250}, "abc");
    seed({}, "no spans at all");
}
