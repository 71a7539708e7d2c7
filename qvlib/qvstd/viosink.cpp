// vio_handle: the shell's generic operations, the stdio and memory kinds, and the
// little-endian readers and writers built on the read and write slots. Each kind fills its
// slots in one static row; a writer reports success only when every byte went out.
#include "qvstd/viosink.h"

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"

// Memory buffers double from 1,024 bytes up to 131,072, then grow by 65,536 at a time.
constexpr uint64_t mem_vio_min_capacity = 1024;
constexpr uint64_t mem_vio_doubling_limit = 65536;
constexpr uint64_t mem_vio_linear_step = 65536;

// ---------------------------------------------------------------- stdio kind

int stdio_vio_handle_close(void *object)
{
    auto *state = static_cast<stdio_vio_state *>(object);
    int result = 0;
    if (state->owns != 0)
        result = fclose(state->fp);
    qv_free(state);
    return result;
}

int64_t stdio_vio_handle_tell(void *object)
{
    return ftell(static_cast<stdio_vio_state *>(object)->fp);
}

int stdio_vio_handle_seek(void *object, int64_t offset, int origin)
{
    int whence;
    switch (origin) {
    case VIO_SEEK_SET: whence = SEEK_SET; break;
    case VIO_SEEK_END: whence = SEEK_END; break;
    case VIO_SEEK_CUR: whence = SEEK_CUR; break;
    default: return -1;
    }
    return fseek(static_cast<stdio_vio_state *>(object)->fp, static_cast<long>(offset), whence) == 0 ? 0 : -1;
}

int stdio_vio_handle_eof(void *object)
{
    return feof(static_cast<stdio_vio_state *>(object)->fp) != 0 ? 1 : 0;
}

uint64_t stdio_vio_handle_read(void *object, void *buffer, uint64_t n)
{
    FILE *fp = static_cast<stdio_vio_state *>(object)->fp;
    auto *bytes = static_cast<unsigned char *>(buffer);
    uint64_t total = 0;
    while (total < n) {
        const size_t got = fread(bytes + total, 1, n - total, fp);
        total += got;
        if (got == 0 || ferror(fp) || feof(fp))
            break;
    }
    return total;
}

uint64_t stdio_vio_handle_write(void *object, const void *data, uint64_t n)
{
    FILE *fp = static_cast<stdio_vio_state *>(object)->fp;
    const auto *bytes = static_cast<const unsigned char *>(data);
    uint64_t total = 0;
    while (total < n) {
        const size_t put = fwrite(bytes + total, 1, n - total, fp);
        total += put;
        // A call that moves nothing would repeat forever: stop and report the shortfall.
        if (total < n && (put == 0 || ferror(fp)))
            return total;
    }
    return n;
}

int stdio_vio_handle_flush(void *object)
{
    return fflush(static_cast<stdio_vio_state *>(object)->fp) == 0 ? 0 : -1;
}

static const vio_handle_slots stdio_vio_handle_slots = {
    .close = stdio_vio_handle_close,
    .tell = stdio_vio_handle_tell,
    .seek = stdio_vio_handle_seek,
    .eof = stdio_vio_handle_eof,
    .read = stdio_vio_handle_read,
    .write = stdio_vio_handle_write,
    .flush = stdio_vio_handle_flush,
};

static vio_handle *stdio_state_to_vio_handle(FILE *fp, int32_t owns)
{
    auto *state = static_cast<stdio_vio_state *>(qv_alloc0(sizeof(stdio_vio_state)));
    if (state == nullptr)
        return nullptr;
    state->fp = fp;
    state->owns = owns;
    vio_handle *handle = construct_vio_handle(state, T_STDIO_VIO_HANDLE, &stdio_vio_handle_slots);
    if (handle == nullptr)
        qv_free(state);
    return handle;
}

vio_handle *init_stdio_vio_handle(const char *path, const char *mode)
{
    FILE *fp = (path != nullptr && mode != nullptr) ? fopen(path, mode) : nullptr;
    if (QV_FAILED(fp != NULL))
        return nullptr;
    vio_handle *handle = stdio_state_to_vio_handle(fp, 1);
    if (handle == nullptr)
        fclose(fp);
    return handle;
}

