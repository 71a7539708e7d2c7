// Document text loading: one file on disk read and turned into text by its format. For now
// plain text only: every file gives its bytes as they are, whatever its name says; PDF, RTF,
// Word, XML and HTML conversion come with the pattern matching core.
// The term-suggestion corpus builder of the index engine relies on it.
#pragma once

#include <cstdint>

struct d_string;
struct nxml_doc;      // XML document and its parse engine, made by the grammar toolkit
struct nxml_engine;
struct p_engine;      // the HTML converter's scratch pool

constexpr uint32_t FILE_TEXT_NONE = 0;        // nothing usable: unreadable, empty or too large
constexpr uint32_t FILE_TEXT_CONVERTED = 1;   // out holds the text
constexpr uint64_t FILE_TEXT_MAX_SIZE = 0xFFFFFFFFu;   // sizes are unsigned 32-bit byte counts

// Reads the file at path whole into raw (its bytes, then two NUL bytes) and writes its text
// to out. The XML document and engine, the character table, the scratch pool, the converter
// program and the UTF-8 switch choose how other formats are converted; each may be null (0)
// and none is used yet. FILE_TEXT_CONVERTED, or FILE_TEXT_NONE (out untouched) when the path
// is no regular file (a pipe is never opened), cannot be opened or read, is empty, or holds
// 4 GiB or more. Raises nothing of its own.
int get_file_text_and_convert(d_string *out, const char *path, nxml_doc *xml, nxml_engine *xml_engine,
                              const unsigned char *control_chars, p_engine *pool, const char *converter,
                              int utf8, d_string *raw);
