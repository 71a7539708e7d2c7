// vio_handle: one byte-stream interface over a stdio file or a growable memory buffer,
// with little-endian value and array readers and writers that produce the same bytes as
// binio.h, and the record readers' guards of binio.h for handles. Other kinds (test kinds
// that fail on purpose, for instance) are built with construct_vio_handle. A handle has
// no lock: one thread uses it at a time.
#pragma once

#include <cstdint>
#include <cstdio>

// Kind tags.
constexpr uint32_t T_STDIO_VIO_HANDLE = 5867290;
constexpr uint32_t T_MEM_VIO_HANDLE = 5867291;

// Seek origins, the handle's own numbers.
constexpr int VIO_SEEK_SET = 0;   // from the start
constexpr int VIO_SEEK_END = 1;   // from the end
constexpr int VIO_SEEK_CUR = 2;   // from the current position

// The operations a kind provides, in slot order. A null slot means the kind lacks it.
struct vio_handle_slots {
    int (*close)(void *object) = nullptr;                                      // frees the state
    int64_t (*tell)(void *object) = nullptr;                                   // position, or -1
    int (*seek)(void *object, int64_t offset, int origin) = nullptr;           // 0, or -1
    int (*eof)(void *object) = nullptr;                                        // 1 at the end
    uint64_t (*read)(void *object, void *buffer, uint64_t n) = nullptr;        // bytes read
    uint64_t (*write)(void *object, const void *data, uint64_t n) = nullptr;   // bytes written
    int (*flush)(void *object) = nullptr;                                      // 0, or -1
};

struct vio_handle {
    void *object;            // the kind's own state
    uint32_t object_type;    // kind tag
    vio_handle_slots slots;  // the kind's operations
};

// State of a stdio handle.
struct stdio_vio_state {
    FILE *fp;                // the stream
    int32_t owns;            // 1: opened here and closed with the handle
};

// State of a memory handle. Length and position are 64-bit so that no size wraps.
struct mem_vio_state {
    unsigned char *buffer;   // the bytes, or null while empty
    uint64_t capacity;       // bytes allocated
    uint64_t length;         // valid bytes
    uint64_t position;       // offset of the next read or write
    int32_t owns;            // 1: the handle may grow the buffer and frees it; 0: caller's bytes, read-only
};

// Construction. Constructors give null after a failed check or allocation.
// A handle over the kind's state, with its slots copied from the kind's row.
vio_handle *construct_vio_handle(void *object, uint32_t object_type, const vio_handle_slots *slots);
// Opens the file with fopen and owns it; null (warning "fp != NULL") when it does not open.
vio_handle *init_stdio_vio_handle(const char *path, const char *mode);
// Wraps an open stream without owning it; null (warning "fp != NULL") for a null stream.
vio_handle *init_with_file_stdio_vio_handle(FILE *fp);
// An empty, owning, writable memory handle.
vio_handle *init_empty_mem_vio_handle();
// Owns a copy of n bytes; null (warning) for null bytes or n = 0.
vio_handle *init_clone_mem_vio_handle(const void *bytes, uint64_t nbytes);
// Reads the caller's n bytes in place (never writes or frees them); an empty, owning,
// writable handle when bytes is null or n = 0.
vio_handle *init_mem_vio_handle(const void *bytes, uint64_t nbytes);
// The buffer of a memory handle (borrowed: valid until the next write or close), with its
// length in *size; null and *size 0 for another kind.
unsigned char *get_bytes_mem_vio_handle(vio_handle *wrapper_handle, uint64_t *size);

