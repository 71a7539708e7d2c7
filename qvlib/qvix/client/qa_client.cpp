// QA clients: one record, four wire forms, every wait bounded by the client's time-out.
#include "qvix/client/qa_client.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "qvhttp/request.h"
#include "qvhttp/transfer.h"
#include "qvix/client/qa_client_request.h"
#include "qvix/client/qa_client_result.h"
#include "qvix/client/qa_tis_reply.h"
#include "qvix/client/rux_client_handle.h"
#include "qvskt/skt.h"
#include "qvstd/d_string.h"

namespace {

// The rux, tis and brosk kinds.
struct socket_kind {
    std::string host;
    int32_t port = 0;
    uint32_t timeout = QA_CLIENT_DEFAULT_TIMEOUT;
};

struct cgi_http_kind {
    std::string host;
    int32_t port = 0;
    std::string path;
    std::vector<std::string> names;
    std::vector<std::string> values;
    uint32_t timeout = QA_CLIENT_DEFAULT_TIMEOUT;
};

bool has_line_end(const std::string &text) { return text.find_first_of("\r\n") != std::string::npos; }
bool has_line_end(const char *text) { return text != nullptr && strpbrk(text, "\r\n") != nullptr; }

// The whole reply shares one budget: a fresh wait per line would let a peer sending a
// line just inside each time-out hold the caller without end.
class reply_clock {
  public:
    explicit reply_clock(uint32_t timeout)
        : end_(std::chrono::steady_clock::now() + std::chrono::microseconds(timeout))
    {
    }
    // What is left, or 0 once the budget is spent (0 then polls once).
    uint32_t left() const
    {
        const auto rest = std::chrono::duration_cast<std::chrono::microseconds>(end_ - std::chrono::steady_clock::now());
        return rest.count() > 0 ? static_cast<uint32_t>(rest.count()) : 0;
    }
    bool spent() const { return left() == 0; }

  private:
    std::chrono::steady_clock::time_point end_;
};

// Reply lines from a socket the client owns alone, so reading ahead of a line is safe.
// Every wait takes what is left of the reply's budget, and the reply stops at its cap.
class reply_reader {
  public:
    reply_reader(int socket, uint32_t timeout) : socket_(socket), clock_(timeout) {}
    // One line without its LF: false when nothing more came (error, end, time-out, cap);
    // a last line cut short is still given.
    bool next_line(std::string *line)
    {
        line->clear();
        for (;;) {
            // Only the bytes that came since the last look are searched: rescanning a long
            // line from its start on every read would cost its length squared.
            const size_t lf = buffer_.find('\n', std::max(pos_, scanned_));
            if (lf != std::string::npos) {
                line->assign(buffer_, pos_, lf - pos_);
                pos_ = lf + 1;
                return true;
            }
            scanned_ = buffer_.size();
            if (!fill()) {
                if (pos_ >= buffer_.size())
                    return false;
                line->assign(buffer_, pos_, std::string::npos);
                pos_ = buffer_.size();
                return true;
            }
        }
    }

  private:
    bool fill()
    {
        if (ended_ || taken_ >= QA_CLIENT_MAX_REPLY)
            return false;
        uint32_t budget = clock_.left();
        if (budget == 0 || skt_wait(socket_, SKT_READABLE, &budget) != 1) {
            ended_ = true;
            return false;
        }
        buffer_.erase(0, pos_);
        scanned_ -= std::min(scanned_, pos_);
        pos_ = 0;
        const size_t held = buffer_.size();
        buffer_.resize(held + CHUNK);
        const int64_t n = skt_read_some(socket_, &buffer_[held], CHUNK);
        buffer_.resize(held + static_cast<size_t>(n > 0 ? n : 0));
        if (n <= 0) {
            ended_ = true;
            return false;
        }
        taken_ += static_cast<uint64_t>(n);
        return true;
    }

