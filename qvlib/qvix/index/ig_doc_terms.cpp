// Boolean-term names: the word-table form of a field's value ("xybt-" or "stbt-", the field,
// "-", then "x" and the decimal code of each byte), written when documents are indexed and
// decoded by every reader of the index.
#include "qvix/index/ig_doc_terms.h"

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

int is_valid_rux_boolean_term(const char *text)
{
    if (text == nullptr || strncmp(text, kFreeTermPrefix, kPrefixLength) != 0)
        return 0;
    const char *p = text + kPrefixLength;
    while (isalnum(static_cast<unsigned char>(*p)) && static_cast<unsigned char>(*p) < 0x80)
        p++;
    if (*p != '-')
        return 0;
    p++;
    if (*p == '\0')
        return 0;
    while (*p == 'x') {
        p++;
        if (!isdigit(static_cast<unsigned char>(*p)))
            return 0;
        while (isdigit(static_cast<unsigned char>(*p)))
            p++;
    }
    return *p == '\0' ? 1 : 0;
}

namespace {

// The kind of a coded term and where its field name and coded value lie; 0 for other texts.
int split_term(const char *term, const char **field, size_t *field_length, const char **value)
{
    int kind = 0;
    if (term == nullptr)
        return 0;
    if (strncmp(term, kFreeTermPrefix, kPrefixLength) == 0)
        kind = 1;
    else if (strncmp(term, kStdTermPrefix, kPrefixLength) == 0)
        kind = 2;
    if (kind == 0)
        return 0;
    *field = term + kPrefixLength;
    // The coded value holds only 'x' and digits, so the field ends at the last '-'.
    const char *dash = strrchr(*field, '-');
    if (dash == nullptr)
        return 0;
    *field_length = static_cast<size_t>(dash - *field);
    *value = dash + 1;
    return kind;
}

// Appends the bytes of a coded value; an "x" without digits gives no byte.
void decode_value(d_string *out, const char *p, bool lower)
{
    while (*p == 'x') {
        p++;
        if (!isdigit(static_cast<unsigned char>(*p)))
            break;
        unsigned code = 0;
        for (; isdigit(static_cast<unsigned char>(*p)); p++)
            code = code * 10 + static_cast<unsigned>(*p - '0');   // wraps by whole multiples of 256
        int byte = static_cast<int>(code & 0xFF);
        if (byte == 0)
            continue;   // a NUL would end the text early
        d_string_add_char(out, lower ? tolower(byte) : byte);
    }
}

}  // namespace

int get_boolean_string_ig_doc(d_string *out, const char *term)
{
    clear_d_string(out);
    const char *field = nullptr, *value = nullptr;
    size_t field_length = 0;
    int kind = split_term(term, &field, &field_length, &value);
    if (kind == 0)
        return 0;
    fast_strncat_d_string(out, field, field_length);
    d_string_add_char(out, ':');
    decode_value(out, value, false);
    return kind;
}

int get_boolean_field_and_term_ig_doc(d_string *field_out, d_string *value_out, const char *term)
{
    clear_d_string(field_out);
    clear_d_string(value_out);
    const char *field = nullptr, *value = nullptr;
    size_t field_length = 0;
    int kind = split_term(term, &field, &field_length, &value);
    if (kind == 0)
        return 0;
    fast_strncat_d_string(field_out, field, field_length);
    decode_value(value_out, value, false);
    return kind;
}

void get_original_boolean_string_ig_doc(d_string *out, const char *term, int lower)
{
    clear_d_string(out);
    const char *field = nullptr, *value = nullptr;
    size_t field_length = 0;
    if (split_term(term, &field, &field_length, &value) == 1)
        decode_value(out, value, lower != 0);
}
