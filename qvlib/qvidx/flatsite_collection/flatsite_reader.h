// flatsite_reader: the record reader of flat files, the outside text the flat-file collection
// reads. A record lies between a document start line and a document end line; tagged lines
// inside it give its URL and type, the others its text. Kept apart from the collection so
// that whatever reads such files (and the fuzz target) needs nothing else.
#pragma once

#include <cstdio>

struct d_string;

// A record reader: (URL out, text out, type out, file, document start, document end, URL
// start, URL end, type start, type end, default type) -> 1 when a record was read, 0 at the end.
using flatsite_record_reader = int (*)(d_string *url, d_string *text, d_string *type, FILE *file,
                                       const char *doc_start, const char *doc_end, const char *url_start,
                                       const char *url_end, const char *type_start, const char *type_end,
                                       const char *default_type);

// Lines are read whole whatever their length, their trailing CR and LF removed.
// Lines before a line equal to doc_start are passed over; inside a record a line equal to
// doc_end ends it (1); a line beginning with url_start gives the URL (its rest, up to where
// the remaining text equals url_end); a line beginning with type_start, and not url_start,
// gives the type the same way; any other line is appended to the text with "\n", less the
// one leading backslash the flat file's writer adds to a tag-like line (flatsite_text.h). The type
// starts as "." and default_type when that is not empty. 0 at the end of the file, also in
// the middle of a record (an unterminated last record is dropped). Null tags are empty.
int get_next_doc_flatsite0(d_string *url, d_string *text, d_string *type, FILE *file, const char *doc_start,
                           const char *doc_end, const char *url_start, const char *url_end, const char *type_start,
                           const char *type_end, const char *default_type);

