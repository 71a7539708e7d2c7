// rux_builder_server_command: the command record, its parser over a socket or a file, the
// writers of its wire text, and the one-command-per-connection client.
#include "qvix/build/rux_builder_server_command.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "qvmemd/mem.h"
#include "qvskt/skt.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"

// The client compares the complete reply with these words: OK gives 0, FULL gives -2, and the two
// longer error texts fall under -1 like any other reply.
const char RUX_BS_REPLY_OK[] = "OK";
const char RUX_BS_REPLY_FULL[] = "FULL";
const char RUX_BS_REPLY_PROTOCOL_ERROR[] = "ERROR in protocol";
const char RUX_BS_REPLY_COMMAND_ERROR[] = "ERROR in do the command";
const char RUX_VBS_REPLY_ERROR[] = "ERROR";

namespace {

// Keys are written directly in front of their values, so any separator between the two has to be
// part of the key constant itself.
constexpr std::string_view kIndexPrefix = RUX_BSC_KEY_INDEX_PREFIX;
constexpr std::string_view kNbDocs = RUX_BSC_KEY_NB_DOCS;
constexpr std::string_view kDocUrl = RUX_BSC_KEY_DOC_URL;
constexpr std::string_view kDocType = RUX_BSC_KEY_DOC_TYPE;
constexpr std::string_view kDocLen = RUX_BSC_KEY_DOC_LEN;

constexpr size_t kMaxReply = 64;                       // longer than any reply word
constexpr uint32_t kWriteWait = 60u * 1000000u;        // for the socket to take the command

// Appends the pieces; false when text could not grow.
bool append(d_string *text, std::string_view piece)
{
    // An empty piece succeeds without a call, so a blank value or body is not taken for a failed
    // append. It also keeps the null data pointer of a default string_view away from
    // memcat_d_string.
    return piece.empty() || memcat_d_string(text, piece.data(), piece.size()) != 0;
}

// A value holding a line end would end its line early and let the rest pass for further
// protocol lines, so it is refused rather than written.
bool append_line(d_string *text, std::string_view key, const char *value)
{
    return strpbrk(value, "\r\n") == nullptr && append(text, key) && append(text, value) && append(text, "\n");
}

// Decimal digits cannot contain a line end, so the check made in append_line is not needed here.
bool append_number_line(d_string *text, std::string_view key, uint64_t value)
{
    return append(text, key) && append(text, std::to_string(value)) && append(text, "\n");
}

// Building a string_view from a null pointer is undefined, so a kind without a line becomes an
// empty view.
std::string_view kind_line(int32_t kind)
{
    const char *line = line_of_kind_rux_builder_server_command(kind);
    return line != nullptr ? std::string_view(line) : std::string_view();
}

// The command line and, for every kind but STOP, the index prefix.
bool append_head(d_string *text, std::string_view command_line, const rux_builder_server_command *command)
{
    // Clearing here makes the writers built on this function replace the old text rather than
    // extend it. If a later piece fails, text is left partly filled and must not be sent.
    clear_d_string(text);
    return append(text, command_line) && append(text, "\n") &&
           append_line(text, kIndexPrefix, get_buff_d_string(command->index_prefix));
}

// Shared by the add and update commands. The lists urls, types and contents run in parallel, and
// entry i of each describes document i, so each needs at least nb_docs entries.
int write_blocks(d_string *text, std::string_view command_line, const rux_builder_server_command *command)
{
    if (!append_head(text, command_line, command) || !append_number_line(text, kNbDocs, command->nb_docs))
        return 0;
    for (uint32_t i = 0; i < command->nb_docs; i++) {
        // The body may hold line ends because its length is written before it. A body of a, line
        // end, b is announced as 3 bytes, and the line end added after it is not counted. As
        // strlen measures it, a body stops at its first zero byte.
        const char *body = get_at_d_strings(nullptr, command->contents, i);
        if (!append_line(text, kDocUrl, get_at_d_strings(nullptr, command->urls, i)) ||
            !append_line(text, kDocType, get_at_d_strings(nullptr, command->types, i)) ||
            !append_number_line(text, kDocLen, strlen(body)) || !append(text, body) || !append(text, "\n"))
            return 0;
    }
    return append(text, RUX_BSC_END_LINE) ? 1 : 0;
}

// For kinds that carry nothing but the index prefix: command line, prefix line, end line.
int write_bare(d_string *text, int32_t kind, const rux_builder_server_command *command)
{
    return append_head(text, kind_line(kind), command) && append(text, RUX_BSC_END_LINE) ? 1 : 0;
}

}  // namespace

