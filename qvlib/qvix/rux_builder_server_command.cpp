// rux_builder_server_command: the command record, its parser over a socket or a file, the
// writers of its wire text, and the one-command-per-connection client.
#include "qvix/rux_builder_server_command.h"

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

const char RUX_BS_REPLY_OK[] = "OK";
const char RUX_BS_REPLY_FULL[] = "FULL";
const char RUX_BS_REPLY_PROTOCOL_ERROR[] = "ERROR in protocol";
const char RUX_BS_REPLY_COMMAND_ERROR[] = "ERROR in do the command";
const char RUX_VBS_REPLY_ERROR[] = "ERROR";

namespace {

constexpr std::string_view kEndCommand = "END_COMMAND";
constexpr std::string_view kIndexPrefix = "INDEX_PREFIX=";
constexpr std::string_view kNbDocs = "NB_DOCS=";
constexpr std::string_view kDocUrl = "DOC_URL=";
constexpr std::string_view kDocType = "DOC_TYPE=";
constexpr std::string_view kDocLen = "DOC_LEN=";

struct KindName {
    int32_t kind;
    std::string_view line;
};
constexpr KindName kKinds[] = {
    {RUX_BSC_ADD_DOCS, "COMMAND=ADD_DOCS"},
    {RUX_BSC_DEL_DOCS, "COMMAND=DEL_DOCS"},
    {RUX_BSC_DEL_DOCS_BY_QUERY, "COMMAND=DEL_DOCS_BY_QUERY"},
    {RUX_BSC_UPDATE_DOCS, "COMMAND=UPDATE_DOCS"},
    {RUX_BSC_UNION, "COMMAND=UNION"},
    {RUX_BSC_DEL_INDEX, "COMMAND=DEL_INDEX"},
    {RUX_BSC_STOP, "COMMAND=STOP"},
};

constexpr size_t kBodyChunk = 16384;
// The string lists address their bytes with 32-bit offsets: the bodies of one command
// stay below that, whatever the counts claim.
constexpr uint64_t kMaxContentBytes = 0xF0000000u;
constexpr size_t kMaxReply = 64;                       // longer than any reply word
constexpr uint32_t kWriteWait = 60u * 1000000u;        // for the socket to take the command

// Where the lines and bodies come from: the file when there is one, else the socket.
struct Source {
    int socket;
    uint32_t timeout;
    FILE *file;
};

// One byte from the socket within the budget (null: no limit); 0 at the end, on time-out
// or on error.
int socket_byte(int socket, uint32_t *budget, unsigned char *byte)
{
    if (skt_wait(socket, POLLIN, budget) != 1)
        return 0;
    return skt_read_some(socket, byte, 1) == 1 ? 1 : 0;
}

// Takes from a socket what has arrived of the current line: peeks at it and consumes it up
// to and including the first line end after text, so a line costs a few system calls
// instead of two a byte, and nothing past the line is taken (the standalone mode reads
// several commands from one descriptor). 1 with *ended set when the line is complete, 1
// when more is to come, 0 at the end, on time-out or error, -1 when the descriptor cannot
// be peeked at (not a socket: a pipe or a file on standard input).
int take_line_part(int socket, uint32_t *budget, d_string *line, bool *ended)
{
    if (skt_wait(socket, POLLIN, budget) != 1)
        return 0;
    char seen[4096];
    const ssize_t n = recv(socket, seen, sizeof seen, MSG_PEEK);
    if (n < 0)
        return errno == ENOTSOCK ? -1 : 0;
    if (n == 0)
        return 0;
    ssize_t take = 0, from = 0, to = n;
    *ended = false;
    for (; take < n; take++) {
        const char c = seen[take];
        if (c != '\r' && c != '\n')
            continue;
        if (last_c_d_string(line) == 0 && take == from) {
            from = take + 1;   // line ends before any text are skipped
            continue;
        }
        to = take++;
        *ended = true;
        break;
    }
    if (recv(socket, seen, static_cast<size_t>(take), 0) != take)
        return 0;
    const uint64_t length = static_cast<uint64_t>(to - from);
    if (last_c_d_string(line) + length > RUX_BSC_MAX_LINE)
        return 0;
    if (length > 0 && memcat_d_string(line, seen + from, length) == 0)
        return 0;
    return 1;
}

// The next non-empty line, its end dropped. From a socket the time-out bounds the whole
// line and an unfinished line is a failure; from a file the end of input finishes it.
int read_line(const Source &src, d_string *line)
{
    clear_d_string(line);
    uint32_t budget = src.timeout;
    uint32_t *limit = src.timeout == SKT_NO_TIMEOUT ? nullptr : &budget;
    if (src.file == nullptr) {
        bool ended = false;
        int part;
        while ((part = take_line_part(src.socket, limit, line, &ended)) == 1)
            if (ended)
                return 1;
        if (part == 0)
            return 0;
        // not a socket: byte by byte below
    }
    for (;;) {
        int c;
        if (src.file != nullptr) {
            c = getc(src.file);
            if (c == EOF)
                return last_c_d_string(line) > 0 ? 1 : 0;
        } else {
            unsigned char byte;
            if (socket_byte(src.socket, limit, &byte) == 0)
                return 0;
            c = byte;
        }
        if (c == '\r' || c == '\n') {
            if (last_c_d_string(line) > 0)
                return 1;
            continue;
        }
        if (last_c_d_string(line) >= RUX_BSC_MAX_LINE || d_string_add_char(line, c) == 0)
            return 0;
    }
}

std::string_view view_of(const d_string *s)
{
    return std::string_view(get_buff_d_string(s), last_c_d_string(s));
}

// The value after key when the line starts with it; null otherwise. Values are used as
// text, so a NUL inside one ends it.
const char *value_after(const d_string *line, std::string_view key)
{
    const std::string_view text = view_of(line);
    if (text.substr(0, key.size()) != key)
        return nullptr;
    return get_buff_d_string(line) + key.size();
}

// A count: the leading decimal digits (none reads as 0); false past the int32 range.
bool leading_count(const char *value, uint32_t *out)
{
    uint64_t n = 0;
    for (; *value >= '0' && *value <= '9'; value++) {
        n = n * 10 + static_cast<uint64_t>(*value - '0');
        if (n > RUX_BSC_MAX_DOC_LEN)
            return false;
    }
    *out = static_cast<uint32_t>(n);
    return true;
}

// A body length: nothing but decimal digits, 0 to 2147483647.
bool doc_len(const char *value, uint32_t *out)
{
    if (*value == '\0')
        return false;
    uint64_t n = 0;
    for (; *value != '\0'; value++) {
        if (*value < '0' || *value > '9')
            return false;
        n = n * 10 + static_cast<uint64_t>(*value - '0');
        if (n > RUX_BSC_MAX_DOC_LEN)
            return false;
    }
    *out = static_cast<uint32_t>(n);
    return true;
}

// Exactly n body bytes into body. The buffer grows with what arrives rather than with
// what the length claims, so a false length costs no memory.
bool read_body(const Source &src, uint32_t n, d_string *body)
{
    clear_d_string(body);
    if (n == 0)
        return true;
    char chunk[kBodyChunk];
    uint64_t done = 0;
    if (src.file != nullptr) {
        while (done < n) {
            const size_t want = static_cast<size_t>(std::min<uint64_t>(n - done, kBodyChunk));
            const size_t got = fread(chunk, 1, want, src.file);
            if (got > 0 && memcat_d_string(body, chunk, got) == 0)
                return false;
            done += got;
            if (got < want)
                return false;
        }
        return true;
    }
    // Line ends left after the DOC_LEN line go first; each wait is a fresh time-out.
    unsigned char first;
    do {
        uint32_t budget = src.timeout;
        if (socket_byte(src.socket, src.timeout == SKT_NO_TIMEOUT ? nullptr : &budget, &first) == 0)
            return false;
    } while (first == '\r' || first == '\n');
    if (d_string_add_char(body, first) == 0)
        return false;
    done = 1;
    while (done < n) {
        uint32_t budget = src.timeout;
        if (skt_wait(src.socket, POLLIN, src.timeout == SKT_NO_TIMEOUT ? nullptr : &budget) != 1)
            return false;
        const size_t want = static_cast<size_t>(std::min<uint64_t>(n - done, kBodyChunk));
        const int64_t got = skt_read_some(src.socket, chunk, want);
        if (got <= 0 || memcat_d_string(body, chunk, static_cast<uint64_t>(got)) == 0)
            return false;
        done += static_cast<uint64_t>(got);
    }
    return true;
}

// NB_DOCS, then that many DOC_URL lines (DEL_DOCS) or document blocks (ADD, UPDATE).
bool read_documents(rux_builder_server_command *command, const Source &src, uint32_t *count)
{
    if (read_line(src, command->line) == 0)
        return false;
    const char *value = value_after(command->line, kNbDocs);
    uint32_t n;
    if (value == nullptr || !leading_count(value, &n) || n > command->max_nb_docs)
        return false;
    const bool blocks = command->kind != RUX_BSC_DEL_DOCS;
    const bool merge = command->kind == RUX_BSC_UPDATE_DOCS;
    // Each URL to the slot it first had: the last block of a URL wins, in the first's place.
    std::unordered_map<std::string, uint32_t> slots;
    uint32_t used = 0;
    uint64_t content_bytes = 0;
    uint64_t stored_bytes = 0;   // against the command's limit: URLs, types and claimed body lengths
    std::string url;
    std::string type;
    for (uint32_t i = 0; i < n; i++) {
        if (read_line(src, command->line) == 0 || (value = value_after(command->line, kDocUrl)) == nullptr)
            return false;
        url = value;
        stored_bytes += url.size() + 1;
        if (stored_bytes > command->max_command_bytes)
            return false;
        if (!blocks) {
            if (d_strings_add_str(command->urls, url.c_str()) == 0)
                return false;
            used++;
            continue;
        }
        if (read_line(src, command->line) == 0 || (value = value_after(command->line, kDocType)) == nullptr)
            return false;
        type = value;
        uint32_t length;
        if (read_line(src, command->line) == 0 || (value = value_after(command->line, kDocLen)) == nullptr ||
            !doc_len(value, &length))
            return false;
        // Refused on the claimed numbers, before a byte of the body is read.
        stored_bytes += type.size() + 1 + uint64_t{length};
        if (length > command->max_doc_len || stored_bytes > command->max_command_bytes ||
            !read_body(src, length, command->body))
            return false;
        const char *body = get_buff_d_string(command->body);
        content_bytes += strlen(body) + 1;
        if (content_bytes > kMaxContentBytes)
            return false;
        if (merge) {
            const auto found = slots.find(url);
            if (found != slots.end()) {
                const uint32_t slot = found->second;
                if (set_at_d_strings(command->types, slot, type.c_str()) == 0 ||
                    set_at_d_strings(command->contents, slot, body) == 0)
                    return false;
                continue;
            }
            slots.emplace(url, used);
        }
        if (d_strings_add_str(command->urls, url.c_str()) == 0 || d_strings_add_str(command->types, type.c_str()) == 0 ||
            d_strings_add_str(command->contents, body) == 0)
            return false;
        used++;
    }
    *count = merge ? used : n;
    return true;
}

// Appends the pieces; false when text could not grow.
bool append(d_string *text, std::string_view piece)
{
    return piece.empty() || memcat_d_string(text, piece.data(), piece.size()) != 0;
}

// A value holding a line end would end its line early and let the rest pass for further
// protocol lines, so it is refused rather than written.
bool append_line(d_string *text, std::string_view key, const char *value)
{
    return strpbrk(value, "\r\n") == nullptr && append(text, key) && append(text, value) && append(text, "\n");
}

bool append_number_line(d_string *text, std::string_view key, uint64_t value)
{
    return append(text, key) && append(text, std::to_string(value)) && append(text, "\n");
}

std::string_view kind_line(int32_t kind)
{
    for (const KindName &k : kKinds)
        if (k.kind == kind)
            return k.line;
    return std::string_view();
}

// The command line and, for every kind but STOP, the index prefix.
bool append_head(d_string *text, std::string_view command_line, const rux_builder_server_command *command)
{
    clear_d_string(text);
    return append(text, command_line) && append(text, "\n") &&
           append_line(text, kIndexPrefix, get_buff_d_string(command->index_prefix));
}

int write_blocks(d_string *text, std::string_view command_line, const rux_builder_server_command *command)
{
    if (!append_head(text, command_line, command) || !append_number_line(text, kNbDocs, command->nb_docs))
        return 0;
    for (uint32_t i = 0; i < command->nb_docs; i++) {
        const char *body = get_at_d_strings(nullptr, command->contents, i);
        if (!append_line(text, kDocUrl, get_at_d_strings(nullptr, command->urls, i)) ||
            !append_line(text, kDocType, get_at_d_strings(nullptr, command->types, i)) ||
            !append_number_line(text, kDocLen, strlen(body)) || !append(text, body) || !append(text, "\n"))
            return 0;
    }
    return append(text, "END_COMMAND\n") ? 1 : 0;
}

int write_bare(d_string *text, int32_t kind, const rux_builder_server_command *command)
{
    return append_head(text, kind_line(kind), command) && append(text, "END_COMMAND\n") ? 1 : 0;
}

}  // namespace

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
    if (command->index_prefix == nullptr || command->urls == nullptr || command->types == nullptr ||
        command->contents == nullptr || command->query == nullptr || command->line == nullptr ||
        command->body == nullptr) {
        free_rux_builder_server_command(command);
        return nullptr;
    }
    return command;
}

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

