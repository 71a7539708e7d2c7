// qv_diag: where the libraries' diagnostics and progress traces go. Libraries never write to
// the standard streams themselves: they hand each text to one process-wide sink, which by
// default writes it where a program expects it (user output on stdout, the rest on stderr).
// A program or a test may install its own. Also the error-log hook, which the logging library
// fills while its error log is open, so that lower libraries can log without linking it.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>

// What a text is; the default sink sends QV_DIAG_OUTPUT to stdout and the rest to stderr.
constexpr uint32_t QV_DIAG_ERROR = 0;      // a failure
constexpr uint32_t QV_DIAG_WARNING = 1;    // something odd, the work goes on
constexpr uint32_t QV_DIAG_PROGRESS = 2;   // traces and progress counts
constexpr uint32_t QV_DIAG_OUTPUT = 3;     // what a display or listing routine prints for the user
constexpr uint32_t QV_DIAG_FLUSH = 4;      // no text: push out what the sink holds (the two streams by default)

// Texts up to this many bytes are formatted on the stack; longer ones take one allocation,
// and are cut to this size if that fails.
constexpr size_t QV_DIAG_TEXT_SIZE = 1024;

// A sink receives length bytes of text (no NUL needed, line ends included as written). It is
// called from any thread; the default writes each text with one stdio call.
using qv_diag_sink = void (*)(uint32_t kind, const char *text, size_t length);

// Sink slot. Set at start-up or around a call while no other thread reports.
void set_qv_diag_sink(qv_diag_sink sink);   // null installs the default
qv_diag_sink get_qv_diag_sink();            // the installed sink, never null
void default_qv_diag_sink(uint32_t kind, const char *text, size_t length);

// Reporting. Each hands one text to the sink; nothing for an empty one.
void qv_diag(uint32_t kind, const char *format, ...) __attribute__((format(printf, 2, 3)));
void qv_vdiag(uint32_t kind, const char *format, va_list args) __attribute__((format(printf, 2, 0)));
void qv_diag_text(uint32_t kind, const char *text);   // a null text is empty
void qv_diag_char(uint32_t kind, char c);
void qv_diag_flush();   // the sink sees QV_DIAG_FLUSH with no text

// A stdio stream whose every write goes to the sink as one text of the kind, for the display
// routines that print through a FILE *. Unbuffered, so that texts keep their order with what
// the program itself writes; made once per kind and never closed. Borrowed.
FILE *qv_diag_stream(uint32_t kind);
// The platform's part of the above: a new stream of the kind, or the default's own
// destination when none can be made.
FILE *open_qv_diag_stream(uint32_t kind);

// Error-log hook: a line for the process-wide error log, or null while none is open.
using qv_errlog_hook = void (*)(const char *text);
void set_qv_errlog_hook(qv_errlog_hook hook);
qv_errlog_hook get_qv_errlog_hook();
void qv_errlog(const char *text);   // to the hook; nothing while it is null
