// SGML and XML escaping of the markup characters of 8-bit text, and the reverse for text
// read from such files. Works byte by byte: UTF-8 passes through untouched, since no
// escaped character is above 0x7F.
#pragma once

#include <cstdint>

struct d_string;

// Appends the escaped text to out: " & < > become &quot; &amp; &lt; &gt;, and ' becomes
// &apos; when apostrophe is non-zero. length -1: up to the 0 byte; 0 appends nothing.
// text must not lie inside out. 1, or 0 when out could not grow (out unchanged).
int append_sgml_escaping(const char *text, int64_t length, int apostrophe, d_string *out);
// Empty out, then escape the 0-terminated text; out's text (borrowed), null on failure.
char *add_sgml_escaping(const char *text, d_string *out);   // ' kept as it is
char *add_xml_escaping(const char *text, d_string *out);    // ' as &apos;
// Empties out and writes the unescaped text: &amp; &lt; &gt; &quot; &apos; become their
// characters; anything else, numeric references included, is copied; a replacement is
// never scanned again. text may be out's own text. out's text, null on failure.
char *remove_sgml_escaping(const char *text, d_string *out);
