// ig_doc: the names of Boolean terms. A field value becomes one word of the word table,
// "xybt-" (or "stbt-" for a standard field) + field + "-" + each value byte as "x" and its
// decimal code, so any value survives tokenising and the case rule; the display form
// decodes it back to "field:value".
#pragma once

struct d_string;

// Writes the term of the value's length bytes, white space (isspace) trimmed at both ends.
// 1, or 0 (out emptied) when the value is only white space.
int get_boolean_term_ig_doc(d_string *out, const char *field, const char *value, unsigned length);
// The same with "stbt-", trimming only the space character.
int get_std_boolean_term_ig_doc(d_string *out, const char *field, const char *value, unsigned length);
// Writes "field:value" of a coded term: 1 for "xybt-", 2 for "stbt-", 0 with out emptied
// for any other text.
int get_boolean_string_ig_doc(d_string *out, const char *term);
