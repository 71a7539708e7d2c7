// Annotation client: the requests of the annotation exchange, each wait bounded.
#include "qvidx/services/tqx_client/tqx_client.h"

#include <cstring>
#include <new>

#include "qvix/client/timed_wire.h"
#include "qvskt/skt.h"
#include "qvskt/skt_frame.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

#define QV_TQX_FAILED(condition, text) (!(condition) && pup_failed(0, (text), __FILE__, __LINE__, __func__))

namespace {

uint32_t wait_of(const tqx_client *client)
{
    return client->timeout > 0 ? static_cast<uint32_t>(client->timeout) : 1;
}

bool send_word(const tqx_client *client, int32_t word)
{
    return write_network_long_timed_wire(client->connection_to_tqx, word, wait_of(client)) == 4;
}

bool send_block(const tqx_client *client, const void *bytes, uint32_t length)
{
    return write_counted_timed_wire(client->connection_to_tqx, bytes, length, wait_of(client)) ==
           static_cast<int64_t>(length == 0 ? 4 : length);
}

// After a message went out in part or an answer was refused or cut, the stream no longer
// starts at a frame: the next answer would be read from the middle of this one. The
// connection is closed, so later calls fail their connection check instead.
int drop(tqx_client *client)
{
    skt_close(client->connection_to_tqx);
    client->connection_to_tqx = -1;
    return 0;
}

bool usable(const tqx_client *client)
{
    if (QV_TQX_FAILED(client != nullptr, "client != NULL"))
        return false;
    return !QV_TQX_FAILED(skt_is_connected(client->connection_to_tqx), "skt_is_connected(client->connection_to_tqx)");
}

int send_data(tqx_client *client, int32_t code, const char *bytes, uint32_t length)
{
    if (!usable(client) || QV_TQX_FAILED(bytes != nullptr, "bytes != NULL") || QV_TQX_FAILED(length, "length"))
        return 0;
    return send_word(client, code) && send_block(client, bytes, length) ? 1 : drop(client);
}

int send_command(tqx_client *client, int32_t code)
{
    if (!usable(client))
        return 0;
    return send_word(client, code) ? 1 : drop(client);
}

}  // namespace

tqx_client *init_tqx_client(const char *host, int32_t port)
{
    if (QV_TQX_FAILED((host != nullptr) && *host, "(host != NULL) && *host") || QV_TQX_FAILED(port > 0, "port > 0"))
        return nullptr;
    int socket = skt_open_with_timeout(host, port, static_cast<uint32_t>(TQX_CLIENT_TIMEOUT));
    if (socket < 0)
        return nullptr;
    if (skt_is_connected(socket) == 0 || set_timed_wire(socket) == 0) {
        skt_close(socket);
        return nullptr;
    }
    auto *client = new (std::nothrow) tqx_client{socket, 1, TQX_CLIENT_TIMEOUT};
    if (client == nullptr) {
        skt_close(socket);
        return nullptr;
    }
    if (!send_word(client, TQX_OPEN)) {
        free_tqx_client(client);
        return nullptr;
    }
    return client;
}

void set_timeout_tqx_client(tqx_client *client, int32_t microseconds)
{
    if (client != nullptr)
        client->timeout = microseconds;
}

int tqx_client_set_fields_config_data(tqx_client *client, const char *bytes, uint32_t length)
{
    return send_data(client, TQX_FIELDS_CONFIG, bytes, length);
}

int tqx_client_set_tx_data(tqx_client *client, const char *bytes, uint32_t length)
{
    return send_data(client, TQX_PATTERN_DATA, bytes, length);
}

int tqx_client_set_tokenizer_data(tqx_client *client, const char *bytes, uint32_t length)
{
    return send_data(client, TQX_TOKENIZER_DATA, bytes, length);
}

int tqx_client_annotate_document(tqx_client *client, const char *uri, const char *bytes, uint32_t length,
                                 d_string *out)
{
    if (!usable(client) || QV_TQX_FAILED((uri != nullptr) && *uri, "(uri != NULL) && *uri") ||
        QV_TQX_FAILED(bytes != nullptr, "bytes != NULL") || QV_TQX_FAILED(length, "length"))
        return 0;
    if (out == nullptr)
        return 0;
    clear_d_string(out);
    if (!send_word(client, TQX_ANNOTATE) || !send_block(client, uri, static_cast<uint32_t>(strlen(uri))) ||
        !send_block(client, bytes, length))
        return drop(client);
    // The word reader gives QV_NONE for a word that did not come in full.
    int32_t announced = skt_read_network_long_with_timeout(client->connection_to_tqx, wait_of(client));
    if (announced < 0 || static_cast<uint32_t>(announced) == QV_NONE ||
        static_cast<uint32_t>(announced) > TQX_CLIENT_MAX_ANSWER)
        return drop(client);
    if (announced == 0)
        return 1;
    const uint64_t room = static_cast<uint64_t>(announced) + 1;
    if (d_string_adjust_size(out, room) == 0 || out->capacity < room)
        return drop(client);   // the unread answer would be taken as the next one
    int32_t got = skt_read_buffer_with_timeout(get_buff_d_string(out), announced, client->connection_to_tqx, wait_of(client));
    if (got != announced) {
        clear_d_string(out);
        return drop(client);
    }
    get_buff_d_string(out)[announced] = '\0';
    set_last_char_pos_d_string(out, static_cast<uint64_t>(announced));
    return 1;
}

int close_tqx_client(tqx_client *client)
{
    return send_command(client, TQX_CLOSE);
}

int shutdown_tqx_client(tqx_client *client)
{
    return send_command(client, TQX_SHUTDOWN);
}

void free_tqx_client(tqx_client *client)
{
    if (QV_TQX_FAILED(client != nullptr, "client != NULL"))
        return;
    if (client->connection_to_tqx >= 0)
        skt_close(client->connection_to_tqx);
    delete client;
}
