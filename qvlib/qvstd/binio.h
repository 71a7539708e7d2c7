// Little-endian binary I/O: stdio streams, memory cursors, fixed buffers, the file header
// (int32 version, int32 type code) and a few text helpers. Values are little-endian on any
// host; sizes take 64 bits. Plain readers give 0 (the 8-bit one -1) when the stream ends
// inside a value and report nothing; the try_ readers tell a short read from a zero, and
// the remaining-bytes guards check a count read from a file before anything is allocated.
#pragma once

#include <cstdint>
#include <cstdio>

// Largest record a reader accepts from a stream that cannot tell how many bytes it has
// left (a pipe): 1 GiB. Seekable streams are checked against their real remainder.
constexpr uint64_t QV_UNSIZED_STREAM_LIMIT = 1ULL << 30;

// The little-endian codec under every reader and writer here and in viosink.h: the low
// width bytes of value, least significant first (width 1 to 8). The caller guarantees
// the room.
inline void qv_encode_le(unsigned char *bytes, uint64_t value, unsigned width)
{
    for (unsigned i = 0; i < width; i++)
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}
inline uint64_t qv_decode_le(const unsigned char *bytes, unsigned width)
{
    uint64_t value = 0;
    for (unsigned i = 0; i < width; i++)
        value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    return value;
}

// Stdio writers: 1 when every byte was written, else 0.
int qv_write_int8_t(FILE *file, int32_t value);    // the low 8 bits
int qv_write_int16_t(FILE *file, int32_t value);   // the low 16 bits
int qv_write_int32_t(FILE *file, int32_t value);
int qv_write_int64_t(FILE *file, int64_t value);
int qv_write_size_t(FILE *file, uint64_t value);
int qv_write_double(FILE *file, double value);     // the IEEE-754 bit pattern
int qv_write_float(FILE *file, float value);       // the IEEE-754 single bit pattern
uint64_t qv_write_int32_array(FILE *file, const int32_t *array, uint64_t count);  // values written

// Stdio readers: 0 when the stream ends inside the value.
int32_t qv_read_int8_t(FILE *file);      // 0..255, or -1 at end of file
int16_t qv_read_int16_t(FILE *file);
int32_t qv_read_int32_t(FILE *file);
int64_t qv_read_int64_t(FILE *file);
uint64_t qv_read_size_t(FILE *file);
double qv_read_double(FILE *file);       // 0.0 on a short read
float qv_read_float(FILE *file);         // 0.0f on a short read
uint64_t qv_read_int32_array(FILE *file, int32_t *array, uint64_t count);  // whole values read

// Readers that tell a short read from a zero: 1 when the whole value was read, else 0
// with *value set to 0.
int qv_try_read_int32_t(FILE *file, int32_t *value);
int qv_try_read_int64_t(FILE *file, int64_t *value);
int qv_try_read_size_t(FILE *file, uint64_t *value);
// Bytes left between the stream's position and its end (0 past the end), or -1 when it
// cannot be told (pipes, terminals). Check counts read from a file against it before
// allocating. Does not move the position.
int64_t qv_remaining_bytes(FILE *file);
// 1 when needed bytes may follow: no more than remain, or no more than
// QV_UNSIZED_STREAM_LIMIT when the stream cannot tell. Otherwise raises (code 0)
// "Truncated %s: %llu bytes announced, %lld bytes left" (or, for an unsized stream,
// "Corrupt %s: %llu bytes announced") with what naming the record, and gives 0.
int qv_check_remaining_bytes(FILE *file, uint64_t needed, const char *what);
// The same check against a remainder already measured (-1: the stream cannot tell), for
// readers of other kinds of stream.
int qv_check_remaining_count(int64_t remaining, uint64_t needed, const char *what);

// Memory cursors: store or fetch at *cursor and advance it by the value's width. The
// caller guarantees the room; nothing is checked.
void qv_mem_write_int32_t(unsigned char **cursor, int32_t value);
int32_t qv_mem_read_int32_t(const unsigned char **cursor);
void qv_mem_write_int64_t(unsigned char **cursor, int64_t value);
int64_t qv_mem_read_int64_t(const unsigned char **cursor);
void qv_mem_write_size_t(unsigned char **cursor, uint64_t value);
uint64_t qv_mem_read_size_t(const unsigned char **cursor);

// Fixed buffers of 4 bytes, no cursor.
void write_int32_t_to_buffer(void *buffer, int32_t value);
int32_t read_int32_t_from_buffer(const void *buffer);
void write_float_to_buffer(void *buffer, float value);
float read_float_from_buffer(const void *buffer);

// Big-endian variants: 1 when every byte was written, else 0.
int write_long_IENDIAN(FILE *file, int32_t value);
int write_file_type_IENDIAN(FILE *file, int32_t version, int32_t type);
uint32_t long_bloc_1_IENDIAN(uint32_t word);   // the low 8 bits

// Packed words: block 1 is bits 24..31, block 3 bits 0..23.
uint32_t long_bloc_1(uint32_t word);
uint32_t long_bloc_3(uint32_t word);
void set_long_bloc_1(uint32_t *word, uint32_t byte);    // the low 8 bits of byte
void set_long_bloc_3(uint32_t *word, uint32_t value);   // the low 24 bits of value

// File header: int32 version, then int32 type code.
int write_file_type(FILE *file, int32_t version, int32_t type);   // 1 when all 8 bytes were written
int32_t read_file_type(FILE *file, int32_t *version);   // the type; the version through the out-pointer (may be null)
int read_and_check(FILE *file, int32_t ignored, int32_t type);   // 1 when the type read equals type

// Text helpers.
char *pup_chop(char *text);   // ends the text at its first CR or LF; gives the text
// Doubles the buffer (qv_alloc; an empty one gets 2 bytes), copying its NUL-terminated
// text and freeing the old one; the address of the new terminating NUL, or null with the
// buffer unchanged when the capacity cannot double within 32 bits or memory ran out.
char *double_char_buff(char **buffer, uint32_t *capacity);
char *double_char_buff_with_ref(...);   // raises an error; always null
