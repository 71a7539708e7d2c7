// A line protocol for driving the query server's loops without an index: "PING" is a ping,
// "MORE x" a MORE request, a line beginning "BAD" does not parse (no reply, connection
// closed), "FAIL x" runs and fails (its result set marked in error), any other line runs and
// is answered "ECHO <line>\n". The socket reader takes the index read lock as the real one
// does, so the loops' release of it is checked too. Clients speak to the server on loopback.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "qvix/rux_protocol.h"
#include "qvix/rux_query.h"
#include "qvix/rux_result.h"
#include "qvix/rux_search_query.h"
#include "qvix/rux_server.h"
#include "qvskt/skt.h"
#include "qvstd/d_string.h"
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

// One line from the socket, the line feed and carriage returns before it dropped; false at
// the end, on an error, or after the close mode's time-out.
inline bool read_line(int socket, std::string *line, uint32_t timeout_us)
{
    line->clear();
    for (;;) {
        if (timeout_us != 0 && !skt_is_ready_to_read(socket, timeout_us))
            return false;
        char c;
        if (read(socket, &c, 1) != 1)
            return false;
        if (c == '\n')
            break;
        line->push_back(c);
    }
    while (!line->empty() && line->back() == '\r')
        line->pop_back();
    return true;
}

inline int socket_reader(rux_query *query, rux_protocol_o *, int socket, rux_server *server, rux_engine *, FILE *log)
{
    std::string line;
    if (!read_line(socket, &line, server->close_socket != 0 ? static_cast<uint32_t>(server->timeout) : 0))
        return 0;
    if (log != nullptr)
        fprintf(log, "%s\n", line.c_str());
    if (!convert_line(query, line))
        return 0;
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

inline int write_results(d_string *reply, rux_result *result, rux *, rux_query *query, rux_protocol_o *, rux_engine *)
{
    const std::string text = get_buff_d_string(query->search_query->request);
    if (text.rfind("FAIL", 0) == 0)
        result->error = 1;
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
    bool send(const std::string &text) { return skt_write(socket_, text.c_str()) == 1; }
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

}  // namespace rux_server_fixture
