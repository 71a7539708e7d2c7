// Base64 and C-string escaping.
#include "qvstd/text_codecs.h"

#include <cstring>

#include "qvstd/c_numbers.h"
#include "qvstd/d_string.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint32_t kGroupsPerLine = 19;  // 76 characters
constexpr int kNotBase64 = -1;
constexpr int kPad = 64;

// Value of a Base64 character, kPad for "=", kNotBase64 for anything else.
struct DecodeTable {
    int8_t value[256];
    constexpr DecodeTable() : value()
    {
        for (int i = 0; i < 256; ++i)
            value[i] = kNotBase64;
        for (int i = 0; i < 64; ++i)
            value[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
        value[static_cast<unsigned char>('=')] = kPad;
    }
};
constexpr DecodeTable kDecode;

// Makes room for size bytes and a NUL; 1, or 0 when the string could not grow.
int reserve(d_string *out, uint64_t size)
{
    return size + 1 <= out->capacity ? 1 : d_string_adjust_size(out, size + 1);
}

char *finish(d_string *out, uint64_t length)
{
    out->buff[length] = '\0';
    out->length = length;
    return out->buff;
}


char *escape(const unsigned char *bytes, uint64_t length, d_string *out)
{
    static const char kHex[] = "0123456789ABCDEF";
    // Worst case four bytes per input byte; sized once so the loop never checks.
    if (reserve(out, length * 4) == 0)
        return nullptr;
    char *p = out->buff;
    for (uint64_t i = 0; i < length; ++i) {
        unsigned char c = bytes[i];
        char named = 0;
        switch (c) {
        case '\t': named = 't'; break;
        case '\n': named = 'n'; break;
        case '\f': named = 'f'; break;
        case '\r': named = 'r'; break;
        case '"': named = '"'; break;
        case '\\': named = '\\'; break;
        default: break;
        }
        if (named != 0) {
            *p++ = '\\';
            *p++ = named;
        } else if (c >= 32 && c <= 126) {
            *p++ = static_cast<char>(c);
        } else {
            *p++ = '\\';
            *p++ = 'x';
            *p++ = kHex[c >> 4];
            *p++ = kHex[c & 15];
        }
    }
    return finish(out, static_cast<uint64_t>(p - out->buff));
}

}  // namespace

char *qv_base64_encode(const void *bytes, uint64_t length, d_string *out)
{
    return qv_base64_encode_ex(bytes, length, out, 0);
}

char *qv_base64_encode_ex(const void *bytes, uint64_t length, d_string *out, int line_breaks)
{
    const auto *in = static_cast<const unsigned char *>(bytes);
    uint64_t groups = (length + 2) / 3;
    uint64_t size = groups * 4 + (line_breaks != 0 ? groups / kGroupsPerLine + 1 : 0);
    if (reserve(out, size) == 0)
        return nullptr;
    char *p = out->buff;
    uint32_t in_line = 0;
    uint64_t i = 0;
    for (; i + 3 <= length; i += 3) {
        uint32_t v = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
        *p++ = kAlphabet[v >> 18];
        *p++ = kAlphabet[(v >> 12) & 63];
        *p++ = kAlphabet[(v >> 6) & 63];
        *p++ = kAlphabet[v & 63];
        if (line_breaks != 0 && ++in_line == kGroupsPerLine) {
            *p++ = '\n';
            in_line = 0;
        }
    }
    if (i < length) {
        uint32_t v = uint32_t{in[i]} << 16;
        if (i + 1 < length)
            v |= uint32_t{in[i + 1]} << 8;
        *p++ = kAlphabet[v >> 18];
        *p++ = kAlphabet[(v >> 12) & 63];
        *p++ = i + 1 < length ? kAlphabet[(v >> 6) & 63] : '=';
        *p++ = '=';
        ++in_line;
    }
    if (line_breaks != 0 && in_line > 0)
        *p++ = '\n';
    return finish(out, static_cast<uint64_t>(p - out->buff));
}

uint64_t qv_base64_decode(const char *text, uint64_t length, d_string *out)
{
    if (length == QV_BASE64_TO_NUL)
        length = strlen(text);
    if (reserve(out, length) == 0)
        return 0;
    const auto *in = reinterpret_cast<const unsigned char *>(text);
    char *p = out->buff;
    uint32_t group = 0;
    uint32_t counted = 0;
    for (uint64_t i = 0; i < length; ++i) {
        int v = kDecode.value[in[i]];
        if (v == kNotBase64)
            continue;
        group = (group << 6) | static_cast<uint32_t>(v == kPad ? 0 : v);
        if (++counted == 4) {
            *p++ = static_cast<char>(group >> 16);
            *p++ = static_cast<char>(group >> 8);
            *p++ = static_cast<char>(group);
            group = 0;
            counted = 0;
        }
    }
    uint64_t size = static_cast<uint64_t>(p - out->buff);
    // The pads among the last two counted characters say how many bytes the last group lacks.
    uint32_t seen = 0;
    for (uint64_t i = length; i > 0 && seen < 2; --i) {
        int v = kDecode.value[in[i - 1]];
        if (v == kNotBase64)
            continue;
        ++seen;
        if (v == kPad && size > 0)
            --size;
    }
    finish(out, size);
    return size;
}

char *add_c_string_escaping(const char *text, d_string *out)
{
    return escape(reinterpret_cast<const unsigned char *>(text), strlen(text), out);
}

char *add_c_string_escaping_to_binary(const void *bytes, uint64_t length, d_string *out)
{
    return escape(static_cast<const unsigned char *>(bytes), length, out);
}

char *remove_c_string_escaping(const char *text, d_string *out)
{
    uint64_t length = strlen(text);
    // Unescaping never lengthens the text.
    if (reserve(out, length) == 0)
        return nullptr;
    const auto *in = reinterpret_cast<const unsigned char *>(text);
    char *p = out->buff;
    uint64_t i = 0;
    while (i < length) {
        unsigned char c = in[i++];
        if (c != '\\') {
            *p++ = static_cast<char>(c);
            continue;
        }
        if (i == length) {
            *p++ = '\\';
            break;
        }
        unsigned char e = in[i++];
        switch (e) {
        case 'a': *p++ = '\a'; break;
        case 'b': *p++ = '\b'; break;
        case 'f': *p++ = '\f'; break;
        case 'n': *p++ = '\n'; break;
        case 'r': *p++ = '\r'; break;
        case 't': *p++ = '\t'; break;
        case 'v': *p++ = '\v'; break;
        case 'x': {
            int value = 0;
            int digits = 0;
            for (int d; digits < 2 && i < length && (d = hex_digit_value(static_cast<unsigned char>(in[i]))) >= 0; ++digits, ++i)
                value = value * 16 + d;
            *p++ = digits == 0 ? 'x' : static_cast<char>(value);
            break;
        }
        default:
            if (e >= '0' && e <= '7') {
                int value = e - '0';
                for (int digits = 1; digits < 3 && i < length && in[i] >= '0' && in[i] <= '7'; ++digits, ++i)
                    value = value * 8 + (in[i] - '0');
                *p++ = static_cast<char>(value & 0xFF);
            } else {
                *p++ = static_cast<char>(e);
            }
            break;
        }
    }
    return finish(out, static_cast<uint64_t>(p - out->buff));
}
