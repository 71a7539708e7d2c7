// pipeline_connection: one item per connection to the pipeline server.
#include "qvcrawler/pipeline_connection.h"

#include <sys/socket.h>

#include "qvcrawler/crawler_skt.h"
#include "qvmemd/mem.h"
#include "qvskt/skt.h"
#include "qvskt/skt_frame.h"
#include "qvstd/d_string.h"

namespace {

// Delivers one item per connection and reports a plain 1 or 0. The address and time-out are set on
// the record first; send_item_pipeline_connection then opens a socket, writes two request words,
// the id and the text, and reads one status word. No socket is kept in the record, so a failed
// item leaves nothing to repair before the next.
constexpr int32_t kRequestWord = 1;
constexpr int32_t kItemWord = 512;
constexpr int32_t kAccepted = 0;
constexpr int32_t kRefused = 1;

}  // namespace

pipeline_connection *init_pipeline_connection()
{
    auto *connection = static_cast<pipeline_connection *>(qv_alloc0(sizeof(pipeline_connection)));
    if (connection == nullptr)
        return nullptr;
    // The host string must exist before the record is handed out, since setting and sending both
    // use it unchecked.
    connection->host = init_d_string(16);
    if (connection->host == nullptr) {
        qv_free(connection);
        return nullptr;
    }
    connection->timeout = PIPELINE_DEFAULT_TIMEOUT;
    return connection;
}

void free_pipeline_connection(pipeline_connection *connection)
{
    if (connection == nullptr)
        return;
    free_d_string(connection->host);
    qv_free(connection);
}

void set_address_pipeline_connection(pipeline_connection *connection, const char *host, int32_t port)
{
    // Replacing, not appending: a second address must not be glued onto the first.
    strcpy_d_string(connection->host, host != nullptr ? host : "");
    connection->port = port;
}

void set_timeout_pipeline_connection(pipeline_connection *connection, int32_t microseconds)
{
    connection->timeout = microseconds;
}

int send_item_pipeline_connection(pipeline_connection *connection, const char *id, const char *text)
{
    const auto t = static_cast<uint32_t>(connection->timeout);
    const int s = crawler_open_with_timeout(get_buff_d_string(connection->host), connection->port, t);
    if (s < 0)
        return 0;
    // A descriptor alone does not prove a connection, so it is tested here and closed on failure.
    if (!skt_is_connected(s)) {
        skt_close(s);
        return 0;
    }
    int accepted = 0;
    // The order is the protocol. The chain stops at the first failed write, so the status is read
    // only after the whole item went out.
    if (skt_write_network_long_with_timeout(s, kRequestWord, t) && skt_write_network_long_with_timeout(s, kItemWord, t) &&
        skt_write_string_with_length_with_timeout(s, id, t) && skt_write_string_with_length_with_timeout(s, text, t)) {
        const int32_t status = skt_read_network_long_with_timeout(s, t);
        if (status == kAccepted)
            accepted = 1;
        else if (status == kRefused) {
            // The refusal text is drained so the server sees a clean end; nobody reads it.
            d_string *reply = init_d_string(64);
            if (reply != nullptr) {
                skt_read_string_with_length_with_timeout(s, reply, t, PIPELINE_MAX_REPLY);
                free_d_string(reply);
            }
        }
    }
    // Accepted, refused and failed items all come through here, so the socket is closed on each
    // path.
    skt_shutdown(s, SHUT_RDWR);
    skt_close(s);
    return accepted;
}
