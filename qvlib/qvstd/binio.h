// Little-endian binary I/O: stdio streams byte by byte, memory cursors, fixed buffers,
// the file header (int32 version, int32 type code) and a few text helpers. Plain readers
// give 0 (the 8-bit one -1) when the stream ends inside a value; the try_ readers say so.
#pragma once

#include <cstdint>
#include <cstdio>

// Stdio writers: 1 when every byte was written, else 0.
int qv_write_int8_t(FILE *file, int32_t value);
int qv_write_int16_t(FILE *file, int32_t value);
int qv_write_int32_t(FILE *file, int32_t value);
int qv_write_int64_t(FILE *file, int64_t value);
int qv_write_size_t(FILE *file, uint64_t value);
int qv_write_double(FILE *file, double value);
int qv_write_float(FILE *file, float value);
uint64_t qv_write_int32_array(FILE *file, const int32_t *array, uint64_t count);  // values written

// Stdio readers.
int32_t qv_read_int8_t(FILE *file);      // 0..255, or -1 at end of file
int16_t qv_read_int16_t(FILE *file);
int32_t qv_read_int32_t(FILE *file);
int64_t qv_read_int64_t(FILE *file);
uint64_t qv_read_size_t(FILE *file);
double qv_read_double(FILE *file);
float qv_read_float(FILE *file);
uint64_t qv_read_int32_array(FILE *file, int32_t *array, uint64_t count);  // whole values read

// Readers that tell a short read from a zero: 1 when the whole value was read.
int qv_try_read_int32_t(FILE *file, int32_t *value);
int qv_try_read_int64_t(FILE *file, int64_t *value);
int qv_try_read_size_t(FILE *file, uint64_t *value);
// Bytes left between the stream's position and its end, or -1 when it cannot be told.
int64_t qv_remaining_bytes(FILE *file);

// Memory cursors: store or fetch at *cursor and advance it.
void qv_mem_write_int32_t(unsigned char **cursor, int32_t value);
int32_t qv_mem_read_int32_t(const unsigned char **cursor);
void qv_mem_write_int64_t(unsigned char **cursor, int64_t value);
int64_t qv_mem_read_int64_t(const unsigned char **cursor);
void qv_mem_write_size_t(unsigned char **cursor, uint64_t value);
uint64_t qv_mem_read_size_t(const unsigned char **cursor);

// Fixed buffers.
void write_int32_t_to_buffer(void *buffer, int32_t value);
int32_t read_int32_t_from_buffer(const void *buffer);
void write_float_to_buffer(void *buffer, float value);
float read_float_from_buffer(const void *buffer);

// Big-endian variants.
int write_long_IENDIAN(FILE *file, int32_t value);
int write_file_type_IENDIAN(FILE *file, int32_t version, int32_t type);
uint32_t long_bloc_1_IENDIAN(uint32_t word);

// Packed words: block 1 is bits 24..31, block 3 bits 0..23.
uint32_t long_bloc_1(uint32_t word);
uint32_t long_bloc_3(uint32_t word);
void set_long_bloc_1(uint32_t *word, uint32_t byte);
void set_long_bloc_3(uint32_t *word, uint32_t value);

// File header.
int write_file_type(FILE *file, int32_t version, int32_t type);
int32_t read_file_type(FILE *file, int32_t *version);   // the type; the version through the out-pointer
int read_and_check(FILE *file, int32_t ignored, int32_t type);

// Text helpers.
char *pup_chop(char *text);                              // ends the text at its first CR or LF
char *double_char_buff(char **buffer, uint32_t *capacity);  // the new terminating NUL's address
char *double_char_buff_with_ref(...);                    // raises; always null
