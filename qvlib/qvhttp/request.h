// request: the two HTTP/1.0 message objects of the HTTP client and of the servers that
// parse requests. A request carries its target twice (url_http for the wire, qvuri parsed
// in full), a method, header fields, a body and the text rendered from them; a response a
// status, header fields, a body and the hook that receives each Set-Cookie value. The
// transfer (transfer.h) renders requests onto the wire and fills responses. Also: the
// status texts, and the two line-form records of the small protocol helpers.
//
// The display renderings hide every Cookie, Set-Cookie, Authorization and
// Proxy-Authorization value: use them, never the wire text, for logs and prints.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct d_strings;
struct headers_http;
struct qvuri;
struct url_http;

// Method codes and the tokens that begin the request line.
constexpr int32_t HTTP_GET = 0;        // "GET "
constexpr int32_t HTTP_HEAD = 1;       // "HEAD "
constexpr int32_t HTTP_PUT = 2;        // "PUT "
constexpr int32_t HTTP_POST = 3;       // "POST "
constexpr int32_t HTTP_CONNECT = 4;    // "CONNECT "
constexpr int32_t HTTP_DELETE = 5;     // "DELETE "

constexpr int32_t REQUEST_HTTP_DEFAULT_TIMEOUT = 30;   // seconds after clear
constexpr int32_t REQUEST_HTTP_UNSET_TIMEOUT = 15;     // what a stored 0 reads as
// The largest body a request takes in or lets its response take in, unless set otherwise:
// bodies are held in memory, so a peer cannot make one grow without end.
constexpr uint64_t REQUEST_HTTP_DEFAULT_MAX_BODY = 1ull << 30;

struct request_http {
    url_http *url;              // protocol, host, port, path with query: what goes on the wire
    qvuri *uri;                 // the same target parsed in full
    int32_t method;             // HTTP_GET ...
    headers_http *headers;
    int32_t timeout;            // seconds; 0 reads as 15
    uint32_t content_length;    // body bytes
    d_string *content;          // the body
    d_string *request_text;     // the rendered request
    int32_t socket;             // of the simple exchange; -1 when none
    int32_t absolute_form;      // the request line names the absolute URL (through a proxy)
    uint64_t max_body;          // largest body accepted, see REQUEST_HTTP_DEFAULT_MAX_BODY
};

// Receives one Set-Cookie value with the URL of the request it answers; its result is
// what set_cookie_response_http returns.
using cookie_handler_http = int (*)(url_http *url, const char *value, void *data);

struct response_http {
    int32_t code;               // status; 200 after creation and every clear
    headers_http *headers;
    d_string *content;          // the body, NUL-terminated after its bytes
    uint64_t content_length;    // recorded body length
    d_string *scratch;          // for readers fetching header values
    cookie_handler_http cookie_handler;   // null: none
    void *cookie_data;
};

// Line-form records: the three words of the first line, the header fields by name and
// value, and a body.
struct http_request {
    d_string *first_line[3];
    d_strings *names;
    d_strings *values;
    uint32_t nb_headers;
    d_string *body;
};
struct http_response {
    d_string *first_line[3];
    d_strings *names;
    d_strings *values;
    uint32_t nb_headers;
    d_string *body;
};

// ---------------------------------------------------------------- request
// Life cycle. init gives a cleared request, or null when memory ran out; free takes null.
request_http *init_request_http();
void free_request_http(request_http *request);
// URL and URI, headers, body and text emptied; method GET, time-out 30, socket -1, absolute
// form off. The maximum body stays: it belongs to whoever reuses the request.
void clear_request_http(request_http *request);

// Clears URL and URI and parses the text into both: 1 when the URL parser took it, else 0.
int set_url_request_http(request_http *request, const char *text);
url_http *get_url_request_http(const request_http *request);   // borrowed
qvuri *get_uri_request_http(const request_http *request);      // borrowed
void set_method_request_http(request_http *request, int32_t method);
int32_t get_method_request_http(const request_http *request);
// For PUT and POST only: copies the body and sets the content length; any other method
// (or a null request) stores nothing.
void set_content_request_http(request_http *request, const void *bytes, uint32_t length);
headers_http *get_headers_request_http(const request_http *request);   // borrowed
void set_timeout_request_http(request_http *request, int32_t seconds);
int32_t get_timeout_request_http(const request_http *request);         // 15 when 0 is stored
void set_request_absolute_url_request_http(request_http *request, int32_t flag);
// The largest response body the transfer takes in for this request, and the largest body
// the request readers take in; 0 restores the default. Kept across clears.
void set_max_body_request_http(request_http *request, uint64_t bytes);
uint64_t get_max_body_request_http(const request_http *request);