// The kind is the index into the table, so the order of the entries must follow the values of the
// RUX_BSC_ constants. RUX_BSC_NONE and values outside the range give null. The strings are static
// and must not be freed.
const char *line_of_kind_rux_builder_server_command(int32_t kind)
{
    static const char *const lines[] = {nullptr,
                                        "COMMAND=ADD_DOCS",
                                        "COMMAND=DEL_DOCS",
                                        "COMMAND=DEL_DOCS_BY_QUERY",
                                        "COMMAND=UPDATE_DOCS",
                                        "COMMAND=UNION",
                                        "COMMAND=DEL_INDEX",
                                        "COMMAND=STOP"};
    return kind > RUX_BSC_NONE && kind <= RUX_BSC_STOP ? lines[kind] : nullptr;
}

rux_builder_server_command *init_rux_builder_server_command()
{
    auto *command = static_cast<rux_builder_server_command *>(qv_alloc0(sizeof(rux_builder_server_command)));
    if (command == nullptr)
        return nullptr;
    command->index_prefix = init_d_string(100);
    command->urls = init_d_strings(100);
    command->types = init_d_strings(100);
    command->contents = init_d_strings(100);
    command->query = init_d_string(100);
    command->line = init_d_string(100);
    command->body = init_d_string(100);
    command->max_doc_len = RUX_BSC_DEFAULT_MAX_DOC_LEN;
    command->max_nb_docs = RUX_BSC_DEFAULT_MAX_NB_DOCS;
    command->max_command_bytes = RUX_BSC_DEFAULT_MAX_COMMAND_BYTES;
    // One test after all the allocations covers them together. If any failed, the partly built
    // record is released as a whole and the caller gets null.
    if (command->index_prefix == nullptr || command->urls == nullptr || command->types == nullptr ||
        command->contents == nullptr || command->query == nullptr || command->line == nullptr ||
        command->body == nullptr) {
        free_rux_builder_server_command(command);
        return nullptr;
    }
    return command;
}

// Empties the record for another command but leaves the three limits as they were, so limits set
// once hold for later commands too.
void clear_rux_builder_server_command(rux_builder_server_command *command)
{
    command->kind = RUX_BSC_NONE;
    command->nb_docs = 0;
    clear_d_string(command->index_prefix);
    clear_d_strings(command->urls);
    clear_d_strings(command->types);
    clear_d_strings(command->contents);
    clear_d_string(command->query);
    clear_d_string(command->line);
    clear_d_string(command->body);
}

// The record owns its strings and lists, so pointers obtained from them end with it. A null record
// is accepted.
void free_rux_builder_server_command(rux_builder_server_command *command)
{
    if (command == nullptr)
        return;
    free_d_string(command->index_prefix);
    rm_d_strings(command->urls, 0);
    rm_d_strings(command->types, 0);
    rm_d_strings(command->contents, 0);
    free_d_string(command->query);
    free_d_string(command->line);
    free_d_string(command->body);
    qv_free(command);
}

// The kind is stored unchecked. One that to_string_rux_builder_server_command does not know yields
// empty text there, not an error.
void set_command_rux_builder_server_command(rux_builder_server_command *command, int32_t kind)
{
    command->kind = kind;
}

// Zero selects the default for that limit alone: the arguments 0, 5, 0 allow 5 documents and put
// the other two limits back to their defaults.
void set_limits_rux_builder_server_command(rux_builder_server_command *command, uint32_t max_doc_len,
                                           uint32_t max_nb_docs, uint64_t max_command_bytes)
{
    command->max_doc_len = max_doc_len != 0 ? max_doc_len : RUX_BSC_DEFAULT_MAX_DOC_LEN;
    command->max_nb_docs = max_nb_docs != 0 ? max_nb_docs : RUX_BSC_DEFAULT_MAX_NB_DOCS;
    command->max_command_bytes = max_command_bytes != 0 ? max_command_bytes : RUX_BSC_DEFAULT_MAX_COMMAND_BYTES;
}

