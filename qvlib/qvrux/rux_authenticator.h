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
// The exchange is one for both programs; how one POST travels is its transport's. This
// module holds ours, over our own HTTP client (_rux and embedding callers; no TLS, so an
// https server counts as unreachable); rux_authenticator_kernel.h holds the host kernel's
// (_rux_mox). The access string is the user's secret: it is never logged, and where a URL
// ending in '*' takes it, it is percent-encoded. The authenticator is read-only while
// queries run and shared by every worker; each call writes only its own query's constraint.
#pragma once

#include <cstddef>
#include <cstdint>

struct d_string;
struct d_strings;
struct rux_auth_constraint;
struct rux_authenticator;
struct rux_result;

constexpr uint32_t RUX_AUTH_MAX_SERVER_ID = 65535;   // the URL table is indexed by id
constexpr int32_t RUX_AUTH_NOT_SENT = -1;            // a transport's "nothing was sent"

// How the POSTs of one edition travel and how their failures read in the error log. One
// static row per transport; the authenticator points at it.
struct rux_auth_transport {
    // One POST of the body to url, with the authenticator's proxy and time-out; the reply
    // body into reply. The HTTP status, 0 when no complete reply came, RUX_AUTH_NOT_SENT
    // when the request could not be put into the transport's form (nothing is logged).
    int32_t (*post)(const rux_authenticator *authenticator, const char *url, const char *body, uint32_t length,
                    d_string *reply) = nullptr;
    // Writes the error-log line of a failed POST: status 0 (no reply), or a status not 200.
    void (*report)(int32_t status) = nullptr;
    // Takes one parameter: 1 when taken, else 0. Empty: the transport has none (1).
    int (*addParam)(rux_authenticator *authenticator, const char *name, const char *value) = nullptr;
    // Releases the transport's state (object) and goes back to ours. Empty: it holds none.
    void (*release)(rux_authenticator *authenticator) = nullptr;
};

struct rux_authenticator {
    int32_t timeout;                        // seconds, per exchange
    d_strings *urls;                        // URL of server id k at k; absent reads as ""
    d_string *proxy;                        // http URL of a proxy; empty: direct
    int32_t public_type0;                   // documents of type 0 are public only when set
    const rux_auth_transport *transport;    // ours until an edition installs its own
    void *object;                           // the transport's state; null for ours
};

// Our own transport: POSTs through http_transfer without TLS. Its lines: "Fail to
// authenticate, unable to connect authorization server\n" and "Fail to authenticate,
// authorization server return %d\n".
extern const rux_auth_transport RUX_AUTH_HTTP_TRANSPORT;

// Life cycle. init_plain_ gives time-out 0, no URLs, no proxy, type 0 not public and our
// own transport; null only when memory ran out. free takes null and releases what an
// installed transport holds.
rux_authenticator *init_plain_rux_authenticator();
void free_rux_authenticator(rux_authenticator *authenticator);
void clear_rux_authenticator(rux_authenticator *authenticator);   // no URLs, no proxy

// Server table "ID URL ID URL ..." separated by single spaces (one trailing space allowed),
// over our own transport. Null for anything else: no pair at all, an id that is not
// decimal digits up to RUX_AUTH_MAX_SERVER_ID, an empty URL or one holding a control byte.
// A later pair with the same id replaces the earlier URL.
rux_authenticator *from_string_plain_rux_authenticator(const char *servers);

// Hands one parameter to the transport: its answer, 1 when it takes none, 0 for a null
// argument.
int add_param_rux_authenticator(rux_authenticator *authenticator, const char *name, const char *value);
// 1, or 0 when memory ran out.
int set_proxy_rux_authenticator(rux_authenticator *authenticator, const char *proxy);
void set_timeout_rux_authenticator(rux_authenticator *authenticator, int32_t seconds);
// Documents of authorisation type 0 allowed without asking any server.
void set_public_type0_rux_authenticator(rux_authenticator *authenticator, int32_t on);

// Clears the constraint, asks every server about its documents of the result, records one
// decision per document (1 allowed) and marks the decisions valid even when servers failed,
// so that their documents stay hidden. The number of documents allowed. A document of type
// RUX_AUTH_TYPE_NOT_STORED (an index that keeps no types) goes to the only configured server
// and is refused unasked when several are configured; any other negative type is garbled
// and refused unasked. A failed POST writes its transport's line to the error log.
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
