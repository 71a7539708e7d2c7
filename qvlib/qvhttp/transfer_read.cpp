// Reading responses: the three sources, the head, and the bodies of both engines. Bodies
// grow with the bytes that actually arrive (an announced length only sizes the string at
// once when it is modest), so a peer that lies about a length costs at most what it sends.
#include "qvhttp/transfer_read.h"

#include <cstdint>
#include <cstring>
#include <poll.h>
#include <string>

#include "qvhttp/headers_http.h"
#include "qvhttp/qvssl.h"
#include "qvhttp/request.h"
#include "qvskt/skt.h"
#include "qvstd/d_string.h"
#include "qvstd/str_services.h"

namespace {

constexpr uint64_t kReadPiece = 65536;   // body bytes asked of a source at a time

// ---------------------------------------------------------------- plain socket
bool wait_readable(int socket, uint32_t timeout)
{
    uint32_t budget = timeout;
    return skt_wait(socket, POLLIN, &budget) == 1;
}

// The descriptor rides in the source pointer.
int descriptor_of(void *source)
{
    return static_cast<int>(reinterpret_cast<intptr_t>(source));
}

// Byte by byte, so nothing past the line leaves the socket (the body, or the next response
// on a kept connection, stays there).
int readLine_socket(void *source, d_string *out, uint64_t max, uint32_t timeout)
{
    const int socket = descriptor_of(source);
    clear_d_string(out);
    while (last_c_d_string(out) < max) {
        unsigned char byte;
        if (!wait_readable(socket, timeout) || skt_read_some(socket, &byte, 1) != 1)
            return 0;
        if (!d_string_add_char(out, byte))
            return 0;
        if (byte == '\n')
            return 1;
    }
    return 0;
}

int64_t readSome_socket(void *source, void *buffer, uint64_t n, uint32_t timeout)
{
    const int socket = descriptor_of(source);
    if (!wait_readable(socket, timeout))
        return 0;
    const int64_t got = skt_read_some(socket, buffer, n);
    return got > 0 ? got : 0;
}

const http_reader_slots socket_slots = {
    .readLine = readLine_socket,
    .readSome = readSome_socket,
};

// ---------------------------------------------------------------- buffered socket
// One wait, then one read of up to the buffer's room: false on time-out, end or error.
bool fill_buffered(http_socket_source *source, uint32_t timeout)
{
    source->start = 0;
    source->end = 0;
    if (!wait_readable(source->socket, timeout))
        return false;
    const int64_t got = skt_read_some(source->socket, source->bytes, sizeof source->bytes);
    if (got <= 0)
        return false;
    source->end = static_cast<uint32_t>(got);
    source->received += static_cast<uint64_t>(got);
    return true;
}

int readLine_buffered(void *source_pointer, d_string *out, uint64_t max, uint32_t timeout)
{
    auto *source = static_cast<http_socket_source *>(source_pointer);
    clear_d_string(out);
    for (;;) {
        const unsigned char *next = source->bytes + source->start;
        const uint64_t held = source->end - source->start;
        const auto *feed = static_cast<const unsigned char *>(memchr(next, '\n', held));
        const uint64_t take = feed != nullptr ? static_cast<uint64_t>(feed - next) + 1 : held;
        // Without its line feed the line needs one byte more than what is held.
        if (last_c_d_string(out) + take + (feed != nullptr ? 0 : 1) > max)
            return 0;
        if (take > 0 && !memcat_d_string(out, next, take))
            return 0;
        source->start += static_cast<uint32_t>(take);
        if (feed != nullptr)
            return 1;
        if (!fill_buffered(source, timeout))
            return 0;
    }
}

// Held bytes first; otherwise one wait and one read straight into the caller's buffer.
int64_t readSome_buffered(void *source_pointer, void *buffer, uint64_t n, uint32_t timeout)
{
    auto *source = static_cast<http_socket_source *>(source_pointer);
    const uint64_t held = source->end - source->start;
    if (held > 0) {
        const uint64_t take = held < n ? held : n;
        memcpy(buffer, source->bytes + source->start, take);
        source->start += static_cast<uint32_t>(take);
        return static_cast<int64_t>(take);
    }
    if (!wait_readable(source->socket, timeout))
        return 0;
    const int64_t got = skt_read_some(source->socket, buffer, n);
    if (got <= 0)
        return 0;
    source->received += static_cast<uint64_t>(got);
    return got;
}

const http_reader_slots buffered_slots = {
    .readLine = readLine_buffered,
    .readSome = readSome_buffered,
};

// ---------------------------------------------------------------- TLS client
// A line is complete only with its line feed: the client stops without one at the end of
// the stream, on an error and past its own limit.
int readLine_qvssl(void *source, d_string *out, uint64_t max, uint32_t)
{
    auto *client = static_cast<qvssl_client *>(source);
    clear_d_string(out);
    const int64_t n = read_line_qvssl_client(out, client);
    return n > 0 && static_cast<uint64_t>(n) <= max && get_at_d_string(out, last_c_d_string(out) - 1) == '\n' ? 1
                                                                                                             : 0;
}

int64_t readSome_qvssl(void *source, void *buffer, uint64_t n, uint32_t)
{
    return read_buff_qvssl_client(buffer, n, static_cast<qvssl_client *>(source));
}

const http_reader_slots qvssl_slots = {
    .readLine = readLine_qvssl,
    .readSome = readSome_qvssl,
};

// ---------------------------------------------------------------- memory
int readLine_memory(void *source, d_string *out, uint64_t max, uint32_t)
{
    auto *memory = static_cast<http_memory_source *>(source);
    clear_d_string(out);
    const uint64_t held = static_cast<uint64_t>(memory->end - memory->next);
    const auto *feed = static_cast<const unsigned char *>(memchr(memory->next, '\n', held));
    const uint64_t length = feed != nullptr ? static_cast<uint64_t>(feed - memory->next) + 1 : held;
    if (length == 0 || length > max || feed == nullptr) {
        memory->next = memory->end;   // no complete line: the source has nothing more to give
        return 0;
    }
    if (!memcpy_d_string(out, memory->next, length))
        return 0;
    memory->next += length;
    return 1;
}

int64_t readSome_memory(void *source, void *buffer, uint64_t n, uint32_t)
{
    auto *memory = static_cast<http_memory_source *>(source);
    const uint64_t held = static_cast<uint64_t>(memory->end - memory->next);
    const uint64_t take = held < n ? held : n;
    memcpy(buffer, memory->next, take);
    memory->next += take;
    return static_cast<int64_t>(take);
}

const http_reader_slots memory_slots = {
    .readLine = readLine_memory,
    .readSome = readSome_memory,
};

// ---------------------------------------------------------------- shared steps
// The next line without its line end. Head and trailer lines are counted against the
// head's budget; the lines between chunks only against the line limit.
int read_head_line(http_reader *reader, d_string *line, bool strip_every_end, bool counted = true)
{
    uint64_t max = HTTP_MAX_HEAD_LINE;
    if (counted && reader->head_left < max)
        max = reader->head_left;
    if (max == 0 || !reader->slots->readLine(reader->source, line, max, reader->timeout))
        return 0;
    if (counted)
        reader->head_left -= last_c_d_string(line);
    char *text = get_buff_d_string(line);
    uint64_t length = last_c_d_string(line);
    if (length > 0 && text[length - 1] == '\n')
        length--;
    if (strip_every_end) {
        while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n'))
            length--;
    } else if (length > 0 && text[length - 1] == '\r') {
        length--;
    }
    set_last_char_pos_d_string(line, length);
    text[length] = '\0';
    return 1;
}

// The number after the first blank of a status line; 0 when there is none.
int32_t read_status_code(const char *line)
{
    const char *p = strchr(line, ' ') + 1;
    while (*p == ' ' || *p == '\t')
        p++;
    int32_t code = 0;
    for (; *p >= '0' && *p <= '9'; p++) {
        if (code > 99999)
            return 0;   // no status has that many digits: not a status line we can trust
        code = code * 10 + (*p - '0');
    }
    return code;
}

// Makes room for `more` bytes after the body's length, growing at least twofold.
bool room_for(d_string *body, uint64_t more)
{
    const uint64_t needed = last_c_d_string(body) + more + 1;
    if (needed <= body->capacity)
        return true;
    const uint64_t doubled = body->capacity * 2;
    return d_string_adjust_size(body, needed > doubled ? needed : doubled) != 0;
}

// Appends up to n bytes from the reader to body: the number appended (short when the
// source ended).
uint64_t append_from(http_reader *reader, d_string *body, uint64_t n)
{
    uint64_t done = 0;
    while (done < n) {
        // A piece, or all the room the body already has (an announced length sized it).
        const uint64_t room = body->capacity - last_c_d_string(body) - 1;
        const uint64_t piece = room > kReadPiece ? room : kReadPiece;
        const uint64_t want = n - done < piece ? n - done : piece;
        if (!room_for(body, want))
            break;
        const uint64_t length = last_c_d_string(body);
        const int64_t got = reader->slots->readSome(reader->source, get_buff_d_string(body) + length, want,
                                                    reader->timeout);
        if (got <= 0)
            break;
        set_last_char_pos_d_string(body, length + static_cast<uint64_t>(got));
        done += static_cast<uint64_t>(got);
    }
    return done;
}

// To the end of the source, up to max bytes: the bytes appended, or HTTP_BODY_TOO_LARGE
// when more than max came.
int64_t append_to_end(http_reader *reader, d_string *body, uint64_t max)
{
    uint64_t total = 0;
    for (;;) {
        const uint64_t got = append_from(reader, body, kReadPiece);
        total += got;
        if (total > max)
            return HTTP_BODY_TOO_LARGE;
        if (got < kReadPiece)
            return static_cast<int64_t>(total);
    }
}

void end_body(d_string *body)
{
    if (room_for(body, 0))
        get_buff_d_string(body)[last_c_d_string(body)] = '\0';
}

// The chunk size of a line: leading blanks, then hexadecimal digits up to the first other
// character. HTTP_BODY_MALFORMED without a digit, HTTP_BODY_TOO_LARGE past 62 bits.
int64_t read_chunk_size(const char *line)
{
    while (*line == ' ' || *line == '\t')
        line++;
    int64_t size = 0;
    const char *digit = line;
    for (; *digit != '\0'; digit++) {
        int value;
        if (*digit >= '0' && *digit <= '9')
            value = *digit - '0';
        else if (*digit >= 'a' && *digit <= 'f')
            value = *digit - 'a' + 10;
        else if (*digit >= 'A' && *digit <= 'F')
            value = *digit - 'A' + 10;
        else
            break;
        if (size > (INT64_MAX >> 5))
            return HTTP_BODY_TOO_LARGE;
        size = size * 16 + value;
    }
    return digit == line ? HTTP_BODY_MALFORMED : size;
}

// A field line after the status: name, then the value past the colon and its blanks.
// Trailers come without a request: they are kept as fields and go to no handler.
void take_field(request_http *request, response_http *response, const char *line, bool keep_all)
{
    const char *colon = strchr(line, ':');
    const std::string name(line, static_cast<size_t>(colon - line));
    const char *value = colon + 1;
    while (*value == ' ' || *value == '\t')
        value++;
    const bool cookie = qv_strcasecmp(name.c_str(), "Set-Cookie") == 0;
    if (keep_all)
        append_headers_http(response->headers, name.c_str(), value);
    else if (!cookie)
        add_headers_http(response->headers, name.c_str(), value);
    if (cookie && request != nullptr && has_cookie_handler_response_http(response))
        set_cookie_response_http(response, request->url, value);
}

void refuse_body(response_http *response, int32_t code)
{
    clear_d_string(response->content);
    response->content_length = 0;
    response->code = code;
}

// The Content-Length field: 1 present and readable (into *n), 0 absent, -1 unreadable.
int content_length_field(response_http *response, uint64_t *n)
{
    if (!get_headers_http(response->headers, "Content-Length", response->scratch))
        return 0;
    return parse_content_length_http(get_buff_d_string(response->scratch), n) ? 1 : -1;
}

void set_length_field(response_http *response, uint64_t length)
{
    char text[24];
    snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(length));
    add_headers_http(response->headers, "Content-Length", text);
}

}  // namespace

