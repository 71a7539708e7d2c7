// transfer_read: reading an HTTP response (the head, a body framed by Content-Length, by
// chunks or by the close) from one of three sources: a plain socket, a TLS client, or bytes
// in memory. Both engines of transfer.h read through here, and so does the fuzz target.
// Every limit is checked before anything is allocated for it: head lines, the whole head,
// chunk sizes and the request's maximum body.
#pragma once

#include <cstdint>

struct d_string;
struct qvssl_client;
struct request_http;
struct response_http;

constexpr uint64_t HTTP_MAX_HEAD_LINE = 65536;       // a longer head or chunk-size line is an error
constexpr uint64_t HTTP_MAX_HEAD = 1u << 20;         // status line, fields and trailers together
constexpr uint64_t HTTP_PRESIZE_LIMIT = 16u << 20;   // an announced body up to this is sized at once

// What the body readers give besides a byte count.
constexpr int64_t HTTP_BODY_MALFORMED = -1;   // a chunk-size line without a hexadecimal digit
constexpr int64_t HTTP_BODY_TOO_LARGE = -2;   // past the maximum body

// A source's slots, one commented line each.
struct http_reader_slots {
    // The next line, its LF included if one came, into the cleared out: 1; 0 at the end, on
    // error, on time-out, or when no LF came within max bytes.
    int (*readLine)(void *source, d_string *out, uint64_t max, uint32_t timeout) = nullptr;
    // Up to n bytes (at least one unless the source ended): the number read; 0 at the end,
    // on error or on time-out.
    int64_t (*readSome)(void *source, void *buffer, uint64_t n, uint32_t timeout) = nullptr;
};

struct http_reader {
    const http_reader_slots *slots;
    void *source;           // the socket's descriptor, the TLS client or the memory cursor
    uint32_t timeout;       // microseconds for each wait (the TLS client keeps its own)
    uint64_t head_left;     // bytes the head and the trailers may still take
};

// A plain connection's read side: its descriptor and the bytes read from it but not yet
// taken. A head is read a segment at a time, so what came with it (the body's first
// bytes, or a next response on a kept connection) waits here for the next reader.
constexpr uint32_t HTTP_SOCKET_BUFFER = 16384;
struct http_socket_source {
    int socket;
    uint32_t start;          // the first byte not yet taken
    uint32_t end;            // past the last byte held
    uint64_t received;       // bytes the socket gave so far
    unsigned char bytes[HTTP_SOCKET_BUFFER];
};

// Bytes in memory read as a response: the next byte and the end.
struct http_memory_source {
    const unsigned char *next;
    const unsigned char *end;
};

// Readers over each source. The TLS client's own waits use its own time-out.
// The plain socket reader takes a head line byte by byte, so nothing past it leaves the
// socket (a proxy's tunnel reply before the TLS handshake); the buffered one takes what the
// socket has after each wait. Every wait has the reader's time-out.
http_reader socket_http_reader(int socket, uint32_t timeout);
http_reader buffered_socket_http_reader(http_socket_source *source, uint32_t timeout);
void reset_http_socket_source(http_socket_source *source, int socket);   // empty, on that socket
uint32_t held_http_socket_source(const http_socket_source *source);      // bytes read, not taken
http_reader qvssl_http_reader(qvssl_client *client);
http_reader memory_http_reader(http_memory_source *source);

// The head. The first line holding a blank is the status line (its code the number after
// the first blank); then each line with a colon is a field, its value after the colon and
// the blanks; the empty line ends the head: 1. 0 when a line could not be read first, or
// the head passed HTTP_MAX_HEAD. Set-Cookie values go to the response's cookie handler
// with the request's URL. keep_all: every field is appended (Set-Cookie included);
// otherwise each name keeps its last value and Set-Cookie is not stored.
int read_head_http_reader(http_reader *reader, request_http *request, response_http *response, int keep_all);

// A chunked body into the emptied response body (NUL-terminated): the body bytes, or
// HTTP_BODY_MALFORMED / HTTP_BODY_TOO_LARGE (the body then empty). Trailer fields are
// appended to the response's fields. Ends early, keeping what came, when the source ends.
int64_t read_chunked_http_reader(http_reader *reader, response_http *response, uint64_t max_body);

// The body of the full transfer, after read_head_http_reader: the status code, with the
// recorded length and the Content-Length field set to the bytes read. 0 with an empty body
// and code 500 when a body framed by Content-Length came short or a chunk size was
// malformed; 0 with code 400 when the body was refused (an unreadable Content-Length, or
// more than the request's maximum). Nothing is read for HEAD, 1xx, 204 and 304.
int read_body_http_reader(http_reader *reader, request_http *request, response_http *response);

// The body of the simple exchange: the status code as it then stands (500 when a body
// framed by Content-Length came short, 400 when it was refused). Content-Length absent or
// 0: read to the close and set the field to what came. Nothing is read for HEAD.
int read_simple_body_http_reader(http_reader *reader, request_http *request, response_http *response);
