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
// Two editions share the exchange and differ only in how one POST travels: the host
// kernel's HTTP extension ("vxhttp", booted through qvhost/vxboot.h; init_ and
// from_string_) or our own HTTP client (the _plain_ constructors). The access string is
// the user's secret: it is never logged, and where a URL ending in '*' takes it, it is
// percent-encoded. The authenticator is read-only while queries run and shared by every
// worker; each call writes only its own query's constraint.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qvhost/vxkernel.h"

struct d_string;
struct d_strings;
struct rux_auth_constraint;
struct rux_result;

// One POST of an authorisation request: the HTTP status, 0 when the server could not be
// reached or gave no complete reply, RUX_AUTH_NOT_SENT when the request could not even be
// put into the transport's form; the reply body into reply.
using rux_auth_transport_fn = int32_t (*)(void *data, const char *url, const char *proxy, int32_t timeout,
                                          const char *body, uint32_t length, d_string *reply);

constexpr uint32_t RUX_AUTH_MAX_SERVER_ID = 65535;   // the URL table is indexed by id
constexpr int32_t RUX_AUTH_NOT_SENT = -1;            // a transport's "nothing was sent"

// The error texts of a kernel edition that cannot be made.
extern const char RUX_AUTH_NO_KERNEL[];        // "Unable to load vx"
extern const char RUX_AUTH_NO_HTTP[];          // "Unable to load vxhttp extension"
extern const char RUX_AUTH_NO_TLS[];           // "Unable to load vxessl extension"
extern const char RUX_AUTH_NO_TRANSCODER[];    // "Unable to create a transcode pipeline ..."

struct rux_authenticator {
    int32_t timeout;            // seconds, per exchange
    d_strings *urls;            // URL of server id k at k; absent reads as ""
    d_string *proxy;            // http URL of a proxy; empty: direct
    int32_t public_type0;       // documents of type 0 are public only when set
    rux_auth_transport_fn transport;
    void *transport_data;
    vx_kernel *kernel;          // the kernel edition's; null in the plain one
    vx_extension *http;         // the kernel's "vxhttp"
    vx_pipeline *transcoder;    // byte strings to VXChar
};

// Life cycle. Both editions start with time-out 0, no URLs, no proxy and type 0 not public.
// init_ boots the host kernel (the boot loader's places: VXMK, VXPATH, the built-in install
// list), loads "vxhttp" and "vxessl" and makes the transcoder; a failure raises an error
// (code 0) with one of the RUX_AUTH_NO_ texts, the loader's own reason going to the error
// log first, and gives null when the handler returns. init_plain_ uses our own HTTP client
// and boots nothing; null only when memory ran out. free takes null and destroys the
// transcoder, the extension and the kernel of the kernel edition.
rux_authenticator *init_rux_authenticator();
rux_authenticator *init_plain_rux_authenticator();
// Moves a plain authenticator to the kernel edition, as init_ does: 1, or 0 after the
// raised error with the authenticator left plain.
int boot_rux_authenticator(rux_authenticator *authenticator);
void free_rux_authenticator(rux_authenticator *authenticator);
void clear_rux_authenticator(rux_authenticator *authenticator);   // no URLs, no proxy

// Server table "ID URL ID URL ..." separated by single spaces (one trailing space allowed).
// Null for anything else: no pair at all, an id that is not decimal digits up to
// RUX_AUTH_MAX_SERVER_ID, an empty URL or one holding a control byte. A later pair with
// the same id replaces the earlier URL. from_string_ gives the kernel edition (the table
// is read first: a malformed one boots nothing), from_string_plain_ the plain one.
rux_authenticator *from_string_rux_authenticator(const char *spec);
rux_authenticator *from_string_plain_rux_authenticator(const char *spec);

// Defines and sets a kernel parameter (both texts converted to VXChar): 1 when the kernel
// took it, else 0. The plain edition has no parameters: 1 and nothing done.
int add_param_rux_authenticator(rux_authenticator *authenticator, const char *name, const char *value);
// 1, or 0 when memory ran out.
int set_proxy_rux_authenticator(rux_authenticator *authenticator, const char *proxy);
void set_timeout_rux_authenticator(rux_authenticator *authenticator, int32_t seconds);
// Documents of authorisation type 0 allowed without asking any server.
void set_public_type0_rux_authenticator(rux_authenticator *authenticator, int32_t on);
// Replaces the transport; null restores the edition's own.
void set_transport_rux_authenticator(rux_authenticator *authenticator, rux_auth_transport_fn transport, void *data);

// Clears the constraint, asks every server about its documents of the result, records one
// decision per document (1 allowed) and marks the decisions valid even when servers failed,
// so that their documents stay hidden. The number of documents allowed. A document of type
// RUX_AUTH_TYPE_NOT_STORED (an index that keeps no types) goes to the only configured server
// and is refused unasked when several are configured; any other negative type is garbled
// and refused unasked. Errors to the error log: "Unable to connect auth server\n" and "Fail
// to authenticate, auth server return %d\n".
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

// Host callbacks of the kernel edition's POST. The writer hands out the whole body on its
// first call and VX_STATUS_END_OF_DATA (no data, length 0) on every later one; the reader
// appends each piece to reply. Both return VX_OK, the reader VX_STATUS_NO_MEMORY when the
// reply cannot grow.
struct rux_auth_body_writer {
    vx_body_writer ops;         // vxhttp_write_request_body_callback
    const char *body;
    uint32_t length;
    int32_t done;               // 1 once the body was handed out
};
struct rux_auth_body_reader {
    vx_body_reader ops;         // vxhttp_read_response_body_callback
    d_string *reply;
};
vx_status vxhttp_write_request_body_callback(vx_body_writer *writer, const void **data, size_t *length);
vx_status vxhttp_read_response_body_callback(vx_body_reader *reader, const void *data, size_t length);
