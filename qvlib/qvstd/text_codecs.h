// Base64 (RFC 4648 alphabet, "=" padding, optional 76-column MIME lines) and C-string
// escaping, for authorisation headers, mail bodies, document signatures and label display.
// Every function replaces the output string's content; none raises but for memory.
#pragma once

#include <cstdint>

struct d_string;

// The decoders take this length to mean "up to the terminating NUL".
constexpr uint64_t QV_BASE64_TO_NUL = UINT64_MAX;

// Base64. The output's buffer, or null when it could not grow.
char *qv_base64_encode(const void *bytes, uint64_t length, d_string *out);
// line_breaks != 0: a line feed after every 76 characters and after a last partial line.
char *qv_base64_encode_ex(const void *bytes, uint64_t length, d_string *out, int line_breaks);
// Bytes outside the alphabet are skipped, "=" counts as zero bits, an incomplete last group
// gives nothing and each of the last two counted characters that is "=" drops one byte.
// The output is NUL-terminated; the number of decoded bytes (0 also when it could not grow).
uint64_t qv_base64_decode(const char *text, uint64_t length, d_string *out);

// Escaping: \t \n \f \r \" \\ for those bytes, 32..126 as they are, every other byte as
// \xHH (upper case). The output's buffer, or null when it could not grow.
char *add_c_string_escaping(const char *text, d_string *out);
char *add_c_string_escaping_to_binary(const void *bytes, uint64_t length, d_string *out);  // NUL escaped too
// Undoes escaping: \a \b \f \n \r \t \v, \x with up to two hex digits (a bare \x gives x),
// one to three octal digits (modulo 256), a trailing backslash kept, any other escaped byte
// as itself. The output's length counts any NUL it holds. Its buffer, or null.
char *remove_c_string_escaping(const char *text, d_string *out);
