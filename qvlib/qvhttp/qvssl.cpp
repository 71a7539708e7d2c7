// The TLS client over OpenSSL, loaded at run time: no OpenSSL header or library is used at
// build time, so the library's types are opaque here and the few constants we pass are
// spelled out below from its stable ABI. The socket runs non-blocking while the client
// holds it, so every handshake step, read and write waits through skt_wait under the
// client's time-out instead of blocking in the library. Received bytes pass through the
// client's own buffer, which lets lines be cut without a library call per byte.
#include "qvhttp/qvssl.h"

#include <arpa/inet.h>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <poll.h>

#include "qvlog/unilog.h"
#include "qvmemd/mem.h"
#include "qvskt/skt.h"
#include "qvstd/d_string.h"

#ifndef QV_SYSTEM_LIBRARY_DIR
#define QV_SYSTEM_LIBRARY_DIR "/usr/lib"
#endif

const char QVSSL_DEBIAN_SSL_LIBRARY[] = QV_SYSTEM_LIBRARY_DIR "/libssl.so.3";
const char QVSSL_DEBIAN_CRYPTO_LIBRARY[] = QV_SYSTEM_LIBRARY_DIR "/libcrypto.so.3";

// The library's objects: only pointers to them pass through us.
namespace qvssl_lib {
struct SSL_CTX;
struct SSL;
struct SSL_METHOD;
struct SSL_SESSION;
struct X509_STORE;
struct X509_VERIFY_PARAM;

// Constants of the OpenSSL ABI (ssl.h, tls1.h, x509v3.h, crypto.h of 1.1.1 and 3).
constexpr int kErrorWantRead = 2;                    // SSL_ERROR_WANT_READ
constexpr int kErrorWantWrite = 3;                   // SSL_ERROR_WANT_WRITE
constexpr int kVerifyPeer = 1;                       // SSL_VERIFY_PEER
constexpr long kVerifyOk = 0;                        // X509_V_OK
constexpr int kCtrlSetTlsextHostname = 55;           // SSL_CTRL_SET_TLSEXT_HOSTNAME
constexpr long kNameTypeHostName = 0;                // TLSEXT_NAMETYPE_host_name
constexpr int kCtrlSetVerifyCertStore = 106;         // SSL_CTRL_SET_VERIFY_CERT_STORE
constexpr int kCtrlSetMinProtoVersion = 123;         // SSL_CTRL_SET_MIN_PROTO_VERSION
constexpr long kTls12 = 0x0303;                      // TLS1_2_VERSION
constexpr unsigned kNoPartialWildcards = 0x4;        // X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS
constexpr uint64_t kLoadStrings = 0x00200000 | 0x2;  // OPENSSL_INIT_LOAD_SSL_STRINGS | _CRYPTO_STRINGS

// The entry points, in the order they are resolved. The first seventeen are what a TLS
// library must offer to be loaded at all; three of their classic names are macros since
// OpenSSL 1.1 and are resolved by the functions they stand for. The rest are what the
// server-name, host and chain checks need (OpenSSL 1.1.1 or later).
struct api {
    int (*SSL_clear)(SSL *);
    int (*SSL_connect)(SSL *);
    void (*SSL_free)(SSL *);
    int (*SSL_get_error)(const SSL *, int);
    long (*SSL_SESSION_get_timeout)(const SSL_SESSION *);
    int (*SSL_library_init)(uint64_t, const void *);         // OPENSSL_init_ssl(0, null)
    int (*SSL_load_error_strings)(uint64_t, const void *);   // OPENSSL_init_ssl(kLoadStrings, null)
    SSL *(*SSL_new)(SSL_CTX *);
    int (*SSL_read)(SSL *, void *, int);
    int (*SSL_set_fd)(SSL *, int);
    int (*SSL_shutdown)(SSL *);
    int (*SSL_write)(SSL *, const void *, int);
    const SSL_METHOD *(*SSLv23_client_method)();            // TLS_client_method
    void (*SSL_CTX_free)(SSL_CTX *);
    SSL_CTX *(*SSL_CTX_new)(const SSL_METHOD *);
    int (*SSL_CTX_set_default_verify_paths)(SSL_CTX *);
    long (*SSL_CTX_set_timeout)(SSL_CTX *, long);
    // The checks.
    void (*SSL_CTX_set_verify)(SSL_CTX *, int, void *);
    long (*SSL_CTX_ctrl)(SSL_CTX *, int, long, void *);
    int (*SSL_CTX_up_ref)(SSL_CTX *);
    long (*SSL_ctrl)(SSL *, int, long, void *);
    int (*SSL_set1_host)(SSL *, const char *);
    X509_VERIFY_PARAM *(*SSL_get0_param)(SSL *);
    long (*SSL_get_verify_result)(const SSL *);
    int (*SSL_read_ex)(SSL *, void *, size_t, size_t *);
    int (*SSL_write_ex)(SSL *, const void *, size_t, size_t *);
    // From the crypto library.
    void (*ERR_clear_error)();
    const char *(*X509_verify_cert_error_string)(long);
    int (*X509_VERIFY_PARAM_set1_ip_asc)(X509_VERIFY_PARAM *, const char *);
    void (*X509_VERIFY_PARAM_set_hostflags)(X509_VERIFY_PARAM *, unsigned);
    X509_STORE *(*X509_STORE_new)();
    int (*X509_STORE_load_locations)(X509_STORE *, const char *, const char *);
    void (*X509_STORE_free)(X509_STORE *);
};
}  // namespace qvssl_lib

