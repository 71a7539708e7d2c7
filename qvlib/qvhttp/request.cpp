// Request and response objects: life cycle, rendering, the server-side request reader,
// the display forms that keep secrets out of logs, and the line-form records. Status
// texts are in request_status.cpp.
#include "qvhttp/request.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "qvhttp/cgi.h"
#include "qvhttp/headers_http.h"
#include "qvhttp/uri.h"
#include "qvhttp/url.h"
#include "qvlog/unilog.h"
#include "qvmemd/mem.h"
#include "qvskt/skt.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/pup_exception.h"
#include "qvstd/str_services.h"

namespace {

const char kModule[] = "qvhttp/request/request";

// Starting sizes given to init_d_string. They are not limits: the head is bounded by
// kMaxRequestLine and the body by the request's max_body.
constexpr uint64_t kRequestTextSize = 100;
constexpr uint64_t kResponseBodySize = 1000;
constexpr uint64_t kKeptBodyCapacity = 1000001;    // a body string above this is given back at clear
constexpr uint64_t kFreshBodyCapacity = 1000000;
constexpr uint64_t kMaxRequestLine = 1u << 20;     // a longer head line ends the head
// Size of the stack buffer in read_request_body. It must stay within int32_t, because read_skt
// takes its length in that type.
constexpr int32_t kBodyPiece = 4096;

struct method_row {
    int32_t code;
    const char *token;
};
// build_request_http indexes this table with the method itself, so the rows must stay in the
// numeric order of the HTTP_ constants, from HTTP_GET to HTTP_DELETE without a gap. Each token
// carries the blank that separates it from the target.
constexpr method_row kMethods[] = {
    {HTTP_GET, "GET "}, {HTTP_HEAD, "HEAD "}, {HTTP_PUT, "PUT "},
    {HTTP_POST, "POST "}, {HTTP_CONNECT, "CONNECT "}, {HTTP_DELETE, "DELETE "},
};

// The order in which request lines are recognised, and where their target starts.
struct request_line_row {
    const char *method;
    int32_t code;
};
// No name here begins another, so at most one row can match a line. CONNECT and DELETE have no row
// and take the unknown-method path of read_request_line.
constexpr request_line_row kReadMethods[] = {
    {"GET", HTTP_GET}, {"POST", HTTP_POST}, {"HEAD", HTTP_HEAD}, {"PUT", HTTP_PUT},
};

// Decides both whether set_content_request_http accepts bytes and whether a Content-Length line is
// rendered, so the two stay in agreement.
bool has_body_method(int32_t method)
{
    return method == HTTP_PUT || method == HTTP_POST;
}

// A secret value written as its length, in the form the process log uses.
void append_field_for_display(std::string &out, const char *name, const char *value)
{
    out += name;
    out += ": ";
    // A secret value of 12 characters shows as "<12 bytes>": a reader of the log sees that the
    // field was set, but not what it held.
    if (is_secret_header_unilog(name))
        out += "<" + std::to_string(strlen(value)) + " bytes>";
    else
        out += value;
    out += "\r\n";
}

void append_fields_for_display(std::string &out, const headers_http *headers)
{
    for (uint32_t i = 0; i < get_nb_fields_headers_http(headers); i++)
        append_field_for_display(out, get_nth_name_headers_http(headers, i), get_nth_value_headers_http(headers, i));
}

// One line from the stream or, without one, from the connected socket: LF dropped, one
// trailing CR removed. 1 with a line (the last may lack its LF), 0 at the end, on error or
// when the line would pass the limit.
int read_head_line(d_string *line, FILE *stream, int socket)
{
    clear_d_string(line);
    if (stream == nullptr && !skt_is_connected(socket))
        return 0;
    // Tells an empty line from the end of input: a lone LF sets it and gives 1 with empty text,
    // while an immediate EOF gives 0.
    bool any = false;
    for (;;) {
        int c;
        if (stream != nullptr) {
            c = fgetc(stream);
        } else {
            // One byte per call, so that nothing after the line is taken from the socket: the body
            // that follows the head is read from the same socket later. The unsigned type keeps
            // byte 0xFF at 255, distinct from EOF.
            unsigned char byte;
            c = skt_read_some(socket, &byte, 1) == 1 ? byte : EOF;
        }
        if (c == EOF)
            break;
        any = true;
        if (c == '\n')
            break;
        // The LF test comes first, so a line of exactly 1048576 bytes still passes and the next
        // byte is what fails. The rest of an overlong line stays unread, and the 0 ends the head
        // loop in read_request.
        if (last_c_d_string(line) >= kMaxRequestLine || !d_string_add_char(line, c))
            return 0;
    }
    const uint64_t length = last_c_d_string(line);
    if (length > 0 && get_buff_d_string(line)[length - 1] == '\r')
        set_last_char_pos_d_string(line, length - 1);
    // The terminator is written here because the caller searches the buffer with strstr and
    // strchr.
    get_buff_d_string(line)[last_c_d_string(line)] = '\0';
    return any ? 1 : 0;
}

// The request line: method and target. An unknown method stays GET and its target starts
// after the first blank.
void read_request_line(request_http *request, const std::string &line)
{
    // The last "HTTP/" is taken as the version, so a target that contains the same text is kept
    // whole. The caller has already found "HTTP/" in the line, hence this is never npos.
    const size_t version = line.rfind("HTTP/");
    size_t start = std::string::npos;
    for (const request_line_row &row : kReadMethods)
        if (line.compare(0, strlen(row.method), row.method) == 0) {
            // For "GET /a HTTP/1.0" the start is 4, the version is at 7 and the end is 6, which
            // leaves the two characters "/a".
            request->method = row.code;
            start = strlen(row.method) + 1;
            break;
        }
    // For "DELETE /x HTTP/1.0" the blank is at 6 and the target starts at 7; the method keeps the
    // GET that clear_request_http put there. Without a blank, the start is the line's size and the
    // target comes out empty.
    if (start == std::string::npos) {
        const size_t blank = line.find(' ');
        start = blank == std::string::npos ? line.size() : blank + 1;
    }
    // The test for 0 keeps the unsigned subtraction from wrapping when the line begins with the
    // version.
    const size_t end = version == 0 ? 0 : version - 1;   // before the character that precedes "HTTP/"
    // "GET HTTP/1.0" has start 4 and end 3. The comparison turns that into an empty target instead
    // of a length that wrapped around.
    const std::string target = start < end ? line.substr(start, end - start) : std::string();
    set_uri_url_http(request->url, target.c_str());
    // A target that starts with a slash is only a path, so the other parts of the uri are left for
    // the Host field to fill. Anything else, such as a full URL sent to a proxy, is parsed as a
    // whole.
    if (!target.empty() && target[0] == '/')
        set_path_qvuri(request->uri, target.c_str());
    else
        parse_qvuri(request->uri, target.c_str());
}

// The line must contain a colon, since the result of strchr is used unchecked; read_request tests
// for it before calling.
void read_header_line(request_http *request, const char *line)
{
    const char *colon = strchr(line, ':');
    const std::string name(line, static_cast<size_t>(colon - line));
    const char *value = colon + 1;
    while (*value == ' ' || *value == '\t')
        value++;
    // Every field is stored, Host included; the code below only copies the host and port into the
    // uri as well. Blanks before the value are gone, those after it are kept.
    add_headers_http(request->headers, name.c_str(), value);
    if (qv_strcasecmp(name.c_str(), "Host") != 0)
        return;
    const char *port = strchr(value, ':');
    const std::string host = port != nullptr ? std::string(value, static_cast<size_t>(port - value)) : value;
    set_host_qvuri(request->uri, host.c_str());
    // "localhost:8080" gives host "localhost" and port 8080. With no colon the uri's port is left
    // as it was.
    if (port != nullptr) {
        // strtol gives 0 when no digit follows the colon, and a number outside 0 to 65535, such as
        // 70000, is stored as 0 too.
        const long number = strtol(port + 1, nullptr, 10);
        set_port_qvuri(request->uri, number >= 0 && number <= 65535 ? static_cast<int32_t>(number) : 0);
    }
}

// The body of n bytes in pieces, to the end of what the source gives.
void read_request_body(request_http *request, FILE *stream, int socket, uint64_t n)
{
    char piece[kBodyPiece];
    uint64_t got = 0;
    while (got < n) {
        // A body of 5000 bytes is asked for as 4096 and then 904, so nothing beyond the announced
        // length is taken from the source.
        const size_t want = n - got < sizeof piece ? static_cast<size_t>(n - got) : sizeof piece;
        int64_t read = 0;
        if (stream != nullptr)
            read = static_cast<int64_t>(fread(piece, 1, want, stream));
        else if (skt_is_connected(socket))
            read = read_skt(socket, piece, static_cast<int32_t>(want));
        // A source that ends early is not reported as an error. A piece counts only once it has
        // been appended, so got never runs ahead of the content.
        if (read <= 0 || !memcat_d_string(request->content, piece, static_cast<uint64_t>(read)))
            break;
        got += static_cast<uint64_t>(read);
    }
    // The recorded length is what arrived, not what was announced. The cast loses nothing because
    // read_request refuses an n above UINT32_MAX.
    request->content_length = static_cast<uint32_t>(got);
}

// Shared by the socket and file readers: a null stream selects the socket. The result is 0 without
// a source, without memory for the line or for a refused body. Input that ends in the middle of
// the head still gives 1 with the fields read so far.
int read_request(request_http *request, FILE *stream, int socket)
{
    // Clearing drops everything from an earlier request but keeps max_body, which is needed below.
    clear_request_http(request);
    if (stream == nullptr && !skt_is_connected(socket))
        return 0;
    d_string *line = init_d_string(128);
    if (line == nullptr)
        return 0;
    // Until a line with "HTTP/" is seen, every line is skipped, empty ones included. Only after it
    // does an empty line end the head.
    bool seen_request_line = false;
    while (read_head_line(line, stream, socket)) {
        const char *text = get_buff_d_string(line);
        if (!seen_request_line) {
            if (strstr(text, "HTTP/") != nullptr) {
                read_request_line(request, text);
                seen_request_line = true;
            }
        } else if (strchr(text, ':') != nullptr) {
            // A non-empty line without a colon matches neither branch and is ignored.
            read_header_line(request, text);
        } else if (*text == '\0') {
            break;
        }
    }
    free_d_string(line);
    int result = 1;
    d_string *field = init_d_string(32);
    uint64_t n = 0;
    // A length that is absent, malformed or 0 means no body: nothing more is read and the request
    // still counts as read.
    if (field != nullptr && get_headers_http(request->headers, "Content-Length", field) &&
        parse_content_length_http(get_buff_d_string(field), &n) && n > 0) {
        // The second bound matters when the caller raised max_body beyond 32 bits, since
        // content_length is a uint32_t.
        if (n > request->max_body || n > UINT32_MAX)
            result = 0;   // refused before a byte of it is held
        else
            read_request_body(request, stream, socket, n);
    }
    free_d_string(field);
    return result;
}

// A count set past the strings stored reads the missing ones as empty.
const char *stored_or_empty(const d_strings *v, uint32_t i)
{
    // The record's nb_headers is a number of its own: if it says 3 and two names are stored, the
    // third name prints as an empty string.
    return i < get_nb_strings_d_strings(v) ? get_at_d_strings(nullptr, v, i) : "";
}

// The line-form records share their layout: one body for both.
template <class Record> Record *init_line_form()
{
    // The zeroed memory leaves every pointer null until it is set, so the failure branch can tell
    // nothing apart and simply hands back all of them.
    auto *record = static_cast<Record *>(qv_alloc0(sizeof(Record)));
    if (record == nullptr)
        return nullptr;
    bool made = true;
    // The loop variable is a reference, so that each new string lands in the record. After one
    // failure the && skips the remaining allocations and their words stay null.
    for (d_string *&word : record->first_line)
        made = made && (word = init_d_string(10)) != nullptr;
    record->names = init_d_strings(8);
    record->values = init_d_strings(8);
    record->body = init_d_string(100);
    if (!made || record->names == nullptr || record->values == nullptr || record->body == nullptr) {
        for (d_string *word : record->first_line)
            free_d_string(word);
        rm_d_strings(record->names, 0);
        rm_d_strings(record->values, 0);
        free_d_string(record->body);
        qv_free(record);
        return nullptr;
    }
    return record;
}

// Empties the strings but keeps them allocated for reuse. The header count has to go back to 0
// together with the two lists it describes.
template <class Record> void clear_line_form(Record *record)
{
    if (record == nullptr)
        return;
    for (d_string *word : record->first_line)
        clear_d_string(word);
    clear_d_strings(record->names);
    clear_d_strings(record->values);
    record->nb_headers = 0;
    clear_d_string(record->body);
}

template <class Record> void free_line_form(Record *record)
{
    if (record == nullptr)
        return;
    for (d_string *word : record->first_line)
        free_d_string(word);
    rm_d_strings(record->names, 0);
    rm_d_strings(record->values, 0);
    free_d_string(record->body);
    qv_free(record);
}

}  // namespace

