// The HTTP manager's saved state read from a stream: cookie jar, proxy, settings and the
// authorization jar; whatever reads back is printed and written again.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "qvhttp/authentication.h"
#include "qvhttp/cookie_jar.h"
#include "qvhttp/http_manager.h"
#include "qvhttp/http_settings.h"
#include "qvhttp/uri.h"
#include "qvstd/binio.h"
#include "qvstd/d_string_io.h"

using qv_fuzz::bytes_written;
using qv_fuzz::MemFile;
using qv_fuzz::SeedSink;

// Reads a whole manager from the input and, if that succeeds, prints it and writes it to a
// temporary file that is never read back, so only a crash counts as a failure. The seeds are a
// default manager, one with proxy, settings and a cookie filled in, and a stream put together part
// by part that ends in an authorization jar.
QV_FUZZ_TARGET(http_manager_state)
{
    qv_fuzz::quiet_errors();
    MemFile in(data, size);
    if (in.get() == nullptr)
        return 0;
    http_manager *manager = read_http_manager(in.get());
    if (manager == nullptr)
        return 0;
    // tmpfile removes the file by itself when it is closed. The printed text and the binary form
    // go into it one after the other.
    FILE *out = tmpfile();
    if (out != nullptr) {
        print_http_manager(manager, out);
        write_http_manager(manager, out);
        fclose(out);
    }
    free_http_manager(manager);
    return 0;
}

QV_FUZZ_SEEDS(http_manager_state)
{
    http_manager *manager = init_http_manager();
    if (manager == nullptr)
        return;
    sink.add(bytes_written([&](FILE *f) { return write_http_manager(manager, f) == 1; }));
    set_proxy_http_manager(manager, "proxy.example.org", 3128);
    // The getter hands out the manager's own settings object, so the change shows in the next
    // writing and the pointer is not freed here.
    set_num_retries_http_settings(get_http_settings_http_manager(manager), 3);
    set_user_agent_http_settings(get_http_settings_http_manager(manager), "crawler/1");
    network_cookie *cookie = parse_set_cookie_header("http://example.org/a", "sid=1; Path=/");
    if (cookie != nullptr)
        set_cookie_cookie_jar(get_cookie_jar_http_manager(manager), cookie);
    free_network_cookie(cookie);
    sink.add(bytes_written([&](FILE *f) { return write_http_manager(manager, f) == 1; }));
    // An older writer's stream with a stored credential: the reader must step over it.
    authorization_jar *jar = init_authorization_jar();
    qvuri *origin = init_from_string_qvuri("http://example.org/");
    if (jar != nullptr && origin != nullptr && add_origin_authorization_jar(jar, origin, "x", "Basic dTpw") == 1)
        sink.add(bytes_written([&](FILE *f) {
            // The order of the parts is the stream's format: cookie jar, proxy host, proxy port,
            // settings, then the jar with the credential. The chain stops at the first write that
            // fails and reports false.
            return write_cookie_jar(get_cookie_jar_http_manager(manager), f) == 1 &&
                   write_d_string(f, manager->proxy_host) == 1 && qv_write_int32_t(f, manager->proxy_port) == 1 &&
                   write_http_settings(get_http_settings_http_manager(manager), f) == 1 &&
                   write_authorization_jar(jar, f) == 1;
        }));
    free_qvuri(origin);
    free_authorization_jar(jar);
    free_http_manager(manager);
}
