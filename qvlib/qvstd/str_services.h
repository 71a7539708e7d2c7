// Byte-string comparisons used as sort and match callbacks, thin wrappers of C-library text
// functions, and the small additive fingerprint the crawler uses to recognise duplicate
// documents.
#pragma once

#include <cstdint>
#include <ctime>

// Comparisons on unsigned bytes: negative, 0 or positive.
int qv_strcmp(const char *a, const char *b);   // difference of the first differing bytes
// Compares backwards from a[i] and b[j]; a string that is a suffix of the other ranks below.
int qv_reverse_strnncmp(const char *a, const char *b, uint64_t i, uint64_t j);
int qv_reverse_strcmp(const char *a, const char *b);   // orders strings by their endings
int qv_strcasecmp(const char *a, const char *b);
int qv_strncasecmp(const char *a, const char *b, uint64_t n);

// The C library's results.
char *qv_strptime(const char *text, const char *format, struct tm *time);
double qv_strtod(const char *text, char **end);
double qv_atof(const char *text);
char *qv_strtok_r(char *text, const char *delimiters, char **saved);
char *qv_strsep(char **text, const char *delimiters);

// Fingerprint: the size bytes of buffer hold the sum (mod 256) of every text byte i at
// position i mod size, up to the text's NUL. A size of 0 writes nothing.
void qv_numhash_buffer(const char *text, uint32_t size, unsigned char *buffer);
// The same; the text must be NUL-terminated: the length is not consulted.
void qv_numhash_d_buffer(const char *text, uint64_t length, unsigned char *buffer, uint32_t size);
// A new 33-byte text (free with qv_free) of the 16 bytes as lower-case hexadecimal digits;
// null when the memory handler returned.
char *qv_numhash_buffer_to_text(const unsigned char *buffer);