vio_handle *init_with_file_stdio_vio_handle(FILE *fp)
{
    if (QV_FAILED(fp != NULL))
        return nullptr;
    return stdio_state_to_vio_handle(fp, 0);
}

// ---------------------------------------------------------------- memory kind

int mem_vio_handle_close(void *object)
{
    auto *state = static_cast<mem_vio_state *>(object);
    if (state->owns != 0)
        qv_free(state->buffer);
    qv_free(state);
    return 0;
}

int64_t mem_vio_handle_tell(void *object)
{
    return static_cast<int64_t>(static_cast<mem_vio_state *>(object)->position);
}

int mem_vio_handle_seek(void *object, int64_t offset, int origin)
{
    auto *state = static_cast<mem_vio_state *>(object);
    const auto length = static_cast<int64_t>(state->length);
    int64_t base;
    switch (origin) {
    case VIO_SEEK_SET: base = 0; break;
    case VIO_SEEK_END: base = length; break;
    case VIO_SEEK_CUR: base = static_cast<int64_t>(state->position); break;
    default: return -1;
    }
    // base and the result both lie in 0..length, so compare before adding.
    if (offset < -base || offset > length - base)
        return -1;
    state->position = static_cast<uint64_t>(base + offset);
    return 0;
}

int mem_vio_handle_eof(void *object)
{
    const auto *state = static_cast<mem_vio_state *>(object);
    return state->position == state->length ? 1 : 0;
}

uint64_t mem_vio_handle_read(void *object, void *buffer, uint64_t n)
{
    auto *state = static_cast<mem_vio_state *>(object);
    if (n == 0 || state->position >= state->length)
        return 0;
    n = std::min(n, state->length - state->position);
    memcpy(buffer, state->buffer + state->position, n);
    state->position += n;
    return n;
}

// The capacity that holds `needed` bytes, grown from `capacity` by the memory kind's rule.
static uint64_t grown_capacity_mem_vio(uint64_t capacity, uint64_t needed)
{
    uint64_t grown = std::max(capacity, mem_vio_min_capacity);
    while (grown < needed && grown <= mem_vio_doubling_limit)
        grown *= 2;
    if (grown < needed)   // whole linear steps at once: a huge request must not loop for long
        grown += (needed - grown + mem_vio_linear_step - 1) / mem_vio_linear_step * mem_vio_linear_step;
    return grown;
}

uint64_t mem_vio_handle_write(void *object, const void *data, uint64_t n)
{
    auto *state = static_cast<mem_vio_state *>(object);
    if (n == 0 || state->owns == 0 || n > UINT64_MAX / 2 - state->position)
        return 0;
    const uint64_t end = state->position + n;
    if (end > state->capacity) {
        const uint64_t capacity = grown_capacity_mem_vio(state->capacity, end);
        auto *grown = static_cast<unsigned char *>(qv_realloc(state->buffer, capacity));
        if (grown == nullptr)
            return 0;   // reported by the allocator; the buffer is unchanged
        state->buffer = grown;
        state->capacity = capacity;
    }
    memcpy(state->buffer + state->position, data, n);
    state->position = end;
    state->length = std::max(state->length, end);
    return n;
}

static const vio_handle_slots mem_vio_handle_slots = {
    .close = mem_vio_handle_close,
    .tell = mem_vio_handle_tell,
    .seek = mem_vio_handle_seek,
    .eof = mem_vio_handle_eof,
    .read = mem_vio_handle_read,
    .write = mem_vio_handle_write,   // no flush: nothing is buffered
};

static vio_handle *mem_state_to_vio_handle(unsigned char *buffer, uint64_t nbytes, int32_t owns)
{
    auto *state = static_cast<mem_vio_state *>(qv_alloc0(sizeof(mem_vio_state)));
    if (state == nullptr)
        return nullptr;
    state->buffer = buffer;
    state->capacity = nbytes;
    state->length = nbytes;
    state->position = 0;
    state->owns = owns;
    vio_handle *handle = construct_vio_handle(state, T_MEM_VIO_HANDLE, &mem_vio_handle_slots);
    if (handle == nullptr)
        qv_free(state);
    return handle;
}

