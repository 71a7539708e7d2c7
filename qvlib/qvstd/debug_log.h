// Debug log: appends a value to a named file, opening ("ab") and closing it on every call so
// that the trace survives a crash and can be read while the program runs. Adds no line break
// or separator of its own. Each returns 0 when the file does not open, else fclose's result
// (0 on success).
#pragma once

#include <cstdint>

int debug_log(const char *path, const char *format, ...) __attribute__((format(printf, 2, 3)));
int debug_log_string(const char *path, const char *text);
int debug_log_int(const char *path, int value);          // as unsigned ("%u"): -1 gives 4294967295
int debug_log_double(const char *path, double value);    // "%f"
// The bytes as they are, or escaped (add_c_string_escaping_to_binary) when escape != 0.
int debug_log_blob(const char *path, const void *bytes, uint64_t length, int escape);
