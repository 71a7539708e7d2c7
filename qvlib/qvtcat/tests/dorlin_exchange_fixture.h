// What the document exchange tests of the categories and concepts server client share: a
// client on the scripted server with short read waits, a query over a small document, the
// steps of an options run, version tables, and a capture of the diagnostics the exchanges
// report.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "fake_dorlin_server.h"
#include "qvstd/qv_diag.h"
#include "qvtcat/dorlin_client/dorlin_client.h"
#include "qvtcat/dorlin_client/dorlin_client_query.h"
#include "qvtcat/dorlin_client/dorlin_client_result.h"

namespace dorlin_exchange_fixture {

using fake_dorlin_server::step;

// 13 bytes: positions up to 12 are inside.
constexpr char kDocument[] = "0123456789ABC";
// Reads wait this long (microseconds) in the tests of silent servers.
constexpr uint32_t kShortWait = 300000;

// A client on the server's port; the caller frees it.
inline dorlin_client *client_on(const fake_dorlin_server::server &server, uint32_t read_timeout = 5000000)
{
    dorlin_client *client = init_dorlin_client();
    if (client != nullptr) {
        add_server_dorlin_client(client, "127.0.0.1", server.port());
        set_timeout_dorlin_client(client, 5000000);
        set_read_timeout_dorlin_client(client, read_timeout);
    }
    return client;
}

inline dorlin_client_query *query_of(const char *document = kDocument)
{
    dorlin_client_query *query = init_dorlin_client_query();
    if (query != nullptr)
        set_document_text_dorlin_client_query(query, document, -1);
    return query;
}

// Steps that take each command and answer nothing (options and document lines).
inline std::vector<step> silent_steps(const std::vector<std::string> &commands)
{
    std::vector<step> steps;
    for (const std::string &command : commands)
        steps.push_back({command, ""});
    return steps;
}

inline std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline std::vector<step> operator+(std::vector<step> a, const std::vector<step> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The command lines the client sends for its project lists at that version.
inline std::vector<std::string> list_commands(int major, int minor)
{
    std::vector<std::string> commands = {"LIST_MCAT_PROJECTS", "LIST_CONCEPTS_PROJECTS"};
    if (major > 3 || (major == 3 && minor >= 7))
        commands.push_back("LIST_KOWA_PROJECTS");
    return commands;
}

// The error query's step with no error, and with one.
inline step no_error() { return {"GET_ERROR", "END_MSG\n"}; }
inline step server_error(const std::string &text) { return {"GET_ERROR", text + "\nEND_MSG\n"}; }

// Diagnostics collected while it lives: the errors, or with every_kind all of them (one at
// a time; test threads only).
class DiagCapture {
  public:
    explicit DiagCapture(bool every_kind = false) : previous_(get_qv_diag_sink())
    {
        text().clear();
        every_kind_flag() = every_kind;
        set_qv_diag_sink([](uint32_t kind, const char *part, size_t length) {
            if (every_kind_flag() || kind == QV_DIAG_ERROR)
                text().append(part, length);
        });
    }
    ~DiagCapture() { set_qv_diag_sink(previous_); }
    DiagCapture(const DiagCapture &) = delete;
    DiagCapture &operator=(const DiagCapture &) = delete;
    static std::string &text()
    {
        static std::string collected;
        return collected;
    }

  private:
    static bool &every_kind_flag()
    {
        static bool every_kind = false;
        return every_kind;
    }
    qv_diag_sink previous_;
};

using ErrorCapture = DiagCapture;

// A client, a query and a result for one exchange with the server on port; reads wait
// read_timeout microseconds.
struct Exchange {
    dorlin_client *client = init_dorlin_client();
    dorlin_client_query *query = init_dorlin_client_query();
    dorlin_client_result *result = init_dorlin_client_result();
    explicit Exchange(int port, uint32_t read_timeout = kShortWait)
    {
        add_server_dorlin_client(client, "127.0.0.1", port);
        set_read_timeout_dorlin_client(client, read_timeout);
    }
    ~Exchange()
    {
        free_dorlin_client_result(result);
        free_dorlin_client_query(query);
        free_dorlin_client(client);
    }
    Exchange(const Exchange &) = delete;
    Exchange &operator=(const Exchange &) = delete;
};

// A row of an exchange's version table: the option lines the version gets and whether the
// error query follows.
struct VersionRow {
    int major, minor;
    std::vector<std::string> options;
    bool error_query;
};

template <size_t N>
const VersionRow &find_row(const VersionRow (&rows)[N], int major, int minor)
{
    for (const VersionRow &row : rows)
        if (row.major == major && row.minor == minor)
            return row;
    ADD_FAILURE() << "no version row " << major << "." << minor;
    return rows[0];
}

// A query setting that the client must refuse before it sends anything.
struct Refusal {
    const char *what;
    void (*set)(dorlin_client_query *);
};

// The return of an exchange and the command lines the server received.
struct Outcome {
    int rc;
    std::vector<std::string> commands;
};

inline std::vector<std::string> steps_commands(const std::vector<step> &steps)
{
    std::vector<std::string> lines;
    for (const step &one : steps)
        lines.push_back(one.expect);
    return lines;
}

// Until the last line recorded on connection i is line, or five seconds passed: a line the
// client sends without waiting for a reply may still be on its way when the call returns.
inline bool wait_for_last_line(fake_dorlin_server::server &server, size_t i, const std::string &line)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::vector<std::string> lines = server.commands(i);
        if (!lines.empty() && lines.back() == line)
            return true;
        std::this_thread::yield();
    }
    return false;
}

}  // namespace dorlin_exchange_fixture
