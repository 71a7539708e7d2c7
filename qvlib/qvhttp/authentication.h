// authentication: the HTTP client's answers to authentication challenges. An authenticator
// is made from one WWW-Authenticate or Proxy-Authenticate value, takes a user name and
// password, and turns the challenge into an Authorization value stage by stage: Basic in
// one step, NTLM in two (negotiate, then authenticate), Digest (MD5, MD5-sess) in one. The
// authorization jar keeps completed values for later requests, shared by the manager's
// threads under a reader/writer lock; its origin keys (scheme, host, port and realm) keep a
// credential from being offered to any other origin. Nothing here logs or prints a password.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct d_strings;
struct dt_engine;
struct qvrwlock;
struct qvuri;
struct request_http;

// Kinds.
constexpr int32_t AUTH_KIND_NONE = 0;
constexpr int32_t AUTH_KIND_BASIC = 1;
constexpr int32_t AUTH_KIND_NTLM = 2;
constexpr int32_t AUTH_KIND_DIGEST = 3;
constexpr int32_t AUTH_KIND_NEGOTIATE = 4;

// Stages.
constexpr int32_t AUTH_STAGE_FRESH = 0;          // fresh, or not answerable (Negotiate, other kinds)
constexpr int32_t AUTH_STAGE_READY = 1;          // Basic, NTLM and Digest after classification
constexpr int32_t AUTH_STAGE_ANSWERED = 2;       // Basic or Digest value produced
constexpr int32_t AUTH_STAGE_NEGOTIATED = 3;     // NTLM negotiate message sent, awaiting the challenge
constexpr int32_t AUTH_STAGE_AUTHENTICATED = 4;  // NTLM authenticate message produced (final)

constexpr uint32_t NTLM_CHALLENGE_SIZE = 8;      // bytes of a client or server challenge
constexpr uint32_t DIGEST_CNONCE_DIGITS = 32;    // lower-case hexadecimal digits of a client nonce

struct authenticator {
    d_string *user;        // as set; may carry a domain, as in DOMAIN\user (NTLM)
    d_string *pass;
    d_string *realm;       // from a Basic or Digest challenge, or set_realm_authenticator
    int32_t kind;          // AUTH_KIND_...
    int32_t stage;         // AUTH_STAGE_...
    int32_t method;        // HTTP_GET ...: the method a Digest value is computed over
};

struct authorization_jar {
    d_strings *values;     // the header values
    d_strings *keys;       // the key of each value, at the value's index
    int64_t count;         // entries
    qvrwlock *lock;        // writer-preferring, over the whole jar
};

// Authenticator life cycle. Constructors give null when no memory could be had.
authenticator *init_authenticator();                     // empty strings, kind 0, stage 0, GET
// Classified from the challenge text, compared without regard to case: "Basic..." kind 1
// stage 1 (realm taken from a directly following realm="..."); "Digest..." kind 3 stage 1
// (realm taken from its parameters); "NTLM" alone kind 2 stage 1; "Negotiate" alone kind 4
// stage 0; anything else (null too) kind 0 stage 0.
authenticator *init_from_WWWAuth_header_authenticator(const char *challenge);
void free_authenticator(authenticator *a);                // null passes
void set_credential_authenticator(authenticator *a, const char *user, const char *pass);  // copies; null reads ""
// Borrowed texts, null when empty.
const char *get_user_authenticator(const authenticator *a);
const char *get_pass_authenticator(const authenticator *a);
const char *get_realm_authenticator(const authenticator *a);
void set_realm_authenticator(authenticator *a, const char *realm);
void set_method_authenticator(authenticator *a, int32_t method);   // for Digest; GET unless set
int is_in_first_stage_authenticator(const authenticator *a);       // 1 at stage 0, else 0

// Values. Each empties the output first; 1 when a value was produced into it, 0 otherwise
// (not in the builder's stage, a challenge that does not fit, no randomness). The pool is
// accepted for the callers' sake and may be null.
// Basic, NTLM and Digest by kind (Digest over the authenticator's method and the URI).
int get_authorization_value_authenticator(d_string *out, authenticator *a, const qvuri *uri,
                                          const char *challenge, dt_engine *pool);
// Stage 1 only: "Basic " and the Base64 of user:password; stage becomes 2.
int get_authorization_value_basic_authenticator(d_string *out, authenticator *a, const char *challenge,
                                                dt_engine *pool);
// "NTLM" in stage 1: the negotiate message, stage 3. "NTLM <data>" in stage 3: the
// authenticate message over a fresh client challenge, stage 4; a malformed challenge gives
// no value and still ends at stage 4.
int get_authorization_value_ntlm_authenticator(d_string *out, authenticator *a, const qvuri *uri,
                                               const char *challenge, dt_engine *pool);
// The authenticate message over the given client challenge ("NTLM <data>" in stage 3).
int build_ntlm_authenticate_authenticator(d_string *out, authenticator *a, const char *challenge,
                                          const unsigned char client_challenge[8]);
// Digest over the request's method and URI, with a fresh client nonce; stage 1 only, stage
// becomes 2. Algorithms MD5 (or none) and MD5-sess; any other gives no value.
int get_authorization_value_digest_authenticator(d_string *out, authenticator *a, const request_http *request,
                                                 const char *challenge, dt_engine *pool);
// The same over a method code, a URI and the given client nonce.
int build_digest_value_authenticator(d_string *out, authenticator *a, int32_t method, const qvuri *uri,
                                     const char *challenge, const char *cnonce);
// Fills bytes from the kernel's generator (getrandom). 1, or 0 after raising when it fails.
int fill_random_bytes_authenticator(void *bytes, uint32_t length);

// Jar life cycle.
authorization_jar *init_authorization_jar();              // empty, with its lock; null when no memory
void free_authorization_jar(authorization_jar *jar);      // null passes
// Entries by key, compared without regard to case. add: write lock; replaces the first
// match's value or appends. get: read lock; copies the first match's value, 1, or 0 (also
// for a null key). rm: write lock; removes the first match, later ones move up. 1 or 0.
int add_authorization_jar(authorization_jar *jar, const char *key, const char *value);
int get_authorization_jar(d_string *out, authorization_jar *jar, const char *key);
int rm_authorization_jar(authorization_jar *jar, const char *key);

// Origin keys: "scheme://host:port realm" with the scheme and host in lower case, so a
// value is only found again for the same scheme, host, port and realm. The key's text,
// or null for a URI without a host. The _origin_ forms add and get under that key; a get
// with a null realm takes the first value of the origin whatever its realm.
const char *make_origin_key_authorization_jar(d_string *out, const qvuri *uri, const char *realm);
int add_origin_authorization_jar(authorization_jar *jar, const qvuri *uri, const char *realm, const char *value);
int get_origin_authorization_jar(d_string *out, authorization_jar *jar, const qvuri *uri, const char *realm);

// Files. Layout (little-endian):
//   int64   count
//   d_strings record             the values (write_d_strings)
//   d_strings record             the keys
// write: read lock; 1 when all was written. read: a new jar, or null after raising
// "Corrupt authorization jar: ..." (code 0) or a string vector's own error.
int write_authorization_jar(authorization_jar *jar, FILE *file);
authorization_jar *read_authorization_jar(FILE *file);
// Read lock; the banner, one "Host: %s; Authorization: %s\n" per entry with the key and
// only the value's first word (its scheme), the banner again.
void print_authorization_jar(authorization_jar *jar, FILE *file);
