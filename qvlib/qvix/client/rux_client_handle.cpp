// The query-server client handle: server list, rotation, connections and the exchanges.
#include "qvix/client/rux_client_handle.h"

#include <new>

rux_client_handle *init_rux_client_handle()
{
    auto *handle = new (std::nothrow) rux_client_handle{};
    if (handle == nullptr)
        return nullptr;
    handle->last_server = -1;
    handle->timeout = RUX_CLIENT_DEFAULT_TIMEOUT;
    return handle;
}

void rm_rux_client_handle(rux_client_handle *handle, int32_t owner)
{
    (void)owner;
    delete handle;
}
