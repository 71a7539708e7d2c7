// qa_lines: reading the line-oriented text files of question analysis and routing.
#pragma once

#include <cstdio>
#include <string>

// One line of FILE into LINE, without its line end (nor a carriage return before it); false
// at the end of the file. A last line without a line end is still delivered.
bool read_line_qa(FILE *file, std::string &line);
