// Document filters: the text of PDF, RTF and Word documents held in memory. The converters
// themselves are not built yet: every extractor reports failure (an empty output, 0), while
// the OLE2 signature test is complete; the Word 6 test recognises nothing yet.
#pragma once

#include <cstdint>

struct d_string;

// Empties out and writes the text of the PDF content; out stays empty when the content
// cannot be parsed. 1 when text was written, else 0. reserved is not used.
int convert_to_text_npdf_filter(d_string *out, void *reserved, const char *content, uint64_t length);
// Empties out and writes the text of the RTF content. 1 when text was written, else 0.
int convert_to_text_rtf_filter(d_string *out, const char *content, uint64_t length);

// Nonzero when the content starts with the OLE2 compound-file signature.
int is_ole2_document(const char *content, uint64_t length);
// Nonzero when the content carries a Word 6 signature ("Microsoft Word 6.0 Document" or
// "MSWordDoc") at its fixed place.
int recognize_content_as_msword(const char *content, uint64_t length);

// The eight text parts of a Word document, in the order of its text stream.
enum msword_part {
    MSWORD_MAIN, MSWORD_FOOTNOTES, MSWORD_HEADERS, MSWORD_MACROS, MSWORD_COMMENTS,
    MSWORD_ENDNOTES, MSWORD_TEXT_BOXES, MSWORD_HEADER_TEXT_BOXES, MSWORD_PART_COUNT
};
// Fills parts[0..7] (each a caller's string) by msword_part; 0 when the content is not a
// readable Word document.
int extract_texts_msword_filter(d_string *const parts[MSWORD_PART_COUNT], const char *content, uint64_t length);
