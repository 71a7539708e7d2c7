// Document-feed client: the opening byte, one record per document, the closing byte.
#include "qvix/build/rux_feed_client.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "qvix/build/rux_coll_socket.h"
#include "qvskt/skt.h"
#include "qvstd/pup_exception.h"

// The argument checks report in the words the feeding programs have always logged.
#define QV_FEED_FAILED(condition, text) (!(condition) && pup_failed(0, (text), __FILE__, __LINE__, __func__))

namespace {

// A negative socket answers false before skt_is_connected is asked, so a client that was
// disconnected (socket -1) counts as not connected.
bool connected(const rux_dcp_client *cli)
{
    return cli->socket >= 0 && skt_is_connected(cli->socket) != 0;
}

int32_t write_byte(int socket, unsigned char byte)
{
    return write_n_skt(socket, &byte, 1);
}

// The most significant byte goes first whatever the host's byte order: 258 is sent as 0, 0, 1, 2.
// Callers compare the result with 4, so a short write counts as a failure.
int32_t write_word(int socket, uint32_t value)
{
    const unsigned char word[4] = {static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
                                   static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
    return write_n_skt(socket, word, 4);
}

}  // namespace

rux_dcp_client *init_rux_dcp_client(const char *host, int port)
{
    if (QV_FEED_FAILED(host != nullptr, "host != NULL"))
        return nullptr;
    const int socket = skt_open(host, port);
    if (socket < 0)
        return nullptr;
    auto *cli = new (std::nothrow) rux_dcp_client{socket};
    if (cli == nullptr || write_byte(socket, SKT_COLL_DOCUMENTS_FOLLOW) != 1) {
        // The socket is closed through the local variable because the record may not exist here;
        // delete accepts the null.
        skt_close(socket);
        delete cli;
        return nullptr;
    }
    return cli;
}

int write_doc_rux_dcp_client(rux_dcp_client *cli, const char *uri, const char *content, uint32_t length)
{
    if (QV_FEED_FAILED(cli != nullptr, "cli != NULL") || QV_FEED_FAILED(uri != nullptr, "uri != NULL"))
        return 1;
    if (!connected(cli))
        return 0;
    const size_t uri_length = strlen(uri);
    // Both lengths are narrowed to int32_t or int below, so larger ones are turned away before the
    // first byte goes out, and the stream still stands between two records. Null content passes
    // only with length 0.
    if (uri_length > INT32_MAX || length > INT32_MAX || (content == nullptr && length != 0))
        return -1;
    // One write per field keeps a large content out of a second buffer.
    if (write_byte(cli->socket, SKT_COLL_DOCUMENTS_FOLLOW) != 1 ||
        write_word(cli->socket, static_cast<uint32_t>(uri_length)) != 4 ||
        write_n_skt(cli->socket, uri, static_cast<int32_t>(uri_length)) != static_cast<int32_t>(uri_length) ||
        write_word(cli->socket, length) != 4)
        return -1;
    // The header alone makes the record here: for a URI of 3 bytes, 1 + 4 + 3 + 4 = 12 bytes have
    // been sent.
    if (length == 0)
        return 0;
    const int64_t sent = write_n_skt_size_t(cli->socket, content, length);
    return sent == static_cast<int64_t>(length) ? static_cast<int>(length) : -1;
}

int close_rux_dcp_client(rux_dcp_client *cli)
{
    if (QV_FEED_FAILED(cli != nullptr, "cli != NULL"))
        return 1;
    if (connected(cli)) {
        // The result of this write is not looked at: the connection is closed and 0 returned
        // either way. The record itself stays allocated until free_rux_dcp_client.
        write_byte(cli->socket, SKT_COLL_END_OF_FEED);
        disconnect_rux_dcp_client(cli);
    }
    return 0;
}

int disconnect_rux_dcp_client(rux_dcp_client *cli)
{
    if (QV_FEED_FAILED(cli != nullptr, "cli != NULL"))
        return 1;
    if (cli->socket < 0)
        return 0;
    const int closed = skt_close(cli->socket);
    // With -1 stored, a second disconnect, or a free after a close, returns without closing a
    // descriptor number the process may have reused.
    cli->socket = -1;
    return closed;
}

int free_rux_dcp_client(rux_dcp_client *cli)
{
    if (QV_FEED_FAILED(cli != nullptr, "cli != NULL"))
        return 1;
    // No closing byte is sent on this path, so a caller that means to end the feed calls
    // close_rux_dcp_client first.
    disconnect_rux_dcp_client(cli);
    delete cli;
    return 0;
}

rux_dcp_client *init_skt_coll_client(const char *host, int port)
{
    return init_rux_dcp_client(host, port);
}
int write_doc_skt_coll_client(rux_dcp_client *cli, const char *uri, const char *content, uint32_t length)
{
    return write_doc_rux_dcp_client(cli, uri, content, length);
}
int close_skt_coll_client(rux_dcp_client *cli)
{
    return close_rux_dcp_client(cli);
}
int disconnect_skt_coll_client(rux_dcp_client *cli)
{
    return disconnect_rux_dcp_client(cli);
}
int free_skt_coll_client(rux_dcp_client *cli)
{
    return free_rux_dcp_client(cli);
}