// Generic operations. A null handle warns "handle != NULL" and gives the failure value.
void close_vio_handle(vio_handle *handle);                      // closes the state, frees the handle
int eof_vio_handle(vio_handle *handle);                          // 1 at the end; -1 without the slot
int64_t tell_vio_handle(vio_handle *handle);                     // -1 without the slot
int seek_vio_handle(vio_handle *handle, int64_t offset, int origin);  // 0, or -1
uint64_t read_vio_handle(vio_handle *handle, void *buffer, uint64_t n);  // bytes read, or 0
// Bytes written, or 0. n = UINT64_MAX stands for the length of the NUL-terminated text.
uint64_t write_vio_handle(vio_handle *handle, const void *data, uint64_t n);
int puts_vio_handle(vio_handle *handle, const char *text);      // text + LF; 1 when all written
uint64_t printf_vio_handle(vio_handle *handle, const char *format, ...)
    __attribute__((format(printf, 2, 3)));                       // bytes written
int flush_vio_handle(vio_handle *handle);                        // the slot's result; 0 without it
int putc_vio_handle(vio_handle *handle, int byte);               // 1 when written, else 0
int getc_vio_handle(vio_handle *handle);                         // 0..255, or -1

// Little-endian values. Writers give 1 when every byte was written, else 0. Readers give 0
// when the data ends inside a value (the 8-bit one gives -1, as for the byte 0xFF).
int write_le_int8_vio_handle(vio_handle *handle, int8_t value);
int write_le_int16_vio_handle(vio_handle *handle, int16_t value);
int write_le_int32_vio_handle(vio_handle *handle, int32_t value);
int write_le_int64_vio_handle(vio_handle *handle, int64_t value);
int write_le_double_vio_handle(vio_handle *handle, double value);
int8_t read_le_int8_vio_handle(vio_handle *handle);
int16_t read_le_int16_vio_handle(vio_handle *handle);
int32_t read_le_int32_vio_handle(vio_handle *handle);
int64_t read_le_int64_vio_handle(vio_handle *handle);
double read_le_double_vio_handle(vio_handle *handle);

// Little-endian arrays: 1 when all count values were moved, else 0. A short read leaves
// the values it could not read at 0.
int write_le_int16_array_vio_handle(vio_handle *handle, const int16_t *array, uint64_t count);
int write_le_int32_array_vio_handle(vio_handle *handle, const int32_t *array, uint64_t count);
int write_le_double_array_vio_handle(vio_handle *handle, const double *array, uint64_t count);
int read_le_int16_array_vio_handle(vio_handle *handle, int16_t *array, uint64_t count);
int read_le_int32_array_vio_handle(vio_handle *handle, int32_t *array, uint64_t count);
int read_le_double_array_vio_handle(vio_handle *handle, double *array, uint64_t count);

// Readers' guards for record readers on handles. Little-endian values telling a short read
// from a zero: 1 when the whole value was read, else 0 with *value 0.
int qv_vio_try_read_int32_t(vio_handle *handle, int32_t *value);
int qv_vio_try_read_int64_t(vio_handle *handle, int64_t *value);
// Bytes between a handle's position and its end, or -1 when it cannot be told.
int64_t qv_vio_remaining_bytes(vio_handle *handle);
// qv_check_remaining_bytes (binio.h) for a handle: 1 when needed bytes may follow, else
// the same error raised and 0.
int qv_vio_check_remaining_bytes(vio_handle *handle, uint64_t needed, const char *what);

// The slots of the two kinds, installed by their constructors.
int stdio_vio_handle_close(void *object);
int64_t stdio_vio_handle_tell(void *object);
int stdio_vio_handle_seek(void *object, int64_t offset, int origin);
int stdio_vio_handle_eof(void *object);
uint64_t stdio_vio_handle_read(void *object, void *buffer, uint64_t n);
uint64_t stdio_vio_handle_write(void *object, const void *data, uint64_t n);
int stdio_vio_handle_flush(void *object);
int mem_vio_handle_close(void *object);
int64_t mem_vio_handle_tell(void *object);
int mem_vio_handle_seek(void *object, int64_t offset, int origin);
int mem_vio_handle_eof(void *object);
uint64_t mem_vio_handle_read(void *object, void *buffer, uint64_t n);
uint64_t mem_vio_handle_write(void *object, const void *data, uint64_t n);