using namespace qvssl_lib;

namespace {

constexpr size_t kInputSize = QVSSL_IO_CHUNK;

// The process-wide state, set up and released under this lock. Each client takes its own
// reference to the context and counts itself, so that neither a release of the context
// nor the unloading of the libraries pulls them from under a fetch.
std::mutex state_lock;
void *ssl_library = nullptr;
void *crypto_library = nullptr;
api tls;                             // all null while nothing is loaded
SSL_CTX *shared_context = nullptr;
uint64_t live_clients = 0;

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

// ---------------------------------------------------------------- loading
template <class Function> bool resolve(void *library, const char *name, Function *slot)
{
    *slot = reinterpret_cast<Function>(dlsym(library, name));
    return *slot != nullptr;
}

// The first entry point missing ends the resolution.
bool resolve_all(void *ssl, void *crypto, api *a)
{
    return resolve(ssl, "SSL_clear", &a->SSL_clear) && resolve(ssl, "SSL_connect", &a->SSL_connect) &&
           resolve(ssl, "SSL_free", &a->SSL_free) && resolve(ssl, "SSL_get_error", &a->SSL_get_error) &&
           resolve(ssl, "SSL_SESSION_get_timeout", &a->SSL_SESSION_get_timeout) &&
           resolve(ssl, "OPENSSL_init_ssl", &a->SSL_library_init) &&
           resolve(ssl, "OPENSSL_init_ssl", &a->SSL_load_error_strings) && resolve(ssl, "SSL_new", &a->SSL_new) &&
           resolve(ssl, "SSL_read", &a->SSL_read) && resolve(ssl, "SSL_set_fd", &a->SSL_set_fd) &&
           resolve(ssl, "SSL_shutdown", &a->SSL_shutdown) && resolve(ssl, "SSL_write", &a->SSL_write) &&
           resolve(ssl, "TLS_client_method", &a->SSLv23_client_method) &&
           resolve(ssl, "SSL_CTX_free", &a->SSL_CTX_free) && resolve(ssl, "SSL_CTX_new", &a->SSL_CTX_new) &&
           resolve(ssl, "SSL_CTX_set_default_verify_paths", &a->SSL_CTX_set_default_verify_paths) &&
           resolve(ssl, "SSL_CTX_set_timeout", &a->SSL_CTX_set_timeout) &&
           resolve(ssl, "SSL_CTX_set_verify", &a->SSL_CTX_set_verify) &&
           resolve(ssl, "SSL_CTX_ctrl", &a->SSL_CTX_ctrl) && resolve(ssl, "SSL_CTX_up_ref", &a->SSL_CTX_up_ref) &&
           resolve(ssl, "SSL_ctrl", &a->SSL_ctrl) && resolve(ssl, "SSL_set1_host", &a->SSL_set1_host) &&
           resolve(ssl, "SSL_get0_param", &a->SSL_get0_param) &&
           resolve(ssl, "SSL_get_verify_result", &a->SSL_get_verify_result) &&
           resolve(ssl, "SSL_read_ex", &a->SSL_read_ex) && resolve(ssl, "SSL_write_ex", &a->SSL_write_ex) &&
           resolve(crypto, "ERR_clear_error", &a->ERR_clear_error) &&
           resolve(crypto, "X509_verify_cert_error_string", &a->X509_verify_cert_error_string) &&
           resolve(crypto, "X509_VERIFY_PARAM_set1_ip_asc", &a->X509_VERIFY_PARAM_set1_ip_asc) &&
           resolve(crypto, "X509_VERIFY_PARAM_set_hostflags", &a->X509_VERIFY_PARAM_set_hostflags) &&
           resolve(crypto, "X509_STORE_new", &a->X509_STORE_new) &&
           resolve(crypto, "X509_STORE_load_locations", &a->X509_STORE_load_locations) &&
           resolve(crypto, "X509_STORE_free", &a->X509_STORE_free);
}

// The client context: the highest version both ends speak (TLS 1.2 at least), the peer's
// chain verified against the default certificate locations. Null when it cannot be made.
SSL_CTX *make_context(const api *a)
{
    a->SSL_library_init(0, nullptr);
    a->SSL_load_error_strings(kLoadStrings, nullptr);
    SSL_CTX *context = a->SSL_CTX_new(a->SSLv23_client_method());
    if (context == nullptr)
        return nullptr;
    a->SSL_CTX_set_verify(context, kVerifyPeer, nullptr);
    if (a->SSL_CTX_ctrl(context, kCtrlSetMinProtoVersion, kTls12, nullptr) != 1 ||
        a->SSL_CTX_set_default_verify_paths(context) != 1) {
        a->SSL_CTX_free(context);
        a->ERR_clear_error();
        return nullptr;
    }
    return context;
}

// Called with the lock held, once neither the context nor a client is left.
void unload_libraries()
{
    if (crypto_library != nullptr)
        dlclose(crypto_library);
    if (ssl_library != nullptr)
        dlclose(ssl_library);
    crypto_library = ssl_library = nullptr;
    tls = api{};
}

// A client's reference to the context goes; the last client of a released set-up unloads.
void release_context(SSL_CTX *context)
{
    std::lock_guard<std::mutex> guard(state_lock);
    tls.SSL_CTX_free(context);
    if (--live_clients == 0 && shared_context == nullptr)
        unload_libraries();
}

// The path given, or the Debian one for none.
const char *library_path(const char *given, const char *debian)
{
    return given == nullptr || given[0] == '\0' ? debian : given;
}

// ---------------------------------------------------------------- connection helpers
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
    const short events = ssl_error == kErrorWantWrite ? POLLOUT : POLLIN;
    return skt_wait(client->socket, events, &budget) == 1;
}