// ---------------------------------------------------------------- request life cycle
request_http *init_request_http()
{
    auto *request = static_cast<request_http *>(qv_alloc0(sizeof(request_http)));
    if (request == nullptr)
        return nullptr;
    request->url = init_url_http();
    request->uri = init_qvuri();
    request->headers = init_headers_http();
    request->content = init_d_string(kRequestTextSize);
    request->request_text = init_d_string(kRequestTextSize);
    if (request->url == nullptr || request->uri == nullptr || request->headers == nullptr ||
        request->content == nullptr || request->request_text == nullptr) {
        // Whatever was made before the failure is released by the ordinary free function; the
        // zeroed allocation makes the unset members null.
        free_request_http(request);
        return nullptr;
    }
    // Set only here and by set_max_body_request_http, so the limit outlasts every clear. The call
    // below supplies the other defaults that are not zero, such as socket -1.
    request->max_body = REQUEST_HTTP_DEFAULT_MAX_BODY;
    clear_request_http(request);
    return request;
}

// The request owns these five objects. The getters hand out the same pointers without copying, so
// none of them may be used after this call.
void free_request_http(request_http *request)
{
    if (request == nullptr)
        return;
    free_url_http(request->url);
    free_qvuri(request->uri);
    free_headers_http(request->headers);
    free_d_string(request->content);
    free_d_string(request->request_text);
    qv_free(request);
}

