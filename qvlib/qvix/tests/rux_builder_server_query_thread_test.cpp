// A builder server and a query server side by side on loopback, over one index root: the
// documents the client adds, deletes and merges through the builder server are what the
// query server, loading the index on demand for each request, answers, while it stays up.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "qvix/bserver/rux_builder_server.h"
#include "qvix/build/qvix_kinds.h"
#include "qvix/build/rux_builder_server_command.h"
#include "qvix/bserver/rux_builder_server_exec.h"
#include "qvix/index/rux_loader.h"
#include "qvix/serve/rux_protocol.h"
#include "qvix/serve/rux_server_run.h"
#include "qvix/tests/rux_builder_fixture.h"
#include "qvix/tests/rux_builder_server_fixture.h"
#include "qvltk/qvltk_kinds.h"
#include "qvskt/skt.h"
#include "qvstd/pup_exception.h"
#include "qvthread/file_rwlock.h"

using bs_test::Batch;
using bs_test::Options;
using bs_test::QueryServer;
using bs_test::RunningServer;

namespace {

// A builder server and a query server over one scratch index root.
struct Servers {
    qv_test::ScratchDir dir;
    const bs_test::ServersInProcess servers{dir.path()};
    builder_test::Builder shared = builder_test::make_builder(dir.at("unused"), 0, 2, 1, 0);
    Options options;
    RunningServer builder{shared.get(), options.map};
    QueryServer query;
    ~Servers() { set_index_root_rux(""); }
};

TEST(RuxBuilderServerWithQueryServer, AddedDocumentsAreAnsweredWhileTheQueryServerStaysUp)
{
    ASSERT_EQ(register_qvix_kinds(), 1);   // the query side loads live builders
    Servers s;
    RunningServer &builder = s.builder;
    QueryServer &query = s.query;
    qv_test::ScratchDir &dir = s.dir;

    rux_builder_server_client *client = init_rux_builder_server_client();
    add_server_rux_builder_server_client(client, "127.0.0.1", builder.port());
    const std::string prefix = "idx/news";

    const Batch first("first", 0, 3);
    ASSERT_EQ(add_docs_rux_builder_server_client(client, prefix.c_str(), first.u.data(), first.t.data(),
                                                 first.c.data(), first.size()),
              0);
    EXPECT_EQ(query.count(prefix, "common"), 3);
    struct stat st {};
    EXPECT_EQ(stat(dir.at("idx").c_str(), &st), 0);   // made for the index

    // more documents: the auxiliary index beside the main one
    const Batch second("second", 3, 5);
    ASSERT_EQ(add_docs_rux_builder_server_client(client, prefix.c_str(), second.u.data(), second.t.data(),
                                                 second.c.data(), second.size()),
              0);
    EXPECT_EQ(query.count(prefix, "common"), 5);
    EXPECT_EQ(query.count(prefix, "second"), 2);

    const char *gone[] = {"http://example.org/0"};
    ASSERT_EQ(del_docs_rux_builder_server_client(client, prefix.c_str(), gone, 1), 0);
    EXPECT_EQ(query.count(prefix, "common"), 4);

    ASSERT_EQ(union_rux_builder_server_client(client, prefix.c_str()), 0);
    EXPECT_EQ(query.count(prefix, "common"), 4);
    EXPECT_EQ(query.count(prefix, "first"), 2);

    const Batch third("third", 5, 6);
    ASSERT_EQ(add_docs_rux_builder_server_client(client, prefix.c_str(), third.u.data(), third.t.data(),
                                                 third.c.data(), third.size()),
              0);
    EXPECT_EQ(query.count(prefix, "common"), 5);

    // a second index beside it is its own
    ASSERT_EQ(add_docs_rux_builder_server_client(client, "idx/other", third.u.data(), third.t.data(), third.c.data(),
                                                 third.size()),
              0);
    EXPECT_EQ(query.count("idx/other", "common"), 1);

    ASSERT_EQ(del_index_rux_builder_server_client(client, "idx/other"), 0);
    EXPECT_EQ(query.count("idx/other", "common"), -1);
    EXPECT_EQ(query.count(prefix, "common"), 5);

    // a prefix outside the root is refused, and the server goes on
    EXPECT_EQ(union_rux_builder_server_client(client, "../outside"), -1);
    EXPECT_EQ(stop_rux_builder_server_client(client), 0);
    builder.join();
    EXPECT_EQ(query.count(prefix, "third"), 1);   // the query server outlives it
    free_rux_builder_server_client(client);
}

// A NUL in a body breaks words as a blank does: the words after it are indexed too.
TEST(RuxBuilderServerWithQueryServer, WordsAfterANulInABodyAreFound)
{
    ASSERT_EQ(register_qvix_kinds(), 1);   // the query side loads live builders
    Servers s;
    static const char text[] = "<doc><body>before\0after tail</body></doc>";
    const std::string body(text, sizeof text - 1);
    const std::string command = "COMMAND=ADD_DOCS\nINDEX_PREFIX=idx/nul\nNB_DOCS=1\nDOC_URL=u1\nDOC_TYPE=xml\nDOC_LEN=" +
                                std::to_string(body.size()) + "\n" + body + "\nEND_COMMAND\n";
    ASSERT_EQ(bs_test::exchange(s.builder.port(), command), RUX_BS_REPLY_OK);
    for (const char *word : {"before", "after", "tail"})
        EXPECT_EQ(s.query.count("idx/nul", word), 1) << word;
}

// The query server reaches a requested index only without passing a link: an index moved out
// of the root and linked back in, or linked under another name, is not served.
TEST(RuxBuilderServerWithQueryServer, IndexesBehindALinkAreNotServed)
{
    ASSERT_EQ(register_qvix_kinds(), 1);   // the query side loads live builders
    Servers s;
    qv_test::ScratchDir outside;
    qv_test::ScratchDir &dir = s.dir;
    QueryServer &query = s.query;
    rux_builder_server_client *client = init_rux_builder_server_client();
    add_server_rux_builder_server_client(client, "127.0.0.1", s.builder.port());
    const Batch docs("linked", 0, 2);
    for (const char *prefix : {"idx/news", "gone/news"})
        ASSERT_EQ(add_docs_rux_builder_server_client(client, prefix, docs.u.data(), docs.t.data(), docs.c.data(),
                                                     docs.size()),
                  0);
    EXPECT_EQ(query.count("idx/news", "common"), 2);
    ASSERT_EQ(rename(dir.at("gone").c_str(), outside.at("gone").c_str()), 0);
    ASSERT_EQ(symlink(outside.at("gone").c_str(), dir.at("gone").c_str()), 0);
    ASSERT_EQ(symlink(dir.at("idx").c_str(), dir.at("alias").c_str()), 0);
    EXPECT_EQ(query.count("gone/news", "common"), -1);
    EXPECT_EQ(query.count("alias/news", "common"), -1);
    EXPECT_EQ(query.count("idx/news", "common"), 2);
    free_rux_builder_server_client(client);
}

}  // namespace
