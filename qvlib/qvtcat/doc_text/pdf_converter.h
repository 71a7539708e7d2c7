// The external PDF-to-text program of document loading: started without a shell, with
// its output read through a pipe under a time-out and a size cap, and waited for.
#pragma once

#include <cstdint>

struct d_string;

struct pdf_converter_limits {
    uint32_t timeout_ms;        // the whole run, start to exit; the program is killed after it
    uint64_t max_output;        // bytes of text; a program that writes more is killed
};
// 120 s and 256 MiB: far above any document the loaders take, low enough that a stuck or
// runaway program neither blocks a corpus build nor exhausts memory.
constexpr pdf_converter_limits PDF_CONVERTER_DEFAULT_LIMITS = {120000, 256ull << 20};

// Runs program with the arguments "-enc" "UTF-8" (when utf8 is nonzero), "-q", the document
// path and "-", and stores what it writes on its standard output in out. A relative path is
// passed as "./path", so that a name beginning with "-" is never read as an option; the
// program's standard input is empty and its errors are dropped. 1 when the program exited
// with status 0 after writing text; 0 (out untouched) when it could not be started, failed,
// wrote nothing, exceeded a limit or was killed.
int run_pdf_converter(d_string *out, const char *program, const char *path, int utf8,
                      const pdf_converter_limits &limits = PDF_CONVERTER_DEFAULT_LIMITS);
