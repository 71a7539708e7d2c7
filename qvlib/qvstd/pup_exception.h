// Error raising: one process-wide handler slot. Raising never unwinds: when the handler
// returns, the raising function returns its own failure value. The default handler ends
// the process on errors (code 0) and memory limits (code 2).
#pragma once

#include <cstdarg>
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

void debug_wait(const char *text);
[[noreturn]] void xabort(const char *format, ...) __attribute__((format(printf, 1, 2)));

// pup_throw_exception with the message formatted here; when no string can be had for
// it (memory is out), the text is formatted into a fixed buffer of 1024 bytes instead,
// so the report keeps its words. Returns 1 when the handler returned.
int pup_throw_exception_format(uint32_t code, const char *file, int line, const char *function, const char *format,
                               ...) __attribute__((format(printf, 5, 6)));

// The usual way to raise: formats the message and records where it came from.
#define QV_RAISE(code, ...) pup_throw_exception_format((code), __FILE__, __LINE__, __func__, __VA_ARGS__)

// Argument check: evaluates to 1 (after the warning of pup_failed) when the condition is
// false, else to 0. The condition is evaluated once; a check that passes makes no call.
#define QV_FAILED(condition)                                                                                        \
    (__builtin_expect((condition) ? 1 : 0, 1) ? 0 : pup_failed(0, #condition, __FILE__, __LINE__, __func__))
