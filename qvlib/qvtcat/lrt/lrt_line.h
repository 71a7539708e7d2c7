// Helpers of the tagged line form shared by the entry reader and the result file's loader.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

std::string_view strip_line_end_lrt(std::string_view line);   // without trailing CR and LF
std::string filename_of_line_lrt(std::string_view line);      // unescaped, up to the first bare ":"
// Where the file name of line ends (its first unescaped ":", or the line's size); escaped
// tells whether the name holds a "\" and so differs from its raw bytes.
size_t filename_end_lrt(std::string_view line, bool &escaped);
