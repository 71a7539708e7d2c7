// A line protocol for driving the query server's loops without an index: "PING" is a ping,
// "MORE x" a MORE request, a line beginning "BAD" does not parse (error reply, connection
// closed), "FAIL x" runs and fails (its result set marked in error), "RAISE x" raises an
// error while it is answered, "HOLD x" is answered only once the test lets it go (see
// Hold), any other line runs and is answered "ECHO <line>\n". The socket reader takes the index read lock as the real one
// does, so the loops' release of it is checked too. Clients speak to the server on loopback.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>

#include "qvix/index/rux_engine.h"
#include "qvix/serve/rux_protocol.h"
#include "qvix/serve/rux_query.h"
#include "qvix/query/rux_result.h"
#include "qvix/query/rux_search_query.h"
#include "qvix/serve/rux_server.h"
#include "qvskt/skt.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvthread/qvrwlock.h"

namespace rux_server_fixture {

// Turns one line into the query: 1, or 0 for a line that does not parse.
inline int convert_line(rux_query *query, const std::string &line)
{
    clear_rux_query(query);
    if (line.empty() || line.rfind("BAD", 0) == 0)
        return 0;
    std::string rest = line;
    if (rest.rfind("MORE ", 0) == 0) {
        query->more = 1;
        rest = rest.substr(5);
    }
    if (rest == "PING")
        query->search_query->ping = 1;
    strcpy_d_string(query->search_query->request, rest.c_str());
    return 1;
}

// The line as the default protocol takes it (from the server's reader, or the socket).
inline int socket_reader(rux_query *query, rux_protocol_o *, int socket, rux_server *server, rux_engine *engine,
                         FILE *log)
{
    d_string *text = init_d_string(100);
    const int read = text != nullptr && take_request_line_rux_protocol(text, socket, server, engine, nullptr) == 1;
    const std::string line = read ? get_buff_d_string(text) : "";
    free_d_string(text);
    if (!read)
        return 0;
    if (log != nullptr)
        fprintf(log, "%s\n", line.c_str());
    if (!convert_line(query, line)) {
        engine->request_failure = RUX_REQUEST_NOT_PARSED;
        return 0;
    }
    return lock_reader_with_timeout_qvrwlock(server->index_lock, 30000);
}

inline int file_reader(rux_query *query, rux_protocol_o *, rux_router *, rux_engine *, FILE *file, rux *)
{
    char buffer[1000];
    while (fgets(buffer, sizeof(buffer), file) != nullptr) {
        std::string line = buffer;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        if (convert_line(query, line))
            return 1;
    }
    return 0;
}

// The gate of HOLD requests: a worker answering one waits until released; a test waits
// until a worker is inside.
struct Hold {
    std::mutex lock;
    std::condition_variable changed;
    int inside = 0;
    bool released = false;

    static Hold &gate()
    {
        static Hold hold;
        return hold;
    }
    void pass()
    {
        std::unique_lock<std::mutex> held(lock);
        inside++;
        changed.notify_all();
        changed.wait(held, [this] { return released; });
        inside--;
    }
    void wait_for_one()
    {
        std::unique_lock<std::mutex> held(lock);
        changed.wait(held, [this] { return inside > 0; });
    }
    void release()
    {
        std::lock_guard<std::mutex> held(lock);
        released = true;
        changed.notify_all();
    }
    void reset()
    {
        std::lock_guard<std::mutex> held(lock);
        released = false;
    }
};

inline int write_results(d_string *reply, rux_result *result, rux *, rux_query *query, rux_protocol_o *, rux_engine *)
{
    const std::string text = get_buff_d_string(query->search_query->request);
    if (text.rfind("FAIL", 0) == 0)
        result->error = 1;
    if (text.rfind("RAISE", 0) == 0)
        QV_RAISE(QV_ERR_ERROR, "raised by %s", text.c_str());
    if (text.rfind("HOLD", 0) == 0)
        Hold::gate().pass();
    return strcpy_d_string(reply, ("ECHO " + text + "\n").c_str());
}

inline rux_protocol_o line_protocol()
{
    rux_protocol_o protocol{};
    protocol.get_next_query_socket = socket_reader;
    protocol.get_next_query_file = file_reader;
    protocol.write_results = write_results;
    return protocol;
}

// A client on loopback; reads give up after ten seconds so a fault fails a test, never hangs it.
class Client {
  public:
    explicit Client(int port) : socket_(skt_open("127.0.0.1", port)) {}
    ~Client()
    {
        if (socket_ >= 0)
            skt_close(socket_);
    }
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;
    bool connected() const { return socket_ >= 0; }
    void close()
    {
        if (socket_ >= 0)
            skt_close(socket_);
        socket_ = -1;
    }
    // Every byte of text, NUL bytes included.
    bool send(const std::string &text)
    {
        return text.empty() || write_n_skt(socket_, text.data(), static_cast<int32_t>(text.size())) ==
                                   static_cast<int32_t>(text.size());
    }
    // Exactly n bytes, or what came before the end or the ten seconds.
    std::string read_n(size_t n)
    {
        std::string got;
        while (got.size() < n && skt_is_ready_to_read(socket_, 10000000)) {
            char buffer[256];
            const ssize_t k = read(socket_, buffer, std::min(sizeof(buffer), n - got.size()));
            if (k <= 0)
                break;
            got.append(buffer, static_cast<size_t>(k));
        }
        return got;
    }
    // True when the server closed the connection (within ten seconds) with nothing more sent.
    // A close with unread requests still queued arrives as a reset instead of an end.
    bool closed_by_server()
    {
        char c;
        return skt_is_ready_to_read(socket_, 10000000) && read(socket_, &c, 1) <= 0;
    }

  private:
    int socket_;
};

// The reply up to its end: "OK\n" for an answer, the first line end for an error or busy
// reply, or what came before the close.
inline std::string read_reply(Client &client)
{
    std::string got;
    while (got.size() < (1u << 16)) {
        const std::string more = client.read_n(1);
        if (more.empty())
            break;
        got += more;
        const bool one_line = got.rfind("ERROR", 0) == 0 || got.rfind("BUSY", 0) == 0;
        if ((one_line && got.back() == '\n') || (got.size() >= 3 && got.compare(got.size() - 3, 3, "OK\n") == 0))
            break;
    }
    return got;
}

}  // namespace rux_server_fixture
