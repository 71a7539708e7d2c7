// List files: text files of URLs (or update lines), one a line, that delete, patch and the
// builder read. Lines are matched byte for byte after trailing carriage returns and line
// feeds are cut.
#pragma once

#include <string>
#include <vector>

// The non-empty lines of a list file with their line ends cut; opened (when given) tells
// whether the file could be read at all. Null or empty paths read as a missing file.
std::vector<std::string> read_list_rux(const char *path, bool *opened = nullptr);
