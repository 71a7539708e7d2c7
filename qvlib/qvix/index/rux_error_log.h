// rux_error_log: the one error log of the index engine, its builders and its servers.
// Messages go to standard error as formatted, with nothing added, and are flushed at once
// so that a process that ends right after still leaves them behind.
#pragma once

void write_to_error_log_rux(const char *format, ...) __attribute__((format(printf, 1, 2)));
