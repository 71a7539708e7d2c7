// The builder server over a damaged index: the merge that meets the damage is answered with
// the error word and logged, leaves no lock and no staged files, keeps the deletions and the
// work build it could not merge, and the server answers the next command.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "qvix/build/rux_builder.h"
#include "qvix/bserver/rux_builder_server.h"
#include "qvix/build/rux_builder_server_command.h"
#include "qvix/bserver/rux_builder_server_exec.h"
#include "qvix/bserver/rux_builder_server_files.h"
#include "qvix/index/rux_index_files.h"
#include "qvix/tests/rux_builder_fixture.h"
#include "qvix/tests/rux_builder_server_fixture.h"
#include "qvtest/qv_test_support.h"

namespace {

using bs_test::exchange;
using bs_test::Options;
using bs_test::RunningServer;

// Every byte of the file overwritten, its length kept: the index still loads, but none of
// its postings reads.
void scramble(const std::string &path)
{
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    ASSERT_GT(st.st_size, 0);
    FILE *file = fopen(path.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    const std::string bytes(static_cast<size_t>(st.st_size), '\xff');
    EXPECT_EQ(fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    EXPECT_EQ(fclose(file), 0);
}

// The merge applies the patch DEL_DOCS left, rewriting the main index's postings, which are
// damaged: the UNION fails alone.
TEST(RuxBuilderServerFault, AMergeOverADamagedIndexIsAnErrorAndTheServerGoesOn)
{
    qv_test::ScratchDir dir;
    const bs_test::ServersInProcess servers(dir.path());
    builder_test::Builder shared = builder_test::make_builder(dir.at("unused"), 0, 2, 1, 0);
    Options options{{"-log_prefix", dir.at("bs")}};
    RunningServer server(shared.get(), options.map, 2, bs_test::kReplyWait, 1);
    rux_builder_server_client *client = init_rux_builder_server_client();
    ASSERT_EQ(add_server_rux_builder_server_client(client, "127.0.0.1", server.port()), 1);

    const bs_test::Batch first("first", 0, 4), second("second", 4, 8);
    // The first addition makes the main index; the second stays in the work build.
    ASSERT_EQ(add_docs_rux_builder_server_client(client, "idx/d", first.u.data(), first.t.data(), first.c.data(),
                                                 first.size()),
              0);
    ASSERT_EQ(add_docs_rux_builder_server_client(client, "idx/d", second.u.data(), second.t.data(),
                                                 second.c.data(), second.size()),
              0);
    ASSERT_EQ(del_docs_rux_builder_server_client(client, "idx/d", first.u.data(), 1), 0);
    const std::string p = dir.at("idx/d");
    ASSERT_TRUE(qv_test::exists(name_rux_index_file(p, RUX_FILE_PCH)));
    scramble(name_rux_index_file(p, RUX_FILE_TOC));

    EXPECT_EQ(exchange(server.port(), "COMMAND=UNION\nINDEX_PREFIX=idx/d\nEND_COMMAND\n"), RUX_BS_REPLY_COMMAND_ERROR);
    EXPECT_EQ(exchange(server.port(), "COMMAND=STOP\nEND_COMMAND\n"), RUX_BS_REPLY_OK);
    server.join();
    free_rux_builder_server_client(client);

    EXPECT_FALSE(qv_test::exists(p + ".lockdir"));
    for (const char *staged : {RUX_BS_UNION, RUX_BS_WMERGE, RUX_BS_PCH})
        for (const std::string &ext : RUX_BS_INDEX_EXTENSIONS)
            EXPECT_FALSE(qv_test::exists(p + staged + ext)) << staged << ext;
    EXPECT_FALSE(qv_test::exists(p + RUX_BS_PCH + ".del_doc.tmp.idx"));
    // Nothing that was answered is lost: the patch and the work build wait for a sound merge.
    EXPECT_TRUE(qv_test::exists(name_rux_index_file(p, RUX_FILE_PCH)));
    EXPECT_TRUE(qv_test::exists(name_rux_index_file(p + ".work", RUX_FILE_BDR)));
    const std::string log = bs_test::files_ending_with(dir.path(), ".bs_log");
    EXPECT_NE(log.find("FINISHED FAIL ERROR: index corrupted: can't rewrite it"), std::string::npos) << log;
    EXPECT_NE(log.find("COMMAND=STOP"), std::string::npos) << log;
    set_index_root_rux("");
}

}  // namespace