    static constexpr size_t CHUNK = 65536;
    int socket_;
    reply_clock clock_;
    std::string buffer_;
    size_t pos_ = 0;
    size_t scanned_ = 0;   // buffer_ up to here holds no LF past pos_
    uint64_t taken_ = 0;
    bool ended_ = false;
};

// Lines until a read fails, each followed by a newline.
void read_whole_reply(int socket, uint32_t timeout, std::string *reply)
{
    reply_reader reader(socket, timeout);
    std::string line;
    while (reader.next_line(&line)) {
        *reply += line;
        reply->push_back('\n');
    }
}

int open_connection(const socket_kind *kind)
{
    const int socket = skt_open_with_timeout(kind->host.c_str(), kind->port, kind->timeout);
    if (socket < 0)
        return -1;
    if (skt_is_connected(socket) == 0) {
        skt_close(socket);
        return -1;
    }
    return socket;
}

// One budget for the whole request: a single readiness wait before a blocking write would
// let a peer that accepts and never reads hold the caller once the socket buffers fill.
bool send_text(int socket, const std::string &text, uint32_t timeout)
{
    return write_bounded_rux_client_handle(socket, text.data(), text.size(), timeout);
}

qa_client *make_client(int32_t type, void *data, void (*free_op)(void *),
                       int (*request_op)(const qa_client_request *, qa_client_result *, void *))
{
    if (data == nullptr)
        return nullptr;
    auto *client = new (std::nothrow) qa_client{type, data, free_op, request_op};
    if (client == nullptr)
        free_op(data);
    return client;
}

socket_kind *new_socket_kind(const char *host, int32_t port)
{
    auto *kind = new (std::nothrow) socket_kind;
    if (kind != nullptr) {
        kind->host = host == nullptr ? "" : host;
        kind->port = port;
    }
    return kind;
}

void set_socket_timeout(qa_client *client, int32_t type, uint32_t microseconds)
{
    if (client != nullptr && client->type == type)
        static_cast<socket_kind *>(client->data)->timeout = microseconds;
}

// The HTTP layer counts whole seconds; a fraction rounds up so a short time-out never
// becomes "unset" (its default of 15 s).
int32_t http_seconds(uint32_t microseconds)
{
    const uint32_t seconds = microseconds / 1000000 + (microseconds % 1000000 != 0 ? 1 : 0);
    return seconds == 0 ? 1 : static_cast<int32_t>(seconds);
}

std::string format_unsigned(uint32_t value)
{
    char text[16];
    snprintf(text, sizeof text, "%u", value);
    return text;
}

}  // namespace

// ---------------------------------------------------------------- life cycle
qa_client *init_rux_qa_client(const char *host, int32_t port)
{
    return make_client(T_RUX_QA_CLIENT, new_socket_kind(host, port), free_rux_qa_client, request_rux_qa_client);
}

qa_client *init_tis_qa_client(const char *host, int32_t port)
{
    return make_client(T_TIS_QA_CLIENT, new_socket_kind(host, port), free_tis_qa_client, request_tis_qa_client);
}

qa_client *init_brosk_qa_client(const char *host, int32_t port)
{
    return make_client(T_BROSK_QA_CLIENT, new_socket_kind(host, port), free_brosk_qa_client,
                       request_brosk_qa_client);
}

qa_client *init_cgi_http_qa_client(const char *host, int32_t port, const char *path)
{
    auto *kind = new (std::nothrow) cgi_http_kind;
    if (kind != nullptr) {
        kind->host = host == nullptr ? "" : host;
        kind->port = port;
        kind->path = path == nullptr ? "" : path;
    }
    return make_client(T_CGI_HTTP_QA_CLIENT, kind, free_cgi_http_qa_client, request_cgi_http_qa_client);
}

void free_qa_client(qa_client *client)
{
    if (client == nullptr)
        return;
    if (client->free_op != nullptr)
        client->free_op(client->data);
    delete client;
}

void free_rux_qa_client(void *data) { delete static_cast<socket_kind *>(data); }
void free_tis_qa_client(void *data) { delete static_cast<socket_kind *>(data); }
void free_brosk_qa_client(void *data) { delete static_cast<socket_kind *>(data); }
void free_cgi_http_qa_client(void *data) { delete static_cast<cgi_http_kind *>(data); }

int32_t _get_obj_type_qa_client(const qa_client *client) { return client == nullptr ? 0 : client->type; }