// ---------------------------------------------------------------- readers
http_reader socket_http_reader(int socket, uint32_t timeout)
{
    return http_reader{&socket_slots, reinterpret_cast<void *>(static_cast<intptr_t>(socket)), timeout, HTTP_MAX_HEAD};
}

http_reader buffered_socket_http_reader(http_socket_source *source, uint32_t timeout)
{
    return http_reader{&buffered_slots, source, timeout, HTTP_MAX_HEAD};
}

void reset_http_socket_source(http_socket_source *source, int socket)
{
    source->socket = socket;
    source->start = 0;
    source->end = 0;
    source->received = 0;
}

uint32_t held_http_socket_source(const http_socket_source *source)
{
    return source->end - source->start;
}

http_reader qvssl_http_reader(qvssl_client *client)
{
    return http_reader{&qvssl_slots, client, 0, HTTP_MAX_HEAD};
}

http_reader memory_http_reader(http_memory_source *source)
{
    return http_reader{&memory_slots, source, 0, HTTP_MAX_HEAD};
}

// ---------------------------------------------------------------- head
int read_head_http_reader(http_reader *reader, request_http *request, response_http *response, int keep_all)
{
    d_string *line = init_d_string(128);
    if (line == nullptr)
        return 0;
    bool status_known = false;
    int result = 0;
    while (read_head_line(reader, line, keep_all != 0)) {
        const char *text = get_buff_d_string(line);
        if (!status_known) {
            if (strchr(text, ' ') != nullptr) {
                response->code = read_status_code(text);
                status_known = true;
            }
        } else if (*text == '\0') {
            result = 1;
            break;
        } else if (strchr(text, ':') != nullptr) {
            take_field(request, response, text, keep_all != 0);
        }
    }
    free_d_string(line);
    return result;
}

