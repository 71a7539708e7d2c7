// The query-server client handle: server list, rotation, connections and the exchanges.
#include "qvix/client/rux_client_handle.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "qvix/index/rux.h"
#include "qvix/index/rux_loader.h"
#include "qvix/index/rux_router.h"
#include "qvix/serve/rux_client_query.h"
#include "qvix/serve/rux_client_query_result.h"
#include "qvix/serve/rux_engine_make.h"
#include "qvix/serve/rux_protocol.h"
#include "qvqa/tis_router/tis_router.h"
#include "qvskt/bsockin.h"
#include "qvskt/skt.h"
#include "qvstd/d_string.h"
#include "qvstd/line_reader.h"
#include "qvstd/plmr.h"
#include "zade/at_val.h"

namespace {

const char NO_SERVER_CONNECTION[] = "NO SERVER CONNECTION";
const char SERVER_TIMEOUT[] = "SERVER TIMEOUT";
const char SOCKET_ERROR[] = "SOCKET ERROR";
const char INVALID_REQUEST[] = "INVALID REQUEST";
// Carries its own line feed because ping sends these bytes as they are, without going through
// request_of.
const char PING_REQUEST[] = "PING ENDRQ\n";
const char END_DOC[] = "_END_DOC";
constexpr uint32_t SERVERS_ROOM = 100;
constexpr uint32_t PLMR_BLOCK = 100;

// A value with a line end would end the request early and start another one on the server.
bool holds_line_end(const char *text, size_t n)
{
    return std::memchr(text, '\n', n) != nullptr || std::memchr(text, '\r', n) != nullptr;
}

// A time-out of 0 means "no bound" to the connect primitive: every wait here has one.
uint32_t bound_of(const rux_client_handle *handle)
{
    return handle->timeout > 0 ? static_cast<uint32_t>(handle->timeout) : 1;
}

// Frees the reader before closing the descriptor it reads from, then marks the slot closed.
// Calling it on a closed slot does nothing, so callers need not check first. The slot itself stays
// in the lists.
void close_slot(rux_client_handle *handle, uint32_t i)
{
    if (handle->readers[i] != nullptr)
        free_bsockin(handle->readers[i]);
    handle->readers[i] = nullptr;
    if (handle->sockets[i] >= 0)
        skt_close(handle->sockets[i]);
    handle->sockets[i] = -1;
}

bool connect_slot(rux_client_handle *handle, uint32_t i)
{
    // Whatever the slot still holds is released first; overwriting it below would leak the
    // descriptor and its reader.
    close_slot(handle, i);
    const int socket = open_socket_with_timeout(handle->hosts[i].c_str(), handle->ports[i], bound_of(handle));
    if (socket < 0)
        return false;
    if (skt_is_connected(socket) == 0) {
        skt_close(socket);
        return false;
    }
    // Until the reader exists the socket belongs to this function alone, so each failure closes it
    // here. The slot is filled only once both are ready, and is therefore never half open.
    bsockin *reader = init_bsockin(handle->reader_pool, socket);
    if (reader == nullptr) {
        skt_close(socket);
        return false;
    }
    handle->sockets[i] = socket;
    handle->readers[i] = reader;
    return true;
}

// Connection attempts from server at, each server at most once, every failure moving the
// rotation on. With reuse, a server met on the way whose slot is open is taken as it is.
// The slot connected, or -1.
int32_t connect_from(rux_client_handle *handle, int32_t at, bool reuse)
{
    // With three servers and at = 2, the attempts go to 2, 0 and 1. If all fail, the rotation has
    // come round to 2 again, and the next request starts at 0.
    for (uint32_t attempt = 0; attempt < handle->nb_servers; attempt++) {
        const auto i = static_cast<uint32_t>(at);
        if (reuse && handle->sockets[i] > 0)
            return at;
        if (connect_slot(handle, i))
            return at;
        at = get_next_server_rux_client_handle(handle);
    }
    return -1;
}

// The slot an exchange talks on, or -1.
int32_t open_connection(rux_client_handle *handle)
{
    if (handle->nb_servers == 0)
        return -1;
    // The rotation advances on every exchange, even with keep-connection, so requests spread over
    // the servers and each slot can come to hold its own open connection.
    const int32_t at = get_next_server_rux_client_handle(handle);
    return connect_from(handle, at, handle->keep_connection != 0);
}


// An optional sign and decimal digits; anything else reads as 0, and the value is held to
// the int32 range.
int32_t read_decimal(const char *text)
{
    // strtoll stops at the first character that is not a digit and saturates on overflow, so "8080
    // x" gives 8080 and "99999999999" is held to 2147483647 by the test below.
    const long long value = std::strtoll(text, nullptr, 10);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// The reply read from the slot's reader, each wait bounded by the time-out, up to its end
// line, the end of the stream or a wait past the time-out: whether it ended as mode asks.
bool read_reply(rux_client_handle *handle, uint32_t slot, rux_client_query_result *result, int32_t mode,
                int32_t *ping_version)
{
    // The handle has one line reader, aimed at this slot for a single reply. It is cleared before
    // returning because the caller may then free the slot's reader.
    skt_line_reader *lines = handle->line_reader;
    set_bsockin_line_reader(lines, handle->readers[slot]);
    set_timeout_line_reader(lines, static_cast<int32_t>(bound_of(handle)));
    const int ended = read_reply_rux_client_query_result(result, lines, mode, ping_version);
    clear_line_reader(lines);
    return ended == 1;
}

// One socket exchange of request (its line feed included).
int32_t exchange(rux_client_query_result *result, const char *request, size_t length, int32_t mode,
                 rux_client_handle *handle)
{
    // Every path from here on leaves the slot either closed or at the end of a fully read reply,
    // which is what lets a later exchange reuse it.
    const int32_t at = open_connection(handle);
    if (at < 0) {
        set_exception_rux_client_query_result(result, NO_SERVER_CONNECTION);
        return RUX_CLIENT_NO_SERVER;
    }
    const auto slot = static_cast<uint32_t>(at);
    const int socket = handle->sockets[slot];
    qv_socket_enable_keepalive(socket, 1);
    // After a failed write the server may hold part of a request, so the connection cannot carry
    // another one and is closed even with keep-connection.
    if (!write_bounded_rux_client_handle(socket, request, length, bound_of(handle))) {
        close_slot(handle, slot);
        set_exception_rux_client_query_result(result, SERVER_TIMEOUT);
        return RUX_CLIENT_TIMEOUT;
    }
    // Stays -1 when the reply names no version, and ping then returns that.
    int32_t ping_version = -1;
    const bool ended = read_reply(handle, slot, result, mode, &ping_version);
    // Done before the slot may be closed, while the descriptor is still this connection's.
    qv_socket_enable_keepalive(socket, 0);
    // A reply that did not reach its end line may leave bytes in the stream, and the next request
    // on this connection would read them as its own answer.
    if (handle->keep_connection == 0 || !ended)
        close_slot(handle, slot);
    if (!ended) {
        set_exception_rux_client_query_result(result, SOCKET_ERROR);
        return RUX_CLIENT_SOCKET_ERROR;
    }
    return mode == RUX_REPLY_PING ? ping_version : result->nb_results;
}

// Shares its code with a missing server; only the exception text tells the two apart.
int32_t refuse_request(rux_client_query_result *result)
{
    set_exception_rux_client_query_result(result, INVALID_REQUEST);
    return RUX_CLIENT_NO_SERVER;
}

int32_t no_server(rux_client_query_result *result)
{
    set_exception_rux_client_query_result(result, NO_SERVER_CONNECTION);
    return RUX_CLIENT_NO_SERVER;
}

// The request text with its line feed, or false when it must not be sent.
bool request_of(std::string *request, const char *text, size_t n)
{
    // Checked before request is touched, so a refusal leaves it as it was. The line feed added
    // below is then the only one in the request.
    if (holds_line_end(text, n))
        return false;
    request->assign(text, n);
    *request += '\n';
    return true;
}

// Callers pass either query or line and leave the other null.
int32_t in_memory_exchange(rux_client_query_result *result, rux_client_query *query, const char *line,
                           rux_client_handle *handle)
{
    // The exchange empties the result first, as a socket exchange does.
    return in_memory_query_or_raw_query_rux_client_query(result, query, line, handle->protocol, handle->router,
                                                         handle->question_router, handle->index, handle->engine, 1);
}

// Releases in dependency order: the router was obtained from the index and goes before it, and the
// pools go last because the index was loaded with them. It also serves a set-up that failed half
// way, when some fields are still null. Clearing the pointers keeps the handle usable as a socket
// handle and prevents a second release.
void release_in_memory(rux_client_handle *handle, int32_t owner)
{
    rm_rux_router(handle->router, owner);
    rm_tis_router(handle->question_router, owner);
    rm_rux(handle->index, owner);
    rm_rux_engine(handle->engine, owner);
    rmProtocolO_rux_protocol(handle->protocol, owner);
    free_plmr(handle->index_pool);
    free_plmr(handle->alph_pool);
    handle->router = nullptr;
    handle->question_router = nullptr;
    handle->index = nullptr;
    handle->engine = nullptr;
    handle->protocol = nullptr;
    handle->index_pool = nullptr;
    handle->alph_pool = nullptr;
}

bool set_number_option(at_val *options, const char *name, int32_t value)
{
    // The longest int32 text, "-2147483648", takes 11 characters and a terminator, so 16 bytes
    // always suffice.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return set_info_at_val(options, name, text) != 0;
}

bool set_path_option(at_val *options, const char *name, const char *path)
{
    // A null path counts as success and leaves the option out, which lets the caller chain these
    // calls with &&.
    return path == nullptr || set_info_at_val(options, name, path) != 0;
}

}  // namespace

// ---------------------------------------------------------------- life cycle
rux_client_handle *init_rux_client_handle()
{
    // The braces zero every plain field, so the removal function can run on a handle that is only
    // partly built.
    auto *handle = new (std::nothrow) rux_client_handle{};
    if (handle == nullptr)
        return nullptr;
    // 0 would mean that server 0 was already used; -1 makes the first choice come from the clock.
    handle->last_server = -1;
    handle->timeout = RUX_CLIENT_DEFAULT_TIMEOUT;
    handle->reader_pool = init_bsockin_engine(RUX_CLIENT_READER_BUFFER);
    handle->line_reader = init_line_reader();
    if (handle->reader_pool == nullptr || handle->line_reader == nullptr) {
        rm_rux_client_handle(handle, 0);
        return nullptr;
    }
    try {
        // Room taken in advance, not a limit: the lists still grow past 100 servers.
        handle->hosts.reserve(SERVERS_ROOM);
        handle->ports.reserve(SERVERS_ROOM);
        handle->sockets.reserve(SERVERS_ROOM);
        handle->readers.reserve(SERVERS_ROOM);
    } catch (const std::bad_alloc &) {
        rm_rux_client_handle(handle, 0);
        return nullptr;
    }
    return handle;
}

rux_client_handle *load_rux_client_handle(const char *path)
{
    rux_client_handle *handle = init_rux_client_handle();
    // Every failure past the handle's creation returns the handle as it stands, so a caller that
    // needs servers must check for them.
    if (handle == nullptr || path == nullptr)
        return handle;
    FILE *file = std::fopen(path, "r");
    if (file == nullptr)
        return handle;
    line_reader lines(file);
    while (lines.next()) {
        if (lines.size() == 0)
            continue;
        // A NUL inside a line ends the host as it would any C string.
        std::string line(lines.text());
        // The line splits at its first colon: "alpha:8080" gives host "alpha" and port 8080. The
        // port is read before the resize, which cuts it off.
        const size_t colon = line.find(':');
        int32_t port = 0;
        if (colon != std::string::npos) {
            port = read_decimal(line.c_str() + colon + 1);
            line.resize(colon);
        }
        // Memory ran out: reading stops, and the servers added so far stay in the handle.
        if (add_server_rux_client_handle(handle, line.c_str(), port) == 0)
            break;
    }
    std::fclose(file);
    return handle;
}

void rm_rux_client_handle(rux_client_handle *handle, int32_t owner)
{
    if (handle == nullptr)
        return;
    // Connections go first because their readers were drawn from reader_pool, which is freed
    // further down.
    for (uint32_t i = 0; i < handle->sockets.size(); i++)
        close_slot(handle, i);
    // A failed set-up has already released its parts, so only a completed one is released here.
    if (handle->in_memory != 0)
        release_in_memory(handle, owner);
    free_line_reader(handle->line_reader);
    free_bsockin_engine(handle->reader_pool);
    delete handle;
}

// ---------------------------------------------------------------- servers
int add_server_rux_client_handle(rux_client_handle *handle, const char *host, int32_t port)
{
    if (handle == nullptr || host == nullptr)
        return 0;
    try {
        handle->hosts.emplace_back(host);
        handle->ports.push_back(port);
        handle->sockets.push_back(-1);
        handle->readers.push_back(nullptr);
    } catch (const std::bad_alloc &) {
        // The four lists stay parallel: each is cut back to the servers counted.
        handle->hosts.resize(handle->nb_servers);
        handle->ports.resize(handle->nb_servers);
        handle->sockets.resize(handle->nb_servers);
        handle->readers.resize(handle->nb_servers);
        return 0;
    }
    // Counted only once all four lists have grown. Until then nb_servers is the old length, to
    // which the handler above cuts them back.
    handle->nb_servers++;
    return 1;
}

const char *get_server_rux_client_handle(const rux_client_handle *handle)
{
    return handle != nullptr && handle->nb_servers > 0 ? handle->hosts[0].c_str() : nullptr;
}

int32_t get_server_port_rux_client_handle(const rux_client_handle *handle)
{
    return handle != nullptr && handle->nb_servers > 0 ? handle->ports[0] : 0;
}

void rm_server_rux_client_handle(rux_client_handle *handle, uint32_t index)
{
    if (handle == nullptr || index >= handle->nb_servers)
        return;
    // Must precede the erasures, which would lose the descriptor and reader and move another
    // server into this index.
    close_slot(handle, index);
    handle->hosts.erase(handle->hosts.begin() + index);
    handle->ports.erase(handle->ports.begin() + index);
    handle->sockets.erase(handle->sockets.begin() + index);
    handle->readers.erase(handle->readers.begin() + index);
    // last_server is left alone, because the rotation takes it modulo the new count. With
    // last_server 2 and two servers left, the next is (2 + 1) % 2 = 1.
    handle->nb_servers--;
}

void rm_server_by_name_rux_client_handle(rux_client_handle *handle, const char *host, int32_t port)
{
    if (handle == nullptr || host == nullptr)
        return;
    for (uint32_t i = 0; i < handle->nb_servers; i++)
        if (handle->ports[i] == port && handle->hosts[i] == host) {
            // Returning at once matters: the later servers have just moved down, and a duplicate
            // entry is meant to stay.
            rm_server_rux_client_handle(handle, i);
            return;
        }
}

// ---------------------------------------------------------------- settings and rotation
void set_keep_connection_rux_client_handle(rux_client_handle *handle, int32_t keep)
{
    if (handle != nullptr)
        handle->keep_connection = keep;
}

void set_timeout_rux_client_handle(rux_client_handle *handle, int32_t microseconds)
{
    if (handle != nullptr)
        handle->timeout = microseconds;
}

int32_t get_next_server_rux_client_handle(rux_client_handle *handle)
{
    if (handle == nullptr || handle->nb_servers == 0)
        return -1;
    // Storing the choice is what moves the rotation, so each call uses up a turn even if the
    // caller never connects.
    handle->last_server = static_cast<int32_t>(next_in_rotation_rux_client_handle(handle->last_server, handle->nb_servers));
    return handle->last_server;
}

uint32_t next_in_rotation_rux_client_handle(int32_t last, uint32_t nb_servers)
{
    if (nb_servers == 0)
        return 0;
    // With three servers, last 0 gives 1 and last 2 wraps to 0. Adding in unsigned keeps the
    // largest int32 from overflowing.
    if (last >= 0)
        return (static_cast<uint32_t>(last) + 1) % nb_servers;
    // Clients started together spread over the servers from their first request.
    const time_t now = std::time(nullptr);
    struct tm local {};
    // At second 37 with five servers the first choice is 37 % 5 = 2. If the local time cannot be
    // had, it is server 0.
    const int seconds = localtime_r(&now, &local) != nullptr ? local.tm_sec : 0;
    return static_cast<uint32_t>(seconds) % nb_servers;
}

// ---------------------------------------------------------------- exchanges
int32_t query_rux_client_handle(rux_client_query_result *result, rux_client_query *query, rux_client_handle *handle)
{
    // Without a result there is nowhere to put an exception text, so only the code is returned.
    if (result == nullptr || handle == nullptr)
        return RUX_CLIENT_NO_SERVER;
    // A null query skips this branch even in memory and is refused below, after the result is
    // cleared.
    if (handle->in_memory != 0 && query != nullptr)
        return in_memory_exchange(result, query, nullptr, handle);
    clear_rux_client_query_result(result);
    if (query == nullptr)
        return refuse_request(result);
    // Tested before rendering, so without servers even a query that could not be sent reports the
    // missing connection.
    if (handle->nb_servers == 0)
        return no_server(result);
    d_string *line = init_d_string(1024);
    std::string request;
    // Both steps are kept as flags so that the buffer is freed once, whichever of them failed. By
    // then request holds its own copy of the text.
    const bool rendered = line != nullptr && to_string_rux_client_query(line, query) != 0;
    const bool sendable = rendered && request_of(&request, get_buff_d_string(line), last_c_d_string(line));
    free_d_string(line);
    if (!sendable)
        return refuse_request(result);
    // The reply mode must follow the query's kind, as it decides how the reply is read.
    const int32_t mode = query->kind == RUX_CLIENT_ISEARCH ? RUX_REPLY_ISEARCH : RUX_REPLY_SEARCH;
    return exchange(result, request.data(), request.size(), mode, handle);
}

int32_t raw_query_rux_client_handle(rux_client_query_result *result, const char *line, rux_client_handle *handle)
{
    if (result == nullptr || handle == nullptr)
        return RUX_CLIENT_NO_SERVER;
    // A line that the socket mode would refuse is refused in memory too: the same request
    // gives the same answer whichever way the handle serves it.
    if (handle->in_memory != 0 && line != nullptr && !holds_line_end(line, std::strlen(line)))
        return in_memory_exchange(result, nullptr, line, handle);
    clear_rux_client_query_result(result);
    // In memory, only a null line or one holding a line end gets this far, and both are refused.
    if (line == nullptr || handle->in_memory != 0)
        return refuse_request(result);
    if (handle->nb_servers == 0)
        return no_server(result);
    std::string request;
    if (!request_of(&request, line, std::strlen(line)))
        return refuse_request(result);
    return exchange(result, request.data(), request.size(), RUX_REPLY_SEARCH, handle);
}

int32_t ping_rux_client_handle(rux_client_query_result *result, rux_client_handle *handle)
{
    if (result == nullptr || handle == nullptr)
        return RUX_CLIENT_NO_SERVER;
    clear_rux_client_query_result(result);
    // An index in this process has no protocol version to tell.
    if (handle->in_memory != 0)
        return -1;
    if (handle->nb_servers == 0)
        return no_server(result);
    // The size less one leaves the string's terminator out of what is sent.
    return exchange(result, PING_REQUEST, sizeof PING_REQUEST - 1, RUX_REPLY_PING, handle);
}

int get_doc_from_url_rux_client_handle(d_string *text, const char *url, rux_client_handle *handle)
{
    if (text == nullptr)
        return 0;
    clear_d_string(text);
    if (handle == nullptr || url == nullptr || handle->nb_servers == 0)
        return 0;
    std::string request;
    if (!request_of(&request, url, std::strlen(url)))
        return 0;
    // Added after the URL passed the line-end check. The line feed is already in place, so "x"
    // becomes "GETDOC x" and one line feed.
    request.insert(0, "GETDOC ");
    int32_t at = get_next_server_rux_client_handle(handle);
    // With keep-connection an open slot is used as it is. Both calls to connect_from pass false,
    // so any slot they come to is closed and opened afresh.
    if (handle->keep_connection != 0) {
        if (handle->sockets[static_cast<uint32_t>(at)] < 0)
            at = connect_from(handle, get_next_server_rux_client_handle(handle), false);
    } else {
        at = connect_from(handle, at, false);
    }
    if (at < 0)
        return 0;
    const auto slot = static_cast<uint32_t>(at);
    // There is no result to carry an exception here, so the caller learns only that the call
    // failed.
    if (!write_bounded_rux_client_handle(handle->sockets[slot], request.data(), request.size(), bound_of(handle))) {
        close_slot(handle, slot);
        return 0;
    }
    skt_line_reader *lines = handle->line_reader;
    set_bsockin_line_reader(lines, handle->readers[slot]);
    set_timeout_line_reader(lines, static_cast<int32_t>(bound_of(handle)));
    // found means the end line was seen, sound that every append succeeded. A null line means the
    // stream ended or paused too long and leaves found false, so a cut-off text is never reported
    // as whole.
    bool found = false, sound = true;
    for (const char *line = read_line_line_reader(lines, nullptr); line != nullptr && sound;
         line = read_line_line_reader(lines, nullptr)) {
        if (std::strcmp(line, END_DOC) == 0) {
            found = true;
            break;
        }
        // Lines arrive without their line feed, so it is put back to keep the document's line
        // structure.
        sound = fast_strcat_d_string(text, line) != 0 && d_string_add_char(text, '\n') != 0;
    }
    clear_line_reader(lines);
    // Without the end line, the rest of the document could still arrive and be taken for the
    // answer to a later request. An append that failed closes the slot for the same reason.
    if (handle->keep_connection == 0 || !found)
        close_slot(handle, slot);
    return found && sound ? 1 : 0;
}

// ---------------------------------------------------------------- in-memory mode
int set_in_memory_rux_client_handle(rux_client_handle *handle, const char *prefix, int32_t mmap_level,
                                    const char *alph_path, const char *salph_path, int32_t load_concordance)
{
    // A second call would overwrite the pointers to the first index without releasing them.
    if (handle == nullptr || handle->in_memory != 0)
        return 0;
    // Parts are stored in the handle as they are made, so a failure at any step can hand all of
    // them to release_in_memory.
    handle->engine = init_rux_engine();
    handle->protocol = get_protocol_o_rux_protocol();
    at_val *options = init_at_val();
    // The chain stops at the first failure, so null options never reach the setters.
    bool sound = handle->engine != nullptr && handle->protocol != nullptr && options != nullptr &&
                 set_path_option(options, "-prefix", prefix) && set_number_option(options, "-mmap", mmap_level) &&
                 set_path_option(options, "-alph", alph_path) && set_path_option(options, "-salph", salph_path) &&
                 set_number_option(options, "-load_ccd", load_concordance);
    rux_loader *loader = nullptr;
    // A pool is made only when its mode needs one: this one for a mapped word table, the index
    // pool for mapping level 2. Otherwise the loading calls get null in its place.
    if (sound && salph_path != nullptr)
        sound = (handle->alph_pool = init_plmr(PLMR_BLOCK)) != nullptr;
    if (sound)
        sound = (loader = make_rux_loader(options, handle->alph_pool)) != nullptr;
    if (sound && mmap_level == 2)
        sound = (handle->index_pool = init_plmr(PLMR_BLOCK)) != nullptr;
    // Without a prefix, index and router stay null and the set-up still succeeds.
    if (sound && prefix != nullptr) {
        handle->index = load_from_loader_rux(loader, handle->index_pool, handle->alph_pool);
        sound = handle->index != nullptr && (handle->router = get_router_rux(handle->index)) != nullptr;
    }
    // Needed only while loading, so the loader and its options are released on success and failure
    // alike.
    rm_rux_loader(loader, 0);
    rm_at_val(options, 0);
    if (!sound) {
        release_in_memory(handle, 0);
        return 0;
    }
    // Set last, because the exchanges and the removal function take this flag as proof that set-up
    // finished.
    handle->in_memory = 1;
    return 1;
}

bool write_bounded_rux_client_handle(int socket, const char *bytes, size_t n, uint32_t timeout)
{
    // In blocking mode a single write could wait for as long as the peer reads nothing, and the
    // budget would not bound it.
    if (skt_set_nonblocking(socket, 1) == 0)
        return false;
    // Passed by address to every wait, so all the waits draw on one allowance instead of each
    // starting a new one.
    uint32_t budget = timeout;
    size_t done = 0;
    bool sound = true;
    while (done < n) {
        const int64_t sent = skt_write_some(socket, bytes + done, n - done);
        if (sent > 0) {
            // A write may take only part of the text: if 600 of 1000 bytes went, the next turn
            // offers the 400 from offset 600.
            done += static_cast<size_t>(sent);
            continue;
        }
        // Only an error that cannot be retried ends the loop here. A count of 0 or a passing error
        // goes on to wait until the socket can take more.
        if (sent < 0 && !skt_transfer_may_retry()) {
            sound = false;
            break;
        }
        if (skt_wait(socket, SKT_WRITABLE, &budget) != 1) {
            sound = false;
            break;
        }
    }
    // Runs after a failure too, so the socket is back in blocking mode before the reply is read or
    // the slot is closed.
    skt_set_nonblocking(socket, 0);
    return sound;
}