// Renders the request text: request line, Host, the fields in list order, Content-Length
// for PUT and POST with a body, the empty line and the body. A method outside GET to
// DELETE leaves the text empty.
void build_request_http(request_http *request);
const char *get_request_string_request_http(const request_http *request);   // borrowed
uint64_t get_request_string_len_request_http(const request_http *request);
const char *to_string_request_http(request_http *request, d_string *out);  // renders; out's text
// The head as rendered, with the value of every secret field (Cookie, Authorization,
// Proxy-Authorization, any case) written as "<N bytes>" and the body left out: out's text.
const char *to_display_string_request_http(request_http *request, d_string *out);
// Appends one query parameter to the URL's path, name and value percent-encoded, and sets
// it unencoded on the URI (value null: the name alone). A null request or key warns
// "Condition failed: request != NULL" / "... key != NULL" and changes nothing.
void add_cgi_param_request_http(request_http *request, const char *key, const char *value);

// Server side: parses a request (request line, header fields, a body of Content-Length
// bytes) from a connected socket or an open stream. 1; 0 when the socket is not connected
// or the stream is null, and 0 (body left empty) when the announced body is above the
// request's maximum. Header lines longer than 1 MiB end the head.
int read_request_request_http(request_http *request, int socket);
int read_from_file_request_http(request_http *request, FILE *stream);

// ---------------------------------------------------------------- response
response_http *init_response_http();          // code 200, no fields, empty body, no handler; null when memory ran out
void free_response_http(response_http *response);   // null passes
// Code 200, no fields, content length 0, scratch emptied; a body string above 1,000,001
// bytes of capacity is swapped for a fresh one of 1,000,000. The cookie handler stays.
void clear_response_http(response_http *response);
void set_code_response_http(response_http *response, int32_t code);
int32_t get_code_response_http(const response_http *response);
headers_http *get_headers_response_http(const response_http *response);   // borrowed
d_string *get_content_response_http(const response_http *response);        // borrowed
d_string *get_temp_string_response_http(const response_http *response);    // borrowed
void set_content_length_response_http(response_http *response, uint64_t length);
uint64_t get_content_length_response_http(const response_http *response);
// The body bytes (borrowed); the recorded content length goes to *length.
const char *get_content_and_length_response_http(const response_http *response, uint64_t *length);
void set_cookie_handler_response_http(response_http *response, cookie_handler_http handler, void *data);
int has_cookie_handler_response_http(const response_http *response);   // 1 or 0
// The handler's result for (url, value, data); 0 when none is installed.
int set_cookie_response_http(response_http *response, url_http *url, const char *value);
// out becomes "HTTP/1.0 <short text>\r\n", the fields (Content-Length set to the recorded
// length first), the empty line and the body: the length of the head plus the body.
uint64_t to_string_response_http(response_http *response, d_string *out);
// The status line and fields with every Set-Cookie (and other secret) value written as
// "<N bytes>", without the body: out's text.
const char *to_display_string_response_http(const response_http *response, d_string *out);

// Content-Length as message framing reads it: decimal digits only, surrounding blanks
// allowed, no wrap. 1 with *length, or 0 for anything else.
int parse_content_length_http(const char *text, uint64_t *length);

// Status texts: "<code> <reason>" and a one-sentence description; "Unknown Response Code"
// for 306 (short text only) and every code outside the table.
const char *to_short_desc_http_response_code(int32_t code);
const char *to_long_desc_http_response_code(int32_t code);

// ---------------------------------------------------------------- line-form records
http_request *init_http_request();     // null when memory ran out
http_response *init_http_response();
void clear_http_request(http_request *record);    // every string and vector emptied, count 0
void clear_http_response(http_response *record);
void free_http_request(http_request *record);     // null passes
void free_http_response(http_response *record);
// out becomes the first-line words joined by blanks and "\r\n", each header below the
// count as name, blank, value, "\r\n", then "\r\n" and the body: out's text.
const char *to_string_http_request(d_string *out, const http_request *record);
// Renders the record into a scratch string and drops it: nothing else happens.
void start_http_session(void *unused, const http_request *record);
