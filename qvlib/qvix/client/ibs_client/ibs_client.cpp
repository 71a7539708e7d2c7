// Index build service client: argument checks, then one message of integers and counted
// strings per call.
#include "qvix/client/ibs_client/ibs_client.h"

#include <cstring>
#include <initializer_list>
#include <new>

#include "qvix/client/timed_wire.h"
#include "qvskt/skt.h"
#include "qvstd/pup_exception.h"

// The checks warn in the words callers of this client match.
#define QV_IBS_FAILED(condition, text) (!(condition) && pup_failed(0, (text), __FILE__, __LINE__, __func__))

namespace {

// One argument of a message: an integer, or a byte count followed by the bytes.
struct ibs_field {
    // Picks which of the other members send_message reads: value when false, bytes and length when
    // true.
    bool counted;
    int32_t value;
    const void *bytes;
    size_t length;
};

ibs_field integer_field(int32_t value)
{
    return {false, value, nullptr, 0};
}

// The bytes are borrowed, not copied, so they must stay valid until send_message returns; the
// callers here build the field inside the call itself.
ibs_field counted_field(const void *bytes, size_t length)
{
    return {true, 0, bytes, length};
}

ibs_field text_field(const char *text)
{
    // A null text gets length 0 without reaching strlen. That is how an update without a URI
    // becomes a lone zero count.
    return counted_field(text, text == nullptr ? 0 : strlen(text));
}

// The checks every message makes first.
bool refused_client(const ibs_client *client)
{
    // The null test has to stand first because the second test reads the socket through the
    // pointer.
    return QV_IBS_FAILED(client != nullptr, "client != NULL") ||
           QV_IBS_FAILED(skt_is_connected(client->connection_to_ibs) != 0,
                         "skt_is_connected(client->connection_to_ibs)");
}

// The code and its arguments: the result of the last write, -1 from the first that fails.
// Lengths are checked before anything goes, so a refused one leaves the stream whole.
int32_t send_message(ibs_client *client, int32_t code, std::initializer_list<ibs_field> fields)
{
    // The count travels as a signed 4-byte integer, which sets the limit. All fields are looked at
    // before the code is written: a refusal in the loop below would come after the code, and
    // perhaps a URI, had already gone.
    for (const ibs_field &field : fields)
        if (field.counted && QV_IBS_FAILED(field.length <= static_cast<size_t>(INT32_MAX), "length <= INT32_MAX"))
            return -1;
    const int socket = client->connection_to_ibs;
    int64_t last = write_network_long_timed_wire(socket, code, client->timeout);
    for (const ibs_field &field : fields) {
        // The result of the previous write is looked at before the next one starts, so nothing
        // follows a failed write. The last field's result is left to the return after the loop.
        if (last < 0)
            return -1;
        last = field.counted ? write_counted_timed_wire(socket, field.bytes, field.length, client->timeout)
                             : write_network_long_timed_wire(socket, field.value, client->timeout);
    }
    // The cast keeps the value, since a counted length above INT32_MAX does not get this far.
    // Deleting the document "abc" writes 4 bytes of code, 4 of count and 3 of text, 11 in all, and
    // returns 3.
    return last < 0 ? -1 : static_cast<int32_t>(last);
}

int32_t send_index_message(ibs_client *client, int32_t code, const char *name)
{
    if (refused_client(client) || QV_IBS_FAILED((name != nullptr) && *name, "(name != NULL) && *name"))
        return -1;
    return send_message(client, code, {text_field(name)});
}

int32_t send_resource(ibs_client *client, int32_t code, const char *bytes, uint32_t length)
{
    // A length of zero is refused even with a valid pointer, so an empty resource cannot be
    // uploaded.
    if (refused_client(client) || QV_IBS_FAILED(bytes != nullptr, "bytes != NULL") || QV_IBS_FAILED(length, "length"))
        return -1;
    return send_message(client, code, {counted_field(bytes, length)});
}

int32_t send_integer(ibs_client *client, int32_t code, int32_t value)
{
    // The value itself is not checked: zero and negative numbers go out as they are.
    if (refused_client(client))
        return -1;
    return send_message(client, code, {integer_field(value)});
}

}  // namespace

// ---------------------------------------------------------------- life cycle
ibs_client *init_ibs_client(const char *host, int32_t port)
{
    if (QV_IBS_FAILED((host != nullptr) && *host, "(host != NULL) && *host") || QV_IBS_FAILED(port > 0, "port > 0"))
        return nullptr;
    const int socket = skt_open_with_timeout(host, port, IBS_CLIENT_TIMEOUT);
    if (socket < 0)
        return nullptr;
    auto *client = new (std::nothrow) ibs_client{socket, 1, IBS_CLIENT_TIMEOUT};
    // A service that cannot take the greeting cannot take the rest either.
    if (client == nullptr || set_timed_wire(socket) == 0 ||
        write_network_long_timed_wire(socket, IBS_GREETING, client->timeout) != 4) {
        // Reached with client either set or null. The socket is closed directly because
        // free_ibs_client returns early on a null client and would leave it open; delete accepts
        // null.
        skt_close(socket);
        delete client;
        return nullptr;
    }
    return client;
}

