// List files: the URL and update lists that delete, patch and the builder read.
#include "qvix/index/rux_list_file.h"

#include <sys/types.h>

#include <cstdio>
#include <cstdlib>

// Copies each line out of one buffer that getline reuses and enlarges as needed.
std::vector<std::string> read_list_rux(const char *path, bool *opened)
{
    std::vector<std::string> lines;
    FILE *file = path != nullptr && *path != '\0' ? fopen(path, "r") : nullptr;
    if (opened != nullptr)
        *opened = file != nullptr;
    if (file == nullptr)
        return lines;
    char *line = nullptr;
    size_t room = 0;
    ssize_t n;
    while ((n = getline(&line, &room, file)) >= 0) {
        // "a\r\n" shrinks from n = 3 to 1; a bare "\r\n" reaches 0 and is dropped.
        while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r'))
            n--;
        if (n > 0)
            lines.emplace_back(line, static_cast<size_t>(n));
    }
    // getline may have allocated this even when it read no line.
    free(line);
    fclose(file);
    return lines;
}
