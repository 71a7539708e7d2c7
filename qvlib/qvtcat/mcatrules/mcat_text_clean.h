// Text preparation before rule matching: HTML markup blanked in place (the length and every
// byte outside markup stay put, so offsets into the cleaned text are offsets into the
// input), XML character references and a few punctuation bytes replaced with a map back to
// the source, and two small byte tests of the C locale. No allocation but the out string
// and map the caller hands in; nothing is reported as an error.
#pragma once

#include <cstdint>

struct d_string;
struct dl_tab;

// Blanks tags, comments, scripts, "&nbsp;" and "&amp;" of a NUL-terminated text with
// spaces, in place. With keep_meta set, the content value of a meta tag named keywords or
// description stays where it was. Stops at the NUL in any state. Null passes.
void cleanup_html_mcatrules(char *text, int keep_meta);

// Empties out and writes the text with XML references (&amp; &apos; &lt; &gt; &quot;) and
// UTF-8 no-break spaces, ',' and '/' replaced; with keep set an apostrophe and '?' stay, else
// they become a space and '.'. Entry o of positions gets the text offset of the first source
// byte of output byte o (the NUL gets none). 1, or 0 when out or the map could not grow
// (raised by the container) or the text has 2^31 - 1 bytes or more.
int remove_special_xml_characters(d_string *out, const char *text, int keep, dl_tab *positions);

// 1 when the text is null, empty or only C-locale white space, else 0.
int32_t is_empty_sentence_mcatrules(const char *text);

// Appends the text with A-Z lowered, then a NUL, to string (not emptied first). 1, or 0 when
// the string could not grow.
int normalize_term_mcatrules(const char *text, d_string *string);
