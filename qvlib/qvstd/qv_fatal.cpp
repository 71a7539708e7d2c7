// The fatal hook slot, its default ending and the fixed-buffer text formatting.
#include "qvstd/qv_fatal.h"

#include <cstdio>
#include <cstdlib>

#include "qvstd/pup_exception.h"
#include "qvstd/qv_diag.h"

// Starts with the default, and the setter turns null into it, so the functions below call the slot
// without a null test.
static qv_fatal_hook fatal_hook = default_qv_fatal_hook;

void default_qv_fatal_hook(uint32_t how, const char *text)
{
    qv_diag_text(QV_DIAG_ERROR, text);
    if (how == QV_FATAL_ABORT)
        abort();
    exit(1);
}

void set_qv_fatal_hook(qv_fatal_hook hook)
{
    fatal_hook = hook != nullptr ? hook : default_qv_fatal_hook;
}

qv_fatal_hook get_qv_fatal_hook()
{
    return fatal_hook;
}

size_t format_fixed_qv_text(char *buffer, size_t capacity, const char *format, va_list args)
{
    if (capacity == 0)
        return 0;
    const int needed = vsnprintf(buffer, capacity, format, args);
    if (needed < 0) {
        // After a formatting error the buffer's contents cannot be relied on, so it becomes an
        // empty string.
        buffer[0] = '\0';
        return 0;
    }
    size_t kept = static_cast<size_t>(needed);
    // needed leaves out the NUL, so a text of exactly capacity bytes already counts as cut.
    if (kept < capacity)
        return kept;
    // Cut: drop the continuation bytes of a character the cut split, and its lead byte.
    kept = capacity - 1;
    size_t start = kept;
    while (start > 0 && (static_cast<unsigned char>(buffer[start - 1]) & 0xC0) == 0x80)
        start--;
    // With capacity 4, the bytes 61 62 E2 82 AC are first cut to 61 62 E2. The lead E2 announces 3
    // bytes and only 1 is there, so kept falls from 3 to 2. A last character that fits whole
    // stays.
    if (start > 0 && static_cast<unsigned char>(buffer[start - 1]) >= 0xC0) {
        const unsigned char lead = static_cast<unsigned char>(buffer[start - 1]);
        const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        if (kept - (start - 1) < length)
            kept = start - 1;
    }
    buffer[kept] = '\0';
    return kept;
}

[[noreturn]] static void end_qv_fatal(uint32_t how, const char *format, va_list args)
{
    char text[QV_FATAL_TEXT_SIZE];
    format_fixed_qv_text(text, sizeof text, format, args);
    fatal_hook(how, text);
    default_qv_fatal_hook(how, "");   // the hook returned: end all the same
}

void qv_fatal(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    end_qv_fatal(QV_FATAL_EXIT, format, args);
}

void qv_fatal_how(uint32_t how, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    end_qv_fatal(how, format, args);
}

void qv_fatal_text(const char *text)
{
    fatal_hook(QV_FATAL_EXIT, text != nullptr ? text : "");
    default_qv_fatal_hook(QV_FATAL_EXIT, "");
}

int qv_fatal_unless_trapped(const char *format, ...)
{
    char text[QV_FATAL_TEXT_SIZE];
    va_list args;
    va_start(args, format);
    size_t length = format_fixed_qv_text(text, sizeof text, format, args);
    va_end(args);
    // qv_fatal_text does not return, so what follows runs only with a trap set. It takes the
    // finished text, in which a percent sign is no longer read as a format.
    if (get_qv_error_trap() == nullptr)
        qv_fatal_text(text);
    while (length > 0 && text[length - 1] == '\n')
        text[--length] = '\0';
    qv_exception(QV_ERR_ERROR, text);
    return 1;
}
