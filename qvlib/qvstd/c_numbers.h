// Decimal numbers read and written as in the "C" locale whatever the process locale is:
// grammars, stored texts and rendered results must not change with a user's LC_NUMERIC.
#pragma once

#include <cstddef>
#include <cstdint>

// As strtod in the "C" locale: leading white space, an optional sign, a decimal or "0x"
// hexadecimal number, "inf", "infinity" or "nan". *end (when given) is set past the number,
// or to text when there is none (then 0 is answered). Out of range: errno is ERANGE and the
// answer is +-HUGE_VAL or 0 with its sign; a subnormal answer also sets ERANGE.
double c_strtod(const char *text, char **end);

// As snprintf(out, size, "%.*g", precision, value) in the "C" locale: the text's length,
// NUL-terminated when size is not 0 (cut to size - 1 bytes, as snprintf cuts).
int c_format_g(char *out, size_t size, double value, int precision);

// As atol reads: leading white space, an optional sign, decimal digits up to the first other
// byte (0 when there are none); past the range it saturates at +-INT64_MAX instead of being
// undefined. *digits (when given) tells whether any digit was read.
int64_t c_atol_saturated(const char *text, bool *digits = nullptr);

// White space as isspace reads it in the "C" locale (blank, tab, CR, LF, FF, VT), whatever
// the process locale and the sign of char.
constexpr bool c_is_space(int c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// The value of one hexadecimal digit (either case), or -1 for any other byte.
constexpr int hex_digit_value(int c)
{
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}