void set_command_rux_builder_server_command(rux_builder_server_command *command, int32_t kind)
{
    command->kind = kind;
}

void set_limits_rux_builder_server_command(rux_builder_server_command *command, uint32_t max_doc_len,
                                           uint32_t max_nb_docs, uint64_t max_command_bytes)
{
    command->max_doc_len = max_doc_len != 0 ? max_doc_len : RUX_BSC_DEFAULT_MAX_DOC_LEN;
    command->max_nb_docs = max_nb_docs != 0 ? max_nb_docs : RUX_BSC_DEFAULT_MAX_NB_DOCS;
    command->max_command_bytes = max_command_bytes != 0 ? max_command_bytes : RUX_BSC_DEFAULT_MAX_COMMAND_BYTES;
}

int set_index_prefix_rux_builder_server_command(rux_builder_server_command *command, const char *prefix)
{
    return strcpy_d_string(command->index_prefix, prefix) != 0 ? 1 : 0;
}

int read_rux_builder_server_command(rux_builder_server_command *command, int socket, uint32_t timeout, FILE *file,
                                    rux_engine *)
{
    clear_rux_builder_server_command(command);
    if (file == nullptr && socket < 0)
        return 0;
    const Source src{socket, timeout, file};
    if (read_line(src, command->line) == 0)
        return 0;
    const std::string_view first = view_of(command->line);
    int32_t kind = RUX_BSC_NONE;
    for (const KindName &k : kKinds)
        if (first == k.line)
            kind = k.kind;
    if (kind == RUX_BSC_NONE)
        return 0;
    set_command_rux_builder_server_command(command, kind);
    if (kind != RUX_BSC_STOP) {
        const char *prefix;
        if (read_line(src, command->line) == 0 || (prefix = value_after(command->line, kIndexPrefix)) == nullptr ||
            set_index_prefix_rux_builder_server_command(command, prefix) == 0)
            return 0;
    }
    uint32_t count = 0;
    switch (kind) {
    case RUX_BSC_ADD_DOCS:
    case RUX_BSC_UPDATE_DOCS:
    case RUX_BSC_DEL_DOCS:
        if (!read_documents(command, src, &count))
            return 0;
        break;
    case RUX_BSC_DEL_DOCS_BY_QUERY:
        if (read_line(src, command->line) == 0 || strcpy_d_string(command->query, get_buff_d_string(command->line)) == 0)
            return 0;
        break;
    default:
        break;
    }
    if (read_line(src, command->line) == 0 || view_of(command->line) != kEndCommand)
        return 0;
    command->nb_docs = count;
    return 1;
}

