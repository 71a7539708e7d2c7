// rux_authenticator: decides which of a result's virtual documents the user may see by
// asking the authorisation servers over HTTP. Each document's access token goes, grouped
// by the document's authorisation type (the server id, in the result's auth_value), to that
// server's URL in one POST; the server answers one verdict per document.
//
// Request body (integers 4 bytes, big-endian): 0, the access string's length A, its A
// bytes, the document count N, then per document its token length and token bytes, in
// result order. Reply: status 200 and exactly 4 × N bytes, one word per document; only the
// word 1 allows. Anything else refuses the whole group.
//
// The access string is the user's secret: it is never logged, and where a URL ending in
// '*' takes it, it is percent-encoded. The authenticator is read-only while queries run
// and shared by every worker; each call writes only its own query's constraint.
#pragma once

#include <cstdint>

struct d_string;
struct d_strings;
struct rux_auth_constraint;
struct rux_result;

// One POST of an authorisation request: the HTTP status, or 0 when no complete reply came;
// the reply body into reply. The plain transport is our own HTTP client; a host kernel's
// HTTP extension plugs in here.
using rux_auth_transport_fn = int32_t (*)(void *data, const char *url, const char *proxy, int32_t timeout,
                                          const char *body, uint32_t length, d_string *reply);

constexpr uint32_t RUX_AUTH_MAX_SERVER_ID = 65535;   // the URL table is indexed by id

struct rux_authenticator {
    int32_t timeout;            // seconds, per exchange
    d_strings *urls;            // URL of server id k at k; absent reads as ""
    d_string *proxy;            // http URL of a proxy; empty: direct
    int32_t public_type0;       // documents of type 0 are public only when set
    rux_auth_transport_fn transport;
    void *transport_data;
};

// Life cycle. init: time-out 0, no URLs, no proxy, type 0 not public, the plain transport;
// null when memory ran out. free takes null.
rux_authenticator *init_rux_authenticator();
void free_rux_authenticator(rux_authenticator *authenticator);
void clear_rux_authenticator(rux_authenticator *authenticator);   // no URLs, no proxy

// Server table "ID URL ID URL ..." separated by single spaces (one trailing space allowed).
// Null for anything else: no pair at all, an id that is not decimal digits up to
// RUX_AUTH_MAX_SERVER_ID, an empty URL or one holding a control byte. A later pair with
// the same id replaces the earlier URL.
rux_authenticator *from_string_rux_authenticator(const char *spec);

// Host kernel options; the plain transport has none: 1 and nothing done.
int add_param_rux_authenticator(rux_authenticator *authenticator, const char *name, const char *value);
// 1, or 0 when memory ran out.
int set_proxy_rux_authenticator(rux_authenticator *authenticator, const char *proxy);
void set_timeout_rux_authenticator(rux_authenticator *authenticator, int32_t seconds);
// Documents of authorisation type 0 allowed without asking any server.
void set_public_type0_rux_authenticator(rux_authenticator *authenticator, int32_t on);
void set_transport_rux_authenticator(rux_authenticator *authenticator, rux_auth_transport_fn transport, void *data);

// Clears the constraint, asks every server about its documents of the result, records one
// decision per document (1 allowed) and marks the decisions valid even when servers failed,
// so that their documents stay hidden. The number of documents allowed. A negative
// authorisation type is garbled: its documents are refused unasked.
uint32_t authenticate_rux_authenticator(rux_authenticator *authenticator, rux_auth_constraint *auth,
                                        const char *user, rux_result *result);

// Building blocks, exposed for the exchange's own checks.
// The request body of one group into body: 1, or 0 when memory ran out.
int build_request_rux_authenticator(d_string *body, const char *user, uint32_t nb_docs, const char *tokens,
                                    uint64_t tokens_length);
// The URL of a server with a trailing '*' replaced by the percent-encoded user: 1, or 0
// when memory ran out.
int build_url_rux_authenticator(d_string *out, const char *url, const char *user);
// Reads a reply of group `group` into the constraint's decisions: the number allowed; 0
// unless the reply is exactly 4 bytes per document of a non-empty group.
uint32_t read_reply_rux_authenticator(rux_auth_constraint *auth, uint32_t group, const char *reply,
                                      uint64_t length);
