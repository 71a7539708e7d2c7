// Locale-free number conversions over std::from_chars / std::to_chars.
#include "qvstd/c_numbers.h"

#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

bool is_c_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool is_hex_digit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

double c_strtod(const char *text, char **end)
{
    const char *p = text;
    while (is_c_space(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // from_chars reads no sign of its own and wants "0x" left out for hexadecimal.
    std::chars_format format = std::chars_format::general;
    const char *digits = p;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
        (is_hex_digit(p[2]) || (p[2] == '.' && is_hex_digit(p[3])))) {
        format = std::chars_format::hex;
        digits = p + 2;
    }
    const char *last = digits + std::strlen(digits);
    double value = 0.0;
    const std::from_chars_result r = std::from_chars(digits, last, value, format);
    if (r.ptr == digits) {
        if (end != nullptr) *end = const_cast<char *>(text);
        return 0.0;
    }
    if (r.ec == std::errc::result_out_of_range) {
        errno = ERANGE;
        // from_chars leaves the value alone; tell overflow from underflow by the exponent.
        const char *e = digits;
        while (e < r.ptr && *e != 'e' && *e != 'E' && *e != 'p' && *e != 'P') ++e;
        const bool small = e < r.ptr && e[1] == '-';
        value = small ? 0.0 : HUGE_VAL;
    } else if (value != 0.0 && std::fabs(value) < DBL_MIN) {
        errno = ERANGE;   // a subnormal result counts as underflow, as strtod reports it
    }
    if (end != nullptr) *end = const_cast<char *>(r.ptr);
    return negative ? -value : value;
}

int c_format_g(char *out, size_t size, double value, int precision)
{
    char buffer[512];
    if (precision < 0) precision = 6;
    if (precision == 0) precision = 1;
    const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value,
                                                 std::chars_format::general, precision);
    // A precision so large that the text overflows the buffer: fall back to the shortest
    // exact form, which is what extra digits would spell anyway.
    const char *stop = r.ptr;
    if (r.ec != std::errc()) stop = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    const size_t length = static_cast<size_t>(stop - buffer);
    if (size != 0) {
        const size_t copied = length < size ? length : size - 1;
        std::memcpy(out, buffer, copied);
        out[copied] = '\0';
    }
    return static_cast<int>(length);
}

int64_t c_atol_saturated(const char *text, bool *digits)
{
    while (is_c_space(*text))
        text++;
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+')
        text++;
    if (digits != nullptr)
        *digits = *text >= '0' && *text <= '9';
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; text++) {
        const int digit = *text - '0';
        value = value > (INT64_MAX - digit) / 10 ? INT64_MAX : value * 10 + digit;
    }
    return negative ? -value : value;
}
