/*
 * Reads bytes up to a newline or the end of the file, so an empty line still counts as read.
 */
#include "qvqa/qa_lines.h"

bool read_line_qa(FILE *file, std::string &line)
{
    line.clear();
    int c = 0;
    bool any = false;
    while ((c = std::fgetc(file)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        line.push_back(static_cast<char>(c));
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return any;
}
