// The TLS client over OpenSSL. The socket runs non-blocking while the client holds it, so
// every handshake step, read and write waits through skt_wait under the client's time-out
// instead of blocking in the library. Received bytes pass through the client's own buffer,
// which lets lines be cut without a library call per byte.
#include "qvhttp/qvssl.h"

#include <arpa/inet.h>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include "qvlog/unilog.h"
#include "qvmemd/mem.h"
#include "qvskt/skt.h"
#include "qvstd/d_string.h"

namespace {

constexpr size_t kInputSize = 16384;   // one TLS record's worth of plain bytes

// The context is the only process-wide state: set up and released under this lock, and
// each client takes its own reference so a release does not pull it from under a fetch.
std::mutex context_lock;
SSL_CTX *shared_context = nullptr;

}  // namespace

struct qvssl_client {
    SSL_CTX *context;               // our reference to the shared context
    SSL *connection;                // while attached to a socket, else null
    X509_STORE *trust;              // replaces the system store when set, else null
    d_string *host;                 // the name to verify; empty: none set
    int32_t timeout;                // seconds for each wait
    int socket;                     // the attached socket, -1 when none
    int socket_flags;               // its file flags before we switched it to non-blocking
    bool failed;                    // an error or time-out ended the stream
    size_t in_position;             // next unread byte of in
    size_t in_length;               // bytes held in in
    unsigned char in[kInputSize];
};

namespace {

bool is_address_literal(const char *host)
{
    unsigned char address[16];
    return inet_pton(AF_INET, host, address) == 1 || inet_pton(AF_INET6, host, address) == 1;
}

// One wait of the client's whole time-out for what the library asked for: true when ready.
bool wait_for(qvssl_client *client, int ssl_error)
{
    const uint64_t micros = static_cast<uint64_t>(client->timeout) * 1000000u;
    uint32_t budget = micros >= SKT_NO_TIMEOUT ? SKT_NO_TIMEOUT - 1 : static_cast<uint32_t>(micros);
    const short events = ssl_error == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN;
    return skt_wait(client->socket, events, &budget) == 1;
}

// Runs one library call until it completes, waiting while it would block: its result (> 0
// success), or <= 0 with *error set to the library's error code.
template <class Call> int drive(qvssl_client *client, Call call, int *error)
{
    for (;;) {
        ERR_clear_error();
        const int result = call();
        if (result > 0)
            return result;
        *error = SSL_get_error(client->connection, result);
        if ((*error != SSL_ERROR_WANT_READ && *error != SSL_ERROR_WANT_WRITE) || !wait_for(client, *error))
            return result;
    }
}

// Refills the input buffer: false at the end of the stream, on error or on time-out.
bool fill_input(qvssl_client *client)
{
    if (client->connection == nullptr || client->failed)
        return false;
    size_t got = 0;
    int error = SSL_ERROR_NONE;
    const int result = drive(client, [&] { return SSL_read_ex(client->connection, client->in, kInputSize, &got); },
                             &error);
    if (result <= 0) {
        client->failed = true;   // the clean end and the broken stream alike: nothing more comes
        return false;
    }
    client->in_position = 0;
    client->in_length = got;
    return true;
}

void detach(qvssl_client *client)
{
    if (client->connection != nullptr) {
        SSL_free(client->connection);
        client->connection = nullptr;
    }
    if (client->socket >= 0 && client->socket_flags >= 0)
        fcntl(client->socket, F_SETFL, client->socket_flags);
    client->socket = -1;
    client->socket_flags = -1;
    client->in_position = client->in_length = 0;
}

// Names the host on the connection: server name and the identity the certificate must carry.
bool expect_host(SSL *connection, const char *host)
{
    X509_VERIFY_PARAM *param = SSL_get0_param(connection);
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    if (is_address_literal(host))
        return X509_VERIFY_PARAM_set1_ip_asc(param, host) == 1;   // no server name for an address
    return SSL_set_tlsext_host_name(connection, host) == 1 && SSL_set1_host(connection, host) == 1;
}

}  // namespace

