// Boolean-term names and their display form.
#include "qvix/ig_doc.h"

#include <cctype>
#include <cstring>

#include "qvstd/d_string.h"

namespace {

const char kFreeTermPrefix[] = "xybt-";
const char kStdTermPrefix[] = "stbt-";
constexpr unsigned kPrefixLength = 5;

int make_term(d_string *out, const char *prefix, const char *field, const char *value, unsigned length,
              bool (*blank)(unsigned char))
{
    clear_d_string(out);
    unsigned first = 0, end = length;
    while (first < end && blank(static_cast<unsigned char>(value[first])))
        first++;
    while (end > first && blank(static_cast<unsigned char>(value[end - 1])))
        end--;
    if (first == end)
        return 0;
    strcpy_d_string(out, prefix);
    fast_strcat_d_string(out, field);
    d_string_add_char(out, '-');
    for (unsigned i = first; i < end; i++) {
        d_string_add_char(out, 'x');
        fast_append_ulong_d_string(out, static_cast<unsigned char>(value[i]));
    }
    return 1;
}

}  // namespace

int get_boolean_term_ig_doc(d_string *out, const char *field, const char *value, unsigned length)
{
    return make_term(out, kFreeTermPrefix, field, value, length,
                     [](unsigned char c) { return isspace(c) != 0; });
}

int get_std_boolean_term_ig_doc(d_string *out, const char *field, const char *value, unsigned length)
{
    return make_term(out, kStdTermPrefix, field, value, length, [](unsigned char c) { return c == ' '; });
}

int get_boolean_string_ig_doc(d_string *out, const char *term)
{
    clear_d_string(out);
    int kind = 0;
    if (strncmp(term, kFreeTermPrefix, kPrefixLength) == 0)
        kind = 1;
    else if (strncmp(term, kStdTermPrefix, kPrefixLength) == 0)
        kind = 2;
    // The coded value holds only 'x' and digits, so the field ends at the last '-'.
    const char *field = term + kPrefixLength;
    const char *dash = kind != 0 ? strrchr(field, '-') : nullptr;
    if (dash == nullptr)
        return 0;
    fast_strncat_d_string(out, field, static_cast<uint64_t>(dash - field));
    d_string_add_char(out, ':');
    for (const char *p = dash + 1; *p == 'x';) {
        unsigned code = 0;
        for (p++; isdigit(static_cast<unsigned char>(*p)); p++)
            code = code * 10 + static_cast<unsigned>(*p - '0');
        d_string_add_char(out, static_cast<int>(code & 0xFF));
    }
    return kind;
}
