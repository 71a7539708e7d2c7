// HTML to text for the base runtime: a single pass over bytes (any ASCII-compatible
// encoding) that drops scripts, styles, comments, tags and crawler dump headers, turns a
// few table and line-break tags into newlines and decodes the ISO 8859-1 range of HTML 4
// entities into single bytes. Not a parser: it never fails on bad markup, and an unclosed
// construct drops the rest of the input. The Unicode-aware converter lives in qvuni.
#pragma once

#include <cstdint>

#include "qvstd/d_string.h"

// A length meaning "up to the terminating NUL" (the value of QV_NONE).
constexpr uint32_t HTML_TEXT_TO_NUL = 100000000;

// Control-character table: 256 bytes by byte value; a nonzero entry v makes an entity that
// decodes to v come out as a space. It applies to decoded entities only.
// A new table (qv_alloc; free with qv_free) marking only 0xA0, the no-break space; null
// when no memory.
unsigned char *create_control_char();

// Converts length bytes of html (HTML_TEXT_TO_NUL: up to its NUL) into out from position 0,
// setting out's length and ending it with a NUL; the text is never longer than the input.
// reserved has no effect. With meta nonzero, the content of keyword and description meta
// tags is written with its entities decoded. table may be null (no replacement). Returns
// out's buffer (borrowed), or null when out or html is null or out could not grow.
char *fast_html_to_text_w_len(d_string *out, const char *html, uint32_t length, int32_t reserved,
                              const unsigned char *table, int32_t meta);
// The same for a NUL-terminated input.
char *fast_html_to_text(d_string *out, const char *html, int32_t reserved, const unsigned char *table, int32_t meta);

// Decodes the entities of the NUL-terminated text into dest (room for strlen(text) bytes;
// no NUL is written) and returns the position after the last byte written.
char *remove_html_symbols_new(char *dest, const char *text, const unsigned char *table);
