// The index engine's error log: one formatted write on standard error, then a flush.
#include "qvix/rux_error_log.h"

#include <cstdarg>
#include <cstdio>

void write_to_error_log_rux(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fflush(stderr);
}
