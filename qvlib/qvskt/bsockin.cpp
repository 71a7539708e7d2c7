// Buffered socket input, the line reader over its three sources, and the readers that take
// a file when there is one and the socket otherwise.
#include "qvskt/bsockin.h"

#include <cstring>

#include "qvmemd/mem.h"
#include "qvskt/skt.h"
#include "qvskt/skt_frame.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/d_tabs.h"
#include "qvstd/pup_exception.h"

namespace {

constexpr uint32_t kPoolRoom = 16;        // readers a pool expects before it grows
constexpr uint64_t kLineRoom = 128;       // the line reader's own string

// One receive into the emptied buffer: true when it gave bytes.
bool refill_bsockin(bsockin *reader)
{
    reader->position = 0;
    reader->length = 0;
    const int64_t got = skt_read_block(reader->socket, reader->buffer, static_cast<size_t>(reader->engine->buffer_size));
    if (got <= 0)
        return false;
    reader->length = static_cast<int32_t>(got);
    return true;
}

bool refill_with_timeout_bsockin(bsockin *reader, uint32_t timeout)
{
    uint32_t budget = timeout;
    if (reader->socket < 1 || skt_wait(reader->socket, SKT_READABLE, &budget) != 1)
        return false;
    return refill_bsockin(reader);
}

// Appends the bytes, leaving out every CR: 1, or 0 when the string could not grow.
int append_without_cr(d_string *s, const unsigned char *bytes, size_t n)
{
    while (n > 0) {
        const auto *cr = static_cast<const unsigned char *>(memchr(bytes, '\r', n));
        const size_t run = cr == nullptr ? n : static_cast<size_t>(cr - bytes);
        if (run > 0 && memcat_d_string(s, bytes, run) == 0)
            return 0;
        if (cr == nullptr)
            return 1;
        bytes += run + 1;
        n -= run + 1;
    }
    return 1;
}

template <class Refill> int read_line_with(bsockin *reader, d_string *s, Refill refill)
{
    clear_d_string(s);
    bool took = false;
    for (;;) {
        if (reader->position >= reader->length && !refill(reader))
            return took ? 0 : -1;
        const unsigned char *start = reader->buffer + reader->position;
        const size_t available = static_cast<size_t>(reader->length - reader->position);
        const auto *lf = static_cast<const unsigned char *>(memchr(start, '\n', available));
        const size_t run = lf == nullptr ? available : static_cast<size_t>(lf - start);
        took = true;
        reader->position += static_cast<int32_t>(run + (lf != nullptr ? 1 : 0));
        // A line too long for memory ends here; the rest comes as the next line.
        if (append_without_cr(s, start, run) == 0 || lf != nullptr)
            return 0;
    }
}

}  // namespace

// ---------------------------------------------------------------- pool and readers
bsockin_engine *init_bsockin_engine(int32_t buffer_size)
{
    if (buffer_size < 1) {
        QV_RAISE(QV_ERR_ERROR, "invalid buffer size (%d)\n", buffer_size);
        return nullptr;
    }
    auto *pool = static_cast<bsockin_engine *>(qv_alloc0(sizeof(bsockin_engine)));
    if (pool == nullptr)
        return nullptr;
    pool->buffer_size = buffer_size;
    pool->free_readers = init_dp_tab(kPoolRoom);
    if (pool->free_readers == nullptr) {
        qv_free(pool);
        return nullptr;
    }
    return pool;
}

bsockin *init_bsockin(bsockin_engine *pool, int socket)
{
    bsockin *reader;
    if (pool->nb_free > 0) {
        reader = static_cast<bsockin *>(get_at_dp_tab(pool->free_readers, static_cast<uint32_t>(--pool->nb_free)));
        call_set_at_dp_tab(pool->free_readers, static_cast<uint32_t>(pool->nb_free), nullptr);
    } else {
        reader = static_cast<bsockin *>(qv_alloc0(sizeof(bsockin)));
        if (reader == nullptr)
            return nullptr;
        reader->buffer = static_cast<unsigned char *>(qv_alloc(static_cast<uint64_t>(pool->buffer_size)));
        if (reader->buffer == nullptr) {
            qv_free(reader);
            return nullptr;
        }
        reader->engine = pool;
    }
    reader->socket = socket;
    reader->length = 0;
    reader->position = 0;
    return reader;
}

void free_bsockin(bsockin *reader)
{
    if (reader == nullptr)
        return;
    bsockin_engine *pool = reader->engine;
    if (call_set_at_dp_tab(pool->free_readers, static_cast<uint32_t>(pool->nb_free), reader) == nullptr) {
        // The pool could not grow: the reader goes now rather than being lost.
        qv_free(reader->buffer);
        qv_free(reader);
        return;
    }
    pool->nb_free++;
}

void free_bsockin_engine(bsockin_engine *pool)
{
    if (pool == nullptr)
        return;
    for (int32_t i = 0; i < pool->nb_free; i++) {
        auto *reader = static_cast<bsockin *>(get_at_dp_tab(pool->free_readers, static_cast<uint32_t>(i)));
        qv_free(reader->buffer);
        qv_free(reader);
    }
    free_dp_tab(pool->free_readers);
    qv_free(pool);
}

