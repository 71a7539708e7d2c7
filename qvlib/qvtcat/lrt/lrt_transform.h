// Result-file transformations: a result file of the plain concept form shown with each match
// inside its document. The lrtc form gives a concept line and a context line per match; the
// XML form gives each document's text with its matches wrapped in elements named after their
// concepts. Records are taken in order of file name (byte-wise), then start; document files
// are read whole, CR characters deleted (offsets count in that text); a name that is not a
// regular file (a folder, a pipe, a device) counts as a document that cannot be read. The rule workbench
// asks for the string forms for the results of a tested document.
#pragma once

#include <cstdio>

struct d_string;

// When the result file cannot be read every form is the single line
// "<Error>Can not open %s</Error>\n" with the path (escaped in the XML form), and the call
// gives 0.

// lrtc form, per record: "CONCEPT: %s:%s:%s:%u-%u\n" (file, concept, match text, start,
// end), then "CONTEXT: " with the text from the start of the match's line up to the match,
// " <concept>match text</concept> ", and the rest of the line with its "\n" (nothing when
// the match ends the text or its line has no "\n") followed by "\n". A record whose document
// cannot be read, or whose span is not inside the text, gets no surrounding text.
// 1, or 0 for an unreadable result file or a failed write (stream form) or growth (string
// form, whose content is replaced).
int transform_lrt_to_lrtc_file(FILE *out, const char *path);
int transform_lrt_to_lrtc_string(d_string *out, const char *path);
int transform_lrt_to_lrtc(const char *path);   // to the diagnostics output stream

// XML form, per document: "<doc file=\"...\">\n", its text with each match's span replaced by
// "<concept>match text</concept>", then "</doc>\n\n"; nothing for a result file without
// records. Text, match texts and the file attribute are escaped (& < > and " in the
// attribute), characters XML cannot carry (C0 controls but tab, LF and CR) become spaces, and
// a concept name is made a valid element name (a character a name cannot hold, or a byte that
// is no UTF-8, becomes "_", and "_" goes in front of a name that cannot begin with its first). A document whose file cannot be read is left out
// with its records; a record whose span is not inside the text, or ends before it starts, is
// left out; text already copied is never copied again after a match nested in another.
// Results as for the lrtc form.
int transform_lrt_to_xml_file(FILE *out, const char *path);
int transform_lrt_to_xml_string(d_string *out, const char *path);
int transform_lrt_to_xml(const char *path);    // to the diagnostics output stream