int to_string_add_docs_rux_builder_server_command(d_string *text, const rux_builder_server_command *command)
{
    return write_blocks(text, kind_line(RUX_BSC_ADD_DOCS), command);
}

int to_string_update_docs_rux_builder_server_command(d_string *text, const rux_builder_server_command *command)
{
    return write_blocks(text, kind_line(RUX_BSC_UPDATE_DOCS), command);
}

int to_string_del_docs_rux_builder_server_command(d_string *text, const rux_builder_server_command *command)
{
    if (!append_head(text, kind_line(RUX_BSC_DEL_DOCS), command) ||
        !append_number_line(text, kNbDocs, command->nb_docs))
        return 0;
    for (uint32_t i = 0; i < command->nb_docs; i++)
        if (!append_line(text, kDocUrl, get_at_d_strings(nullptr, command->urls, i)))
            return 0;
    return append(text, "END_COMMAND\n") ? 1 : 0;
}

int to_string_del_docs_by_query_rux_builder_server_command(d_string *text, const rux_builder_server_command *command)
{
    // The reader skips empty lines, so an empty query would take END_COMMAND for itself.
    const char *query = get_buff_d_string(command->query);
    return *query != '\0' && append_head(text, kind_line(RUX_BSC_DEL_DOCS_BY_QUERY), command) &&
                   append_line(text, "", query) && append(text, "END_COMMAND\n")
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

int to_string_stop_rux_builder_server_command(d_string *text, const rux_builder_server_command *)
{
    clear_d_string(text);
    return append(text, "COMMAND=STOP\nEND_COMMAND\n") ? 1 : 0;
}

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

int send_rux_builder_server_client(rux_builder_server_client *client, const rux_builder_server_command *command)
{
    // An empty host would ask the socket layer for a listener, not a connection.
    if (client == nullptr || last_c_d_string(client->host) == 0 || client->port <= 0)
        return -1;
    d_string *text = init_d_string(256);
    if (text == nullptr)
        return -1;
    if (to_string_rux_builder_server_command(text, command) == 0) {
        free_d_string(text);
        return -1;
    }
    const int socket = skt_open_with_timeout(get_buff_d_string(client->host), client->port, 0);
    if (socket < 0) {
        free_d_string(text);
        return -1;
    }
    const bool sent = skt_is_ready_to_write(socket, kWriteWait) != 0 &&
                      write_n_skt_size_t(socket, get_buff_d_string(text), last_c_d_string(text)) ==
                          static_cast<int64_t>(last_c_d_string(text));
    free_d_string(text);
    // The reply ends when the server closes; anything longer than a reply word is no reply.
    std::string reply;
    if (sent) {
        uint32_t budget = client->reply_timeout;
        uint32_t *limit = client->reply_timeout == SKT_NO_TIMEOUT ? nullptr : &budget;
        char chunk[kMaxReply + 1];
        for (;;) {
            if (skt_wait(socket, POLLIN, limit) != 1) {
                reply.clear();
                break;
            }
            const int64_t got = skt_read_some(socket, chunk, sizeof chunk);
            if (got <= 0)
                break;
            reply.append(chunk, static_cast<size_t>(got));
            if (reply.size() > kMaxReply)
                break;
        }
    }
    skt_close(socket);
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
    bool ok = set_index_prefix_rux_builder_server_command(command, prefix == nullptr ? "" : prefix) != 0 &&
              (query == nullptr || strcpy_d_string(command->query, query) != 0);
    for (int32_t i = 0; ok && i < n; i++) {
        ok = d_strings_add_str(command->urls, urls[i] == nullptr ? "" : urls[i]) != 0;
        if (ok && types != nullptr)
            ok = d_strings_add_str(command->types, types[i] == nullptr ? "" : types[i]) != 0 &&
                 d_strings_add_str(command->contents, contents[i] == nullptr ? "" : contents[i]) != 0;
    }
    command->nb_docs = n > 0 ? static_cast<uint32_t>(n) : 0;
    const int result = ok ? send_rux_builder_server_client(client, command) : -1;
    free_rux_builder_server_command(command);
    return result;
}

}  // namespace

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

int del_docs_rux_builder_server_client(rux_builder_server_client *client, const char *prefix, const char *const *urls,
                                       int32_t n)
{
    if (n > 0 && urls == nullptr)
        return -1;
    return send_kind(client, RUX_BSC_DEL_DOCS, prefix, urls, nullptr, nullptr, n, nullptr);
}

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

int stop_rux_builder_server_client(rux_builder_server_client *client)
{
    return send_kind(client, RUX_BSC_STOP, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
}
