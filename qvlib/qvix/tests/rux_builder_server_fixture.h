// Shared by the builder-server tests: a server on an ephemeral loopback port serving in a
// thread, a raw exchange of bytes with it, the text of its log files, and a query server
// that loads the indexes requests name.
#pragma once

#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qvix/build/rux_builder.h"
#include "qvix/bserver/rux_builder_server.h"
#include "qvix/bserver/rux_builder_server_exec.h"
#include "qvix/index/rux_loader.h"
#include "qvix/serve/rux_protocol.h"
#include "qvix/serve/rux_server_run.h"
#include "qvix/tests/rux_builder_fixture.h"
#include "qvltk/qvltk_kinds.h"
#include "qvskt/skt.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvthread/file_rwlock.h"
#include "zade/at_val.h"

namespace bs_test {

constexpr uint32_t kReplyWait = 20000000;   // only a hang reaches it

struct Options {
    at_val *map = init_at_val();
    Options() = default;
    Options(std::initializer_list<std::pair<const char *, std::string>> pairs)
    {
        for (const auto &p : pairs)
            set_info_at_val(map, p.first, p.second.c_str());
    }
    ~Options() { rm_at_val(map, 0); }
    Options(const Options &) = delete;
    Options &operator=(const Options &) = delete;
};

// A server started on a port the kernel chooses, its accept loop in a thread. The
// destructor stops it when a test has not.
class RunningServer {
  public:
    RunningServer(rux_builder *shared, const at_val *options, int32_t log_level = 0, uint32_t timeout = 5000000,
                  int32_t nb_threads = 2, int32_t queue_size = 10)
    {
        shared->tbs_port = 0;
        server_ = start_rux_builder_server(shared, options, nb_threads, timeout, queue_size, log_level);
        EXPECT_NE(server_, nullptr);
        if (server_ == nullptr)
            return;
        port_ = server_->port;
        EXPECT_GT(port_, 0);
        thread_ = std::thread([this] { serve_rux_builder_server(server_); });
    }
    ~RunningServer() { stop(); }
    RunningServer(const RunningServer &) = delete;
    RunningServer &operator=(const RunningServer &) = delete;

    int port() const { return port_; }
    rux_builder_server *record() const { return server_; }
    // Waits for the accept loop to end (after a STOP, or asks for it), then frees the server.
    void stop()
    {
        if (server_ == nullptr)
            return;
        request_stop_rux_builder_server(server_);
        join();
    }
    // Waits for the accept loop to end by itself, then frees the server.
    void join()
    {
        if (thread_.joinable())
            thread_.join();
        end_rux_builder_server(server_);
        server_ = nullptr;
    }

