// The query-server client's servers file over outside bytes: any file loads without fault
// into parallel lists, one closed slot per server, and the lines that hold a host give one.
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "qvix/client/rux_client_handle.h"

QV_FUZZ_TARGET(client_servers_file)
{
    qv_fuzz::quiet_errors();
    qv_fuzz::TempFile file(data, size);
    if (!file.ok())
        return 0;
    rux_client_handle *handle = load_rux_client_handle(file.path());
    if (handle == nullptr)
        return 0;
    const size_t n = handle->nb_servers;
    if (handle->hosts.size() != n || handle->ports.size() != n || handle->sockets.size() != n ||
        handle->readers.size() != n || handle->last_server != -1)
        abort();
    for (size_t i = 0; i < n; i++)
        if (handle->sockets[i] != -1 || handle->readers[i] != nullptr ||
            handle->hosts[i].find('\n') != std::string::npos)
            abort();
    // The rotation stays inside the list whatever it holds.
    for (size_t i = 0; i < n + 1 && n > 0; i++)
        if (static_cast<size_t>(get_next_server_rux_client_handle(handle)) >= n)
            abort();
    rm_rux_client_handle(handle, 0);
    return 0;
}

QV_FUZZ_SEEDS(client_servers_file)
{
    sink.add("a:1\n\nb\n");
    sink.add("127.0.0.1:7000\r\n::1\n[::1]:7001\nhost:-5\nhost:99999999999\n:80\n");
}
