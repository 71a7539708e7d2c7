// The process-wide error handler slot, the default handlers and the per-thread traps.
#include "qvstd/pup_exception.h"

#include <cstdio>
#include <cstring>

#include "qvstd/qv_diag.h"
#include "qvstd/qv_fatal.h"

// One slot, no stack: written by the setters, read at every raise, without a lock.
static qv_error_handler pup_catch = p_catch;
// A thread's own: a trap set on one thread never catches what another raises.
static thread_local qv_error_trap *thread_trap = nullptr;

void p_catch(uint32_t code, const char *text)
{
    switch (code) {
    case QV_ERR_ERROR:
        qv_fatal("ERROR: %s\n", text);
    case QV_ERR_WARNING:
        qv_diag(QV_DIAG_WARNING, "WARNING: %s\n", text);
        return;
    case QV_ERR_MEMORY:
        qv_fatal("MEMORY LIMIT\n");
    case QV_ERR_MESSAGE:
        qv_diag(QV_DIAG_WARNING, "MESSAGE: %s\n", text);
        return;
    default:
        qv_diag(QV_DIAG_WARNING, "p_catch(): unrecognized exception code (%u)\n", code);
        return;
    }
}

void silent_p_catch(uint32_t, const char *) {}

void set_pcatch(qv_error_handler handler)
{
    pup_catch = handler;
}

void set_silent_pcatch()
{
    pup_catch = silent_p_catch;
}

void unset_pcatch()
{
    pup_catch = p_catch;
}

qv_error_handler get_pcatch()
{
    return pup_catch;
}

void set_qv_error_trap(qv_error_trap *trap)
{
    trap->nb_errors = 0;
    trap->first[0] = '\0';
    // Set again while it is the innermost: relinking would make it its own outer trap, and
    // unset could then never take it off.
    if (trap == thread_trap)
        return;
    trap->outer = thread_trap;
    thread_trap = trap;
}

void unset_qv_error_trap(qv_error_trap *trap)
{
    if (thread_trap == trap)
        thread_trap = trap->outer;
}

qv_error_trap *get_qv_error_trap()
{
    return thread_trap;
}

int qv_exception(uint32_t code, const char *text)
{
    if (text == nullptr)
        text = "";
    qv_error_trap *trap = thread_trap;
    if (trap != nullptr && code == QV_ERR_ERROR) {
        if (trap->nb_errors++ == 0) {
            std::strncpy(trap->first, text, sizeof trap->first - 1);
            trap->first[sizeof trap->first - 1] = '\0';
        }
        if (trap->report != nullptr)
            trap->report(code, text);
        return 1;
    }
    pup_catch(code, text);
    return 1;
}

int pup_exeption(uint32_t code, const char *text)
{
    return qv_exception(code, text);
}

int pup_throw_exception(uint32_t code, const char *, int, const char *, d_string *message)
{
    // A null message means the formatter itself ran out of memory: still raise, with no text.
    pup_exeption(code, message != nullptr ? get_buff_d_string(message) : "");
    if (message != nullptr)
        free_d_string(message);
    return 1;
}

int pup_throw_exception_format(uint32_t code, const char *, int, const char *, const char *format, ...)
{
    // On the stack: raising must work when memory is what ran out, and costs no allocation.
    char text[QV_RAISE_TEXT_SIZE];
    va_list args;
    va_start(args, format);
    format_fixed_qv_text(text, sizeof text, format, args);
    va_end(args);
    return pup_exeption(code, text);
}

int pup_failed(int condition, const char *condition_text, const char *file, int line, const char *function)
{
    if (condition != 0)
        return 0;
    pup_throw_exception_format(QV_ERR_WARNING, file, line, function, "Condition failed: %s", condition_text);
    return 1;
}

void new_pup_assert(int condition, const char *message, const char *condition_text, const char *file, int line,
                    const char *function)
{
    if (condition != 0)
        return;
    qv_diag(QV_DIAG_ERROR, "****\n**** In %s:%d, %s():\n**** ASSERT FAILED: %s\n****\n", file, line, function,
            condition_text);
    pup_exeption(QV_ERR_ERROR, message);
}

void debug_wait(const char *text)
{
    qv_diag(QV_DIAG_PROGRESS, "%s\n", text);
    char word[256];
    if (scanf("%255s", word) != 1)
        return;
}

void xabort(const char *format, ...)
{
    char text[QV_FATAL_TEXT_SIZE];
    va_list args;
    va_start(args, format);
    format_fixed_qv_text(text, sizeof text, format, args);
    va_end(args);
    qv_fatal_how(QV_FATAL_ABORT, "%s\nAbort at file %s, line %d\n", text, __FILE__, __LINE__);
}