// Returns 1 when the prefix was copied, 0 when not. A prefix with a line end is accepted here and
// refused only when the command is written.
int set_index_prefix_rux_builder_server_command(rux_builder_server_command *command, const char *prefix)
{
    return strcpy_d_string(command->index_prefix, prefix) != 0 ? 1 : 0;
}

// The writers return 1 on success and 0 on failure. This one and the update writer produce the
// same layout and differ only in the command line.
int to_string_add_docs_rux_builder_server_command(d_string *text, const rux_builder_server_command *command)
{
    return write_blocks(text, kind_line(RUX_BSC_ADD_DOCS), command);
}

int to_string_update_docs_rux_builder_server_command(d_string *text, const rux_builder_server_command *command)
{
    return write_blocks(text, kind_line(RUX_BSC_UPDATE_DOCS), command);
}

// Sends URLs without types or bodies. For two documents the text is the command line, the prefix,
// a count of 2, two URL lines and the end line.
int to_string_del_docs_rux_builder_server_command(d_string *text, const rux_builder_server_command *command)
{
    if (!append_head(text, kind_line(RUX_BSC_DEL_DOCS), command) ||
        !append_number_line(text, kNbDocs, command->nb_docs))
        return 0;
    for (uint32_t i = 0; i < command->nb_docs; i++)
        if (!append_line(text, kDocUrl, get_at_d_strings(nullptr, command->urls, i)))
            return 0;
    return append(text, RUX_BSC_END_LINE) ? 1 : 0;
}

int to_string_del_docs_by_query_rux_builder_server_command(d_string *text, const rux_builder_server_command *command)
{
    // The reader skips empty lines, so an empty query would take END_COMMAND for itself.
    const char *query = get_buff_d_string(command->query);
    // The query stands on a line of its own with an empty key. The emptiness test comes first, so
    // an empty query returns 0 before text is cleared. A query with a line end is refused by
    // append_line.
    return *query != '\0' && append_head(text, kind_line(RUX_BSC_DEL_DOCS_BY_QUERY), command) &&
                   append_line(text, "", query) && append(text, RUX_BSC_END_LINE)
               ? 1
               : 0;
}

int to_string_union_rux_builder_server_command(d_string *text, const rux_builder_server_command *command)
{
    return write_bare(text, RUX_BSC_UNION, command);
}

int to_string_del_index_rux_builder_server_command(d_string *text, const rux_builder_server_command *command)
{
    return write_bare(text, RUX_BSC_DEL_INDEX, command);
}

// The record is ignored, since this command names no index. For that reason append_head, which
// adds a prefix line, is not used.
int to_string_stop_rux_builder_server_command(d_string *text, const rux_builder_server_command *)
{
    clear_d_string(text);
    return append(text, "COMMAND=STOP\nEND_COMMAND\n") ? 1 : 0;
}

// Picks the writer by the kind of the record and passes its result on. RUX_BSC_NONE and unknown
// kinds count as success with empty text.
int to_string_rux_builder_server_command(d_string *text, const rux_builder_server_command *command)
{
    switch (command->kind) {
    case RUX_BSC_ADD_DOCS:
        return to_string_add_docs_rux_builder_server_command(text, command);
    case RUX_BSC_DEL_DOCS:
        return to_string_del_docs_rux_builder_server_command(text, command);
    case RUX_BSC_DEL_DOCS_BY_QUERY:
        return to_string_del_docs_by_query_rux_builder_server_command(text, command);
    case RUX_BSC_UPDATE_DOCS:
        return to_string_update_docs_rux_builder_server_command(text, command);
    case RUX_BSC_UNION:
        return to_string_union_rux_builder_server_command(text, command);
    case RUX_BSC_DEL_INDEX:
        return to_string_del_index_rux_builder_server_command(text, command);
    case RUX_BSC_STOP:
        return to_string_stop_rux_builder_server_command(text, command);
    default:
        clear_d_string(text);
        return 1;
    }
}

