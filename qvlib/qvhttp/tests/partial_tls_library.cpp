// A stand-in TLS library for the load test: it exports the entry points qvssl resolves
// before SSL_CTX_set_timeout, and not that one, so the load must fail after resolving them
// all. None of them is ever called.
extern "C" {
void SSL_clear() {}
void SSL_connect() {}
void SSL_free() {}
void SSL_get_error() {}
void SSL_SESSION_get_timeout() {}
void OPENSSL_init_ssl() {}
void SSL_new() {}
void SSL_read() {}
void SSL_set_fd() {}
void SSL_shutdown() {}
void SSL_write() {}
void TLS_client_method() {}
void SSL_CTX_free() {}
void SSL_CTX_new() {}
void SSL_CTX_set_default_verify_paths() {}
}
