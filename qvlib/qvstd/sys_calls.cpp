// C library wrappers under the library's own names, file mode and size, whole-file copy,
// pointer casts and number tests.
#include "qvstd/sys_calls.h"

#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/file_stat.h"
#include "qvstd/pup_exception.h"

// ---------------------------------------------------------------------------------------
// File status and copy

int qv_sys_stat(const char *path, qv_sys_stat_result *result)
{
    qv_file_stat record{};   // no name strings: only the numbers are wanted
    // The caller's result is filled only after success; on -1 it keeps its former content.
    if (set_filename_qv_file_stat(&record, path) != 0)
        return -1;
    result->mode = get_raw_mode_qv_file_stat(&record);
    result->size = get_size_qv_file_stat(&record);
    return 0;
}

int qv_sys_fstat(int descriptor, qv_sys_stat_result *result)
{
    qv_file_stat record{};
    if (set_fd_qv_file_stat(&record, descriptor) != 0)
        return -1;
    result->mode = get_raw_mode_qv_file_stat(&record);
    result->size = get_size_qv_file_stat(&record);
    return 0;
}

static const char unable_to_write[] = "Unable to write %s.";

// Reads the whole source into memory, then writes it out in one call, so memory use grows with the
// file. A source that cannot be opened or fully read gives 0 with no message and leaves the
// destination untouched; a destination that cannot be opened or written raises an error before the
// 0. An empty source produces an empty destination.
int f_copy(const char *source, const char *destination)
{
    FILE *in = fopen(source, "rb");
    if (in == nullptr)
        return 0;
    // The fread below starts at the stream's current position, so this call has to leave the
    // stream at its beginning.
    const int64_t size = qv_get_file_size_fp(in);
    char *content = nullptr;
    if (size > 0) {
        content = static_cast<char *>(qv_alloc(static_cast<uint64_t>(size)));
        // A short read (a directory, a file cut meanwhile) must not pass for a copy.
        if (content == nullptr || fread(content, 1, static_cast<size_t>(size), in) != static_cast<size_t>(size)) {
            qv_free(content);
            fclose(in);
            return 0;
        }
    }
    fclose(in);

    // Opening with "wb" truncates, so it waits until every byte is in memory; source and
    // destination may then name the same file.
    FILE *out = fopen(destination, "wb");
    if (out == nullptr) {
        qv_free(content);
        QV_RAISE(QV_ERR_ERROR, unable_to_write, destination);
        return 0;
    }
    // For an empty file content is still null, and testing size first keeps it away from fwrite.
    const bool written = size == 0 || fwrite(content, 1, static_cast<size_t>(size), out) == static_cast<size_t>(size);
    // Closing is a statement of its own so that it also happens after a short write; inside the
    // condition below it would be skipped.
    const bool closed = fclose(out) == 0;   // a full disk often shows only here
    qv_free(content);
    // By now the old destination is gone, and a failed copy leaves behind whatever part was
    // written.
    if (!written || !closed) {
        QV_RAISE(QV_ERR_ERROR, unable_to_write, destination);
        return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------------------
// Streams

FILE *qvstdc_fopen(const char *path, const char *mode) { return fopen(path, mode); }
// Same as qvstdc_fopen here: the path bytes reach the C library unconverted.
FILE *qvstdc_fopen_unicode(const char *path, const char *mode) { return fopen(path, mode); }
int qvstdc_fflush(FILE *stream) { return fflush(stream); }
int qvstdc_fclose(FILE *stream) { return fclose(stream); }
int qvstdc_remove(const char *path) { return remove(path); }
int qvstdc_rename(const char *from, const char *to) { return rename(from, to); }

int qvstdc_fprintf(FILE *stream, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    // Variable arguments cannot be passed on to fprintf itself, hence vfprintf; its result is held
    // so that va_end runs before the return.
    const int result = vfprintf(stream, format, args);
    va_end(args);
    return result;
}

// Keep the result in an int: EOF is negative and would be confused with a byte once narrowed to a
// char.
int qvstdc_fgetc(FILE *stream) { return fgetc(stream); }
char *qvstdc_fgets(char *buffer, int size, FILE *stream) { return fgets(buffer, size, stream); }
int qvstdc_fputc(int byte, FILE *stream) { return fputc(byte, stream); }
int qvstdc_fputs(const char *text, FILE *stream) { return fputs(text, stream); }
int qvstdc_ungetc(int byte, FILE *stream) { return ungetc(byte, stream); }
// Counts whole items, not bytes: with size 4, count 10 and 22 bytes left it returns 5.
size_t qvstdc_fread(void *buffer, size_t size, size_t count, FILE *stream) { return fread(buffer, size, count, stream); }
size_t qvstdc_fwrite(const void *buffer, size_t size, size_t count, FILE *stream)
{
    return fwrite(buffer, size, count, stream);
}
int qvstdc_fseek(FILE *stream, long offset, int whence) { return fseek(stream, offset, whence); }
long qvstdc_ftell(FILE *stream) { return ftell(stream); }
void qvstdc_rewind(FILE *stream) { rewind(stream); }

// ---------------------------------------------------------------------------------------
// Strings and memory

char *qvstdc_strcpy(char *destination, const char *source) { return strcpy(destination, source); }
// Writes no terminator when source has n bytes or more: "abcd" with n 3 leaves a, b, c alone. A
// shorter source is padded with NULs up to n.
char *qvstdc_strncpy(char *destination, const char *source, size_t n) { return strncpy(destination, source, n); }
char *qvstdc_strcat(char *destination, const char *source) { return strcat(destination, source); }
// Here n limits the bytes taken from source, not the room in destination, which must hold its
// present text, up to n more bytes and a terminator.
char *qvstdc_strncat(char *destination, const char *source, size_t n) { return strncat(destination, source, n); }

int qvstdc_strcmp(const char *a, const char *b)
{
    const int result = strcmp(a, b);
    // The C library promises only the sign, so the result is reduced to -1, 0 or 1. For "a" and
    // "c" this gives -1, where qv_strcmp gives -2.
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

// Unlike qvstdc_strcmp, the result is passed on as it comes, so test its sign only.
int qvstdc_strncmp(const char *a, const char *b, size_t n) { return strncmp(a, b, n); }
// The result points into text itself, and may be written through only if the caller's text is
// writable. Searching for byte 0 finds the terminator.
char *qvstdc_strchr(const char *text, int byte) { return const_cast<char *>(strchr(text, byte)); }
char *qvstdc_strrchr(const char *text, int byte) { return const_cast<char *>(strrchr(text, byte)); }
size_t qvstdc_strspn(const char *text, const char *accept) { return strspn(text, accept); }
size_t qvstdc_strcspn(const char *text, const char *reject) { return strcspn(text, reject); }
char *qvstdc_strpbrk(const char *text, const char *accept) { return const_cast<char *>(strpbrk(text, accept)); }
char *qvstdc_strstr(const char *text, const char *needle) { return const_cast<char *>(strstr(text, needle)); }
size_t qvstdc_strlen(const char *text) { return strlen(text); }

void *qvstdc_memcpy(void *destination, const void *source, size_t n) { return memcpy(destination, source, n); }
// Source and destination may overlap here, which qvstdc_memcpy does not allow.
void *qvstdc_memmove(void *destination, const void *source, size_t n) { return memmove(destination, source, n); }
int qvstdc_memcmp(const void *a, const void *b, size_t n) { return memcmp(a, b, n); }
void *qvstdc_memchr(const void *bytes, int byte, size_t n) { return const_cast<void *>(memchr(bytes, byte, n)); }
void *qvstdc_memset(void *destination, int byte, size_t n) { return memset(destination, byte, n); }

// ---------------------------------------------------------------------------------------
// Numbers

double qvstdc_strtod(const char *text, char **end) { return strtod(text, end); }
// With no end pointer, "0" and a text without a number both give 0; use qvstdc_strtod to tell them
// apart.
double qvstdc_atof(const char *text) { return qvstdc_strtod(text, nullptr); }
long qvstdc_atol(const char *text) { return atol(text); }
int qvstdc_atoi(const char *text) { return static_cast<int>(qvstdc_atol(text)); }
long qvstdc_strtol(const char *text, char **end, int base) { return strtol(text, end, base); }
// A minus sign is accepted and the value wraps: "-1" gives the largest unsigned long.
unsigned long qvstdc_strtoul(const char *text, char **end, int base) { return strtoul(text, end, base); }

// ---------------------------------------------------------------------------------------
// Casts and number tests

char *qv_noconst_char(const char *text) { return const_cast<char *>(text); }
// These casts copy nothing; writing through the result is undefined when the object itself was
// defined const.
unsigned char *qv_noconst_uchar(const unsigned char *bytes) { return const_cast<unsigned char *>(bytes); }
void *qv_noconst_void(const void *pointer) { return const_cast<void *>(pointer); }

int qv_is_nan(double value)
{
    return value != value ? 1 : 0;   // only NaN differs from itself
}

int qv_is_finite(double value)
{
    // Not the opposite of qv_is_nan: an infinity gives 0 in both tests.
    return std::isfinite(value) ? 1 : 0;
}