void clear_request_http(request_http *request)
{
    if (request == nullptr)
        return;
    clear_url_http(request->url);
    clear_qvuri(request->uri);
    clear_headers_http(request->headers);
    clear_d_string(request->content);
    clear_d_string(request->request_text);
    request->content_length = 0;
    request->method = HTTP_GET;
    request->timeout = REQUEST_HTTP_DEFAULT_TIMEOUT;
    request->socket = -1;
    request->absolute_form = 0;
}

// ---------------------------------------------------------------- request access
int set_url_request_http(request_http *request, const char *text)
{
    if (request == nullptr)
        return 0;
    // The text is parsed into two forms, url and uri, and both are emptied first so that no part
    // of the old address remains. Only the url parser's verdict is returned.
    clear_url_http(request->url);
    clear_qvuri(request->uri);
    parse_qvuri(request->uri, text);
    return parse_url_http(request->url, text);
}

url_http *get_url_request_http(const request_http *request)
{
    return request->url;
}

// build_request_http renders from the url and never reads the uri, so a change made through this
// pointer alone does not show in the request text.
qvuri *get_uri_request_http(const request_http *request)
{
    return request->uri;
}

// Set the method before the content: set_content_request_http drops the bytes unless the method is
// PUT or POST, and a cleared request is a GET.
void set_method_request_http(request_http *request, int32_t method)
{
    request->method = method;
}