// Runs one library call until it completes, waiting while it would block: its result (> 0
// success), or <= 0 when an error or a time-out ended it.
template <class Call> int drive(qvssl_client *client, Call call)
{
    for (;;) {
        tls.ERR_clear_error();
        const int result = call();
        if (result > 0)
            return result;
        const int error = tls.SSL_get_error(client->connection, result);
        if ((error != kErrorWantRead && error != kErrorWantWrite) || !wait_for(client, error))
            return result;
    }
}

// Refills the input buffer: false at the end of the stream, on error or on time-out.
bool fill_input(qvssl_client *client)
{
    if (client->connection == nullptr || client->failed)
        return false;
    size_t got = 0;
    if (drive(client, [&] { return tls.SSL_read_ex(client->connection, client->in, kInputSize, &got); }) <= 0) {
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
        tls.SSL_free(client->connection);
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
    X509_VERIFY_PARAM *param = tls.SSL_get0_param(connection);
    tls.X509_VERIFY_PARAM_set_hostflags(param, kNoPartialWildcards);
    if (is_address_literal(host))
        return tls.X509_VERIFY_PARAM_set1_ip_asc(param, host) == 1;   // no server name for an address
    return tls.SSL_ctrl(connection, kCtrlSetTlsextHostname, kNameTypeHostName, const_cast<char *>(host)) == 1 &&
           tls.SSL_set1_host(connection, host) == 1;
}

}  // namespace

