// qa_client: sends a question-answering request to a remote answering service and fills a
// result from its reply. One record covers four kinds of service, each with its own wire:
//   rux       a query server or QA server: the QASEARCH line, the raw result form back;
//   tis       a question router: GSEARCH / ANSWER_RANGE / DOC_RANGE / ENDQ, its listing back;
//   cgi_http  an HTTP answering service: a GET with CGI parameters, the raw form as body;
//   brosk     a unit-calculation service: the question as an expression, one line back.
// Every connect, write and read is bounded by the client's time-out (microseconds); the
// whole reply shares one budget of that time-out, so a peer that dribbles lines cannot hold
// the caller longer. A value holding CR or LF is never written into a request line: such a
// question gives -1 without a connection. A client belongs to one thread at a time; the
// request and result stay the caller's.
#pragma once

#include <cstdint>

struct d_string;
struct qa_client_request;
struct qa_client_result;

constexpr int32_t T_RUX_QA_CLIENT = 46586789;
constexpr int32_t T_CGI_HTTP_QA_CLIENT = 46586790;
constexpr int32_t T_TIS_QA_CLIENT = 46786789;
constexpr int32_t T_BROSK_QA_CLIENT = 42386789;
constexpr uint32_t QA_CLIENT_DEFAULT_TIMEOUT = 20000000;   // microseconds
// The most reply bytes a client takes in; a longer reply is parsed as far as it came.
constexpr uint64_t QA_CLIENT_MAX_REPLY = 64ull << 20;

struct qa_client {
    int32_t type;   // T_..._QA_CLIENT
    void *data;     // the kind's own data, owned
    void (*free_op)(void *data);
    int (*request_op)(const qa_client_request *request, qa_client_result *result, void *data);
};

// Constructors: null when memory ran out. A null host is the empty text; a null path the
// empty path ("/" is then requested).
qa_client *init_rux_qa_client(const char *host, int32_t port);
qa_client *init_cgi_http_qa_client(const char *host, int32_t port, const char *path);
qa_client *init_tis_qa_client(const char *host, int32_t port);
qa_client *init_brosk_qa_client(const char *host, int32_t port);
void free_qa_client(qa_client *client);   // null passes
int32_t _get_obj_type_qa_client(const qa_client *client);

// Clears the result; 1 for an empty (or null) question without contacting anything; else
// 0 when a result was read, -1 otherwise.
int query_qa_client(qa_client *client, const qa_client_request *request, qa_client_result *result);

// Each changes the client only when it is of the function's kind.
void set_timeout_rux_qa_client(qa_client *client, uint32_t microseconds);
void set_timeout_tis_qa_client(qa_client *client, uint32_t microseconds);
void set_timeout_cgi_http_qa_client(qa_client *client, uint32_t microseconds);
void set_timeout_brosk_qa_client(qa_client *client, uint32_t microseconds);
uint32_t get_timeout_qa_client(const qa_client *client);
// A null value is stored as the empty text.
void add_cgi_param_cgi_http_qa_client(qa_client *client, const char *name, const char *value);

// The kinds' operations, reached through query_qa_client.
int request_rux_qa_client(const qa_client_request *request, qa_client_result *result, void *data);
int request_tis_qa_client(const qa_client_request *request, qa_client_result *result, void *data);
int request_cgi_http_qa_client(const qa_client_request *request, qa_client_result *result, void *data);
int request_brosk_qa_client(const qa_client_request *request, qa_client_result *result, void *data);
void free_rux_qa_client(void *data);
void free_tis_qa_client(void *data);
void free_cgi_http_qa_client(void *data);
void free_brosk_qa_client(void *data);

// The brosk wire, both halves: the question as the service's expression line (words split
// at blanks and tabs, "in" and "to" as "->", "per" as "/", joined by blanks, ending in LF),
// and the one-answer raw result made of a reply line. out is replaced.
void get_brosk_expression_qa_client(const char *question, d_string *out);
void get_brosk_raw_result_qa_client(const char *reply_line, d_string *out);