int32_t get_method_request_http(const request_http *request)
{
    return request->method;
}

void set_content_request_http(request_http *request, const void *bytes, uint32_t length)
{
    // Null bytes are accepted only with length 0, which empties the content.
    if (request == nullptr || !has_body_method(request->method) || (bytes == nullptr && length > 0))
        return;
    if (memcpy_d_string(request->content, bytes != nullptr ? bytes : "", length))
        request->content_length = length;
}

headers_http *get_headers_request_http(const request_http *request)
{
    return request->headers;
}

void set_timeout_request_http(request_http *request, int32_t seconds)
{
    request->timeout = seconds;
}

int32_t get_timeout_request_http(const request_http *request)
{
    // A stored 0 counts as unset and is read back as REQUEST_HTTP_UNSET_TIMEOUT; other values come
    // back unchanged.
    return request->timeout == 0 ? REQUEST_HTTP_UNSET_TIMEOUT : request->timeout;
}

void set_request_absolute_url_request_http(request_http *request, int32_t flag)
{
    request->absolute_form = flag;
}

void set_max_body_request_http(request_http *request, uint64_t bytes)
{
    // 0 restores the default limit; it means neither "no body" nor "no limit".
    request->max_body = bytes == 0 ? REQUEST_HTTP_DEFAULT_MAX_BODY : bytes;
}