// ---------------------------------------------------------------- settings
void set_timeout_rux_qa_client(qa_client *client, uint32_t microseconds)
{
    set_socket_timeout(client, T_RUX_QA_CLIENT, microseconds);
}
void set_timeout_tis_qa_client(qa_client *client, uint32_t microseconds)
{
    set_socket_timeout(client, T_TIS_QA_CLIENT, microseconds);
}
void set_timeout_brosk_qa_client(qa_client *client, uint32_t microseconds)
{
    set_socket_timeout(client, T_BROSK_QA_CLIENT, microseconds);
}
void set_timeout_cgi_http_qa_client(qa_client *client, uint32_t microseconds)
{
    if (client != nullptr && client->type == T_CGI_HTTP_QA_CLIENT)
        static_cast<cgi_http_kind *>(client->data)->timeout = microseconds;
}

uint32_t get_timeout_qa_client(const qa_client *client)
{
    if (client == nullptr)
        return 0;
    if (client->type == T_CGI_HTTP_QA_CLIENT)
        return static_cast<const cgi_http_kind *>(client->data)->timeout;
    return static_cast<const socket_kind *>(client->data)->timeout;
}

void add_cgi_param_cgi_http_qa_client(qa_client *client, const char *name, const char *value)
{
    if (client == nullptr || client->type != T_CGI_HTTP_QA_CLIENT || name == nullptr)
        return;
    auto *kind = static_cast<cgi_http_kind *>(client->data);
    kind->names.emplace_back(name);
    kind->values.emplace_back(value == nullptr ? "" : value);
}

// ---------------------------------------------------------------- querying
int query_qa_client(qa_client *client, const qa_client_request *request, qa_client_result *result)
{
    if (result != nullptr)
        clear_qa_client_result(result);
    const char *question = request == nullptr ? nullptr : get_question_qa_client_request(request);
    if (question == nullptr || question[0] == '\0')
        return 1;
    if (client == nullptr || client->request_op == nullptr || result == nullptr || has_line_end(question))
        return -1;
    return client->request_op(request, result, client->data);
}

int request_rux_qa_client(const qa_client_request *request, qa_client_result *result, void *data)
{
    const auto *kind = static_cast<const socket_kind *>(data);
    d_string *line = init_d_string(256);
    if (line == nullptr)
        return -1;
    const bool rendered = get_raw_qa_client_request(request, line) == 1;
    const std::string text(get_buff_d_string(line), last_c_d_string(line));
    free_d_string(line);
    if (!rendered)
        return -1;
    const int socket = open_connection(kind);
    if (socket < 0)
        return -1;
    std::string reply;
    if (send_text(socket, text, kind->timeout))
        read_whole_reply(socket, kind->timeout, &reply);
    skt_close(socket);
    return parse_qa_client_result(result, reply.c_str());
}

int request_tis_qa_client(const qa_client_request *request, qa_client_result *result, void *data)
{
    const auto *kind = static_cast<const socket_kind *>(data);
    uint32_t from_a = 0, to_a = 0, from_d = 0, to_d = 0;
    get_answer_range_qa_client_request(request, &from_a, &to_a);
    get_doc_range_qa_client_request(request, &from_d, &to_d);
    std::string text = "GSEARCH:";
    text += get_question_qa_client_request(request);
    text += "\nANSWER_RANGE:" + format_unsigned(from_a) + "-" + format_unsigned(to_a);
    text += "\nDOC_RANGE:" + format_unsigned(from_d) + "-" + format_unsigned(to_d) + "\nENDQ\n";
    const int socket = open_connection(kind);
    if (socket < 0)
        return -1;
    qa_tis_reply reply;
    if (send_text(socket, text, kind->timeout)) {
        reply_reader reader(socket, kind->timeout);
        std::string line;
        while (reader.next_line(&line))
            if (add_line_qa_tis_reply(&reply, line.c_str()) == 1)
                break;
    }
    skt_close(socket);
    return fill_result_qa_tis_reply(&reply, result);
}