vio_handle *init_empty_mem_vio_handle()
{
    return mem_state_to_vio_handle(nullptr, 0, 1);
}

vio_handle *init_clone_mem_vio_handle(const void *bytes, uint64_t nbytes)
{
    if (QV_FAILED(bytes != NULL) || QV_FAILED(nbytes != 0))
        return nullptr;
    auto *copy = static_cast<unsigned char *>(qv_alloc(nbytes));
    if (copy == nullptr)
        return nullptr;
    memcpy(copy, bytes, nbytes);
    vio_handle *handle = mem_state_to_vio_handle(copy, nbytes, 1);
    if (handle == nullptr)
        qv_free(copy);
    return handle;
}

vio_handle *init_mem_vio_handle(const void *bytes, uint64_t nbytes)
{
    if (bytes == nullptr || nbytes == 0)
        return init_empty_mem_vio_handle();
    // Not owned: the write slot refuses it, so the caller's bytes are never changed.
    return mem_state_to_vio_handle(static_cast<unsigned char *>(const_cast<void *>(bytes)), nbytes, 0);
}

unsigned char *get_bytes_mem_vio_handle(vio_handle *wrapper_handle, uint64_t *size)
{
    if (size != nullptr)
        *size = 0;
    if (QV_FAILED(wrapper_handle != NULL) || QV_FAILED(wrapper_handle->object_type == T_MEM_VIO_HANDLE))
        return nullptr;
    const auto *state = static_cast<mem_vio_state *>(wrapper_handle->object);
    if (size != nullptr)
        *size = state->length;
    return state->buffer;
}

// ---------------------------------------------------------------- shell

vio_handle *construct_vio_handle(void *object, uint32_t object_type, const vio_handle_slots *slots)
{
    auto *handle = static_cast<vio_handle *>(qv_alloc0(sizeof(vio_handle)));
    if (handle == nullptr)
        return nullptr;
    handle->object = object;
    handle->object_type = object_type;
    if (slots != nullptr)
        handle->slots = *slots;   // every slot in one assignment
    return handle;
}

void close_vio_handle(vio_handle *handle)
{
    if (QV_FAILED(handle != NULL))
        return;
    if (handle->slots.close != nullptr)
        handle->slots.close(handle->object);
    qv_free(handle);
}

int eof_vio_handle(vio_handle *handle)
{
    if (QV_FAILED(handle != NULL) || handle->slots.eof == nullptr)
        return -1;
    return handle->slots.eof(handle->object);
}

int64_t tell_vio_handle(vio_handle *handle)
{
    if (QV_FAILED(handle != NULL) || handle->slots.tell == nullptr)
        return -1;
    return handle->slots.tell(handle->object);
}

int seek_vio_handle(vio_handle *handle, int64_t offset, int origin)
{
    if (QV_FAILED(handle != NULL) || handle->slots.seek == nullptr)
        return -1;
    return handle->slots.seek(handle->object, offset, origin);
}

uint64_t read_vio_handle(vio_handle *handle, void *buffer, uint64_t n)
{
    if (QV_FAILED(handle != NULL) || QV_FAILED(buffer != NULL))
        return 0;
    if (n == 0 || handle->slots.read == nullptr)
        return 0;
    return handle->slots.read(handle->object, buffer, n);
}

uint64_t write_vio_handle(vio_handle *handle, const void *data, uint64_t n)
{
    if (QV_FAILED(handle != NULL) || data == nullptr)
        return 0;
    if (n == UINT64_MAX)
        n = strlen(static_cast<const char *>(data));
    if (n == 0 || handle->slots.write == nullptr)
        return 0;
    return handle->slots.write(handle->object, data, n);
}