uint64_t get_max_body_request_http(const request_http *request)
{
    return request->max_body;
}

// ---------------------------------------------------------------- rendering
void build_request_http(request_http *request)
{
    d_string *text = request->request_text;
    clear_d_string(text);
    // An unknown method leaves the text empty, and the test also keeps the kMethods lookup below
    // within the table.
    if (request->method < HTTP_GET || request->method > HTTP_DELETE)
        return;
    const bool connect = request->method == HTTP_CONNECT;
    const char *host = get_remote_host_url_http(request->url);
    const int32_t port = get_port_url_http(request->url);
    const int32_t protocol = get_protocol_url_http(request->url);
    std::string head = kMethods[request->method].token;
    if (!request->absolute_form) {
        head += get_uri_url_http(request->url);
    } else if (protocol == URL_HTTPS) {
        // Through a tunnel the origin sees the path alone; the proxy sees host:port.
        head += connect ? std::string(host) + ":" + std::to_string(port) : get_uri_url_http(request->url);
    } else {
        const bool ftp = protocol == URL_FTP;
        if (!connect)
            head += ftp ? "ftp://" : "http://";
        head += host;
        if ((!ftp && port != 80) || (ftp && port != 21))
            head += ":" + std::to_string(port);
        if (!connect)
            head += get_uri_url_http(request->url);
    }
    head += " HTTP/1.0\r\n";
    std::string host_field = host;
    // Only port 80 is omitted here, whatever the protocol, so a URL on port 443 sends "host:443".
    if (port != 80)
        host_field += ":" + std::to_string(port);
    // The field goes into the request's own headers, so rendering changes the request. It has to
    // happen before the headers are printed below.
    add_headers_http(request->headers, "Host", host_field.c_str());
    strcpy_d_string(text, head.c_str());
    print_headers_http(request->headers, text);
    // This line is written straight into the text and never stored among the headers, which is why
    // the display form has to add it again.
    if (has_body_method(request->method) && request->content_length > 0)
        append_sprintf_d_string(text, "Content-Length: %u\r\n", request->content_length);
    fast_strcat_d_string(text, "\r\n");
    // Copied by length, so a body holding zero bytes goes out complete.
    if (request->content_length > 0)
        memcat_d_string(text, get_buff_d_string(request->content), request->content_length);
}

// The text of the last build_request_http. Setters called since then do not show in it, and it is
// empty after a clear.
const char *get_request_string_request_http(const request_http *request)
{
    return get_buff_d_string(request->request_text);
}

// Use this length rather than strlen when sending, because the body may contain zero bytes.
uint64_t get_request_string_len_request_http(const request_http *request)
{
    return last_c_d_string(request->request_text);
}

const char *to_string_request_http(request_http *request, d_string *out)
{
    build_request_http(request);
    memcpy_d_string(out, get_buff_d_string(request->request_text), last_c_d_string(request->request_text));
    return get_buff_d_string(out);
}

const char *to_display_string_request_http(request_http *request, d_string *out)
{
    // Building first puts the Host field among the headers and gives the request line to copy. The
    // fields are then written anew with secret values masked, and the body is left out.
    build_request_http(request);
    const char *text = get_buff_d_string(request->request_text);
    const char *end_of_line = strstr(text, "\r\n");
    // The 2 keeps the CR LF of the request line. If the method was out of range there is no line
    // end, and the first part is empty.
    std::string shown(text, end_of_line != nullptr ? static_cast<size_t>(end_of_line - text) + 2 : 0);
    append_fields_for_display(shown, request->headers);
    if (has_body_method(request->method) && request->content_length > 0)
        shown += "Content-Length: " + std::to_string(request->content_length) + "\r\n";
    shown += "\r\n";
    memcpy_d_string(out, shown.data(), shown.size());
    return get_buff_d_string(out);
}

