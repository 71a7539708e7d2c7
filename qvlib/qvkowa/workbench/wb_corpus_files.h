// Whole-file reads and writes of the workbench (project term definitions and configurations;
// references, Corpus.xml, comparison targets) and the two readable forms of a result file.
// Writes go to a fresh name beside the target renamed into place, so a failed write never
// leaves a half file under the real name.
#pragma once

#include <cstddef>
#include <string>

// The bytes of the regular file at path into out: 1, or 0 (out emptied) when it cannot be
// opened or read, or is not a regular file.
int read_whole_file_lo(std::string *out, const char *path);
// content written to path through a staged file: 1, or 0 when it could not be written whole
// (path then stays as it was).
int write_whole_file_lo(const std::string &path, const std::string &content);
// The XML and the lrtc form of the result file at path (an unreadable file gives the
// transformations' error line as both): 1, or 0 when memory ran out.
int transform_lrt_forms_lo(std::string *xml, std::string *lrtc, const char *path);
// 1 when text is UTF-8 of XML 1.0 characters (tab, line ends and everything from U+0020 on
// but the surrogates, U+FFFE and U+FFFF), so a CDATA section holding it reads back; else 0.
int is_xml_text_lo(const char *text, size_t length);