// ---------------------------------------------------------------- bodies
int64_t read_chunked_http_reader(http_reader *reader, response_http *response, uint64_t max_body)
{
    d_string *body = response->content;
    clear_d_string(body);
    d_string *line = init_d_string(32);
    if (line == nullptr)
        return 0;
    int64_t result = 0;
    uint64_t total = 0;
    bool more = read_head_line(reader, line, true, false);
    while (more) {
        const int64_t size = read_chunk_size(get_buff_d_string(line));
        if (size < 0 || (size > 0 && static_cast<uint64_t>(size) > max_body - total)) {
            result = size < 0 ? size : HTTP_BODY_TOO_LARGE;
            break;
        }
        if (size == 0) {
            // Trailers, up to the first empty line or the end of the source.
            while (read_head_line(reader, line, true) && last_c_d_string(line) > 0) {
                const char *text = get_buff_d_string(line);
                if (strchr(text, ':') != nullptr)
                    take_field(nullptr, response, text, true);
            }
            break;
        }
        const uint64_t got = append_from(reader, body, static_cast<uint64_t>(size));
        total += got;
        if (got < static_cast<uint64_t>(size))
            break;   // the source ended inside the chunk: the body ends there
        // The line end after the data, then the next size line.
        more = read_head_line(reader, line, true, false) && read_head_line(reader, line, true, false);
    }
    free_d_string(line);
    if (result < 0) {
        clear_d_string(body);
        return result;
    }
    end_body(body);
    return static_cast<int64_t>(total);
}

