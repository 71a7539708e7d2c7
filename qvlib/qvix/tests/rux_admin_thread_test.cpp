// The administration pages over loopback on a live server: unload and load under the write
// lock while clients keep querying, the Shutdown page stopping the server after its workers
// are joined, the allow-list, and an idle client that cannot hold the port.
#include "qvix/serve/rux_admin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "qvix/build/qvix_kinds.h"
#include "qvix/index/rux.h"
#include "qvix/index/rux_docs.h"
#include "qvix/index/rux_loader.h"
#include "qvix/serve/rux_protocol.h"
#include "qvix/serve/rux_server.h"
#include "qvix/serve/rux_server_run.h"
#include "qvix/tests/rux_load_fixture.h"
#include "qvix/tests/rux_server_fixture.h"
#include "qvltk/qvltk_kinds.h"
#include "qvskt/skt.h"
#include "qvstd/d_string.h"
#include "qvstd/plmr.h"
#include "qvtest/qv_test_support.h"

namespace {

using qv_test::ScratchDir;
using rux_server_fixture::Client;

// The reply reads the index the request holds under the read lock: a load or unload racing a
// query would show under the thread checker.
int index_reply(d_string *reply, rux_result *, rux *index, rux_query *, rux_protocol_o *, rux_engine *)
{
    const std::string text =
        index != nullptr ? "DOCS " + std::to_string(index->docs->nb_vdocs) + "\nOK\n" : std::string("NONE\nOK\n");
    return strcpy_d_string(reply, text.c_str());
}

std::atomic<int> queries_read{0};

// The fixture's line reader, but holding the query until an index is loaded as the
// server's own request reader does.
int waiting_reader(rux_query *query, rux_protocol_o *, int socket, rux_server *server, rux_engine *engine, FILE *)
{
    d_string *text = init_d_string(100);
    const int read = text != nullptr && take_request_line_rux_protocol(text, socket, server, engine, nullptr) == 1;
    const std::string line = read ? get_buff_d_string(text) : "";
    free_d_string(text);
    if (!read || !rux_server_fixture::convert_line(query, line))
        return 0;
    queries_read++;
    return hold_loaded_index_rux_protocol(server);
}

// The page a client gets for one request line, read to the server's close.
std::string fetch(int port, const std::string &request)
{
    Client client(port);
    if (!client.connected() || !client.send(request))
        return "";
    std::string page;
    for (std::string more; !(more = client.read_n(1)).empty();)
        page += more;
    return page;
}

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

class RuxAdminServer : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_EQ(register_qvltk_kinds(), 1);
        ASSERT_EQ(register_qvix_kinds(), 1);
        const std::string prefix = dir.path() + "/i";
        ASSERT_TRUE(rux_load_fixture::save_small_index(prefix, {"u0", "u1"}, {20200101, 20200101}, {"w"}));
        loader = init_rux_loader();
        ASSERT_EQ(set_prefix_rux_loader(loader, prefix.c_str()), 1);
        record_pool = init_plmr(100);
        alph_pool = init_plmr(100);
        protocol = rux_server_fixture::line_protocol();
        protocol.write_results = index_reply;
        protocol.get_next_query_socket = waiting_reader;
    }
    void start(const char *allow = nullptr, uint32_t admin_timeout = 0)
    {
        rux_server_settings settings{};
        settings.nb_threads = 3;
        settings.close_mode = 0;
        settings.socket_timeout = 10000000;
        settings.queue_size = 16;
        settings.protocol = &protocol;
        settings.index = load_from_loader_rux(loader, record_pool, alph_pool);
        ASSERT_NE(settings.index, nullptr);
        settings.record_pool = record_pool;
        settings.alph_pool = alph_pool;
        settings.loader = loader;
        settings.log_prefix = "";
        settings.statistics_size = 10;
        settings.use_concordance = 1;
        settings.max_wildcard_expansions = 50;
        server = start_rux_server(&settings);
        ASSERT_NE(server, nullptr);
        server->admin_timeout = admin_timeout;
        ASSERT_EQ(start_rux_admin(server, nullptr, 0, allow), 1);
        port = skt_local_port(server->listen_socket);
        admin_port = skt_local_port(server->admin_socket);
        loop = std::thread([this] { serve_rux_server(server); });
    }
    void TearDown() override
    {
        if (server != nullptr) {
            stop_rux_server(server);
            if (loop.joinable())
                loop.join();
            rm_rux(server->index, 0);
            end_rux_server(server);
        }
        rm_rux_loader(loader, 0);
        free_plmr(record_pool);
        free_plmr(alph_pool);
    }
    ScratchDir dir;
    rux_loader *loader = nullptr;
    plmr *record_pool = nullptr;
    plmr *alph_pool = nullptr;
    rux_protocol_o protocol{};
    rux_server *server = nullptr;
    int port = -1;
    int admin_port = -1;
    std::thread loop;
};

