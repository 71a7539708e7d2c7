// Little-endian binary I/O. Every value is encoded into a small byte array with shifts and
// moved with one fwrite/fread, so files read the same on any byte order; only the bulk
// int32 arrays rely on the host order and swap when the host is big-endian.
#include "qvstd/binio.h"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/pup_exception.h"

namespace {

int write_le(FILE *file, uint64_t value, unsigned width)
{
    unsigned char bytes[8];
    qv_encode_le(bytes, value, width);
    return fwrite(bytes, 1, width, file) == width ? 1 : 0;
}

// 1 with *value set when all width bytes came; 0 with *value 0 otherwise.
int read_le(FILE *file, uint64_t *value, unsigned width)
{
    unsigned char bytes[8];
    if (fread(bytes, 1, width, file) != width) {
        *value = 0;
        return 0;
    }
    *value = qv_decode_le(bytes, width);
    return 1;
}

uint64_t read_le_or_zero(FILE *file, unsigned width)
{
    uint64_t value;
    read_le(file, &value, width);
    return value;
}

int write_be32(FILE *file, int32_t value)
{
    const auto word = static_cast<uint32_t>(value);
    const unsigned char bytes[4] = {static_cast<unsigned char>(word >> 24), static_cast<unsigned char>(word >> 16),
                                    static_cast<unsigned char>(word >> 8), static_cast<unsigned char>(word)};
    return fwrite(bytes, 1, 4, file) == 4 ? 1 : 0;
}

constexpr bool host_is_little_endian = std::endian::native == std::endian::little;

}  // namespace

// ---------------------------------------------------------------- stdio writers

int qv_write_int8_t(FILE *file, int32_t value)
{
    return putc(value & 0xFF, file) != EOF ? 1 : 0;
}

int qv_write_int16_t(FILE *file, int32_t value)
{
    return write_le(file, static_cast<uint32_t>(value), 2);
}

int qv_write_int32_t(FILE *file, int32_t value)
{
    return write_le(file, static_cast<uint32_t>(value), 4);
}

int qv_write_int64_t(FILE *file, int64_t value)
{
    return write_le(file, static_cast<uint64_t>(value), 8);
}

int qv_write_size_t(FILE *file, uint64_t value)
{
    return write_le(file, value, 8);
}

int qv_write_double(FILE *file, double value)
{
    return write_le(file, std::bit_cast<uint64_t>(value), 8);
}

int qv_write_float(FILE *file, float value)
{
    return write_le(file, std::bit_cast<uint32_t>(value), 4);
}

uint64_t qv_write_int32_array(FILE *file, const int32_t *array, uint64_t count)
{
    if (array == nullptr || count == 0)
        return 0;
    if constexpr (host_is_little_endian) {
        return fwrite(array, sizeof(int32_t), count, file);
    } else {
        unsigned char chunk[4096];
        uint64_t written = 0;
        while (written < count) {
            const uint64_t n = std::min<uint64_t>(count - written, sizeof chunk / 4);
            for (uint64_t i = 0; i < n; i++)
                qv_encode_le(chunk + 4 * i, static_cast<uint32_t>(array[written + i]), 4);
            const size_t done = fwrite(chunk, 4, n, file);
            written += done;
            if (done != n)
                break;
        }
        return written;
    }
}

// ---------------------------------------------------------------- stdio readers

int32_t qv_read_int8_t(FILE *file)
{
    return fgetc(file);   // 0..255, or EOF (-1)
}

int16_t qv_read_int16_t(FILE *file)
{
    return static_cast<int16_t>(read_le_or_zero(file, 2));
}

int32_t qv_read_int32_t(FILE *file)
{
    return static_cast<int32_t>(read_le_or_zero(file, 4));
}

int64_t qv_read_int64_t(FILE *file)
{
    return static_cast<int64_t>(read_le_or_zero(file, 8));
}

uint64_t qv_read_size_t(FILE *file)
{
    return read_le_or_zero(file, 8);
}

double qv_read_double(FILE *file)
{
    return std::bit_cast<double>(read_le_or_zero(file, 8));
}