int read_body_http_reader(http_reader *reader, request_http *request, response_http *response)
{
    const int32_t code = response->code;
    if (request->method == HTTP_HEAD || (code >= 100 && code <= 199) || code == 204 || code == 304)
        return code;
    d_string *body = response->content;
    clear_d_string(body);
    uint64_t n = 0;
    const int framed = content_length_field(response, &n);
    int64_t length = 0;
    if (framed < 0 || (framed > 0 && n > request->max_body)) {
        refuse_body(response, 400);
        return 0;
    }
    if (framed > 0 && n > 0) {
        if (n <= HTTP_PRESIZE_LIMIT && !room_for(body, n)) {
            refuse_body(response, 500);
            return 0;
        }
        length = static_cast<int64_t>(append_from(reader, body, n));
    } else if (framed == 0 && get_headers_http(response->headers, "Transfer-Encoding", response->scratch) &&
               strstr(get_buff_d_string(response->scratch), "identity") == nullptr) {
        length = read_chunked_http_reader(reader, response, request->max_body);
    } else if (framed == 0) {
        length = append_to_end(reader, body, request->max_body);
    }
    if (length < 0) {
        refuse_body(response, length == HTTP_BODY_TOO_LARGE ? 400 : 500);
        return 0;
    }
    end_body(body);
    if (framed > 0 && static_cast<uint64_t>(length) < n) {
        refuse_body(response, 500);
        return 0;
    }
    response->content_length = static_cast<uint64_t>(length);
    set_length_field(response, response->content_length);
    return response->code;
}

int read_simple_body_http_reader(http_reader *reader, request_http *request, response_http *response)
{
    if (request->method == HTTP_HEAD)
        return response->code;
    d_string *body = response->content;
    clear_d_string(body);
    uint64_t n = 0;
    const int framed = content_length_field(response, &n);
    if (framed < 0 || n > request->max_body) {
        refuse_body(response, 400);
        return response->code;
    }
    if (n > 0) {
        if (n <= HTTP_PRESIZE_LIMIT)
            room_for(body, n);
        if (append_from(reader, body, n) < n)
            response->code = 500;   // the short body is kept
    } else {
        const int64_t length = append_to_end(reader, body, request->max_body);
        if (length < 0) {
            refuse_body(response, 400);
            return response->code;
        }
        set_length_field(response, static_cast<uint64_t>(length));
    }
    end_body(body);
    return response->code;
}