int puts_vio_handle(vio_handle *handle, const char *buffer)
{
    if (QV_FAILED(handle != NULL) || QV_FAILED(buffer != NULL))
        return 0;
    const uint64_t length = strlen(buffer);
    if (length > 0 && write_vio_handle(handle, buffer, length) != length)
        return 0;
    return putc_vio_handle(handle, '\n');
}

uint64_t printf_vio_handle(vio_handle *handle, const char *format, ...)
{
    if (QV_FAILED(handle != NULL))
        return 0;
    va_list args;
    va_start(args, format);
    d_string *text = init_vsprintf_d_string(format, args);
    va_end(args);
    if (text == nullptr)
        return 0;
    const uint64_t written = write_vio_handle(handle, get_buff_d_string(text), last_c_d_string(text));
    free_d_string(text);
    return written;
}

int flush_vio_handle(vio_handle *handle)
{
    if (QV_FAILED(handle != NULL))
        return -1;
    return handle->slots.flush != nullptr ? handle->slots.flush(handle->object) : 0;
}

int putc_vio_handle(vio_handle *handle, int byte)
{
    const auto value = static_cast<unsigned char>(byte);
    return write_vio_handle(handle, &value, 1) == 1 ? 1 : 0;
}

int getc_vio_handle(vio_handle *handle)
{
    unsigned char value;
    return read_vio_handle(handle, &value, 1) == 1 ? value : -1;
}

// ---------------------------------------------------------------- little-endian values

namespace {

int write_le(vio_handle *handle, uint64_t value, unsigned width)
{
    unsigned char bytes[8];
    qv_encode_le(bytes, value, width);
    return write_vio_handle(handle, bytes, width) == width ? 1 : 0;
}

// 1 with *value set when all width bytes came; 0 with *value 0 otherwise.
int try_read_le(vio_handle *handle, uint64_t *value, unsigned width)
{
    unsigned char bytes[8];
    if (read_vio_handle(handle, bytes, width) != width) {
        *value = 0;
        return 0;
    }
    *value = qv_decode_le(bytes, width);
    return 1;
}

// The value, or 0 when the data ends inside it.
uint64_t read_le(vio_handle *handle, unsigned width)
{
    uint64_t value;
    try_read_le(handle, &value, width);
    return value;
}

// Arrays go through a stack chunk: one slot call per 4 KiB instead of one per value.
constexpr uint64_t array_chunk_bytes = 4096;

template <typename T, typename ToBits>
int write_le_array(vio_handle *handle, const T *array, uint64_t count, ToBits to_bits)
{
    if (count == 0)
        return 1;
    if (array == nullptr)
        return 0;
    unsigned char chunk[array_chunk_bytes];
    constexpr uint64_t per_chunk = array_chunk_bytes / sizeof(T);
    for (uint64_t done = 0; done < count;) {
        const uint64_t n = std::min(count - done, per_chunk);
        for (uint64_t i = 0; i < n; i++)
            qv_encode_le(chunk + i * sizeof(T), to_bits(array[done + i]), sizeof(T));
        if (write_vio_handle(handle, chunk, n * sizeof(T)) != n * sizeof(T))
            return 0;
        done += n;
    }
    return 1;
}

template <typename T, typename FromBits>
int read_le_array(vio_handle *handle, T *array, uint64_t count, FromBits from_bits)
{
    if (count == 0)
        return 1;
    if (array == nullptr)
        return 0;
    unsigned char chunk[array_chunk_bytes];
    constexpr uint64_t per_chunk = array_chunk_bytes / sizeof(T);
    for (uint64_t done = 0; done < count;) {
        const uint64_t n = std::min(count - done, per_chunk);
        const uint64_t got = read_vio_handle(handle, chunk, n * sizeof(T)) / sizeof(T);
        for (uint64_t i = 0; i < got; i++)
            array[done + i] = from_bits(qv_decode_le(chunk + i * sizeof(T), sizeof(T)));
        if (got != n) {
            std::fill(array + done + got, array + count, T{});
            return 0;
        }
        done += n;
    }
    return 1;
}

}  // namespace