void add_cgi_param_request_http(request_http *request, const char *key, const char *value)
{
    if (pup_failed(request != nullptr, "request != NULL", kModule, __LINE__, __func__) ||
        pup_failed(key != nullptr, "key != NULL", kModule, __LINE__, __func__))
        return;
    std::string path = get_uri_url_http(request->url);
    // Adding k=v to "/a" gives "/a?k=v"; adding j=w after that gives "/a?k=v&j=w". A null value
    // adds the key alone, without an equals sign.
    path += strchr(path.c_str(), '?') != nullptr ? "&" : "?";
    d_string *escaped = init_d_string(64);
    if (escaped == nullptr)
        return;
    // One scratch string serves both the key and the value, which works because the escaped key is
    // copied into path before the string is used again.
    path += cgi_escape_param(escaped, key);
    if (value != nullptr) {
        path += "=";
        path += cgi_escape_param(escaped, value);
    }
    free_d_string(escaped);
    set_uri_url_http(request->url, path.c_str());
    // The uri is given the raw key and value while the url received the escaped text. Both are
    // updated so that the two forms keep describing the same address.
    set_query_param_qvuri(request->uri, key, value != nullptr ? value : "");
}

int parse_content_length_http(const char *text, uint64_t *length)
{
    if (text == nullptr)
        return 0;
    while (*text == ' ' || *text == '\t')
        text++;
    // A digit must come first, so an empty text, "-1" and "+5" are all refused.
    if (*text < '0' || *text > '9')
        return 0;
    uint64_t value = 0;
    for (; *text >= '0' && *text <= '9'; text++) {
        const uint64_t digit = static_cast<uint64_t>(*text - '0');
        // Checks before multiplying, so the value cannot wrap. With 1844674407370955161 read so
        // far, a next digit of 5 gives exactly UINT64_MAX and passes, while 6 lowers the bound to
        // 1844674407370955160 and is refused.
        if (value > (UINT64_MAX - digit) / 10)
            return 0;
        value = value * 10 + digit;
    }
    while (*text == ' ' || *text == '\t')
        text++;
    // Only blanks may follow the digits: "12 " is 12, while "12abc" and "12, 12" are refused. The
    // caller's length is written only on success.
    if (*text != '\0')
        return 0;
    *length = value;
    return 1;
}

// ---------------------------------------------------------------- server-side reading
int read_request_request_http(request_http *request, int socket)
{
    return request != nullptr ? read_request(request, nullptr, socket) : 0;
}

int read_from_file_request_http(request_http *request, FILE *stream)
{
    if (request == nullptr)
        return 0;
    // Handled here because read_request takes a null stream to mean the socket. The request is
    // still cleared, as it would be by a real read.
    if (stream == nullptr) {
        clear_request_http(request);
        return 0;
    }
    return read_request(request, stream, -1);
}

// ---------------------------------------------------------------- response
response_http *init_response_http()
{
    auto *response = static_cast<response_http *>(qv_alloc0(sizeof(response_http)));
    if (response == nullptr)
        return nullptr;
    response->headers = init_headers_http();
    response->content = init_d_string(kResponseBodySize);
    response->scratch = init_d_string(kRequestTextSize);
    if (response->headers == nullptr || response->content == nullptr || response->scratch == nullptr) {
        free_response_http(response);
        return nullptr;
    }
    response->code = 200;
    return response;
}

void free_response_http(response_http *response)
{
    if (response == nullptr)
        return;
    free_headers_http(response->headers);
    free_d_string(response->content);
    free_d_string(response->scratch);
    qv_free(response);
}

// The cookie handler and its data are not touched, so they stay registered when the response is
// used again.
void clear_response_http(response_http *response)
{
    if (response == nullptr)
        return;
    response->code = 200;
    clear_headers_http(response->headers);
    response->content_length = 0;
    if (response->content->capacity > kKeptBodyCapacity) {
        // Give a big body back; keep the old string when no fresh one can be had.
        if (d_string *fresh = init_d_string(kFreshBodyCapacity - 1); fresh != nullptr) {
            // The old string is freed only after the new one exists, so content is never left
            // null.
            free_d_string(response->content);
            response->content = fresh;
        }
    }
    clear_d_string(response->content);
    clear_d_string(response->scratch);
}

void set_code_response_http(response_http *response, int32_t code)
{
    response->code = code;
}

int32_t get_code_response_http(const response_http *response)
{
    return response->code;
}

headers_http *get_headers_response_http(const response_http *response)
{
    return response->headers;
}

// A borrowed pointer: clear_response_http may replace a large body string, so fetch it again after
// a clear.
d_string *get_content_response_http(const response_http *response)
{
    return response->content;
}

