// The index engine's error log: one formatted text to the diagnostics sink, then a flush.
#include "qvix/index/rux_error_log.h"

#include <cstdarg>
#include <cstdio>

#include "qvstd/qv_diag.h"

void write_to_error_log_rux(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    qv_vdiag(QV_DIAG_ERROR, format, args);
    va_end(args);
    qv_diag_flush();
}