float qv_read_float(FILE *file)
{
    return std::bit_cast<float>(static_cast<uint32_t>(read_le_or_zero(file, 4)));
}

uint64_t qv_read_int32_array(FILE *file, int32_t *array, uint64_t count)
{
    if (array == nullptr || count == 0)
        return 0;
    const uint64_t read = fread(array, sizeof(int32_t), count, file);
    if constexpr (!host_is_little_endian) {
        for (uint64_t i = 0; i < read; i++)
            array[i] = static_cast<int32_t>(qv_decode_le(reinterpret_cast<unsigned char *>(array + i), 4));
    }
    return read;
}

int qv_try_read_int32_t(FILE *file, int32_t *value)
{
    uint64_t raw;
    const int ok = read_le(file, &raw, 4);
    *value = static_cast<int32_t>(raw);
    return ok;
}

int qv_try_read_int64_t(FILE *file, int64_t *value)
{
    uint64_t raw;
    const int ok = read_le(file, &raw, 8);
    *value = static_cast<int64_t>(raw);
    return ok;
}

int qv_try_read_size_t(FILE *file, uint64_t *value)
{
    return read_le(file, value, 8);
}

int64_t qv_remaining_bytes(FILE *file)
{
    const long position = ftell(file);   // counts what stdio still buffers, both ways
    if (position < 0)
        return -1;
    // A regular file: its size from the descriptor, without disturbing the read buffer
    // (readers may ask once per record). Writes still buffered all lie just before the
    // position, so a size that lags behind them only means nothing remains.
    const int descriptor = fileno(file);
    struct stat status;
    if (descriptor >= 0 && fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode))
        return status.st_size > position ? status.st_size - position : 0;
    // Other seekable streams (memory streams): measure the end and come back.
    if (fseek(file, 0, SEEK_END) != 0)
        return -1;
    const long end = ftell(file);
    if (fseek(file, position, SEEK_SET) != 0 || end < 0)
        return -1;
    return end > position ? end - position : 0;
}

int qv_check_remaining_count(int64_t remaining, uint64_t needed, const char *what)
{
    if (remaining < 0) {
        if (needed <= QV_UNSIZED_STREAM_LIMIT)
            return 1;
        QV_RAISE(QV_ERR_ERROR, "Corrupt %s: %llu bytes announced", what, static_cast<unsigned long long>(needed));
        return 0;
    }
    if (needed <= static_cast<uint64_t>(remaining))
        return 1;
    QV_RAISE(QV_ERR_ERROR, "Truncated %s: %llu bytes announced, %lld bytes left", what,
             static_cast<unsigned long long>(needed), static_cast<long long>(remaining));
    return 0;
}

int qv_check_remaining_bytes(FILE *file, uint64_t needed, const char *what)
{
    return qv_check_remaining_count(qv_remaining_bytes(file), needed, what);
}

// ---------------------------------------------------------------- memory cursors

void qv_mem_write_int32_t(unsigned char **cursor, int32_t value)
{
    qv_encode_le(*cursor, static_cast<uint32_t>(value), 4);
    *cursor += 4;
}

int32_t qv_mem_read_int32_t(const unsigned char **cursor)
{
    const auto value = static_cast<int32_t>(qv_decode_le(*cursor, 4));
    *cursor += 4;
    return value;
}

void qv_mem_write_int64_t(unsigned char **cursor, int64_t value)
{
    qv_encode_le(*cursor, static_cast<uint64_t>(value), 8);
    *cursor += 8;
}

int64_t qv_mem_read_int64_t(const unsigned char **cursor)
{
    const auto value = static_cast<int64_t>(qv_decode_le(*cursor, 8));
    *cursor += 8;
    return value;
}

void qv_mem_write_size_t(unsigned char **cursor, uint64_t value)
{
    qv_encode_le(*cursor, value, 8);
    *cursor += 8;
}

uint64_t qv_mem_read_size_t(const unsigned char **cursor)
{
    const uint64_t value = qv_decode_le(*cursor, 8);
    *cursor += 8;
    return value;
}

