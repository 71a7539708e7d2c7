// Error raising: one process-wide handler slot, and per-thread traps. Raising never unwinds:
// when the handler returns, the raising function returns its own failure value. The default
// handler ends the process through the fatal hook on errors (code 0) and memory limits
// (code 2), and reports the other codes through the diagnostics sink. A server that must
// not end on what one request caused sets a trap around that request on its thread.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"


using qv_error_handler = void (*)(uint32_t code, const char *text);

// Raising. Each returns 1 when the handler returned.
int qv_exception(uint32_t code, const char *text);
int pup_exeption(uint32_t code, const char *text);
// Takes ownership of message (freed once the handler returns; a null message raises "").
int pup_throw_exception(uint32_t code, const char *file, int line, const char *function, d_string *message);
// 0 when condition is non-zero; otherwise warns "Condition failed: <text>" and gives 1.
int pup_failed(int condition, const char *condition_text, const char *file, int line, const char *function);
void new_pup_assert(int condition, const char *message, const char *condition_text, const char *file, int line,
                    const char *function);

// Handlers.
void p_catch(uint32_t code, const char *text);        // the default
void silent_p_catch(uint32_t code, const char *text); // does nothing
void set_pcatch(qv_error_handler handler);
void set_silent_pcatch();
void unset_pcatch();                                  // always back to p_catch
qv_error_handler get_pcatch();                        // the installed handler

// Per-thread traps. While a trap is set on a thread, an error (code 0) raised on that thread
// is counted and its text kept in the trap, then handed to the trap's report function when
// it has one, and never reaches the process-wide handler; the raise returns as when a
// handler returns. Warnings, messages and memory limits go to the handler as ever. Traps
// nest: unsetting one restores the one set before it on the thread.
constexpr uint32_t QV_ERROR_TRAP_TEXT_SIZE = 256;   // the first error's text, cut to fit

struct qv_error_trap {
    uint32_t nb_errors;                     // errors raised while set
    char first[QV_ERROR_TRAP_TEXT_SIZE];    // the text of the first, NUL-terminated
    qv_error_handler report;                // told of each error as well; null: nobody; must return
    qv_error_trap *outer;                   // the trap this one hides, restored when it is unset
};

// Empties trap (keeping its report function) and makes it the calling thread's trap.
void set_qv_error_trap(qv_error_trap *trap);
// The thread's trap becomes the one set before trap; trap must be the thread's current one.
void unset_qv_error_trap(qv_error_trap *trap);
qv_error_trap *get_qv_error_trap();   // the calling thread's trap, or null

void debug_wait(const char *text);
// Ends through the fatal hook (qv_fatal.h) with the text and an abort line; the default aborts.
[[noreturn]] void xabort(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Raised texts formatted here fit this buffer on the stack; longer ones are cut at a
// character boundary.
constexpr size_t QV_RAISE_TEXT_SIZE = 1024;

// pup_throw_exception with the message formatted into a fixed buffer of QV_RAISE_TEXT_SIZE:
// no allocation, so an out-of-memory report keeps its words. Returns 1 when the handler returned.
int pup_throw_exception_format(uint32_t code, const char *file, int line, const char *function, const char *format,
                               ...) __attribute__((format(printf, 5, 6)));

// The usual way to raise: formats the message and records where it came from.
#define QV_RAISE(code, ...) pup_throw_exception_format((code), __FILE__, __LINE__, __func__, __VA_ARGS__)

// Readers of stored files raise with a location line "[module,line,function] error 0.\n"
// ahead of the message, the form callers match.
#define QV_RAISE_AT(module, line, function, format, ...)                                                            \
    QV_RAISE(QV_ERR_ERROR, "[%s,%d,%s] error 0.\n" format, (module), (line), (function) __VA_OPT__(, ) __VA_ARGS__)

// Argument check: evaluates to 1 (after the warning of pup_failed) when the condition is
// false, else to 0. The condition is evaluated once; a check that passes makes no call.
#define QV_FAILED(condition)                                                                                        \
    (__builtin_expect((condition) ? 1 : 0, 1) ? 0 : pup_failed(0, #condition, __FILE__, __LINE__, __func__))
