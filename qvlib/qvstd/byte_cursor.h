// Bounded byte sources and sinks for the record readers and writers: one source per kind
// of input (a stdio stream, a vio handle, memory between a pointer and an end) and one
// sink per kind of output, with the same operations, so a reader or writer is a template
// over the kind and nothing is called through a pointer per value.
//
// A source knows how many bytes it has left, or that it cannot tell (a pipe, a terminal:
// remaining() gives -1). need(n) asks whether n more bytes may follow: no more than are
// left, or no more than QV_UNSIZED_STREAM_LIMIT when the source cannot tell; its second
// form raises the one truncation error of binio.h. Values are little-endian; a value or
// a byte run that is not all there gives false (*value 0), having taken nothing from a
// source that knows its size, and nothing is read past an end. A sink reports the first
// short write and every write after it as a failure, never as success.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "qvstd/binio.h"
#include "qvstd/viosink.h"

// Little-endian values over any source kind whose bytes(buffer, n) takes n bytes whole.
template <class Kind>
struct qv_source_values {
    bool u8(uint8_t *value) { return take(value, 1); }
    bool u16(uint16_t *value) { return take(value, 2); }
    bool u32(uint32_t *value) { return take(value, 4); }
    bool u64(uint64_t *value) { return take(value, 8); }
    bool i32(int32_t *value) { return take(value, 4); }
    bool i64(int64_t *value) { return take(value, 8); }

  private:
    template <class T>
    bool take(T *value, unsigned width)
    {
        unsigned char bytes[8];
        if (!static_cast<Kind *>(this)->bytes(bytes, width)) {
            *value = 0;
            return false;
        }
        *value = static_cast<T>(qv_decode_le(bytes, width));
        return true;
    }
};

// 1 when n bytes may follow a source with remaining bytes left (-1: cannot tell).
inline bool qv_source_may_hold(int64_t remaining, uint64_t n)
{
    return remaining < 0 ? n <= QV_UNSIZED_STREAM_LIMIT : n <= static_cast<uint64_t>(remaining);
}

// A stdio stream from its current position. A regular file is measured once; reads go
// through the source only, so the count stays true. The stream stays where the last value
// read ended.
struct qv_file_source : qv_source_values<qv_file_source> {
    FILE *file;
    int64_t left;   // bytes left, -1 when the stream cannot tell

    explicit qv_file_source(FILE *stream) : file(stream), left(qv_remaining_bytes(stream)) {}

    int64_t remaining() const { return left; }
    bool need(uint64_t n) const { return qv_source_may_hold(left, n); }
    bool need(uint64_t n, const char *what) const { return qv_check_remaining_count(left, n, what) != 0; }
    // No byte follows. A stream that cannot tell is asked by looking one byte ahead.
    bool at_end();
    // Up to n bytes; the bytes read (fewer only at the end of the data or on an error).
    uint64_t read(void *buffer, uint64_t n)
    {
        const uint64_t got = n == 0 ? 0 : fread(buffer, 1, n, file);
        if (left > 0)
            left = got < static_cast<uint64_t>(left) ? left - static_cast<int64_t>(got) : 0;
        return got;
    }
    bool bytes(void *buffer, uint64_t n) { return need(n) && read(buffer, n) == n; }
};

// Fixed items of a record whose nested records are read from the stream itself by their own
// readers: each item measures the stream afresh, so the count of bytes left stays true
// between them. A short item raises the truncation error of binio.h naming what.
struct qv_file_items {
    FILE *file;
    const char *what;

