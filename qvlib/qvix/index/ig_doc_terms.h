// Boolean-term names: the word-table form ("xybt-field-x<code>x<code>...", "stbt-" for the
// standard form) under which a document's Boolean field values are indexed, and their
// decoders. The builder writes them; queries, replies and the document table read them.
#pragma once

struct d_string;

// Encoders, and the check of a coded name.
// Writes the term of the value's length bytes, white space (isspace) trimmed at both ends.
// 1, or 0 (out emptied) when the value is only white space.
int get_boolean_term_ig_doc(d_string *out, const char *field, const char *value, unsigned length);
// The same with "stbt-", trimming only the space character.
int get_std_boolean_term_ig_doc(d_string *out, const char *field, const char *value, unsigned length);
// 1 exactly for "xybt-", ASCII letters and digits, "-", then one or more groups of "x" and
// decimal digits: the terms the index treats as Boolean. "stbt-" terms and field names with
// other characters are not.
int is_valid_rux_boolean_term(const char *text);
// The decoders. The field name runs to the last "-" (a coded value holds none); the value
// is decoded from groups of "x" and digits (each a byte, modulo 256) up to the first other
// character.
// Writes "field:value" of a coded term: 1 for "xybt-", 2 for "stbt-", 0 with out emptied
// for any other text.
int get_boolean_string_ig_doc(d_string *out, const char *term);
// The same, field and value apart.
int get_boolean_field_and_term_ig_doc(d_string *field_out, d_string *value_out, const char *term);
// The value of an "xybt-" term, lower-cased when lower is non-zero; out empty for any other
// text.
void get_original_boolean_string_ig_doc(d_string *out, const char *term, int lower);