d_string *get_temp_string_response_http(const response_http *response)
{
    return response->scratch;
}

// Records a number only. It is independent of the bytes in content, and nothing here updates it
// when that string changes.
void set_content_length_response_http(response_http *response, uint64_t length)
{
    response->content_length = length;
}

uint64_t get_content_length_response_http(const response_http *response)
{
    return response->content_length;
}

const char *get_content_and_length_response_http(const response_http *response, uint64_t *length)
{
    // The length is the recorded one, and a caller that wants only the text may pass null.
    if (length != nullptr)
        *length = response->content_length;
    return get_buff_d_string(response->content);
}

void set_cookie_handler_response_http(response_http *response, cookie_handler_http handler, void *data)
{
    response->cookie_handler = handler;
    response->cookie_data = data;
}

int has_cookie_handler_response_http(const response_http *response)
{
    return response != nullptr && response->cookie_handler != nullptr ? 1 : 0;
}

int set_cookie_response_http(response_http *response, url_http *url, const char *value)
{
    // Gives 0 when no handler is set or the response is null; otherwise the result is the
    // handler's own.
    if (!has_cookie_handler_response_http(response))
        return 0;
    return response->cookie_handler(url, value, response->cookie_data);
}

uint64_t to_string_response_http(response_http *response, d_string *out)
{
    sprintf_d_string(out, "HTTP/1.0 %s\r\n", to_short_desc_http_response_code(response->code));
    char length[24];
    // The largest 64-bit value has 20 digits, so 24 bytes hold it and its terminator.
    snprintf(length, sizeof length, "%llu", static_cast<unsigned long long>(response->content_length));
    add_headers_http(response->headers, "Content-Length", length);
    print_headers_http(response->headers, out);
    fast_strcat_d_string(out, "\r\n");
    // Measured before the body is appended, so that head plus body is the size of the whole text.
    const uint64_t head = last_c_d_string(out);
    // Never past the bytes the body holds, whatever length was recorded.
    const uint64_t body = response->content_length < last_c_d_string(response->content)
                              ? response->content_length
                              : last_c_d_string(response->content);
    memcat_d_string(out, get_buff_d_string(response->content), body);
    return head + body;
}

const char *to_display_string_response_http(const response_http *response, d_string *out)
{
    // Unlike to_string_response_http this adds nothing to the headers: Content-Length shows only
    // if it is already among them. The body is left out and secret values are masked.
    std::string shown = std::string("HTTP/1.0 ") + to_short_desc_http_response_code(response->code) + "\r\n";
    append_fields_for_display(shown, response->headers);
    shown += "\r\n";
    memcpy_d_string(out, shown.data(), shown.size());
    return get_buff_d_string(out);
}

// ---------------------------------------------------------------- line-form records
http_request *init_http_request()
{
    return init_line_form<http_request>();
}

http_response *init_http_response()
{
    return init_line_form<http_response>();
}

void clear_http_request(http_request *record)
{
    clear_line_form(record);
}

void clear_http_response(http_response *record)
{
    clear_line_form(record);
}

void free_http_request(http_request *record)
{
    free_line_form(record);
}

void free_http_response(http_response *record)
{
    free_line_form(record);
}

const char *to_string_http_request(d_string *out, const http_request *record)
{
    clear_d_string(out);
    for (int i = 0; i < 3; i++) {
        // The blank goes before every word but the first, so the three words make one start line
        // without a trailing blank.
        if (i > 0)
            d_string_add_char(out, ' ');
        fast_strcat_d_string(out, get_buff_d_string(record->first_line[i]));
    }
    fast_strcat_d_string(out, "\r\n");
    // Only a blank is written between name and value; a colon appears just when the stored name
    // already ends with one.
    for (uint32_t i = 0; i < record->nb_headers; i++)
        append_sprintf_d_string(out, "%s %s\r\n", stored_or_empty(record->names, i), stored_or_empty(record->values, i));
    fast_strcat_d_string(out, "\r\n");
    memcat_d_string(out, get_buff_d_string(record->body), last_c_d_string(record->body));
    return get_buff_d_string(out);
}

void start_http_session(void *, const http_request *record)
{
    d_string *scratch = init_d_string(128);
    if (scratch != nullptr && record != nullptr)
        to_string_http_request(scratch, record);
    free_d_string(scratch);
}