    bool need(uint64_t n) const { return qv_file_source(file).need(n, what); }
    bool take(void *buffer, uint64_t n) const
    {
        qv_file_source source(file);
        if (!source.need(n, what))
            return false;
        if (source.bytes(buffer, n))
            return true;
        qv_check_remaining_count(0, n, what);   // a stream that could not tell ended early
        return false;
    }
    bool word(int32_t *value) const
    {
        unsigned char bytes[4];
        *value = 0;
        if (!take(bytes, 4))
            return false;
        *value = static_cast<int32_t>(qv_decode_le(bytes, 4));
        return true;
    }
    bool word(uint32_t *value) const
    {
        int32_t v = 0;
        const bool ok = word(&v);
        *value = static_cast<uint32_t>(v);
        return ok;
    }
};

// A vio handle from its position: measured once when it can seek, else it cannot tell.
struct qv_vio_source : qv_source_values<qv_vio_source> {
    vio_handle *handle;
    int64_t left;   // bytes left, -1 when the handle cannot tell

    explicit qv_vio_source(vio_handle *vio) : handle(vio), left(qv_vio_remaining_bytes(vio)) {}

    int64_t remaining() const { return left; }
    bool need(uint64_t n) const { return qv_source_may_hold(left, n); }
    bool need(uint64_t n, const char *what) const { return qv_check_remaining_count(left, n, what) != 0; }
    uint64_t read(void *buffer, uint64_t n)
    {
        const uint64_t got = n == 0 ? 0 : read_vio_handle(handle, buffer, n);
        if (left > 0)
            left = got < static_cast<uint64_t>(left) ? left - static_cast<int64_t>(got) : 0;
        return got;
    }
    bool bytes(void *buffer, uint64_t n) { return need(n) && read(buffer, n) == n; }
};

// Memory between cursor and end; the cursor moves past what is read.
struct qv_memory_source : qv_source_values<qv_memory_source> {
    const unsigned char *cursor;
    const unsigned char *end;

    qv_memory_source(const unsigned char *start, const unsigned char *stop) : cursor(start), end(stop) {}

    int64_t remaining() const { return static_cast<int64_t>(end - cursor); }
    bool need(uint64_t n) const { return n <= static_cast<uint64_t>(end - cursor); }
    bool need(uint64_t n, const char *what) const { return qv_check_remaining_count(remaining(), n, what) != 0; }
    bool at_end() const { return cursor == end; }
    uint64_t read(void *buffer, uint64_t n)
    {
        const uint64_t left = static_cast<uint64_t>(end - cursor);
        const uint64_t got = n < left ? n : left;
        if (got > 0)
            memcpy(buffer, cursor, got);
        cursor += got;
        return got;
    }
    bool bytes(void *buffer, uint64_t n)
    {
        if (!need(n))
            return false;
        if (n > 0)
            memcpy(buffer, cursor, n);
        cursor += n;
        return true;
    }
    // The next n bytes where they lie, the cursor moved past them; null when they are not there.
    const unsigned char *skip(uint64_t n)
    {
        if (!need(n))
            return nullptr;
        const unsigned char *at = cursor;
        cursor += n;
        return at;
    }
    // The values of the base, with the common width read in place.
    bool u32(uint32_t *value)
    {
        if (!need(4)) {
            *value = 0;
            return false;
        }
        *value = static_cast<uint32_t>(qv_decode_le(cursor, 4));
        cursor += 4;
        return true;
    }
    bool i32(int32_t *value)
    {
        uint32_t word;
        const bool ok = u32(&word);
        *value = static_cast<int32_t>(word);
        return ok;
    }
};

// n bytes of a file or vio source in a new heap block (qv_alloc; null for n = 0), or null
// when they are not all there or memory ran out (reported by the allocator); nothing to
// free then. A source that cannot tell its size is read in growing chunks, so a count
// from a damaged stream never costs more memory than the bytes that really follow.
void *qv_read_block(qv_file_source &source, uint64_t n);
void *qv_read_block(qv_vio_source &source, uint64_t n);