// ---------------------------------------------------------------- client
rux_builder_server_client *init_rux_builder_server_client()
{
    // Zeroed memory leaves the port at 0, which send_rux_builder_server_client refuses, so
    // add_server_rux_builder_server_client has to be called before the first command.
    auto *client = static_cast<rux_builder_server_client *>(qv_alloc0(sizeof(rux_builder_server_client)));
    if (client == nullptr)
        return nullptr;
    client->host = init_d_string(100);
    if (client->host == nullptr) {
        qv_free(client);
        return nullptr;
    }
    client->reply_timeout = SKT_NO_TIMEOUT;
    return client;
}

// A client holds one server, so a second call replaces the first. The port is set even if copying
// the host fails, in which case 0 is returned.
int add_server_rux_builder_server_client(rux_builder_server_client *client, const char *host, int32_t port)
{
    client->port = port;
    return strcpy_d_string(client->host, host) != 0 ? 1 : 0;
}

void set_reply_timeout_rux_builder_server_client(rux_builder_server_client *client, uint32_t timeout)
{
    client->reply_timeout = timeout;
}

void free_rux_builder_server_client(rux_builder_server_client *client)
{
    if (client == nullptr)
        return;
    free_d_string(client->host);
    qv_free(client);
}

// Writes one command over a new connection, waits for the reply and closes. Returns 0 for OK, -2
// for FULL, and -1 for everything else, including a record that could not be written as text.
int send_rux_builder_server_client(rux_builder_server_client *client, const rux_builder_server_command *command)
{
    // An empty host would ask the socket layer for a listener, not a connection.
    if (client == nullptr || last_c_d_string(client->host) == 0 || client->port <= 0)
        return -1;
    d_string *text = init_d_string(256);
    if (text == nullptr)
        return -1;
    // The text is completed before the connection is opened, so a refused record, for example one
    // with a line end in a URL, never reaches the server.
    if (to_string_rux_builder_server_command(text, command) == 0) {
        free_d_string(text);
        return -1;
    }
    const int socket = skt_open_with_timeout(get_buff_d_string(client->host), client->port, 0);
    if (socket < 0) {
        free_d_string(text);
        return -1;
    }
    // Only a complete write counts as sent. After a short one no reply is awaited, reply stays
    // empty and the result is -1.
    const bool sent = skt_is_ready_to_write(socket, kWriteWait) != 0 &&
                      write_n_skt_size_t(socket, get_buff_d_string(text), last_c_d_string(text)) ==
                          static_cast<int64_t>(last_c_d_string(text));
    free_d_string(text);
    // The reply ends when the server closes; anything longer than a reply word is no reply.
    std::string reply;
    if (sent) {
        // The wait gets the address of a local copy, so the timeout stored in the client is
        // unchanged for the next command. SKT_NO_TIMEOUT is passed as a null limit instead.
        uint32_t budget = client->reply_timeout;
        uint32_t *limit = client->reply_timeout == SKT_NO_TIMEOUT ? nullptr : &budget;
        char chunk[kMaxReply + 1];
        for (;;) {
            // A reply counts only once the server has closed. If OK has arrived but the wait then
            // fails or runs out, the collected bytes are dropped and the result is -1.
            if (skt_wait(socket, POLLIN, limit) != 1) {
                reply.clear();
                break;
            }
            const int64_t got = skt_read_some(socket, chunk, sizeof chunk);
            if (got <= 0)
                break;
            // The reply may come in pieces, such as FU and then LL, so they are joined before the
            // comparison. The loop stops once more than 64 bytes are held, which bounds memory and
            // cannot match a reply word.
            reply.append(chunk, static_cast<size_t>(got));
            if (reply.size() > kMaxReply)
                break;
        }
    }
    skt_close(socket);
    // The match is exact: OK followed by a line end is not OK and gives -1.
    if (reply == RUX_BS_REPLY_OK)
        return 0;
    if (reply == RUX_BS_REPLY_FULL)
        return -2;
    return -1;
}

