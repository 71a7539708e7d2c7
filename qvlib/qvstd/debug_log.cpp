// Debug log: values appended to a named file, opened and closed on every call.
#include "qvstd/debug_log.h"

#include <cstdarg>
#include <cstdio>

#include "qvstd/d_string.h"
#include "qvstd/text_codecs.h"

namespace {

// Opens the named file for appending, lets the caller's step write to the stream and closes it
// again, so nothing stays open between calls. The loggers below differ only in that step.
template <typename Write> int append_to(const char *path, Write write)
{
    FILE *file = fopen(path, "ab");
    if (file == nullptr)
        return 0;
    write(file);
    return fclose(file);
}

}  // namespace

int debug_log(const char *path, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    // The step runs before append_to returns, so args is still valid when vfprintf uses it.
    int result = append_to(path, [&](FILE *file) { vfprintf(file, format, args); });
    va_end(args);
    return result;
}

int debug_log_string(const char *path, const char *text)
{
    return append_to(path, [&](FILE *file) { fputs(text, file); });
}

int debug_log_int(const char *path, int value)
{
    return append_to(path, [&](FILE *file) { fprintf(file, "%u", static_cast<unsigned>(value)); });
}

int debug_log_double(const char *path, double value)
{
    return append_to(path, [&](FILE *file) { fprintf(file, "%f", value); });
}

int debug_log_blob(const char *path, const void *bytes, uint64_t length, int escape)
{
    if (escape == 0)
        return append_to(path, [&](FILE *file) { fwrite(bytes, 1, length, file); });
    // Four characters for each byte and one more, so 3 bytes reserve 13.
    d_string *escaped = init_d_string(length * 4 + 1);
    if (escaped == nullptr)
        return 0;
    int result = 0;
    // The escaping is finished before the file is opened, so a failure here leaves the file
    // untouched and gives 0.
    if (add_c_string_escaping_to_binary(bytes, length, escaped) != nullptr)
        result = append_to(path, [&](FILE *file) { fwrite(escaped->buff, 1, escaped->length, file); });
    free_d_string(escaped);
    return result;
}