// ---------------------------------------------------------------- process-wide state
int qvssl_init(const char *ssl_library_path, const char *crypto_library_path)
{
    std::lock_guard<std::mutex> guard(state_lock);
    if (shared_context != nullptr)
        return 1;
    const char *ssl_path = library_path(ssl_library_path, QVSSL_DEBIAN_SSL_LIBRARY);
    const char *crypto_path = library_path(crypto_library_path, QVSSL_DEBIAN_CRYPTO_LIBRARY);
    // Clients of an earlier set-up may still hold the libraries: loaded again only when not.
    if (ssl_library == nullptr) {
        api resolved{};
        void *ssl = ssl_path[0] == '/' ? dlopen(ssl_path, RTLD_LAZY | RTLD_LOCAL) : nullptr;
        void *crypto = ssl != nullptr && crypto_path[0] == '/' ? dlopen(crypto_path, RTLD_LAZY | RTLD_LOCAL) : nullptr;
        if (crypto == nullptr || !resolve_all(ssl, crypto, &resolved)) {
            if (crypto != nullptr)
                dlclose(crypto);
            if (ssl != nullptr)
                dlclose(ssl);
            write_format_unilog("Fail to load Openssl DLLs: %s, %s\n", ssl_path, crypto_path);
            return 0;
        }
        ssl_library = ssl;
        crypto_library = crypto;
        tls = resolved;
    }
    shared_context = make_context(&tls);
    if (shared_context == nullptr) {
        if (live_clients == 0)
            unload_libraries();
        write_format_unilog("Fail to load Openssl DLLs: %s, %s\n", ssl_path, crypto_path);
        return 0;
    }
    return 1;
}

void qvssl_free()
{
    std::lock_guard<std::mutex> guard(state_lock);
    if (shared_context != nullptr)
        tls.SSL_CTX_free(shared_context);
    shared_context = nullptr;
    if (live_clients == 0)
        unload_libraries();
}