int request_cgi_http_qa_client(const qa_client_request *request, qa_client_result *result, void *data)
{
    const auto *kind = static_cast<const cgi_http_kind *>(data);
    // The host and path go into the request line as they are: a line end there would
    // smuggle a second request or header.
    if (has_line_end(kind->host) || has_line_end(kind->path))
        return -1;
    const std::string url = "http://" + kind->host + (kind->path.empty() ? "/" : kind->path);
    request_http *http = init_request_http();
    response_http *response = http == nullptr ? nullptr : init_response_http();
    int status = -1;
    if (response != nullptr && set_url_request_http(http, url.c_str()) == 1) {
        set_method_request_http(http, HTTP_GET);
        set_timeout_request_http(http, http_seconds(kind->timeout));
        uint32_t from_a = 0, to_a = 0, from_d = 0, to_d = 0;
        get_answer_range_qa_client_request(request, &from_a, &to_a);
        get_doc_range_qa_client_request(request, &from_d, &to_d);
        add_cgi_param_request_http(http, "from_a", format_unsigned(from_a).c_str());
        add_cgi_param_request_http(http, "to_a", format_unsigned(to_a).c_str());
        add_cgi_param_request_http(http, "from_d", format_unsigned(from_d).c_str());
        add_cgi_param_request_http(http, "to_d", format_unsigned(to_d).c_str());
        const uint32_t nb_fields = get_number_of_fields_qa_client_request(request);
        for (uint32_t n = 0; n < nb_fields; n++)
            add_cgi_param_request_http(http, "field", get_field_qa_client_request(request, n));
        add_cgi_param_request_http(http, "query", get_question_qa_client_request(request));
        for (size_t n = 0; n < kind->names.size(); n++)
            add_cgi_param_request_http(http, kind->names[n].c_str(), kind->values[n].c_str());
        set_max_body_request_http(http, QA_CLIENT_MAX_REPLY);
        if (http_http(http, response) == 200)
            status = parse_qa_client_result(result, get_buff_d_string(get_content_response_http(response)));
    }
    free_response_http(response);
    free_request_http(http);
    return status;
}

int request_brosk_qa_client(const qa_client_request *request, qa_client_result *result, void *data)
{
    const auto *kind = static_cast<const socket_kind *>(data);
    const int socket = open_connection(kind);
    if (socket < 0)
        return -1;
    d_string *line = init_d_string(256);
    int status = -1;
    if (line != nullptr) {
        get_brosk_expression_qa_client(get_question_qa_client_request(request), line);
        const std::string expression(get_buff_d_string(line), last_c_d_string(line));
        reply_reader reader(socket, kind->timeout);
        std::string reply;
        if (send_text(socket, expression, kind->timeout) && reader.next_line(&reply) &&
            reply.find_first_not_of(" \t\r\n\f\v") != std::string::npos) {
            get_brosk_raw_result_qa_client(reply.c_str(), line);
            status = parse_qa_client_result(result, get_buff_d_string(line));
        }
        free_d_string(line);
    }
    skt_close(socket);
    return status;
}

// ---------------------------------------------------------------- brosk wire
void get_brosk_expression_qa_client(const char *question, d_string *out)
{
    std::string line;
    const char *at = question == nullptr ? "" : question;
    while (*at != '\0') {
        at += strspn(at, " \t");
        const size_t n = strcspn(at, " \t");
        if (n == 0)
            break;
        const std::string word(at, n);
        at += n;
        if (!line.empty())
            line.push_back(' ');
        line += word == "in" || word == "to" ? "->" : word == "per" ? "/" : word;
    }
    line.push_back('\n');
    memcpy_d_string(out, line.data(), line.size());
}

void get_brosk_raw_result_qa_client(const char *reply_line, d_string *out)
{
    std::string text = "NB_ANSWERS 1 1\nANSWER 1\nANS=";
    text += reply_line == nullptr ? "" : reply_line;
    text += "\nREL=5\nNB_DOCS 1 1\nDOC 0\nDOC_ID=1\nDOC_REL=5\nCONTEXT=\nEND_DOC\nEND_ANSWER\n";
    memcpy_d_string(out, text.data(), text.size());
}
