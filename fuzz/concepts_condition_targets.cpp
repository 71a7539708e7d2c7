// The descriptor condition callback over outside text: a condition and a document. Input:
// two bytes of span (start, length), the condition up to the first line feed, then the
// document. Seeds are conditions of each form over documents with des, mdes and zone
// elements. A condition that holds gives a value taken from the condition itself; one that
// fails leaves the output as it was.
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "qvstd/d_string.h"
#include "qvtcat/concepts/concepts_text.h"

QV_FUZZ_TARGET(concepts_condition)
{
    if (size < 2)
        return 0;
    const uint32_t start = data[0];
    const uint32_t end = start + data[1];
    const std::string rest(reinterpret_cast<const char *>(data + 2), size - 2);
    const size_t line = rest.find('\n');
    const std::string condition = "__COND:" + rest.substr(0, line);
    const std::string document = line == std::string::npos ? std::string() : rest.substr(line + 1);
    d_string *out = strdup_d_string("untouched");
    if (out == nullptr)
        return 0;
    const int held = get_pqd_conditional_info_string(out, "T", "s", condition.c_str(), 0, start, end,
                                                     document.c_str(), 0);
    const char *value = get_buff_d_string(out);
    if (held == 0 && strcmp(value, "untouched") != 0)
        __builtin_trap();
    if (held != 0 && condition.find(value) == std::string::npos)
        __builtin_trap();
    free_d_string(out);
    return 0;
}

QV_FUZZ_SEEDS(concepts_condition)
{
    const std::string des = "<des>Sports; Economy</des><mdes>Arts,Culture</mdes>";
    sink.add(std::string("\x00\x04", 2) + "\"Economy\"@\"Business\";\n" + des);
    sink.add(std::string("\x00\x04", 2) + "\"Economy\"NOT\"Sports\"@\"X\";\"Sports\"AND\"Economy\"@\"Y\";\n" + des);
    sink.add(std::string("\x00\x04", 2) + "\"Arts\\cCulture\"@\"A\";\n" + des);
    sink.add(std::string("\x0c\x03", 2) + "#HEADLINE@\"Lead\";\n<p>x</p><HEADLINE>Paris</HEADLINE>");
    sink.add(std::string("\x00\x04", 2) + "\"Econ\n</des>Economy<des>");
}