// ---------------------------------------------------------------- process-wide context
int qvssl_init(const char *, const char *)
{
    std::lock_guard<std::mutex> guard(context_lock);
    if (shared_context != nullptr)
        return 1;
    SSL_CTX *context = SSL_CTX_new(TLS_client_method());
    if (context == nullptr)
        return 0;
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    // Peers that close without close_notify are common; bodies bounded by the close are
    // the HTTP/1.0 way, so such an end is the end of the stream.
    SSL_CTX_set_options(context, SSL_OP_IGNORE_UNEXPECTED_EOF);
    if (SSL_CTX_set_default_verify_paths(context) != 1) {
        SSL_CTX_free(context);
        return 0;
    }
    shared_context = context;
    return 1;
}

void qvssl_free()
{
    std::lock_guard<std::mutex> guard(context_lock);
    SSL_CTX_free(shared_context);
    shared_context = nullptr;
}

// ---------------------------------------------------------------- client life cycle
qvssl_client *init_qvssl_client()
{
    SSL_CTX *context = nullptr;
    {
        std::lock_guard<std::mutex> guard(context_lock);
        if (shared_context == nullptr || SSL_CTX_up_ref(shared_context) != 1)
            return nullptr;
        context = shared_context;
    }
    auto *client = static_cast<qvssl_client *>(qv_alloc0(sizeof(qvssl_client)));
    d_string *host = client != nullptr ? init_d_string(64) : nullptr;
    if (host == nullptr) {
        qv_free(client);
        SSL_CTX_free(context);
        return nullptr;
    }
    client->context = context;
    client->host = host;
    client->timeout = QVSSL_DEFAULT_TIMEOUT;
    client->socket = -1;
    client->socket_flags = -1;
    return client;
}

void free_qvssl_client(qvssl_client *client)
{
    if (client == nullptr)
        return;
    detach(client);
    X509_STORE_free(client->trust);
    SSL_CTX_free(client->context);
    free_d_string(client->host);
    qv_free(client);
}

void set_timeout_qvssl_client(qvssl_client *client, int32_t seconds)
{
    if (client != nullptr)
        client->timeout = seconds > 0 ? seconds : QVSSL_DEFAULT_TIMEOUT;
}

int set_host_qvssl_client(qvssl_client *client, const char *host)
{
    if (client == nullptr)
        return 0;
    clear_d_string(client->host);
    if (host == nullptr)
        return 0;
    size_t length = strlen(host);
    if (length >= 2 && host[0] == '[' && host[length - 1] == ']') {   // an IPv6 literal as URLs write it
        host++;
        length -= 2;
    }
    if (length == 0)
        return 0;
    for (size_t i = 0; i < length; i++)
        if (static_cast<unsigned char>(host[i]) <= ' ' || host[i] == 0x7f)
            return 0;
    return memcpy_d_string(client->host, host, length) ? 1 : 0;
}

int set_trust_file_qvssl_client(qvssl_client *client, const char *pem_path)
{
    if (client == nullptr || pem_path == nullptr)
        return 0;
    X509_STORE *store = X509_STORE_new();
    if (store == nullptr || X509_STORE_load_file(store, pem_path) != 1) {
        X509_STORE_free(store);
        ERR_clear_error();
        return 0;
    }
    X509_STORE_free(client->trust);
    client->trust = store;
    return 1;
}

