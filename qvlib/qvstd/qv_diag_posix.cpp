// The POSIX form of the diagnostics streams: glibc cookie streams that hand every write to
// the sink.
#include "qvstd/qv_diag.h"

#include <cstdint>
#include <cstdio>

static ssize_t write_diag_stream(void *cookie, const char *text, size_t length)
{
    if (length > 0)
        get_qv_diag_sink()(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(cookie)), text, length);
    return static_cast<ssize_t>(length);
}

FILE *open_qv_diag_stream(uint32_t kind)
{
    cookie_io_functions_t functions{};
    functions.write = write_diag_stream;
    FILE *stream = fopencookie(reinterpret_cast<void *>(static_cast<uintptr_t>(kind)), "w", functions);
    if (stream == nullptr)   // no memory for the stream: the default's own destination
        return kind == QV_DIAG_OUTPUT ? stdout : stderr;
    setvbuf(stream, nullptr, _IONBF, 0);
    return stream;
}
