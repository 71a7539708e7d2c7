// http_client: the crawler's single HTTP/1.0 exchange: one request, one response, one
// connection, plain http only (the crawler speaks no TLS). The fetcher builds the request
// and handles retries, redirects and authorization; this only moves bytes and reports
// every failure as an HTTP-like status. Each spider has its own request and response, so
// nothing here is shared or locked.
#pragma once

#include <cstdint>

struct http_reader;
struct request_http;
struct response_http;

constexpr uint32_t HTTP_CLIENT_TIMEOUT = 15000000;     // microseconds: the connection, the whole send, each read wait
constexpr uint64_t HTTP_CLIENT_MAX_BODY = 10000000;    // a Content-Length this large is refused; an unframed body stops here
// The status line and the fields together: it also bounds the number of fields, each of
// which is matched against the others by name.
constexpr uint64_t HTTP_CLIENT_MAX_HEAD = 65536;
// Below this announced length the body is read to the close (small lengths are often
// wrong), and when fewer bytes than this came, read once more after the quiet wait.
constexpr uint64_t HTTP_CLIENT_SMALL_BODY = 256;

// Statuses of local failures.
constexpr int HTTP_CLIENT_BAD_REQUEST = 400;   // bad arguments, not http, no connection, send failed, body too large
constexpr int HTTP_CLIENT_TIMED_OUT = 408;     // a wait ran out or the peer closed before the head ended
constexpr int HTTP_CLIENT_SHORT_BODY = 500;    // fewer bytes than the Content-Length announced

// Sends the request (adding Host, in absolute form through a proxy) and reads the answer
// into the response: the status, also left in the response's code. The proxy is "host:port"
// or an http URL, null or "" for none; the environment's HTTP_PROXY, when set, wins. The
// response keeps every field but Set-Cookie, whose values go to its cookie handler with the
// request's URL; its content holds the body bytes (NUL-terminated after them, NUL bytes
// inside kept) and Content-Length is set to their number when the peer gave none. The
// socket is closed before the answer.
int perform_request_http_client(request_http *request, response_http *response, const char *proxy);
// The same with every wait bounded by timeout microseconds (0, or more than
// HTTP_CLIENT_TIMEOUT, reads as HTTP_CLIENT_TIMEOUT): tests and callers that need a
// shorter patience.
int perform_request_with_timeout_http_client(request_http *request, response_http *response, const char *proxy,
                                             uint32_t timeout);

// The reading half over any reader (a socket's, or bytes in memory): head (at most
// HTTP_CLIENT_MAX_HEAD bytes, lines before the status line included), then body as above. The status, or 408 / 400 / 500 as above; the response's code follows it.
int read_response_http_client(http_reader *reader, request_http *request, response_http *response);