TEST_F(RuxAdminServer, UnloadAndLoadWhileClientsKeepQuerying)
{
    start();
    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    std::atomic<int> answered{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < 3; c++)
        clients.emplace_back([&] {
            Client client(port);
            while (!done.load()) {
                if (!client.send("Q\n")) {
                    bad++;
                    return;
                }
                const std::string reply = rux_server_fixture::read_reply(client);
                // Every query answered waits for an index: none runs on an unloaded one.
                if (reply != "DOCS 2\nOK\n")
                    bad++;
                answered++;
            }
        });
    for (int round = 0; round < 20; round++) {
        EXPECT_TRUE(has(fetch(admin_port, "GET /admin/UnloadIndex HTTP/1.0\r\n\r\n"), "Unloaded index."));
        EXPECT_TRUE(has(fetch(admin_port, "GET /admin/UnloadIndex HTTP/1.0\r\n\r\n"), "It is already unloaded."));
        EXPECT_TRUE(has(fetch(admin_port, "GET /admin/LoadIndex HTTP/1.0\r\n\r\n"), "<p><b>Info:</b>  Loaded index.</p>"));
        EXPECT_TRUE(has(fetch(admin_port, "GET /admin/LoadIndex HTTP/1.0\r\n\r\n"), "It is already loaded."));
    }
    done.store(true);
    for (auto &t : clients)
        t.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_GT(answered.load(), 0);
    const std::string stats = fetch(admin_port, "GET /admin/Statistics HTTP/1.0\r\n\r\n");
    EXPECT_TRUE(has(stats, "HTTP/1.0 200 OK\n")) << stats;
    EXPECT_TRUE(has(stats, "<td>Q</td>")) << stats;
    EXPECT_TRUE(has(fetch(admin_port, "GET /admin/Other HTTP/1.0\r\n\r\n"), "HTTP/1.0 404 Not Found\n"));
}

TEST_F(RuxAdminServer, ShutdownStopsTheServerAfterItsWorkers)
{
    start();
    Client client(port);
    ASSERT_TRUE(client.send("Q\n"));
    EXPECT_EQ(rux_server_fixture::read_reply(client), "DOCS 2\nOK\n");
    const std::string page = fetch(admin_port, "GET /admin/Shutdown HTTP/1.0\r\n\r\n");
    EXPECT_TRUE(has(page, "HTTP/1.0 200 OK\n"));
    EXPECT_TRUE(has(page, "<p><b>Info:</b>  Shutting down server now.</p>\n\n</body>\n</html>\n"));
    // The serve loop returns by itself: workers and the admin thread are joined.
    loop.join();
    EXPECT_EQ(server->shutdown_asked.load(), 1);
    EXPECT_EQ(server->running.load(), 0);
    EXPECT_EQ(server->admin_thread, nullptr);
    EXPECT_TRUE(client.closed_by_server());
}

TEST_F(RuxAdminServer, PeersOffTheAllowListAreRefused)
{
    start("10.0.0.0/8");
    const std::string page = fetch(admin_port, "GET /admin/UnloadIndex HTTP/1.0\r\n\r\n");
    EXPECT_TRUE(has(page, "HTTP/1.0 403 Forbidden\n")) << page;
    EXPECT_TRUE(has(page, "unauthorized IP address")) << page;
    Client client(port);
    ASSERT_TRUE(client.send("Q\n"));
    EXPECT_EQ(rux_server_fixture::read_reply(client), "DOCS 2\nOK\n");   // still loaded
    EXPECT_TRUE(has(fetch(admin_port, "GET /admin/Shutdown HTTP/1.0\r\n\r\n"), "403 Forbidden"));
    EXPECT_EQ(server->shutdown_asked.load(), 0);
}

TEST_F(RuxAdminServer, APeerNotAdmittedIsRefusedWithoutBeingRead)
{
    start("10.0.0.0/8");
    // It sends nothing: the page comes all the same, before any head's budget runs out.
    Client silent(admin_port);
    ASSERT_TRUE(silent.connected());
    std::string page;
    for (std::string more; !(more = silent.read_n(1)).empty();)
        page += more;
    EXPECT_TRUE(has(page, "HTTP/1.0 403 Forbidden\n")) << page;
}

TEST_F(RuxAdminServer, AStopWakesWorkersWaitingForAnIndex)
{
    start();
    ASSERT_TRUE(has(fetch(admin_port, "GET /admin/UnloadIndex HTTP/1.0\r\n\r\n"), "Unloaded index."));
    queries_read.store(0);
    Client client(port);
    ASSERT_TRUE(client.send("Q\n"));
    while (queries_read.load() == 0)   // its worker is about to wait for an index
        std::this_thread::yield();
    stop_rux_server(server);
    loop.join();   // at once: the worker is woken and sees the stop
    EXPECT_EQ(server->running.load(), 0);
    EXPECT_NE(rux_server_fixture::read_reply(client), "DOCS 2\nOK\n");
}

TEST_F(RuxAdminServer, AnIdleClientCannotHoldThePort)
{
    start(nullptr, 100000);
    Client idle(admin_port);
    ASSERT_TRUE(idle.send("GET /admin/Shutdown"));   // and never more
    // The idle one is dropped once its head's time runs out, and the next is served.
    EXPECT_TRUE(has(fetch(admin_port, "GET /admin/ HTTP/1.0\r\n\r\n"), "Unload index"));
    EXPECT_TRUE(idle.closed_by_server());
    EXPECT_EQ(server->shutdown_asked.load(), 0);
    Client flood(admin_port);
    ASSERT_TRUE(flood.send("GET /admin/Shutdown" + std::string(RUX_ADMIN_MAX_LINE, 'x') + " HTTP/1.0\n\n"));
    EXPECT_TRUE(has(fetch(admin_port, "GET /admin HTTP/1.0\n\n"), "Unload index"));
    EXPECT_EQ(server->shutdown_asked.load(), 0);
}

}  // namespace
