// The library's own names for the C library's stream, string, memory and number functions
// (handed to an embedding host that has no C library of its own; the system's code calls the
// C library directly), a small file-status call, a whole-file copy through memory, and a few
// casts and number tests. The qvstdc_ wrappers add no checks and no reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Mode and size of a file, in this order.
struct qv_sys_stat_result {
    int32_t mode;    // the platform's whole mode word (type and permission bits)
    int64_t size;    // bytes
};

// File status, links followed: 0, or -1 when not examinable (the result is then untouched).
int qv_sys_stat(const char *path, qv_sys_stat_result *result);
int qv_sys_fstat(int descriptor, qv_sys_stat_result *result);

// Copies a whole file through memory: 1 when copied, 0 when the source cannot be read or the
// destination cannot be written (raising "Unable to write %s." for the latter).
int f_copy(const char *source, const char *destination);

// Streams: the C functions of the same names.
FILE *qvstdc_fopen(const char *path, const char *mode);
FILE *qvstdc_fopen_unicode(const char *path, const char *mode);   // same as qvstdc_fopen here
int qvstdc_fflush(FILE *stream);
int qvstdc_fclose(FILE *stream);
int qvstdc_remove(const char *path);
int qvstdc_rename(const char *from, const char *to);
int qvstdc_fprintf(FILE *stream, const char *format, ...) __attribute__((format(printf, 2, 3)));
int qvstdc_fgetc(FILE *stream);
char *qvstdc_fgets(char *buffer, int size, FILE *stream);
int qvstdc_fputc(int byte, FILE *stream);
int qvstdc_fputs(const char *text, FILE *stream);
int qvstdc_ungetc(int byte, FILE *stream);
size_t qvstdc_fread(void *buffer, size_t size, size_t count, FILE *stream);
size_t qvstdc_fwrite(const void *buffer, size_t size, size_t count, FILE *stream);
int qvstdc_fseek(FILE *stream, long offset, int whence);
long qvstdc_ftell(FILE *stream);
void qvstdc_rewind(FILE *stream);

// Strings: the C functions, except that qvstdc_strcmp gives exactly -1, 0 or 1.
char *qvstdc_strcpy(char *destination, const char *source);
char *qvstdc_strncpy(char *destination, const char *source, size_t n);
char *qvstdc_strcat(char *destination, const char *source);
char *qvstdc_strncat(char *destination, const char *source, size_t n);
int qvstdc_strcmp(const char *a, const char *b);
int qvstdc_strncmp(const char *a, const char *b, size_t n);
char *qvstdc_strchr(const char *text, int byte);
char *qvstdc_strrchr(const char *text, int byte);
size_t qvstdc_strspn(const char *text, const char *accept);
size_t qvstdc_strcspn(const char *text, const char *reject);
char *qvstdc_strpbrk(const char *text, const char *accept);
char *qvstdc_strstr(const char *text, const char *needle);
size_t qvstdc_strlen(const char *text);

// Memory: the C functions.
void *qvstdc_memcpy(void *destination, const void *source, size_t n);
void *qvstdc_memmove(void *destination, const void *source, size_t n);
int qvstdc_memcmp(const void *a, const void *b, size_t n);
void *qvstdc_memchr(const void *bytes, int byte, size_t n);
void *qvstdc_memset(void *destination, int byte, size_t n);

// Numbers: the C functions; qvstdc_atoi converts as qvstdc_atol, qvstdc_atof as qvstdc_strtod.
double qvstdc_atof(const char *text);
int qvstdc_atoi(const char *text);
long qvstdc_atol(const char *text);
double qvstdc_strtod(const char *text, char **end);
long qvstdc_strtol(const char *text, char **end, int base);
unsigned long qvstdc_strtoul(const char *text, char **end, int base);

// Casts for platform calls that take non-constant pointers: the pointer unchanged.
char *qv_noconst_char(const char *text);
unsigned char *qv_noconst_uchar(const unsigned char *bytes);
void *qv_noconst_void(const void *pointer);

// Number tests: 1 or 0.
int qv_is_nan(double value);       // the value differs from itself
int qv_is_finite(double value);
