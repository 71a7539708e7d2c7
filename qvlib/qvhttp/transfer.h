// transfer: moves one request over TCP and fills one response. Two engines:
//   the simple exchange (http_http ...): plain http, no proxy, one connection per exchange
//     kept in the request's socket field;
//   the full transfer (http_transfer over http_connect, http_send_request,
//     http_read_response ...): proxies, https through the TLS client (qvssl.h) and chunked
//     bodies; the HTTP manager drives its steps one by one.
// Time-outs are the request's, in seconds (15 when unset), given to each socket wait. Local
// failures are reported as statuses: 400 not sent or body refused (above the request's
// maximum body, or framed by an unreadable length), 408 head incomplete, 500 body short.
// Nothing here logs a header value, so no cookie or credential reaches the process log.
#pragma once

#include <cstdint>

struct http_socket_source;
struct qvssl_client;
struct request_http;
struct response_http;

// The connection of the full transfer: the socket descriptor for http and ftp, the TLS
// client attached to it for https; 0 for none.
using http_connection = uint64_t;

constexpr int32_t HTTP_SHORT_TIMEOUT = 15;   // seconds of every wait under the short flag

// ---------------------------------------------------------------- simple exchange
int http_http(request_http *request, response_http *response);                // http2_http, short flag off
// issue_request_http, then (when it gave 200) get_response_http: the status.
int http2_http(request_http *request, response_http *response, int short_timeout);
// Renders the request and sends it over a new socket kept in the request: 200 sent; 400
// for a null request, a URL that is not http, or a socket that could not be opened or written.
int issue_request_http(request_http *request, int short_timeout);
// Reads the response from the request's socket, then closes it: the status, 400 when
// nothing can be read (or the body was refused), 408 when the head came incomplete, 500
// when the body came shorter than its Content-Length (the short body is kept). Repeated
// fields keep their last value; Set-Cookie values go to the cookie handler, not the fields.
int get_response_http(request_http *request, response_http *response, int short_timeout);

// ---------------------------------------------------------------- full transfer
// Through a proxy when proxy_url is an http URL. The status when a whole response came,
// otherwise 0 (reasons go to the process log).
int http_transfer(request_http *request, response_http *response, qvssl_client *tls, const char *proxy_url);
// Over the connected socket (to the proxy when through_proxy): for https the tunnel when
// through a proxy, then the TLS handshake verifying the URL's host. The handle, or 0.
http_connection http_connect(request_http *request, response_http *response, qvssl_client *tls,
                             int through_proxy, int socket);
int http_send_request(request_http *request, response_http *response, http_connection handle);   // 1 sent, 0 not
// Head then body: the status, or 0 when either failed.
int http_read_response(request_http *request, response_http *response, http_connection handle);
// 1 when the head ended with its empty line, 0 otherwise. Repeated fields are all kept.
int http_read_response_header(request_http *request, response_http *response, http_connection handle);
// The status, or 0 when the body came short (code 500) or was refused (code 400); the
// recorded length and the Content-Length field are then the bytes read.
int http_read_response_body(request_http *request, response_http *response, http_connection handle);
// The same two steps over a plain connection's buffer (source), so bytes that came with
// the head reach the body and bytes past the response stay for the next one; https reads
// through the TLS client as above. A null source reads as the two above.
int http_read_response_header_buffered(request_http *request, response_http *response, http_connection handle,
                                       http_socket_source *source);
int http_read_response_body_buffered(request_http *request, response_http *response, http_connection handle,
                                     http_socket_source *source);
// A chunked body (the default maximum body applies): the bytes stored, 0 when refused.
uint64_t read_chunk_body_http(response_http *response, http_connection handle, uint32_t timeout, int32_t protocol);
void http_close(request_http *request, response_http *response, http_connection handle);   // TLS only; not the socket
