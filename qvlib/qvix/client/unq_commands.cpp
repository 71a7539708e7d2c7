// unq_commands: builder-server commands of a unique index, rendered by the command record's
// own writers (which refuse a line end in any value) and exchanged with a bounded wait.
#include "qvix/client/unq_commands.h"

#include <cstring>
#include <memory>
#include <string>

#include "qvix/build/rux_builder_server_command.h"
#include "qvix/client/rux_client_handle.h"
#include "qvix/client/unq_context.h"
#include "qvix/serve/rux_client_query.h"
#include "qvskt/skt.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"

namespace {

constexpr size_t kMaxReply = 65536;   // far above any reply word: more is no reply

struct CommandFree {
    void operator()(rux_builder_server_command *c) const { free_rux_builder_server_command(c); }
};
struct StringFree {
    void operator()(d_string *s) const { free_d_string(s); }
};
using Command = std::unique_ptr<rux_builder_server_command, CommandFree>;

uint32_t bound(uint32_t timeout)
{
    return timeout > 0 ? timeout : static_cast<uint32_t>(RUX_CLIENT_DEFAULT_TIMEOUT);
}

// The reply up to the server's close, or its first line only, within one budget of the
// time-out.
bool read_reply(int socket, uint32_t timeout, bool one_line, std::string &reply)
{
    uint32_t budget = timeout;
    char chunk[4096];
    for (;;) {
        if (skt_wait(socket, SKT_READABLE, &budget) != 1)
            return false;
        const int64_t got = skt_read_some(socket, chunk, sizeof chunk);
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        reply.append(chunk, static_cast<size_t>(got));
        const size_t end = one_line ? reply.find('\n') : std::string::npos;
        if (end != std::string::npos) {
            reply.resize(end);
            return true;
        }
        if (reply.size() > kMaxReply)
            return false;
    }
}

// one_line: the reply line is all that is read, so a server keeping the connection open
// after it is answered in time.
int32_t exchange(const char *host, int32_t port, uint32_t timeout, const rux_builder_server_command *command,
                 bool one_line)
{
    std::unique_ptr<d_string, StringFree> text(init_d_string(256));
    if (!text || to_string_rux_builder_server_command(text.get(), command) == 0)
        return UNQ_NOT_RENDERED;
    // An empty host would ask the socket layer for a listener.
    if (host == nullptr || *host == '\0' || port <= 0)
        return UNQ_NO_SERVER;
    const uint32_t wait = bound(timeout);
    const int socket = skt_open_with_timeout(host, port, wait);
    if (socket < 0)
        return UNQ_NO_SERVER;
    if (skt_is_connected(socket) == 0) {
        skt_close(socket);
        return UNQ_NO_SERVER;
    }
    int32_t status = UNQ_NOT_SENT;
    std::string reply;
    if (write_bounded_rux_client_handle(socket, get_buff_d_string(text.get()), last_c_d_string(text.get()), wait)) {
        status = UNQ_NO_REPLY;
        if (read_reply(socket, wait, one_line, reply)) {
            while (!reply.empty() && (reply.back() == '\n' || reply.back() == '\r'))
                reply.pop_back();
            status = reply.empty() ? UNQ_NO_REPLY : reply == RUX_BS_REPLY_OK ? 0 : UNQ_REFUSED;
        }
    }
    skt_close(socket);
    return status;
}

Command command_for(int32_t kind, const char *prefix)
{
    Command c(init_rux_builder_server_command());
    if (!c)
        return c;
    set_command_rux_builder_server_command(c.get(), kind);
    // The prefix names files on the server: one the query side could not name is refused too.
    if (prefix == nullptr || is_valid_index_prefix_rux_client_query(prefix) == 0 ||
        set_index_prefix_rux_builder_server_command(c.get(), prefix) == 0)
        c.reset();
    return c;
}

bool add_document(rux_builder_server_command *c, const char *url, const char *content, size_t length)
{
    if (url == nullptr || content == nullptr)
        return false;
    if (d_strings_add_str(c->urls, url) == 0 || d_strings_add_str(c->types, "xml") == 0 ||
        d_strings_add_str_with_length(c->contents, content, static_cast<uint32_t>(length)) == 0)
        return false;
    c->nb_docs++;
    return true;
}

// Every segment 0 up to segments, each its own connection; the first failure.
int32_t each_segment(int32_t kind, const char *host, int32_t port, uint32_t timeout, const char *prefix,
                     const char *url, int32_t segments)
{
    if (prefix == nullptr)
        return UNQ_NOT_RENDERED;
    int32_t status = 0;
    std::string name;
    for (int32_t s = 0; s <= segments; s++) {
        get_index_name(s, prefix, name);
        Command c = command_for(kind, name.c_str());
        int32_t one = UNQ_NOT_RENDERED;
        if (c && (url == nullptr || (d_strings_add_str(c->urls, url) != 0 && ++c->nb_docs != 0)))
            one = exchange(host, port, timeout, c.get(), kind == RUX_BSC_UNION);
        if (status == 0)
            status = one;
    }
    return status;
}

}  // namespace

int32_t send_doc_to_rux_server(const char *xml, const char *host, int32_t port, uint32_t timeout,
                               const char *prefix, const char *url)
{
    Command c = command_for(RUX_BSC_UPDATE_DOCS, prefix);
    if (!c || xml == nullptr || !add_document(c.get(), url, xml, strlen(xml)))
        return UNQ_NOT_RENDERED;
    return exchange(host, port, timeout, c.get(), false);
}

int32_t send_docs_to_rux_server(int32_t count, const char *const *contents, const char *host, int32_t port,
                                uint32_t timeout, const char *prefix, const int32_t *lengths,
                                const char *const *urls)
{
    Command c = command_for(RUX_BSC_UPDATE_DOCS, prefix);
    if (!c || count < 0 || (count > 0 && (contents == nullptr || lengths == nullptr || urls == nullptr)))
        return UNQ_NOT_RENDERED;
    for (int32_t i = 0; i < count; i++) {
        if (lengths[i] < 0 || contents[i] == nullptr)
            return UNQ_NOT_RENDERED;
        // Never past the text's end, whatever length is claimed.
        const size_t length = strnlen(contents[i], static_cast<size_t>(lengths[i]));
        if (!add_document(c.get(), urls[i], contents[i], length))
            return UNQ_NOT_RENDERED;
    }
    return exchange(host, port, timeout, c.get(), true);
}

int32_t remove_doc_from_rux_server(const char *host, int32_t port, uint32_t timeout, const char *prefix,
                                   const char *url, int32_t segments)
{
    if (url == nullptr)
        return UNQ_NOT_RENDERED;
    return each_segment(RUX_BSC_DEL_DOCS, host, port, timeout, prefix, url, segments);
}

int32_t commit_docs_to_rux_server(const char *host, int32_t port, uint32_t timeout, const char *prefix,
                                  int32_t segments)
{
    return each_segment(RUX_BSC_UNION, host, port, timeout, prefix, nullptr, segments);
}
