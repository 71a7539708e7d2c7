// Document-push client: one connection, one request and one status per document.
#include "qvix/client/np_client_handle.h"

#include <cstring>
#include <new>

#include "qvix/client/timed_wire.h"
#include "qvskt/skt.h"
#include "qvskt/skt_frame.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

#define QV_NP_FAILED(condition, text) (!(condition) && pup_failed(0, (text), __FILE__, __LINE__, __func__))

namespace {

// Each wait gets the handle's time-out; none at all would let a silent server hold the
// crawler for ever, so a time-out of 0 or less polls.
uint32_t wait_of(const np_client_handle *handle)
{
    return handle->timeout > 0 ? static_cast<uint32_t>(handle->timeout) : 1;
}

int64_t write_text(int socket, const char *text, uint32_t timeout)
{
    return write_counted_timed_wire(socket, text, text == nullptr ? 0 : strlen(text), timeout);
}

// One exchange: 1 for the status 0, else 0. content is written only for an add.
int exchange(np_client_handle *handle, int32_t code, const char *url, const char *content)
{
    if (QV_NP_FAILED(handle != nullptr, "handle != NULL"))
        return 0;
    const uint32_t timeout = wait_of(handle);
    const int socket = skt_open_with_timeout(get_buff_d_string(handle->host), handle->port, timeout);
    if (socket < 0)
        return 0;
    bool sent = skt_is_connected(socket) != 0 && set_timed_wire(socket) != 0 &&
                write_network_long_timed_wire(socket, NP_CLIENT_HELLO, timeout) == 4 &&
                write_network_long_timed_wire(socket, code, timeout) == 4 && write_text(socket, url, timeout) >= 0;
    if (sent && code == NP_CLIENT_ADD_DOCUMENT)
        sent = write_text(socket, content, timeout) >= 0;
    const int32_t status = sent ? read_reply_np_client_handle(socket, timeout) : static_cast<int32_t>(QV_NONE);
    skt_close(socket);
    return status == NP_CLIENT_STATUS_DONE ? 1 : 0;
}

}  // namespace

// ---------------------------------------------------------------- life cycle
np_client_handle *init_np_client_handle()
{
    auto *handle = new (std::nothrow) np_client_handle{};
    if (handle == nullptr)
        return nullptr;
    handle->host = init_d_string(32);
    if (handle->host == nullptr) {
        delete handle;
        return nullptr;
    }
    handle->timeout = NP_CLIENT_DEFAULT_TIMEOUT;
    return handle;
}

void rm_np_client_handle(np_client_handle *handle)
{
    if (handle == nullptr)
        return;
    free_d_string(handle->host);
    delete handle;
}

// ---------------------------------------------------------------- settings
void set_server_np_client_handle(np_client_handle *handle, const char *host, int32_t port)
{
    if (QV_NP_FAILED(handle != nullptr, "handle != NULL"))
        return;
    // Replaced, not appended to: a second call must not send the crawler to "hostAhostB".
    // Copied over in one step, not cleared first: host may be the handle's own text.
    if (host != nullptr)
        strcpy_d_string(handle->host, host);
    else
        clear_d_string(handle->host);
    handle->port = port;
}

const char *get_server_host_np_client_handle(const np_client_handle *handle)
{
    return handle == nullptr ? "" : get_buff_d_string(handle->host);
}

int32_t get_server_port_np_client_handle(const np_client_handle *handle)
{
    return handle == nullptr ? 0 : handle->port;
}

void set_timeout_np_client_handle(np_client_handle *handle, int32_t microseconds)
{
    if (QV_NP_FAILED(handle != nullptr, "handle != NULL"))
        return;
    handle->timeout = microseconds;
}

int32_t get_timeout_np_client_handle(const np_client_handle *handle)
{
    return handle == nullptr ? 0 : handle->timeout;
}

// ---------------------------------------------------------------- exchanges
int add_document_np_client_handle(np_client_handle *handle, const char *url, const char *content)
{
    return exchange(handle, NP_CLIENT_ADD_DOCUMENT, url, content);
}

int delete_document_np_client_handle(np_client_handle *handle, const char *url)
{
    return exchange(handle, NP_CLIENT_DELETE_DOCUMENT, url, nullptr);
}

// ---------------------------------------------------------------- the reply
int32_t read_reply_np_client_handle(int socket, uint32_t timeout)
{
    const int32_t status = skt_read_network_long_with_timeout(socket, timeout);
    if (status == NP_CLIENT_STATUS_MESSAGE) {
        // Read so the server sees its answer taken, then dropped: the caller is never shown it.
        d_string *message = init_d_string(64);
        if (message != nullptr)
            skt_read_string_with_length_with_timeout(socket, message, timeout, NP_CLIENT_MAX_MESSAGE);
        free_d_string(message);
    }
    return status;
}

int write_reply_np_client_handle(int socket, int32_t status, const char *message, uint32_t timeout)
{
    if (write_network_long_timed_wire(socket, status, timeout) != 4)
        return 0;
    if (status != NP_CLIENT_STATUS_MESSAGE)
        return 1;
    return write_text(socket, message, timeout) >= 0 ? 1 : 0;
}
