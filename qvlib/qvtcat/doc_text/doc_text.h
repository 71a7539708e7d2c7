// Document text loading: one file on disk read whole and turned into text by the format its
// name gives (detect_filename_format): PDF through an external converter program or the
// PDF filter, RTF and Word through the document filters, XML through the XML parser, HTML
// through the fast HTML-to-text converter, anything else as it is.
#pragma once

#include <cstdint>

struct d_string;
struct nxml_doc;
struct nxml_engine;
struct p_engine;

constexpr int DOC_TEXT_NONE = 0;        // nothing usable; out untouched
constexpr int DOC_TEXT_CONVERTED = 1;   // out holds the text (the raw content for plain text)
constexpr int DOC_TEXT_XML_RAW = 2;     // XML that could not be converted: out holds the raw content
constexpr int DOC_TEXT_HTML_RAW = 3;    // HTML without character table or pool: out holds the raw content

// Files of this size or more are refused (DOC_TEXT_NONE) rather than read: sizes are 64-bit
// throughout, the limit keeps every length within the 32-bit counts the converters take.
constexpr uint64_t DOC_TEXT_MAX_SIZE = 0xFFFFFFFFull;

// Reads the file at path into raw (its bytes, then two NUL bytes; raw keeps them after the
// call) and writes its text to out. xml and xml_engine are both needed for XML, control_chars
// and pool both for HTML (the converter's character table and scratch pool); converter names
// the PDF-to-text program (null: the PDF filter), utf8 asks it for UTF-8 output. Only regular
// files are opened (a pipe could block for ever). Raises nothing of its own.
int get_file_text_and_convert(d_string *out, const char *path, nxml_doc *xml, nxml_engine *xml_engine,
                              const unsigned char *control_chars, p_engine *pool, const char *converter,
                              int utf8, d_string *raw);
// The same with the largest size accepted given (at most DOC_TEXT_MAX_SIZE).
int get_file_text_and_convert_ex(d_string *out, const char *path, nxml_doc *xml, nxml_engine *xml_engine,
                                 const unsigned char *control_chars, p_engine *pool, const char *converter,
                                 int utf8, d_string *raw, uint64_t max_size);