int write_le_int8_vio_handle(vio_handle *handle, int8_t value)
{
    return write_le(handle, static_cast<uint8_t>(value), 1);
}

int write_le_int16_vio_handle(vio_handle *handle, int16_t value)
{
    return write_le(handle, static_cast<uint16_t>(value), 2);
}

int write_le_int32_vio_handle(vio_handle *handle, int32_t value)
{
    return write_le(handle, static_cast<uint32_t>(value), 4);
}

int write_le_int64_vio_handle(vio_handle *handle, int64_t value)
{
    return write_le(handle, static_cast<uint64_t>(value), 8);
}

int write_le_double_vio_handle(vio_handle *handle, double value)
{
    return write_le(handle, std::bit_cast<uint64_t>(value), 8);
}

int8_t read_le_int8_vio_handle(vio_handle *handle)
{
    return static_cast<int8_t>(getc_vio_handle(handle));   // -1 at the end, as 0xFF
}

int16_t read_le_int16_vio_handle(vio_handle *handle)
{
    return static_cast<int16_t>(read_le(handle, 2));
}

int32_t read_le_int32_vio_handle(vio_handle *handle)
{
    return static_cast<int32_t>(read_le(handle, 4));
}

int64_t read_le_int64_vio_handle(vio_handle *handle)
{
    return static_cast<int64_t>(read_le(handle, 8));
}

double read_le_double_vio_handle(vio_handle *handle)
{
    return std::bit_cast<double>(read_le(handle, 8));
}

int write_le_int16_array_vio_handle(vio_handle *handle, const int16_t *array, uint64_t count)
{
    return write_le_array(handle, array, count, [](int16_t v) { return static_cast<uint64_t>(static_cast<uint16_t>(v)); });
}

int write_le_int32_array_vio_handle(vio_handle *handle, const int32_t *array, uint64_t count)
{
    return write_le_array(handle, array, count, [](int32_t v) { return static_cast<uint64_t>(static_cast<uint32_t>(v)); });
}

int write_le_double_array_vio_handle(vio_handle *handle, const double *array, uint64_t count)
{
    return write_le_array(handle, array, count, [](double v) { return std::bit_cast<uint64_t>(v); });
}

int read_le_int16_array_vio_handle(vio_handle *handle, int16_t *array, uint64_t count)
{
    return read_le_array(handle, array, count, [](uint64_t bits) { return static_cast<int16_t>(bits); });
}

int read_le_int32_array_vio_handle(vio_handle *handle, int32_t *array, uint64_t count)
{
    return read_le_array(handle, array, count, [](uint64_t bits) { return static_cast<int32_t>(bits); });
}

int read_le_double_array_vio_handle(vio_handle *handle, double *array, uint64_t count)
{
    return read_le_array(handle, array, count, [](uint64_t bits) { return std::bit_cast<double>(bits); });
}

// ---------------------------------------------------------------- readers' guards

int qv_vio_try_read_int32_t(vio_handle *handle, int32_t *value)
{
    uint64_t raw;
    const int ok = try_read_le(handle, &raw, 4);
    *value = static_cast<int32_t>(raw);
    return ok;
}

int qv_vio_try_read_int64_t(vio_handle *handle, int64_t *value)
{
    uint64_t raw;
    const int ok = try_read_le(handle, &raw, 8);
    *value = static_cast<int64_t>(raw);
    return ok;
}

int64_t qv_vio_remaining_bytes(vio_handle *handle)
{
    int64_t position = tell_vio_handle(handle);
    if (position < 0 || seek_vio_handle(handle, 0, VIO_SEEK_END) != 0)
        return -1;
    int64_t end = tell_vio_handle(handle);
    seek_vio_handle(handle, position, VIO_SEEK_SET);
    if (end < 0)
        return -1;
    return end > position ? end - position : 0;
}

int qv_vio_check_remaining_bytes(vio_handle *handle, uint64_t needed, const char *what)
{
    return qv_check_remaining_count(qv_vio_remaining_bytes(handle), needed, what);
}