void free_ibs_client(ibs_client *client)
{
    if (QV_IBS_FAILED(client != nullptr, "client != NULL"))
        return;
    // Closed whether or not the peer is still there: the descriptor is ours either way.
    if (client->connection_to_ibs >= 0)
        skt_close(client->connection_to_ibs);
    delete client;
}

// ---------------------------------------------------------------- indexes and commits
int32_t ibs_client_update_index(ibs_client *client, const char *name)
{
    return send_index_message(client, IBS_UPDATE_INDEX, name);
}

int32_t ibs_client_delete_index(ibs_client *client, const char *name)
{
    return send_index_message(client, IBS_DELETE_INDEX, name);
}

int32_t ibs_client_create_index(ibs_client *client, const char *name)
{
    // The name is checked by this first message, so a bad one sends nothing. When the delete
    // cannot be written the update is not tried; when the update fails, the delete has already
    // gone out.
    const int32_t deleted = send_index_message(client, IBS_DELETE_INDEX, name);
    if (deleted < 0)
        return -1;
    return send_index_message(client, IBS_UPDATE_INDEX, name);
}

int32_t ibs_client_commit_minor(ibs_client *client)
{
    // With no arguments the code is the only write, so success returns 4.
    return refused_client(client) ? -1 : send_message(client, IBS_COMMIT_MINOR, {});
}

int32_t ibs_client_commit_major(ibs_client *client)
{
    return refused_client(client) ? -1 : send_message(client, IBS_COMMIT_MAJOR, {});
}

// ---------------------------------------------------------------- documents
int32_t ibs_client_update_document(ibs_client *client, const char *uri, const char *document, uint32_t document_length)
{
    // The URI is not among the conditions, unlike in ibs_client_delete_document: null and empty
    // both pass.
    if (refused_client(client) ||
        QV_IBS_FAILED((document != nullptr) && document_length, "(document != NULL) && document_length"))
        return -1;
    // The document is the last field, so success returns document_length.
    return send_message(client, IBS_UPDATE_DOCUMENT, {text_field(uri), counted_field(document, document_length)});
}

int32_t ibs_client_delete_document(ibs_client *client, const char *uri)
{
    if (refused_client(client) || QV_IBS_FAILED((uri != nullptr) && *uri, "(uri != NULL) && *uri"))
        return -1;
    return send_message(client, IBS_DELETE_DOCUMENT, {text_field(uri)});
}

// ---------------------------------------------------------------- resources and settings
int32_t ibs_client_set_fields_config(ibs_client *client, const char *bytes, uint32_t length)
{
    // The length comes from the caller, not from strlen, so the bytes may hold zeros.
    return send_resource(client, IBS_SET_FIELDS_CONFIG, bytes, length);
}

int32_t ibs_client_set_tokenizer(ibs_client *client, const char *bytes, uint32_t length)
{
    return send_resource(client, IBS_SET_TOKENIZER, bytes, length);
}

int32_t ibs_client_set_sentence_tokenizer(ibs_client *client, const char *bytes, uint32_t length)
{
    return send_resource(client, IBS_SET_SENTENCE_TOKENIZER, bytes, length);
}

int32_t ibs_client_set_character_normalizer(ibs_client *client, const char *bytes, uint32_t length)
{
    return send_resource(client, IBS_SET_CHARACTER_NORMALIZER, bytes, length);
}

int32_t ibs_client_set_max_info(ibs_client *client, int32_t value)
{
    return send_integer(client, IBS_SET_MAX_INFO, value);
}

int32_t ibs_client_set_ccd_level(ibs_client *client, int32_t value)
{
    return send_integer(client, IBS_SET_CCD_LEVEL, value);
}

int32_t ibs_client_set_ctx_level(ibs_client *client, int32_t value)
{
    return send_integer(client, IBS_SET_CTX_LEVEL, value);
}

int32_t ibs_client_set_tqx_mode(ibs_client *client, int32_t value)
{
    return send_integer(client, IBS_SET_TQX_MODE, value);
}

int32_t ibs_client_set_boolean_term_separator(ibs_client *client, const char *separator)
{
    if (refused_client(client) ||
        QV_IBS_FAILED((separator != nullptr) && *separator, "(separator != NULL) && *separator"))
        return -1;
    // The whole string is sent, however many characters it has.
    return send_message(client, IBS_SET_BOOLEAN_TERM_SEPARATOR, {text_field(separator)});
}

int32_t ibs_client_set_int_sorter(ibs_client *client, const char *sorter)
{
    if (refused_client(client) || QV_IBS_FAILED((sorter != nullptr) && *sorter, "(sorter != NULL) && *sorter"))
        return -1;
    return send_message(client, IBS_SET_INT_SORTER, {text_field(sorter)});
}
