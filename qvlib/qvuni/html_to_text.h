// HTML to text: a fast, forgiving reduction of a page to its plain text before
// tokenisation, in one pass and without a document tree. Tags, scripts and comments are
// dropped and the HTML 4 entities of the ISO-8859-1 range are decoded; nothing is ever
// reported for bad markup. Style elements keep their content and no tag writes a space.
// The UCS-2 routines serve the Unicode tokenizers of scripts without spaces.
#pragma once

#include <cstdint>

struct d_string;
struct d_ustring;

// Entities decoded by the 8-bit converters:
//   "&#" + exactly three decimal digits + ";" for 009, 010, 013 and 032 to 255;
//   quot amp lt gt and the 96 names from nbsp (160) to yuml (255), case-sensitive, each
//   with or without its closing ";".
// A decoded value v becomes a space when control[v] is non-zero, except "&Agrave;" and
// "&Aacute;" (with ";"), which always give 192 and 193. Anything else after "&" is copied.
//
// How a value of 0x80 or more is written: as its single ISO-8859-1 byte, unless the text
// is UTF-8, when it is written as its two UTF-8 bytes so that the output stays one
// encoding. The input counts as UTF-8 when it holds at least one well-formed multi-byte
// UTF-8 sequence and no byte of 0x80 or more outside one; pure ASCII input is not UTF-8
// by that test and gets single bytes (which the system's lenient UTF-8 decoder reads as
// the same characters). Either way the output is never longer than the input.

constexpr int HTML_CONTROL_CHAR_TABLE_SIZE = 256;   // one entry per byte value

// A new control-character table (qv_alloc, freed by the caller with qv_free): every entry
// 0 except 160, the no-break space, which is 1. Null when memory ran out.
unsigned char *create_control_char_loc();

// Converts the 0-terminated html into out, rewritten from position 0, 0-terminated, its
// length set; out is first given room for strlen(html) + 1000 bytes. reserved has no
// effect. control is a table of 256 entries, only read. out's text (borrowed), or null
// when an argument is null or out could not grow (the allocator has reported it). html
// must not lie inside out's own buffer.
char *fast_html_to_text_loc(d_string *out, const char *html, int reserved, const unsigned char *control);
// The same over exactly length bytes of html, never read at or past html + length; a 0
// byte among them is ordinary text. html need not be 0-terminated.
char *fast_html_to_text_loc_with_len(d_string *out, const char *html, uint64_t length, int reserved,
                                     const unsigned char *control);
// The same for a text the caller knows to be UTF-8: every decoded value of 0x80 or more
// is written in UTF-8, whatever the input holds.
char *fast_html_to_text_utf8_loc_with_len(d_string *out, const char *html, uint64_t length,
                                          const unsigned char *control);

// UCS-2 HTML (0-terminated units) to UCS-2 text in out (rewritten from position 0): the
// units go to UTF-8, through the converter with no control entry set, and back, so every
// entity gives its own code point ("caf&eacute;" gives U+00E9 at the end, "&nbsp;" gives
// U+00A0). reserved has no effect. out's units (borrowed), or null when an argument is
// null or memory ran out.
uint16_t *fast_unihtml_to_txt(d_ustring *out, const uint16_t *units, int reserved);

// UCS-2 tag removal from in's length units into out (emptied first; out and in differ).
// Scripts ("<script" / "<SCRIPT" to "</script>" / "</SCRIPT>"), styles ("<style" /
// "<STYLE" to "</style>" / "</STYLE>"), comments ("<!--" to "-->") and tags ("<" to ">")
// are dropped with their content; one left open drops the rest of the input. Text,
// spaces included, is kept. out's units (borrowed), or null on a null argument or when
// memory ran out.
uint16_t *clear_tag_unihtml(d_ustring *out, const d_ustring *in);
// UCS-2 entity dropping from in's length units into out (emptied first; out and in
// differ): "&nbsp", "&lt", "&gt", "&amp", "&quot", "&copy", tried in this order, are
// removed with one ";" that follows; any other "&" is kept. out's units, or null.
uint16_t *replace_special_char_unihtml(d_ustring *out, const d_ustring *in);

// 1 when each of the first n units equals the corresponding byte (zero-extended), else 0.
// Reading stops at the first difference, or where both texts end together (then 1).
int d_ustring_ncompare(const uint16_t *units, const char *bytes, uint64_t n);
