// unilog: the one process-wide log file, written under one lock and flushed after every
// write, with optional GMT time stamps; and the error log, a process-wide file without a
// lock. Both are opened and closed by the program at start and end, never while another
// thread writes. Header traces go through write_header_unilog and write_http_head_unilog,
// which never put a cookie or credential value into the file.
#pragma once

#include <cstdint>

// Process-wide log file. open_ creates a missing file owner-only (0600); an open file stays
// open (1, path and mode ignored). 1 when a file is open afterwards, 0 otherwise (an
// unknown mode included).
int open_unilog(const char *path, const char *mode);
void close_unilog();   // closes the file and frees the lock, the time engine and the time text
// Writers: nothing while no file is open; none adds a line end; each flushes.
void write_unilog(const char *text);
void write_format_unilog(const char *format, ...) __attribute__((format(printf, 1, 2)));
// "[" the current GMT time as "%c" "]" directly followed by the text.
void write_with_gmttime_unilog(const char *text);
void write_format_with_gmttime_unilog(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Header traces. Cookie, Set-Cookie, Authorization and Proxy-Authorization (any case) are
// secret: their value is replaced by "<N bytes>".
int is_secret_header_unilog(const char *name);   // 1 for those four names, else 0
// "name: value\n", or "name: <N bytes>\n" for a secret header.
void write_header_unilog(const char *name, const char *value);
// A rendered HTTP head (lines ended by LF or CRLF) with the value of every secret header
// line replaced by its length; other lines and line ends are written as they are.
void write_http_head_unilog(const char *head);

// Error log: opened "ab"; an open log stays open (1). 1 when open afterwards, else 0.
// While open it is also the error-log hook (qvstd/qv_diag.h) the lower libraries write to.
int open_errlog(const char *path);
void write_errlog(const char *text);                  // "%s\n", flushed; nothing while closed
void write_format_errlog(const char *format, ...) __attribute__((format(printf, 1, 2)));   // flushed
void close_errlog();                                  // nothing while closed