  private:
    rux_builder_server *server_ = nullptr;
    int port_ = -1;
    std::thread thread_;
};

// Sends bytes to the port and gives everything the server wrote before it closed.
inline std::string exchange(int port, const std::string &bytes)
{
    const int socket = skt_open_with_timeout("127.0.0.1", port, kReplyWait);
    EXPECT_GE(socket, 0);
    if (socket < 0)
        return "<no connection>";
    if (!bytes.empty()) {
        EXPECT_EQ(write_n_skt_size_t(socket, bytes.data(), bytes.size()), static_cast<int64_t>(bytes.size()));
    }
    d_string *reply = init_d_string(64);
    skt_read_fully(reply, socket, kReplyWait);
    std::string text(get_buff_d_string(reply), last_c_d_string(reply));
    free_d_string(reply);
    skt_close(socket);
    return text;
}

// The text of every file in dir whose name ends with suffix, concatenated.
inline std::string files_ending_with(const std::string &dir, const std::string &suffix)
{
    std::string all;
    DIR *d = opendir(dir.c_str());
    if (d == nullptr)
        return all;
    while (dirent *e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            std::ifstream in(dir + "/" + name, std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            all += text.str();
        }
    }
    closedir(d);
    return all;
}

inline bool any_file_ending_with(const std::string &dir, const std::string &suffix)
{
    bool found = false;
    DIR *d = opendir(dir.c_str());
    if (d == nullptr)
        return false;
    while (dirent *e = readdir(d)) {
        const std::string name = e->d_name;
        found = found || (name.size() >= suffix.size() &&
                          name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0);
    }
    closedir(d);
    return found;
}

// The query server of the -query mode without an index of its own: every request names
// the index it asks, which is loaded under the index root for that request. Given an index,
// the server searches that one (borrowed: stop the server before freeing it).
class QueryServer {
  public:
    explicit QueryServer(int threads = 2, rux *index = nullptr)
    {
        settings_.index = index;
        settings_.port = 0;
        settings_.nb_threads = threads;
        settings_.close_mode = 1;
        settings_.socket_timeout = 10000000;
        settings_.queue_size = 10;
        settings_.protocol = get_protocol_o_rux_protocol();
        settings_.statistics_size = 10;
        settings_.use_concordance = 1;
        settings_.max_wildcard_expansions = 50;
        server_ = start_rux_server(&settings_);
        EXPECT_NE(server_, nullptr);
        if (server_ == nullptr)
            return;
        port_ = skt_local_port(server_->listen_socket);
        thread_ = std::thread([this] { serve_rux_server(server_); });
    }
    ~QueryServer()
    {
        stop();
        if (settings_.protocol != nullptr)
            settings_.protocol->rm(settings_.protocol, 0);
    }
    void stop()
    {
        if (server_ == nullptr)
            return;
        stop_rux_server(server_);
        thread_.join();
        end_rux_server(server_);
        server_ = nullptr;
    }
    QueryServer(const QueryServer &) = delete;
    QueryServer &operator=(const QueryServer &) = delete;

    int port() const { return port_; }

    // The number of documents the index named prefix gives for word, or -1 when the reply
    // has no count (the index is not there).
    int count(const std::string &prefix, const std::string &word) const
    {
        const std::string reply =
            bs_test::exchange(port_, "FSEARCH INDEX_PREFIX=\"" + prefix +
                                "\" FROM=0 TO=99 FROMDATE=0 TODATE=99999999 SORT=0 BLNDISP=0 TYPE=\"body\" QUERY=\"" +
                                word + "\" ENDTYPE ENDRQ\n");
        const size_t at = reply.find("NB_DOC=");
        return at == std::string::npos ? -1 : std::atoi(reply.c_str() + at + 7);
    }

  private:
    rux_server_settings settings_{};
    rux_server *server_ = nullptr;
    int port_ = -1;
    std::thread thread_;
};

// Documents from..to-1 (URLs http://example.org/<i>), each body "common <tag> w<i>", as the
// lists the client sends.
struct Batch {
    std::vector<std::string> urls, types, contents;
    std::vector<const char *> u, t, c;
    Batch(const std::string &tag, int from, int to)
    {
        for (int i = from; i < to; i++) {
            const builder_test::Doc d = builder_test::xml_doc("http://example.org/" + std::to_string(i), "Title",
                                                              "common " + tag + " w" + std::to_string(i), "en");
            urls.push_back(d.url);
            types.push_back(d.type);
            contents.push_back(d.content);
        }
        for (size_t i = 0; i < urls.size(); i++) {
            u.push_back(urls[i].c_str());
            t.push_back(types[i].c_str());
            c.push_back(contents[i].c_str());
        }
    }
    int32_t size() const { return static_cast<int32_t>(urls.size()); }
};

// What every test running several servers in one process sets up: a silent error handler
// (workers of all the servers may raise at once), the file lock manager, the tokenizer kinds,
// and one index root for the builder and the query side.
struct ServersInProcess {
    explicit ServersInProcess(const std::string &root)
    {
        set_silent_pcatch();
        init_file_rwlock();
        EXPECT_EQ(register_qvltk_kinds(), 1);
        EXPECT_EQ(set_index_root_rux_builder_server(root.c_str()), 1);
        set_index_root_rux(root.c_str());
        clear_full_marks_rux_builder_server();
    }
    ~ServersInProcess() { unset_pcatch(); }
    ServersInProcess(const ServersInProcess &) = delete;
    ServersInProcess &operator=(const ServersInProcess &) = delete;
};

}  // namespace bs_test