// Little-endian values over any sink kind whose bytes(data, n) writes n bytes or fails.
template <class Kind>
struct qv_sink_values {
    void u8(uint8_t value) { put(value, 1); }
    void u16(uint16_t value) { put(value, 2); }
    void u32(uint32_t value) { put(value, 4); }
    void u64(uint64_t value) { put(value, 8); }
    void i32(int32_t value) { put(static_cast<uint32_t>(value), 4); }
    void i64(int64_t value) { put(static_cast<uint64_t>(value), 8); }
    // count values of 32 bits, each little-endian.
    void words(const uint32_t *array, uint64_t count)
    {
        auto *sink = static_cast<Kind *>(this);
        unsigned char chunk[4096];
        for (uint64_t done = 0; done < count && sink->ok;) {
            const uint64_t n = count - done < sizeof chunk / 4 ? count - done : sizeof chunk / 4;
            for (uint64_t i = 0; i < n; i++)
                qv_encode_le(chunk + 4 * i, array[done + i], 4);
            sink->bytes(chunk, 4 * n);
            done += n;
        }
    }
    void words(const int32_t *array, uint64_t count) { words(reinterpret_cast<const uint32_t *>(array), count); }
    // The words of array, or count zero words where the record has no array.
    template <class T>
    void words_or_zeros(const T *array, uint64_t count)
    {
        auto *sink = static_cast<Kind *>(this);
        if (array != nullptr) {
            sink->words(array, count);
            return;
        }
        for (uint64_t i = 0; i < count && sink->ok; i++)
            sink->u32(0);
    }
    // The bytes of data, or n zero bytes where the record has none.
    void bytes_or_zeros(const void *data, uint64_t n)
    {
        auto *sink = static_cast<Kind *>(this);
        if (data != nullptr) {
            sink->bytes(data, n);
            return;
        }
        const unsigned char zero = 0;
        for (uint64_t i = 0; i < n && sink->ok; i++)
            sink->bytes(&zero, 1);
    }

  private:
    void put(uint64_t value, unsigned width)
    {
        unsigned char bytes[8];
        qv_encode_le(bytes, value, width);
        static_cast<Kind *>(this)->bytes(bytes, width);
    }
};

// A stdio stream. ok turns false at the first short write and stays so; nothing is
// written after it.
struct qv_file_sink : qv_sink_values<qv_file_sink> {
    FILE *file;
    bool ok = true;

    explicit qv_file_sink(FILE *stream) : file(stream) {}

    void bytes(const void *data, uint64_t n)
    {
        if (ok && n > 0 && fwrite(data, 1, n, file) != n)
            ok = false;
    }
    void words(const uint32_t *array, uint64_t count)
    {
        if (ok && count > 0 && qv_write_int32_array(file, reinterpret_cast<const int32_t *>(array), count) != count)
            ok = false;
    }
    void words(const int32_t *array, uint64_t count) { words(reinterpret_cast<const uint32_t *>(array), count); }
};

// A vio handle, with the same rule for short writes.
struct qv_vio_sink : qv_sink_values<qv_vio_sink> {
    vio_handle *handle;
    bool ok = true;

    explicit qv_vio_sink(vio_handle *vio) : handle(vio) {}

    void bytes(const void *data, uint64_t n)
    {
        if (ok && n > 0 && write_vio_handle(handle, data, n) != n)
            ok = false;
    }
};

// Memory from cursor up to end; a null end means the caller has sized the buffer for the
// whole record. A write that does not fit writes nothing and fails, as do all after it.
struct qv_memory_sink : qv_sink_values<qv_memory_sink> {
    unsigned char *cursor;
    unsigned char *end;
    bool ok = true;

    explicit qv_memory_sink(unsigned char *start, unsigned char *stop = nullptr) : cursor(start), end(stop) {}

    void bytes(const void *data, uint64_t n)
    {
        if (!ok || n == 0)
            return;
        if (end != nullptr && n > static_cast<uint64_t>(end - cursor)) {
            ok = false;
            return;
        }
        memcpy(cursor, data, n);
        cursor += n;
    }
};
