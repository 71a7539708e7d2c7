// Builder-server commands from several workers at once: commands on one index run one after
// another under its lock directory, commands on two indexes side by side, and every added
// document is published.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "qvix/index/rux.h"
#include "qvix/build/qvix_kinds.h"
#include "qvix/build/rux_builder.h"
#include "qvix/build/rux_builder_server_command.h"
#include "qvix/bserver/rux_builder_server_exec.h"
#include "qvix/index/rux_engine.h"
#include "qvix/serve/rux_engine_make.h"
#include "qvix/index/rux_loader.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvthread/file_rwlock.h"
#include "rux_builder_fixture.h"

using namespace builder_test;

namespace {

// The URLs of the published index (main and auxiliary), as the query server loads it.
std::set<std::string> published_urls(const std::string &path)
{
    // A set, so neither the order of the components nor a URL met twice affects the comparison in
    // the test.
    std::set<std::string> urls;
    rux_loader *loader = init_rux_loader();
    plmr *records = init_plmr(100), *tables = init_plmr(100);
    set_main_builder_prefix_rux_loader_2(loader, path.c_str());
    set_mmap_level_rux_loader(loader, 2);
    rux *index = load_from_loader_rux(loader, records, tables);
    // The null check sits in the loop condition: when nothing loads, the result is an empty set
    // and the caller's comparison fails, with no null dereference here.
    for (uint32_t c = 0; index != nullptr && c < index->nb_components; c++)
        for (uint32_t v = 0; v < get_nb_vdocs_rux(index->components[c]); v++)
            urls.insert(general_get_url_rux(index->components[c], v));
    rm_rux(index, 0);
    rm_rux_loader(loader, 0);
    free_plmr(records);
    free_plmr(tables);
    return urls;
}

}  // namespace

TEST(RuxBuilderServerExecThreads, WorkersOnOneAndOnTwoIndexesLoseNoDocument)
{
    init_file_rwlock();
    ASSERT_EQ(register_qvltk_kinds(), 1);
    ASSERT_EQ(register_qvix_kinds(), 1);   // the published main index with its builder
    qv_test::ScratchDir dir;
    ASSERT_EQ(set_index_root_rux_builder_server(dir.path().c_str()), 1);
    // One builder is passed to all three workers. Its own path is never read back here, since each
    // command names its index by prefix.
    Builder shared = make_builder(dir.at("unused"), 0, 0, 0, 0);
    // Workers 0 and 1 compete for index a while worker 2 has b to itself.
    const std::vector<std::string> prefixes = {"a", "a", "b"};
    std::vector<std::thread> workers;
    // One slot per worker and round, sized before any thread starts and never resized, so the
    // threads write without a mutex. A slot left at -9 fails the check for 1 below.
    std::vector<int> results(prefixes.size() * 2, -9);
    for (size_t w = 0; w < prefixes.size(); w++) {
        // w is copied because the loop goes on changing it; the rest is captured by reference and
        // outlives the threads, which are joined below.
        workers.emplace_back([&, w] {
            rux_engine *engine = init_rux_engine();
            rux_builder_server_command *command = init_rux_builder_server_command();
            for (int round = 0; round < 2; round++) {
                // The command is reused for the second round, so it is emptied before the next
                // document is appended to its lists.
                clear_rux_builder_server_command(command);
                set_command_rux_builder_server_command(command, RUX_BSC_ADD_DOCS);
                set_index_prefix_rux_builder_server_command(command, prefixes[w].c_str());
                // The URL is unique to worker and round, such as w1-0, so a lost document shows up
                // by name.
                const Doc d = xml_doc("w" + std::to_string(w) + "-" + std::to_string(round), "T", "words here", "en");
                d_strings_add_str(command->urls, d.url.c_str());
                d_strings_add_str(command->types, d.type.c_str());
                d_strings_add_str(command->contents, d.content.c_str());
                command->nb_docs = 1;
                // Worker 2 in round 1 writes slot 2 * 2 + 1 = 5, the last of the six.
                results[w * 2 + static_cast<size_t>(round)] = do_rux_builder_server_command(command, shared.get(), engine);
            }
            free_rux_builder_server_command(command);
            rm_rux_engine(engine, 0);
        });
    }
    // Joining comes first: only then are the result slots and both indexes final and readable from
    // this thread.
    for (std::thread &t : workers)
        t.join();
    for (int r : results)
        EXPECT_EQ(r, 1);
    // Equality, not inclusion, so a document that landed in the wrong index fails too.
    EXPECT_EQ(published_urls(dir.at("a")), std::set<std::string>({"w0-0", "w0-1", "w1-0", "w1-1"}));
    EXPECT_EQ(published_urls(dir.at("b")), std::set<std::string>({"w2-0", "w2-1"}));
}
