// What the TLS tests need of the other side, without linking OpenSSL: certificates made at
// run time by the openssl tool (Debian package openssl) in the test's scratch directory, an
// authority and server certificates it signs; and the server side of a handshake over the
// Debian libssl, loaded the way qvssl loads it. Nothing leaves the loopback interface and
// no key outlives the test.
#pragma once

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvhttp/qvssl.h"
#include "qvtest/qv_test_support.h"

extern char **environ;

namespace tls_test {

// Runs the openssl tool with the arguments, its output thrown away: true when it succeeded.
inline bool run_openssl(const std::vector<std::string> &arguments)
{
    std::vector<char *> argv{const_cast<char *>("openssl")};
    for (const std::string &a : arguments)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    const int spawned = posix_spawnp(&child, "openssl", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return spawned == 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A test authority in its own scratch directory and the server certificates it signs.
class Pki {
  public:
    Pki()
    {
        ok_ = key("ca.key") && run_openssl({"req", "-x509", "-new", "-key", dir_.at("ca.key"), "-subj",
                                           "/CN=qvtest authority", "-days", "2", "-addext",
                                           "basicConstraints=critical,CA:TRUE", "-addext",
                                           "keyUsage=critical,keyCertSign,cRLSign", "-out", dir_.at("ca.pem")});
        EXPECT_TRUE(ok_) << "the openssl tool could not make the test authority";
    }
    bool ok() const { return ok_; }
    std::string ca() const { return dir_.at("ca.pem"); }

    // A server certificate named `name` (its files name.pem and name.key) for the
    // subjectAltName text, valid from now for `days` (negative: already expired).
    std::string server(const std::string &name, const std::string &alt_names = "DNS:qvtest.example,IP:127.0.0.1",
                       int days = 2)
    {
        const std::string extensions = dir_.write(name + ".ext", "basicConstraints=CA:FALSE\nsubjectAltName=" +
                                                                     alt_names + "\n");
        const bool made =
            key(name + ".key") &&
            run_openssl({"req", "-new", "-key", dir_.at(name + ".key"), "-subj", "/CN=qvtest server", "-out",
                         dir_.at(name + ".csr")}) &&
            run_openssl({"x509", "-req", "-in", dir_.at(name + ".csr"), "-CA", ca(), "-CAkey", dir_.at("ca.key"),
                         "-set_serial", std::to_string(++serial_), "-days", std::to_string(days), "-extfile",
                         extensions, "-out", dir_.at(name + ".pem")});
        EXPECT_TRUE(made) << name;
        return dir_.at(name);
    }

  private:
    bool key(const std::string &file)
    {
        return run_openssl({"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out",
                            dir_.at(file)});
    }
    qv_test::ScratchDir dir_;
    bool ok_ = false;
    int serial_ = 1;
};

// The server side: the few libssl calls a test server makes, resolved from the Debian
// library once.
struct ServerApi {
    void *library = dlopen(QVSSL_DEBIAN_SSL_LIBRARY, RTLD_LAZY | RTLD_LOCAL);
    void *(*method)() = nullptr;                                  // TLS_server_method
    void *(*ctx_new)(void *) = nullptr;                           // SSL_CTX_new
    void (*ctx_free)(void *) = nullptr;                           // SSL_CTX_free
    int (*use_chain)(void *, const char *) = nullptr;             // SSL_CTX_use_certificate_chain_file
    int (*use_key)(void *, const char *, int) = nullptr;          // SSL_CTX_use_PrivateKey_file
    void *(*ssl_new)(void *) = nullptr;                           // SSL_new
    int (*set_fd)(void *, int) = nullptr;                         // SSL_set_fd
    int (*accept)(void *) = nullptr;                              // SSL_accept
    int (*read)(void *, void *, int) = nullptr;                   // SSL_read
    int (*write)(void *, const void *, int) = nullptr;            // SSL_write
    int (*shutdown)(void *) = nullptr;                            // SSL_shutdown
    void (*ssl_free)(void *) = nullptr;                           // SSL_free

    template <class F> void get(F *slot, const char *name)
    {
        *slot = library != nullptr ? reinterpret_cast<F>(dlsym(library, name)) : nullptr;
        EXPECT_NE(*slot, nullptr) << name;
    }
    ServerApi()
    {
        EXPECT_NE(library, nullptr) << QVSSL_DEBIAN_SSL_LIBRARY;
        get(&method, "TLS_server_method");
        get(&ctx_new, "SSL_CTX_new");
        get(&ctx_free, "SSL_CTX_free");
        get(&use_chain, "SSL_CTX_use_certificate_chain_file");
        get(&use_key, "SSL_CTX_use_PrivateKey_file");
        get(&ssl_new, "SSL_new");
        get(&set_fd, "SSL_set_fd");
        get(&accept, "SSL_accept");
        get(&read, "SSL_read");
        get(&write, "SSL_write");
        get(&shutdown, "SSL_shutdown");
        get(&ssl_free, "SSL_free");
    }
    static const ServerApi &get_api()
    {
        static const ServerApi api;
        return api;
    }
};

using ServerSsl = void *;   // one accepted connection

// A server identity (the files of Pki::server) and a blocking handshake on an accepted
// socket. Null when the handshake failed, which is what a refused client causes.
class TlsServer {
  public:
    explicit TlsServer(const std::string &identity) : api_(ServerApi::get_api())
    {
        constexpr int kPem = 1;   // SSL_FILETYPE_PEM
        context_ = api_.ctx_new(api_.method());
        EXPECT_EQ(api_.use_chain(context_, (identity + ".pem").c_str()), 1) << identity;
        EXPECT_EQ(api_.use_key(context_, (identity + ".key").c_str(), kPem), 1) << identity;
    }
    ~TlsServer() { api_.ctx_free(context_); }
    TlsServer(const TlsServer &) = delete;
    TlsServer &operator=(const TlsServer &) = delete;

    ServerSsl accept(int socket) const
    {
        ServerSsl ssl = api_.ssl_new(context_);
        api_.set_fd(ssl, socket);
        if (api_.accept(ssl) != 1) {
            api_.ssl_free(ssl);
            return nullptr;
        }
        return ssl;
    }
    void write(ServerSsl ssl, const std::string &bytes) const
    {
        EXPECT_EQ(api_.write(ssl, bytes.data(), static_cast<int>(bytes.size())), static_cast<int>(bytes.size()));
    }
    // A request head (up to the empty line).
    std::string read_head(ServerSsl ssl) const
    {
        std::string head;
        char c;
        while (api_.read(ssl, &c, 1) == 1) {
            head += c;
            if (head.size() >= 4 && head.compare(head.size() - 4, 4, "\r\n\r\n") == 0)
                break;
        }
        return head;
    }
    void close(ServerSsl ssl) const
    {
        if (ssl == nullptr)
            return;
        api_.shutdown(ssl);
        api_.ssl_free(ssl);
    }

  private:
    const ServerApi &api_;
    void *context_ = nullptr;
};

}  // namespace tls_test