namespace {

// A record of one kind for prefix, its lists filled from the first n entries given.
int send_kind(rux_builder_server_client *client, int32_t kind, const char *prefix, const char *const *urls,
              const char *const *types, const char *const *contents, int32_t n, const char *query)
{
    rux_builder_server_command *command = init_rux_builder_server_command();
    if (command == nullptr)
        return -1;
    set_command_rux_builder_server_command(command, kind);
    // A null prefix becomes an empty one, while a null query means that the kind has none and
    // leaves the record's query empty.
    bool ok = set_index_prefix_rux_builder_server_command(command, prefix == nullptr ? "" : prefix) != 0 &&
              (query == nullptr || strcpy_d_string(command->query, query) != 0);
    for (int32_t i = 0; ok && i < n; i++) {
        // Null entries are stored as empty strings, not skipped, so the three lists stay aligned
        // by index. When types is given, contents is read without a test, so callers must supply
        // both.
        ok = d_strings_add_str(command->urls, urls[i] == nullptr ? "" : urls[i]) != 0;
        if (ok && types != nullptr)
            ok = d_strings_add_str(command->types, types[i] == nullptr ? "" : types[i]) != 0 &&
                 d_strings_add_str(command->contents, contents[i] == nullptr ? "" : contents[i]) != 0;
    }
    // A negative n runs no loop and is written as a count of 0, not converted to a huge unsigned
    // number.
    command->nb_docs = n > 0 ? static_cast<uint32_t>(n) : 0;
    const int result = ok ? send_rux_builder_server_client(client, command) : -1;
    free_rux_builder_server_command(command);
    return result;
}

}  // namespace

// Null arrays are accepted only when n is 0 or less, because then no entry is read. The result is
// that of send_rux_builder_server_client.
int add_docs_rux_builder_server_client(rux_builder_server_client *client, const char *prefix, const char *const *urls,
                                       const char *const *types, const char *const *contents, int32_t n)
{
    if (n > 0 && (urls == nullptr || types == nullptr || contents == nullptr))
        return -1;
    return send_kind(client, RUX_BSC_ADD_DOCS, prefix, urls, types, contents, n, nullptr);
}

int update_docs_rux_builder_server_client(rux_builder_server_client *client, const char *prefix, const char *const *urls,
                                          const char *const *types, const char *const *contents, int32_t n)
{
    if (n > 0 && (urls == nullptr || types == nullptr || contents == nullptr))
        return -1;
    return send_kind(client, RUX_BSC_UPDATE_DOCS, prefix, urls, types, contents, n, nullptr);
}

// Only urls has to be present. The null types passed on tells send_kind to leave both types and
// contents empty.
int del_docs_rux_builder_server_client(rux_builder_server_client *client, const char *prefix, const char *const *urls,
                                       int32_t n)
{
    if (n > 0 && urls == nullptr)
        return -1;
    return send_kind(client, RUX_BSC_DEL_DOCS, prefix, urls, nullptr, nullptr, n, nullptr);
}

// A null query is passed as an empty one, which the writer refuses, so the call returns -1 without
// opening a connection.
int del_docs_by_query_rux_builder_server_client(rux_builder_server_client *client, const char *prefix, const char *query)
{
    return send_kind(client, RUX_BSC_DEL_DOCS_BY_QUERY, prefix, nullptr, nullptr, nullptr, 0, query == nullptr ? "" : query);
}

int union_rux_builder_server_client(rux_builder_server_client *client, const char *prefix)
{
    return send_kind(client, RUX_BSC_UNION, prefix, nullptr, nullptr, nullptr, 0, nullptr);
}

int del_index_rux_builder_server_client(rux_builder_server_client *client, const char *prefix)
{
    return send_kind(client, RUX_BSC_DEL_INDEX, prefix, nullptr, nullptr, nullptr, 0, nullptr);
}

// No prefix is asked for because the stop text does not contain one.
int stop_rux_builder_server_client(rux_builder_server_client *client)
{
    return send_kind(client, RUX_BSC_STOP, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
}
