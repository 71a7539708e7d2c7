// qv_fatal: the one way a library ends the process, for the failures no caller can recover
// from (a broken invariant, an index found corrupt where no error can be returned). The end
// goes through one replaceable hook, so a program or a test decides what ending means; the
// default reports the text through the diagnostics sink and exits with status 1 (or aborts).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

// How the default hook ends the process.
constexpr uint32_t QV_FATAL_EXIT = 0;    // exit(1)
constexpr uint32_t QV_FATAL_ABORT = 1;   // abort(), for callers that promise a core

// The text is formatted into a buffer of this size on the stack (no allocation while
// ending); longer texts are cut at a character boundary.
constexpr size_t QV_FATAL_TEXT_SIZE = 4096;

// A hook must not return; it may leave by an exception or a jump of its own. A hook that
// returns all the same is followed by the default ending.
using qv_fatal_hook = void (*)(uint32_t how, const char *text);

// Hook slot. Set at start-up or around a call while no other thread may end the process.
void set_qv_fatal_hook(qv_fatal_hook hook);   // null installs the default
qv_fatal_hook get_qv_fatal_hook();            // the installed hook, never null
// Writes the text (when not empty) as an error through the diagnostics sink, then ends.
[[noreturn]] void default_qv_fatal_hook(uint32_t how, const char *text);

// Ending. The text is written as given: add the line end the message needs.
[[noreturn]] void qv_fatal(const char *format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void qv_fatal_how(uint32_t how, const char *format, ...) __attribute__((format(printf, 2, 3)));
[[noreturn]] void qv_fatal_text(const char *text);   // the text as it is; null or "" writes nothing

// For damaged data met where a caller that set an error trap (pup_exception.h) can answer
// with an error instead: with a trap on the calling thread, raises the text (trailing line
// end dropped) as an error and returns 1, and the caller returns its failure value; without
// one, ends through the hook as qv_fatal does.
int qv_fatal_unless_trapped(const char *format, ...) __attribute__((format(printf, 1, 2)));

// vsnprintf into a fixed buffer, cut back to a whole UTF-8 character when the text does not
// fit; the buffer is always NUL-terminated (capacity > 0). Returns the bytes kept.
size_t format_fixed_qv_text(char *buffer, size_t capacity, const char *format, va_list args)
    __attribute__((format(printf, 3, 0)));
