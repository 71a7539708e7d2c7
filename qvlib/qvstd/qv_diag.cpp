// The diagnostics sink slot, its default, the formatting front ends and the error-log hook.
#include "qvstd/qv_diag.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Plain slots without a lock, like the error handler: written at start-up, read at each report.
static qv_diag_sink diag_sink = default_qv_diag_sink;
static qv_errlog_hook errlog_hook = nullptr;

void default_qv_diag_sink(uint32_t kind, const char *text, size_t length)
{
    if (kind == QV_DIAG_FLUSH) {
        fflush(stdout);
        fflush(stderr);
        return;
    }
    fwrite(text, 1, length, kind == QV_DIAG_OUTPUT ? stdout : stderr);
}

void set_qv_diag_sink(qv_diag_sink sink)
{
    diag_sink = sink != nullptr ? sink : default_qv_diag_sink;
}

qv_diag_sink get_qv_diag_sink()
{
    return diag_sink;
}

static void send_qv_diag(uint32_t kind, const char *text, size_t length)
{
    if (length > 0)
        diag_sink(kind, text, length);
}

void qv_vdiag(uint32_t kind, const char *format, va_list args)
{
    char text[QV_DIAG_TEXT_SIZE];
    va_list again;
    va_copy(again, args);
    const int needed = vsnprintf(text, sizeof text, format, args);
    if (needed < 0 || static_cast<size_t>(needed) < sizeof text) {
        va_end(again);
        if (needed > 0)
            send_qv_diag(kind, text, static_cast<size_t>(needed));
        return;
    }
    // Plain malloc: a report must not raise through the allocator it may be reporting on.
    char *whole = static_cast<char *>(malloc(static_cast<size_t>(needed) + 1));
    if (whole == nullptr) {
        va_end(again);
        send_qv_diag(kind, text, sizeof text - 1);
        return;
    }
    vsnprintf(whole, static_cast<size_t>(needed) + 1, format, again);
    va_end(again);
    send_qv_diag(kind, whole, static_cast<size_t>(needed));
    free(whole);
}

void qv_diag(uint32_t kind, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    qv_vdiag(kind, format, args);
    va_end(args);
}

void qv_diag_text(uint32_t kind, const char *text)
{
    if (text != nullptr)
        send_qv_diag(kind, text, strlen(text));
}

void qv_diag_char(uint32_t kind, char c)
{
    send_qv_diag(kind, &c, 1);
}

void qv_diag_flush()
{
    diag_sink(QV_DIAG_FLUSH, "", 0);
}

FILE *qv_diag_stream(uint32_t kind)
{
    // Made on first use; static initialisation keeps two threads from making two.
    static FILE *const output = open_qv_diag_stream(QV_DIAG_OUTPUT);
    static FILE *const error = open_qv_diag_stream(QV_DIAG_ERROR);
    static FILE *const warning = open_qv_diag_stream(QV_DIAG_WARNING);
    static FILE *const progress = open_qv_diag_stream(QV_DIAG_PROGRESS);
    switch (kind) {
    case QV_DIAG_OUTPUT: return output;
    case QV_DIAG_WARNING: return warning;
    case QV_DIAG_PROGRESS: return progress;
    default: return error;
    }
}

void set_qv_errlog_hook(qv_errlog_hook hook)
{
    errlog_hook = hook;
}

qv_errlog_hook get_qv_errlog_hook()
{
    return errlog_hook;
}

void qv_errlog(const char *text)
{
    qv_errlog_hook hook = errlog_hook;
    if (hook != nullptr)
        hook(text);
}
