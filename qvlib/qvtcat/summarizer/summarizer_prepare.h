// Text preparation of the summariser input: the XML steps over plain strings, so that
// each can be used and tested alone. Every step keeps the text's length: characters are
// blanked or copied at their own offsets, never moved, so offsets found later are offsets
// into the document as it was given.
#pragma once

#include <cstdint>

struct d_string;
struct d_strings;

// Every region from "<start>" through the '>' of the first "</end>" after it becomes spaces,
// for each of the nb_pairs (start, end) name pairs stored alternately in pairs; the search
// goes on one character after that '>'. An unclosed start tag blanks nothing. 1, or 0
// without memory.
int blank_ignore_pairs_summarizer_input(d_string *copy, const d_strings *pairs, uint32_t nb_pairs);

// Blanks a trailing reference section: the first heading found, in the fixed order of
// search, each with the prefix "<BI>" and then "<ST>", is blanked from its '<' up to, not
// including, the character before the '<' of the first "</body>" after it, or of the text's
// last '<' when no body closes after it. Nothing when no heading is found or that '<' is
// the heading's own. 1 when something was blanked.
int blank_trailing_sections_summarizer_input(d_string *copy);

// The output of the XML reduction without the fields list: as many spaces as copy has
// bytes, then each "<body>"..."</body>" content at its offsets with ';' made '.', and a '.'
// at the '<' of "</body>". Empty when copy lacks either tag. 1, or 0 without memory.
int extract_body_summarizer_input(d_string *out, const d_string *copy);

// The same with a fields list: the content of every element of the nb_fields names at its
// offsets; a ';' ending an entity ("&amp;") stays, any other ';' becomes '.'; a '.' at
// the end tag's '<' unless the name is "BI". 1, or 0 without memory.
int extract_fields_summarizer_input(d_string *out, const d_string *copy, const d_strings *names, uint32_t nb_fields);

// Sentence ends at paragraph breaks: a run of spaces and line feeds holding at least two
// line feeds (counted in copy at the run's offsets), starting more than 5 characters into
// the text, followed by an upper-case ASCII letter and with no '.', '!' or '?' in its first
// character or the four before it gets a '.' at its first character. Stops eight
// characters before the end.
void mark_paragraph_ends_summarizer_input(d_string *out, const d_string *copy);

// For each of the nb_fields weighted field names, the contents of all its elements in copy,
// each followed by one space, stored at the field's index of texts. 1, or 0 without memory.
int collect_wts_fields_summarizer_input(d_strings *texts, const d_string *copy, const d_strings *names,
                                        uint32_t nb_fields);
