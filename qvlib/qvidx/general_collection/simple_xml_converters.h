// simple_xml_converters: turn HTML, plain text and the PDF converter's output into simple
// XML, a flat run of elements that the XML reader takes without a header. Text copied from a
// source has "&", "<" and ">" written as &amp; &lt; &gt;, so "R&D" or "a < b" cannot break the
// parse; the general document decodes those three when it reads element texts back. Also
// used by the categorizers' input formatting (the two HTML converters).
#pragma once

#include <cstdint>

struct d_string;

// Each clears out and writes the simple XML of the source text; 1, or 0 when out could not
// grow (out then holds what was written so far).
// Text inside an "html" element, tags as the separator " . ", meta elements first, then
// "<body>" ... "</body>". A meta whose name holds white space or "/", or begins with "!",
// gives no element (it could not be read back).
int parse_simple_html_to_simple_xml(d_string *out, const char *source);
// The same with single blanks as separators, never doubled nor leading.
int parse_simple_html_to_cleaned_simple_xml(d_string *out, const char *source);
// Text inside "pqd_text" elements (line ends dropped, tags as one blank), meta elements
// first, then "<pqd_text>" ... "</pqd_text>".
int parse_html_to_simple_xml(d_string *out, const char *source);
// "<body>", the text, "</body>".
int parse_text_to_simple_xml(d_string *out, const char *source);
// Keeps one level of elements: inside an open element, every other tag loses its "<" and
// ">" (its name stays as text) until the element's closing tag. An unterminated tag at the
// end is dropped. The third argument is not read.
int clean_up_xml_document(d_string *out, const char *text, int32_t unused);

// The walker behind the HTML converters. Outside a tag, text is kept (escaped, never ">")
// only while the text switch is on; comments ("<!--", exact), "meta " tags (their name and
// content become an element ahead of the text), "script " tags (skipped through "</script>")
// and every other tag (skipped with "<" nesting) each give a separator, as do line ends
// when line_end_separates; nothing at all is kept while the switch is off.
enum class html_text_switch {
    html,            // "<html>" on, "</html>" off
    pqd_text,        // "<pqd_text" with a blank or ">" after it on (through its ">"), "</pqd_text>" off
    pqd_text_bare,   // "<pqd_text>" on, "</pqd_text>" off
};
struct html_walk_rules {
    bool ignore_case;          // tag names compared ignoring ASCII case (else exactly)
    bool cleaned;              // separators are single blanks, never leading or doubled
    const char *separator;     // when not cleaned
    bool line_end_separates;   // "\r" and "\n" separate; else they are dropped before the walk
    html_text_switch text_switch;
    const char *element;       // the text's element, after the meta elements
};
int walk_html_to_simple_xml(d_string *out, const char *source, const html_walk_rules &rules);

// Entities of the converters. escape appends bytes with & < > written as entities;
// unescape decodes &amp; &lt; &gt; in place, left to right in one pass (other entities
// stay as written). 1, or 0 when s could not grow.
int append_escaped_simple_xml(d_string *s, const char *bytes, uint64_t n);
void unescape_simple_xml_d_string(d_string *s);
