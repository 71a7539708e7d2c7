// Document text loading, plain text only for now: the file's bytes are its text.
#include "qvtcat/file_text.h"

#include <sys/stat.h>

#include <cstdio>

#include "qvstd/d_string.h"

int get_file_text_and_convert(d_string *out, const char *path, nxml_doc *, nxml_engine *, const unsigned char *,
                              p_engine *, const char *, int, d_string *raw)
{
    if (out == nullptr || path == nullptr || raw == nullptr)
        return FILE_TEXT_NONE;
    // Opening a named pipe or a device could wait for ever: only regular files are read.
    struct stat status {};
    if (stat(path, &status) != 0 || !S_ISREG(status.st_mode))
        return FILE_TEXT_NONE;
    FILE *file = std::fopen(path, "rb");
    if (file == nullptr)
        return FILE_TEXT_NONE;
    if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0 ||
        static_cast<uint64_t>(status.st_size) > FILE_TEXT_MAX_SIZE) {
        std::fclose(file);
        return FILE_TEXT_NONE;
    }
    const auto size = static_cast<uint64_t>(status.st_size);
    if (renew_d_string(raw, size + 10) == 0) {
        std::fclose(file);
        return FILE_TEXT_NONE;
    }
    // A file that shrank since its status was read gives the bytes it still has.
    const uint64_t got = std::fread(raw->buff, 1, size, file);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed || got == 0)
        return FILE_TEXT_NONE;
    raw->buff[got] = '\0';
    raw->buff[got + 1] = '\0';
    raw->length = got;
    return memcpy_d_string(out, raw->buff, got) == 1 ? FILE_TEXT_CONVERTED : FILE_TEXT_NONE;
}
