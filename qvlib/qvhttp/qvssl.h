// qvssl: the TLS client behind the https requests of the HTTP client (transfer.h calls
// only these names). One process-wide context, set up by qvssl_init, and one client per
// fetch, attached to a TCP socket the caller has already connected. The client checks the
// server's certificate chain against the system trust store and the host name it was
// given; a server it cannot verify is refused, never talked to. Call skt_init first: a
// write to a vanished peer must fail, not end the process.
#pragma once

#include <cstdint>

struct d_string;
struct qvssl_client;   // opaque: callers hold it as a pointer-sized handle

constexpr int32_t QVSSL_DEFAULT_TIMEOUT = 15;        // seconds, when none (or 0) is set
constexpr uint64_t QVSSL_MAX_LINE = 1u << 20;       // a longer line is an error, not a growing string

// Process-wide context. The library paths are not used: the TLS library is linked. 1 when
// TLS is available (also when already set up), 0 otherwise. qvssl_free releases the
// context; clients made before keep their own reference to it.
int qvssl_init(const char *ssl_library_path, const char *crypto_library_path);
void qvssl_free();

// Client life cycle. init_ gives null when qvssl_init has not succeeded (https requests
// then fail) or memory ran out. free_ takes null.
qvssl_client *init_qvssl_client();
void free_qvssl_client(qvssl_client *client);
void set_timeout_qvssl_client(qvssl_client *client, int32_t seconds);   // each wait; <= 0: the default
// The host the server must prove to be: sent as the server name (not for an address
// literal) and checked against its certificate. 1, or 0 for a null or empty name or one
// holding a control byte (the client then has no host and will not connect).
int set_host_qvssl_client(qvssl_client *client, const char *host);
// Trusts the certificates of one PEM file instead of the system store, for this client
// only: private authorities and test servers. 1, or 0 when the file gives no certificate.
int set_trust_file_qvssl_client(qvssl_client *client, const char *pem_path);

// 1 when the handshake over the connected socket succeeded and the server proved the
// host set above with a chain the trust store accepts; 0 otherwise (no host set, refused
// certificate, time-out, socket error). The socket is switched to non-blocking until
// close_qvssl_client gives it back as it was.
int connect_server_qvssl_client(qvssl_client *client, int socket);
// Shuts the TLS connection down (one close_notify, no wait for the peer's); the socket
// stays open for the caller to close.
void close_qvssl_client(qvssl_client *client);

// Transfer. Every wait is bounded by the client's time-out; after a failure the client
// stays failed until it is connected again.
int write_qvssl_client(qvssl_client *client, const void *bytes, uint64_t length);   // 1 all written, else 0
// The next line, its line feed included, replacing out: 1; 0 at the end, on error, or when
// no line feed came within QVSSL_MAX_LINE bytes (what came stays in out).
int read_line_qvssl_client(d_string *out, qvssl_client *client);
// Up to length bytes: the number read before length, the end, an error or a time-out.
int64_t read_buff_qvssl_client(void *buffer, uint64_t length, qvssl_client *client);
// Appends to out until the peer closes (or an error or time-out ends the stream): the
// number of bytes appended.
int64_t read_fully_qvssl_client(d_string *out, qvssl_client *client);