// ---------------------------------------------------------------- fixed buffers

void write_int32_t_to_buffer(void *buffer, int32_t value)
{
    qv_encode_le(static_cast<unsigned char *>(buffer), static_cast<uint32_t>(value), 4);
}

int32_t read_int32_t_from_buffer(const void *buffer)
{
    return static_cast<int32_t>(qv_decode_le(static_cast<const unsigned char *>(buffer), 4));
}

void write_float_to_buffer(void *buffer, float value)
{
    qv_encode_le(static_cast<unsigned char *>(buffer), std::bit_cast<uint32_t>(value), 4);
}

float read_float_from_buffer(const void *buffer)
{
    return std::bit_cast<float>(static_cast<uint32_t>(qv_decode_le(static_cast<const unsigned char *>(buffer), 4)));
}

// ---------------------------------------------------------------- big-endian variants

int write_long_IENDIAN(FILE *file, int32_t value)
{
    return write_be32(file, value);
}

int write_file_type_IENDIAN(FILE *file, int32_t version, int32_t type)
{
    const int version_written = write_be32(file, version);
    return (version_written & write_be32(file, type));
}

uint32_t long_bloc_1_IENDIAN(uint32_t word)
{
    return word & 0xFF;
}

// ---------------------------------------------------------------- packed words

uint32_t long_bloc_1(uint32_t word)
{
    return word >> 24;
}

uint32_t long_bloc_3(uint32_t word)
{
    return word & 0x00FFFFFF;
}

void set_long_bloc_1(uint32_t *word, uint32_t byte)
{
    *word = (*word & 0x00FFFFFF) | ((byte & 0xFF) << 24);
}

void set_long_bloc_3(uint32_t *word, uint32_t value)
{
    *word = (*word & 0xFF000000) | (value & 0x00FFFFFF);
}

// ---------------------------------------------------------------- file header
// File header layout (little-endian):
//   int32   version             1 for most files; 106 for automata and alphabets
//   int32   type code           one constant per kind of file

int write_file_type(FILE *file, int32_t version, int32_t type)
{
    const int version_written = qv_write_int32_t(file, version);
    return (version_written & qv_write_int32_t(file, type));
}

int32_t read_file_type(FILE *file, int32_t *version)
{
    const int32_t read_version = qv_read_int32_t(file);
    if (version != nullptr)
        *version = read_version;
    return qv_read_int32_t(file);
}

int read_and_check(FILE *file, int32_t, int32_t type)
{
    qv_read_int32_t(file);   // the version is not examined
    return qv_read_int32_t(file) == type ? 1 : 0;
}

// ---------------------------------------------------------------- text helpers

char *pup_chop(char *text)
{
    if (text != nullptr)
        text[strcspn(text, "\r\n")] = '\0';
    return text;
}

char *double_char_buff(char **buffer, uint32_t *capacity)
{
    const uint32_t old_capacity = *capacity;
    // An empty buffer still has to grow, and the doubled size must fit its 32-bit field.
    if (old_capacity > UINT32_MAX / 2)
        return nullptr;
    const uint32_t new_capacity = old_capacity == 0 ? 2 : old_capacity * 2;
    auto *grown = static_cast<char *>(qv_alloc(new_capacity));
    if (grown == nullptr)
        return nullptr;   // reported by the allocator; the old buffer stays
    // The old text ends at its NUL or, lacking one, at the old capacity.
    const size_t length = *buffer != nullptr ? strnlen(*buffer, old_capacity) : 0;
    if (length > 0)
        memcpy(grown, *buffer, length);   // length < new_capacity: room for the NUL
    grown[length] = '\0';
    qv_free(*buffer);
    *buffer = grown;
    *capacity = new_capacity;
    return grown + length;
}

char *double_char_buff_with_ref(...)
{
    QV_RAISE(QV_ERR_ERROR, "double_char_buff_with_ref() has a broken definition; if you need to invoke it, you will "
                           "have to fix it first.");
    return nullptr;
}