// ---------------------------------------------------------------- connection
int connect_server_qvssl_client(qvssl_client *client, int socket)
{
    if (client == nullptr || socket < 0)
        return 0;
    detach(client);
    client->failed = false;
    const char *host = get_buff_d_string(client->host);
    if (last_c_d_string(client->host) == 0) {
        write_unilog("TLS connection refused: no host name to verify.\n");
        return 0;
    }
    SSL *connection = SSL_new(client->context);
    if (connection == nullptr)
        return 0;
    client->connection = connection;
    client->socket = socket;
    const int flags = fcntl(socket, F_GETFL, 0);
    if (flags < 0 || fcntl(socket, F_SETFL, flags | O_NONBLOCK) < 0 || SSL_set_fd(connection, socket) != 1
        || !expect_host(connection, host)
        || (client->trust != nullptr && SSL_set1_verify_cert_store(connection, client->trust) != 1)) {
        client->socket_flags = flags;
        detach(client);
        ERR_clear_error();
        return 0;
    }
    client->socket_flags = flags;
    int error = SSL_ERROR_NONE;
    if (drive(client, [&] { return SSL_connect(connection); }, &error) <= 0
        || SSL_get_verify_result(connection) != X509_V_OK) {
        const long verified = SSL_get_verify_result(connection);
        write_format_unilog("TLS connection to %s refused: %s\n", host,
                            verified != X509_V_OK ? X509_verify_cert_error_string(verified) : "handshake failed");
        ERR_clear_error();
        detach(client);
        return 0;
    }
    return 1;
}

void close_qvssl_client(qvssl_client *client)
{
    if (client == nullptr || client->connection == nullptr)
        return;
    if (!client->failed)
        SSL_shutdown(client->connection);   // one attempt: the socket is about to be closed anyway
    ERR_clear_error();
    detach(client);
}

// ---------------------------------------------------------------- transfer
int write_qvssl_client(qvssl_client *client, const void *bytes, uint64_t length)
{
    if (client == nullptr || client->connection == nullptr || client->failed)
        return 0;
    const auto *next = static_cast<const unsigned char *>(bytes);
    while (length > 0) {
        size_t written = 0;
        int error = SSL_ERROR_NONE;
        if (drive(client, [&] { return SSL_write_ex(client->connection, next, length, &written); }, &error) <= 0) {
            client->failed = true;
            return 0;
        }
        next += written;
        length -= written;
    }
    return 1;
}

int read_line_qvssl_client(d_string *out, qvssl_client *client)
{
    if (out == nullptr)
        return 0;
    clear_d_string(out);
    if (client == nullptr)
        return 0;
    for (;;) {
        if (client->in_position == client->in_length && !fill_input(client))
            return 0;
        const unsigned char *start = client->in + client->in_position;
        const size_t held = client->in_length - client->in_position;
        const auto *feed = static_cast<const unsigned char *>(memchr(start, '\n', held));
        const size_t take = feed != nullptr ? static_cast<size_t>(feed - start) + 1 : held;
        if (last_c_d_string(out) + take > QVSSL_MAX_LINE) {
            // The stream is out of step now: nothing more is read from it.
            client->failed = true;
            client->in_position = client->in_length;
            return 0;
        }
        if (!memcat_d_string(out, start, take))
            return 0;
        client->in_position += take;
        if (feed != nullptr)
            return 1;
    }
}

int64_t read_buff_qvssl_client(void *buffer, uint64_t length, qvssl_client *client)
{
    if (client == nullptr || buffer == nullptr)
        return 0;
    auto *next = static_cast<unsigned char *>(buffer);
    uint64_t done = 0;
    while (done < length) {
        if (client->in_position == client->in_length && !fill_input(client))
            break;
        const uint64_t held = client->in_length - client->in_position;
        const uint64_t take = held < length - done ? held : length - done;
        memcpy(next + done, client->in + client->in_position, take);
        client->in_position += take;
        done += take;
    }
    return static_cast<int64_t>(done);
}

int64_t read_fully_qvssl_client(d_string *out, qvssl_client *client)
{
    if (client == nullptr || out == nullptr)
        return 0;
    int64_t total = 0;
    for (;;) {
        if (client->in_position == client->in_length && !fill_input(client))
            return total;
        const uint64_t held = client->in_length - client->in_position;
        if (!memcat_d_string(out, client->in + client->in_position, held))
            return total;
        client->in_position = client->in_length;
        total += static_cast<int64_t>(held);
    }
}