int get_skt_bsockin(const bsockin *reader)
{
    return reader->socket;
}

// ---------------------------------------------------------------- reading
int read_char_bsockin(bsockin *reader)
{
    if (reader->position >= reader->length && !refill_bsockin(reader))
        return -1;
    return reader->buffer[reader->position++];
}

int read_char_with_timeout_bsockin(bsockin *reader, uint32_t timeout)
{
    if (reader->position >= reader->length && !refill_with_timeout_bsockin(reader, timeout))
        return -1;
    return reader->buffer[reader->position++];
}

int read_line_bsockin(bsockin *reader, d_string *s)
{
    return read_line_with(reader, s, refill_bsockin);
}

int read_line_with_timeout_bsockin(bsockin *reader, d_string *s, uint32_t timeout)
{
    return read_line_with(reader, s, [timeout](bsockin *r) { return refill_with_timeout_bsockin(r, timeout); });
}

// ---------------------------------------------------------------- line reader
skt_line_reader *init_line_reader()
{
    auto *r = static_cast<skt_line_reader *>(qv_alloc0(sizeof(skt_line_reader)));
    if (r == nullptr)
        return nullptr;
    r->line = init_d_string(kLineRoom);
    if (r->line == nullptr) {
        qv_free(r);
        return nullptr;
    }
    r->timeout = -1;
    return r;
}

void free_line_reader(skt_line_reader *r)
{
    if (r == nullptr)
        return;
    free_d_string(r->line);
    qv_free(r);
}

void clear_line_reader(skt_line_reader *r)
{
    r->source = LINE_READER_NONE;
    r->cursor = nullptr;
    r->file = nullptr;
    r->reader = nullptr;
    clear_d_string(r->line);
}

void set_string_line_reader(skt_line_reader *r, const char *text)
{
    clear_line_reader(r);
    r->source = LINE_READER_STRING;
    r->cursor = text;
}

void set_file_line_reader(skt_line_reader *r, FILE *file)
{
    clear_line_reader(r);
    r->source = LINE_READER_FILE;
    r->file = file;
}

void set_bsockin_line_reader(skt_line_reader *r, bsockin *reader)
{
    clear_line_reader(r);
    r->source = LINE_READER_BSOCKIN;
    r->reader = reader;
}

void set_timeout_line_reader(skt_line_reader *r, int32_t microseconds)
{
    r->timeout = microseconds;
}

const char *read_line_line_reader(skt_line_reader *r, d_string *s)
{
    d_string *line = s != nullptr ? s : r->line;
    clear_d_string(line);
    switch (r->source) {
    case LINE_READER_STRING: {
        if (r->cursor == nullptr || *r->cursor == '\0')
            return nullptr;
        const uint64_t consumed = d_string_get_line(line, r->cursor);
        if (consumed == 0)
            return nullptr;
        r->cursor += consumed;
        return get_buff_d_string(line);
    }
    case LINE_READER_FILE:
        if (r->file == nullptr || d_string_fgets(line, r->file) == 0)
            return nullptr;
        return get_buff_d_string(line);
    case LINE_READER_BSOCKIN:
        if (r->reader == nullptr ||
            read_line_with_timeout_bsockin(r->reader, line, static_cast<uint32_t>(r->timeout)) == -1)
            return nullptr;
        return get_buff_d_string(line);
    default:
        return nullptr;
    }
}

// ---------------------------------------------------------------- file or socket
int d_string_f_or_s_gets(d_string *s, FILE *file, int socket)
{
    if (file != nullptr)
        return d_string_fgets(s, file) != 0 ? 1 : 0;
    return skt_is_connected(socket) != 0 ? skt_fgets(s, socket) : 0;
}

int d_string_f_or_s_gets_with_timeout_chomp(d_string *s, int socket, uint32_t timeout, FILE *file)
{
    if (file != nullptr)
        return d_string_fgets_chomp(s, file);
    return skt_fgets_with_timeout_chomp(s, socket, timeout);
}

int32_t f_or_s_read_buffer_chomp_with_timeout(void *buffer, int32_t n, int socket, uint32_t timeout, FILE *file)
{
    if (file != nullptr)
        return n <= 0 ? 0 : static_cast<int32_t>(fread(buffer, 1, static_cast<size_t>(n), file));
    return skt_read_buffer_chomp_with_timeout(buffer, n, socket, timeout);
}

int32_t skt_read_buffer_chomp_with_timeout(void *buffer, int32_t n, int socket, uint32_t timeout)
{
    if (n <= 0)
        return 0;
    auto *bytes = static_cast<unsigned char *>(buffer);
    memset(bytes, 0, static_cast<size_t>(n));
    for (;;) {
        uint32_t budget = timeout;
        if (skt_wait(socket, SKT_READABLE, &budget) != 1 || skt_read_some(socket, bytes, 1) != 1) {
            bytes[0] = 0;
            return 0;
        }
        if (bytes[0] != '\r' && bytes[0] != '\n')
            break;
    }
    int32_t done = 1;
    while (done < n) {
        uint32_t budget = timeout;
        if (skt_wait(socket, SKT_READABLE, &budget) != 1)
            break;
        const int32_t got = read_skt(socket, bytes + done, n - done);
        if (got <= 0)
            break;
        done += got;
    }
    return done;
}