// ---------------------------------------------------------------- client life cycle
qvssl_client *init_qvssl_client()
{
    SSL_CTX *context = nullptr;
    {
        std::lock_guard<std::mutex> guard(state_lock);
        if (shared_context == nullptr || tls.SSL_CTX_up_ref(shared_context) != 1)
            return nullptr;
        context = shared_context;
        live_clients++;
    }
    auto *client = static_cast<qvssl_client *>(qv_alloc0(sizeof(qvssl_client)));
    d_string *host = client != nullptr ? init_d_string(64) : nullptr;
    if (host == nullptr) {
        qv_free(client);
        release_context(context);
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
    if (client->trust != nullptr)
        tls.X509_STORE_free(client->trust);
    free_d_string(client->host);
    release_context(client->context);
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
    X509_STORE *store = tls.X509_STORE_new();
    if (store == nullptr || tls.X509_STORE_load_locations(store, pem_path, nullptr) != 1) {
        if (store != nullptr)
            tls.X509_STORE_free(store);
        tls.ERR_clear_error();
        return 0;
    }
    if (client->trust != nullptr)
        tls.X509_STORE_free(client->trust);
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
    SSL *connection = tls.SSL_new(client->context);
    if (connection == nullptr)
        return 0;
    client->connection = connection;
    client->socket = socket;
    const int flags = fcntl(socket, F_GETFL, 0);
    if (flags < 0 || fcntl(socket, F_SETFL, flags | O_NONBLOCK) < 0 || tls.SSL_set_fd(connection, socket) != 1 ||
        !expect_host(connection, host) ||
        (client->trust != nullptr && tls.SSL_ctrl(connection, kCtrlSetVerifyCertStore, 1, client->trust) != 1)) {
        client->socket_flags = flags;
        detach(client);
        tls.ERR_clear_error();
        return 0;
    }
    client->socket_flags = flags;
    if (drive(client, [&] { return tls.SSL_connect(connection); }) <= 0 ||
        tls.SSL_get_verify_result(connection) != kVerifyOk) {
        const long verified = tls.SSL_get_verify_result(connection);
        write_format_unilog("TLS connection to %s refused: %s\n", host,
                            verified != kVerifyOk ? tls.X509_verify_cert_error_string(verified) : "handshake failed");
        tls.ERR_clear_error();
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
        tls.SSL_shutdown(client->connection);   // one attempt: the socket is about to be closed anyway
    tls.ERR_clear_error();
    detach(client);
}

// ---------------------------------------------------------------- transfer
int64_t write_qvssl_client(qvssl_client *client, const void *bytes, uint64_t length)
{
    if (client == nullptr || client->connection == nullptr || client->failed)
        return 0;
    const auto *next = static_cast<const unsigned char *>(bytes);
    uint64_t done = 0;
    while (done < length) {
        const size_t chunk = length - done < QVSSL_IO_CHUNK ? length - done : QVSSL_IO_CHUNK;
        size_t written = 0;
        if (drive(client, [&] { return tls.SSL_write_ex(client->connection, next + done, chunk, &written); }) <= 0) {
            client->failed = true;
            break;
        }
        done += written;
    }
    return static_cast<int64_t>(done);
}

int64_t read_line_qvssl_client(d_string *text, qvssl_client *client)
{
    if (text == nullptr || client == nullptr)
        return 0;
    int64_t appended = 0;
    for (;;) {
        if (client->in_position == client->in_length && !fill_input(client))
            return appended;
        const unsigned char *start = client->in + client->in_position;
        const size_t held = client->in_length - client->in_position;
        const auto *feed = static_cast<const unsigned char *>(memchr(start, '\n', held));
        const size_t take = feed != nullptr ? static_cast<size_t>(feed - start) + 1 : held;
        if (static_cast<uint64_t>(appended) + take > QVSSL_MAX_LINE) {
            // The stream is out of step now: nothing more is read from it.
            client->failed = true;
            client->in_position = client->in_length;
            return appended;
        }
        if (!memcat_d_string(text, start, take))
            return appended;
        client->in_position += take;
        appended += static_cast<int64_t>(take);
        if (feed != nullptr)
            return appended;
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

int64_t read_fully_qvssl_client(d_string *text, qvssl_client *client)
{
    if (client == nullptr || text == nullptr)
        return 0;
    clear_d_string(text);
    for (;;) {
        if (client->in_position == client->in_length && !fill_input(client))
            return static_cast<int64_t>(last_c_d_string(text));
        const uint64_t held = client->in_length - client->in_position;
        if (!memcat_d_string(text, client->in + client->in_position, held))
            return static_cast<int64_t>(last_c_d_string(text));
        client->in_position = client->in_length;
    }
}
