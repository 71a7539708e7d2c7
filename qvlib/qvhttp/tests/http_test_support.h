// Helpers of the HTTP tests: a scripted loopback server (a thread on 127.0.0.1, port 0,
// that accepts clients one after another and runs the test's script on each), and what a
// TLS server needs, made here through the OpenSSL API: a certificate authority, server
// certificates it signs, and the server side of a handshake. Nothing comes from files made
// elsewhere and nothing leaves the loopback interface.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "qvskt/skt.h"
#include "qvskt/skt_frame.h"
#include "qvstd/d_string.h"

namespace http_test {

constexpr uint32_t kOneSecond = 1000000;   // only a hang reaches it

inline std::string text_of(const d_string *s)
{
    return std::string(get_buff_d_string(s), last_c_d_string(s));
}

// Reads a request head (lines up to the empty one) from a plain socket: the head's text.
inline std::string read_head(int socket)
{
    std::string head;
    d_string *line = init_d_string(128);
    while (skt_fgets_with_timeout(line, socket, 5 * kOneSecond) == 1) {
        head += text_of(line) + "\n";
        if (text_of(line) == "\r" || text_of(line).empty())
            break;
    }
    free_d_string(line);
    return head;
}

inline void send_all(int socket, const std::string &bytes)
{
    EXPECT_EQ(write_n_skt(socket, bytes.data(), static_cast<int32_t>(bytes.size())),
              static_cast<int32_t>(bytes.size()));
}

// A listening loopback socket and a thread that accepts `clients` connections in turn and
// runs the script on each (the socket is closed after the script returns). Joined at the
// end of the scope; what the scripts record is read after join().
class ScriptedServer {
  public:
    using Script = std::function<void(int socket)>;
    explicit ScriptedServer(Script script, int clients = 1)
    {
        skt_init();
        listener_ = skt_open(nullptr, 0);
        EXPECT_GE(listener_, 0);
        port_ = skt_local_port(listener_);
        thread_ = std::thread([this, script, clients] {
            for (int i = 0; i < clients; i++) {
                const int client = skt_accept_with_timeout(listener_, 5 * kOneSecond);
                if (client < 0)
                    return;
                script(client);
                skt_close(client);
            }
        });
    }
    ~ScriptedServer()
    {
        join();
        skt_close(listener_);
    }
    ScriptedServer(const ScriptedServer &) = delete;
    ScriptedServer &operator=(const ScriptedServer &) = delete;

    void join()
    {
        if (thread_.joinable())
            thread_.join();
    }
    int port() const { return port_; }

  private:
    int listener_ = -1;
    int port_ = -1;
    std::thread thread_;
};

// ---------------------------------------------------------------- certificates
struct KeyFree {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct CertFree {
    void operator()(X509 *cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

inline Key make_key()
{
    return Key(EVP_EC_gen("P-256"));
}

inline void add_extension(X509 *cert, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX context;
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    ASSERT_NE(extension, nullptr) << value;
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
}

// A certificate for key, named common_name, signed by issuer (null: by itself). alt_names
// is a subjectAltName text ("DNS:a.example,IP:127.0.0.1"), empty for a CA. Valid from
// `from` to `to` seconds around now.
inline Cert make_cert(EVP_PKEY *key, const char *common_name, const std::string &alt_names, X509 *issuer,
                      EVP_PKEY *issuer_key, long from = -3600, long to = 86400)
{
    static long serial = 1;
    X509 *cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial++);
    X509_gmtime_adj(X509_getm_notBefore(cert), from);
    X509_gmtime_adj(X509_getm_notAfter(cert), to);
    X509_set_pubkey(cert, key);
    X509_NAME *name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(common_name), -1,
                               -1, 0);
    X509_set_issuer_name(cert, issuer != nullptr ? X509_get_subject_name(issuer) : name);
    X509 *signer = issuer != nullptr ? issuer : cert;
    if (alt_names.empty()) {
        add_extension(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
        add_extension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        add_extension(cert, signer, NID_basic_constraints, "CA:FALSE");
        add_extension(cert, signer, NID_subject_alt_name, alt_names.c_str());
    }
    X509_sign(cert, issuer_key != nullptr ? issuer_key : key, EVP_sha256());
    return Cert(cert);
}

inline void write_pem(const std::string &path, X509 *cert)
{
    FILE *out = fopen(path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    PEM_write_X509(out, cert);
    fclose(out);
}

// A test authority and the server identity it vouches for.
struct TestPki {
    Key ca_key = make_key();
    Cert ca = make_cert(ca_key.get(), "qvtest authority", "", nullptr, nullptr);
    Key server_key = make_key();
    Cert server;
    explicit TestPki(const std::string &alt_names = "DNS:qvtest.example,IP:127.0.0.1", long from = -3600,
                     long to = 86400)
        : server(make_cert(server_key.get(), "qvtest server", alt_names, ca.get(), ca_key.get(), from, to))
    {
    }
};

// The server side: a context with the identity, and a handshake on an accepted socket
// (blocking). Null when the handshake failed, which is what a refused client causes.
struct TlsServer {
    SSL_CTX *context = SSL_CTX_new(TLS_server_method());
    explicit TlsServer(const TestPki &pki)
    {
        EXPECT_EQ(SSL_CTX_use_certificate(context, pki.server.get()), 1);
        EXPECT_EQ(SSL_CTX_use_PrivateKey(context, pki.server_key.get()), 1);
    }
    ~TlsServer() { SSL_CTX_free(context); }
    TlsServer(const TlsServer &) = delete;
    TlsServer &operator=(const TlsServer &) = delete;

    SSL *accept(int socket) const
    {
        SSL *ssl = SSL_new(context);
        SSL_set_fd(ssl, socket);
        if (SSL_accept(ssl) != 1) {
            SSL_free(ssl);
            return nullptr;
        }
        return ssl;
    }
};

// Reads a request head (up to the empty line) through TLS.
inline std::string tls_read_head(SSL *ssl)
{
    std::string head;
    char c;
    while (SSL_read(ssl, &c, 1) == 1) {
        head += c;
        if (head.size() >= 4 && head.compare(head.size() - 4, 4, "\r\n\r\n") == 0)
            break;
    }
    return head;
}

inline void tls_close(SSL *ssl)
{
    if (ssl == nullptr)
        return;
    SSL_shutdown(ssl);
    SSL_free(ssl);
}

}  // namespace http_test
