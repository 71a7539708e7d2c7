// The query road across servers on loopback, over real indexes and the default protocol: a
// second server answering as a remote component whose results are merged with a local one,
// and many concurrent clients with malformed requests mixed in, every well-formed request
// answered with the reply a lone client gets and every malformed one with the error reply.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "qvfs/algo/qvfs_kinds.h"
#include "qvix/index/field_mapping.h"
#include "qvix/index/rux.h"
#include "qvix/index/rux_engine.h"
#include "qvix/serve/rux_engine_make.h"
#include "qvix/serve/rux_protocol.h"
#include "qvix/serve/rux_query.h"
#include "qvix/query/rux_result.h"
#include "qvix/index/rux_router.h"
#include "qvix/query/rux_search_query.h"
#include "qvix/serve/rux_server.h"
#include "qvix/serve/rux_server_run.h"
#include "qvix/tests/default_protocol_fixture.h"
#include "qvix/tests/rux_index_server_fixture.h"
#include "qvix/tests/rux_server_fixture.h"
#include "qvix/tests/vterm_fixture.h"
#include "qvskt/skt.h"
#include "qvstd/d_string.h"

namespace {

using rux_server_fixture::Client;
using vterm_test::TestIndex;

const std::string kNotParsed = "ERROR request does not parse\n";
const std::string kFsearch = "FSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=99999999 SORT=3 BLNDISP=0 TYPE=\"body\" "
                             "QUERY=\"cats\" ENDTYPE ENDRQ";

using rux_index_server_fixture::IndexServer;
using rux_index_server_fixture::router_of;

class QueryRoadServers : public default_protocol_fixture::DefaultProtocolTest {};

TEST_F(QueryRoadServers, ASecondServersResultsAreMergedAsRemoteResults)
{
    // Both tables give cats the same id, so one request text means the same on both sides.
    TestIndex local({{20200101, {{"cats dogs"}}}, {20200102, {{"fish"}}}, {20200105, {{"cats"}}}});
    TestIndex far({{20200103, {{"cats"}}}, {20200104, {{"cats cats"}}}, {20200106, {{"eels"}}}});
    ASSERT_EQ(local.id("cats"), far.id("cats"));
    IndexServer second(far, protocol, 2);
    ASSERT_TRUE(second.started());

    rux *remote = init_rux();
    remote->kind = RUX_REMOTE;
    remote->host = init_d_string(20);
    strcpy_d_string(remote->host, "127.0.0.1");
    remote->port = second.port();
    rux *parts[2] = {local.get(), remote};
    rux *set = init_rux();
    set->kind = RUX_SET;
    set->nb_components = 2;
    set->components = parts;

    rux_query *query = init_rux_query();
    rux_engine *engine = init_rux_engine();
    rux_result *result = init_rux_result();
    ASSERT_TRUE(query != nullptr && engine != nullptr && result != nullptr);
    struct Case {
        const char *what;
        std::string line;
        std::vector<uint32_t> dates;   // of the merged documents, in rank order
    };
    const Case cases[] = {
        {"newest first over both", kFsearch, {20200105, 20200104, 20200103, 20200101}},
        // The window applies to the merge: each side answers from rank 0.
        {"a window past the first ranks",
         "FSEARCH FROM=1 TO=2 FROMDATE=0 TODATE=99999999 SORT=4 BLNDISP=0 TYPE=\"body\" QUERY=\"cats\" ENDTYPE ENDRQ",
         {20200101, 20200103, 20200104}},
        // By relevance: the global information is asked of both sides, then the search runs.
        {"relevance with global information",
         "FSEARCH FROM=0 TO=9 FROMDATE=0 TODATE=99999999 SORT=2 BLNDISP=0 TYPE=\"body\" QUERY=\"cats\" ENDTYPE ENDRQ",
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(get_next_query_string_rux_protocol(query, protocol, router_of(local), engine, c.line.c_str(), set), 1);
        start_query_rux(result, query, set, nullptr, nullptr, engine, protocol);
        finish_query_rux(result, query, set, nullptr, engine, protocol);
        ASSERT_EQ(result->error, 0u);
        EXPECT_EQ(result->state, 2);
        EXPECT_EQ(result->nb_parts, 2u);   // the remote reply was read back as a part
        EXPECT_EQ(get_nb_doc_rux_result(result), 4u);
        if (c.dates.empty()) {
            EXPECT_EQ(get_nb_doc_returned_rux_result(result), 4u);
            for (uint32_t i = 1; i < get_nb_doc_returned_rux_result(result); i++)
                EXPECT_GE(get_wt_rux_result(result, i - 1) + 1e-5f, get_wt_rux_result(result, i));
            continue;
        }
        std::vector<uint32_t> dates;
        for (uint32_t i = 0; i < get_nb_doc_returned_rux_result(result); i++)
            dates.push_back(get_date_rux_result(result, i));
        EXPECT_EQ(dates, c.dates);
    }

    // A second server that is gone: its part is an error carried to the whole result.
    const int gone = skt_open(nullptr, 0);
    ASSERT_GE(gone, 0);
    remote->port = skt_local_port(gone);
    skt_close(gone);
    ASSERT_EQ(get_next_query_string_rux_protocol(query, protocol, router_of(local), engine, kFsearch.c_str(), set), 1);
    start_query_rux(result, query, set, nullptr, nullptr, engine, protocol);
    finish_query_rux(result, query, set, nullptr, engine, protocol);
    EXPECT_EQ(result->error, 1u);

    rm_rux_result(result, 0);
    rm_rux_engine(engine, 0);
    rm_rux_query(query, 0);
    set->components = nullptr;
    set->nb_components = 0;
    rm_rux(set, 0);
    rm_rux(remote, 0);
}

TEST_F(QueryRoadServers, ConcurrentClientsWithMalformedRequestsMixedInAreEachAnswered)
{
    TestIndex index({{20200101, {{"cats dogs"}}}, {20200102, {{"cats"}}}, {20200103, {{"fish"}}}});
    IndexServer server(index, protocol, 4);
    ASSERT_TRUE(server.started());
    const std::string request = kFsearch + "\n";
    // What a lone client gets, up to the end of the reply.
    std::string want;
    {
        Client alone(server.port());
        ASSERT_TRUE(alone.send(request));
        while (want.size() < 4096 && (want.size() < 3 || want.compare(want.size() - 3, 3, "OK\n") != 0)) {
            const std::string more = alone.read_n(1);
            if (more.empty())
                break;
            want += more;
        }
    }
    ASSERT_EQ(want.rfind("NB_DOC=2\n", 0), 0u) << want;

    constexpr int kClients = 12;
    constexpr int kRequests = 10;
    const std::vector<std::string> malformed = {"FSEARCH FROM=0\n", "GARBAGE \x01\x02\n", "\n", "FSEARCH " + std::string(3000, 'x') + "\n"};
    std::vector<int> answered(kClients, 0), wrong(kClients, 0);
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; c++)
        clients.emplace_back([&, c] {
            auto client = std::make_unique<Client>(server.port());
            for (int r = 0; r < kRequests; r++) {
                if ((r + c) % 3 == 2) {
                    // The error reply, and the connection is closed.
                    client->send(malformed[static_cast<size_t>(r + c) % malformed.size()]);
                    if (client->read_n(kNotParsed.size()) != kNotParsed || !client->closed_by_server())
                        wrong[c]++;
                    client = std::make_unique<Client>(server.port());
                    continue;
                }
                client->send(request);
                if (client->read_n(want.size()) == want)
                    answered[c]++;
                else
                    wrong[c]++;
            }
        });
    for (std::thread &t : clients)
        t.join();
    for (int c = 0; c < kClients; c++) {
        int well_formed = 0;
        for (int r = 0; r < kRequests; r++)
            well_formed += (r + c) % 3 == 2 ? 0 : 1;
        EXPECT_EQ(answered[c], well_formed) << "client " << c;
        EXPECT_EQ(wrong[c], 0) << "client " << c;
    }
}

}  // namespace
