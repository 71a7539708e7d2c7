// The virtual builder server in front of real builder servers on loopback, over one index
// root, and query servers that load each segment on demand: the documents a client adds,
// updates, deletes and merges through the virtual server are found in the segments the .vid
// lists, and a dynamic query front that reads the .vid answers with them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "qvix/index/rux.h"
#include "qvix/build/qvix_kinds.h"
#include "qvix/bserver/rux_builder_server.h"
#include "qvix/build/rux_builder_server_command.h"
#include "qvix/bserver/rux_builder_server_exec.h"
#include "qvix/index/rux_engine.h"
#include "qvix/serve/rux_engine_make.h"
#include "qvix/index/rux_load_demand.h"
#include "qvix/index/rux_loader.h"
#include "qvix/serve/rux_protocol.h"
#include "qvix/serve/rux_server_run.h"
#include "qvix/bserver/rux_virtual_builder_server.h"
#include "qvix/tests/rux_builder_fixture.h"
#include "qvix/tests/rux_builder_server_fixture.h"
#include "qvltk/qvltk_kinds.h"
#include "qvskt/skt.h"
#include "qvstd/d_strings.h"
#include "qvstd/pup_exception.h"
#include "qvthread/file_rwlock.h"
#include "zade/at_val.h"

using bs_test::Batch;
using bs_test::Options;
using bs_test::RunningServer;

namespace {

// A virtual builder server in front of real builder servers on loopback (one index root for
// all), serving in a thread, and the client that sends it commands.
struct Backend {
    int query_port;       // what the descriptor lists for the back end's query server
    std::string prefix;   // as the command line writes it
    int max_segments;
};

class VirtualSetUp {
  public:
    VirtualSetUp(const qv_test::ScratchDir &dir, const char *server_policy, const std::vector<Backend> &wanted)
        : dir_(dir),
          options_{{"-tbs_port", "0"}, {"-index_root", dir.path()}, {"-vid_prefix", "vbs"}, {"-log_level", "0"},
                   {"-thread", "2"}, {"-segment_policy", "2"}, {"-server_policy", server_policy},
                   {"-bes_max_servers", std::to_string(wanted.size() - 1)}}
    {
        EXPECT_EQ(register_qvix_kinds(), 1);   // the query side loads the backends' live builders
        for (size_t i = 0; i < wanted.size(); i++) {
            shared_.push_back(builder_test::make_builder(dir.at("unused"), 0, 2, 1, 0));
            backends_.push_back(std::make_unique<RunningServer>(shared_.back().get(), backend_options_.map));
            const std::string b = "-bes_" + std::to_string(i) + "_";
            set_info_at_val(options_.map, (b + "host").c_str(), "127.0.0.1");
            set_info_at_val(options_.map, (b + "bs_port").c_str(), std::to_string(backends_.back()->port()).c_str());
            set_info_at_val(options_.map, (b + "qs_port").c_str(), std::to_string(wanted[i].query_port).c_str());
            set_info_at_val(options_.map, (b + "prefix").c_str(), wanted[i].prefix.c_str());
            set_info_at_val(options_.map, (b + "max_segments").c_str(), std::to_string(wanted[i].max_segments).c_str());
        }
        vbs_ = start_rux_virtual_builder_server(options_.map, 1, 20000000, 10);
        EXPECT_NE(vbs_, nullptr);
        if (vbs_ == nullptr)
            return;
        serving_ = std::thread([this] { serve_rux_virtual_builder_server(vbs_); });
        client = init_rux_builder_server_client();
        add_server_rux_builder_server_client(client, "127.0.0.1", vbs_->port);
        set_reply_timeout_rux_builder_server_client(client, 60000000);
    }
    ~VirtualSetUp()
    {
        if (vbs_ != nullptr) {
            EXPECT_EQ(stop_rux_builder_server_client(client), 0);
            serving_.join();
            end_rux_virtual_builder_server(vbs_);
        }
        free_rux_builder_server_client(client);
        backends_.clear();
        set_index_root_rux("");
    }
    VirtualSetUp(const VirtualSetUp &) = delete;
    VirtualSetUp &operator=(const VirtualSetUp &) = delete;

    bool started() const { return vbs_ != nullptr; }
    int builder_port(size_t i) const { return backends_[i]->port(); }
    // The three batches every test adds to vbs/news: documents 0-2, 3-4 and 5.
    bool add_batches()
    {
        const Batch batches[] = {{"first", 0, 3}, {"second", 3, 5}, {"third", 5, 6}};
        for (const Batch &b : batches)
            if (add_docs_rux_builder_server_client(client, "vbs/news", b.u.data(), b.t.data(), b.c.data(), b.size()) != 0)
                return false;
        return true;
    }
    std::string descriptor() const
    {
        std::ifstream in(dir_.at("vbs/news.vid"));
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    rux_builder_server_client *client = nullptr;

  private:
    const qv_test::ScratchDir &dir_;
    std::vector<builder_test::Builder> shared_;
    std::vector<std::unique_ptr<RunningServer>> backends_;
    Options backend_options_;
    Options options_;
    rux_virtual_builder_server *vbs_ = nullptr;
    std::thread serving_;
};

// The front of a dynamic virtual server: a query server whose index is the remote set
// configured per request from the P.vid the request names.
class DynamicFront {
  public:
    DynamicFront() : loader_(make_loader()), index_(load_from_loader_rux(loader_, nullptr, nullptr)), server_(2, index_)
    {
        EXPECT_NE(index_, nullptr);
    }
    ~DynamicFront()
    {
        server_.stop();
        rm_rux(index_, 0);
        rm_rux_loader(loader_, 0);
        set_is_dynamic_vsvr_rux(0);
    }
    DynamicFront(const DynamicFront &) = delete;
    DynamicFront &operator=(const DynamicFront &) = delete;

    std::string ask(const std::string &prefix, const std::string &word, int sort) const
    {
        return bs_test::exchange(server_.port(), "FSEARCH INDEX_PREFIX=\"" + prefix +
                                                     "\" FROM=0 TO=99 FROMDATE=0 TODATE=99999999 SORT=" +
                                                     std::to_string(sort) + " BLNDISP=0 TYPE=\"body\" QUERY=\"" +
                                                     word + "\" ENDTYPE ENDRQ\n");
    }

  private:
    static rux_loader *make_loader()
    {
        set_is_dynamic_vsvr_rux(1);
        rux_loader *loader = init_rux_loader();
        set_type_rux_loader(loader, RUX_LOADER_VSERVER);
        return loader;
    }
    rux_loader *loader_;
    rux *index_;
    bs_test::QueryServer server_;
};

int nb_doc_of(const std::string &reply)
{
    const size_t at = reply.find("NB_DOC=");
    return at == std::string::npos ? -1 : std::atoi(reply.c_str() + at + 7);
}

// The URLs of a reply, sorted.
std::vector<std::string> urls_of(const std::string &reply)
{
    std::vector<std::string> urls;
    for (size_t at = reply.find("url="); at != std::string::npos; at = reply.find("url=", at + 1)) {
        if (at > 0 && reply[at - 1] != '\n')
            continue;
        const size_t end = reply.find('\n', at);
        urls.push_back(reply.substr(at + 4, end - at - 4));
    }
    std::sort(urls.begin(), urls.end());
    return urls;
}

TEST(VirtualBuilderServerWithBackends, DynamicQuerySideAnswersFromEverySegment)
{
    qv_test::ScratchDir dir;
    const bs_test::ServersInProcess servers(dir.path());

    // Two back ends, each with the query server of its segments; a new segment per addition,
    // at most two per back end, so one back end holds two segments behind one query port. A
    // prefix written as a directory, with its slash, names the same segments.
    const bs_test::QueryServer segments0(1), segments1(1);
    VirtualSetUp set_up(dir, "3", {{segments0.port(), "be0", 2}, {segments1.port(), "be1//", 2}});
    ASSERT_TRUE(set_up.started());
    ASSERT_TRUE(set_up.add_batches());
    const std::string bs0 = std::to_string(set_up.builder_port(0)), bs1 = std::to_string(set_up.builder_port(1));
    const std::string qs0 = std::to_string(segments0.port()), qs1 = std::to_string(segments1.port());
    EXPECT_EQ(set_up.descriptor(), "# .vid 1.0\nsegment,127.0.0.1," + bs0 + "," + qs0 +
                                       ",be0/news/index,\nsegment,127.0.0.1," + bs0 + "," + qs0 +
                                       ",be0/news_1/index,\nsegment,127.0.0.1," + bs1 + "," + qs1 + ",be1/news/index,\n");

    const DynamicFront front;
    // Every segment answers, through its back end's query server, and the front merges.
    struct Case {
        const char *word;
        int sort;
        std::vector<std::string> want;   // sorted
    };
    const Case cases[] = {
        {"common", 0, {"http://example.org/0", "http://example.org/1", "http://example.org/2", "http://example.org/3",
                       "http://example.org/4", "http://example.org/5"}},
        {"second", 0, {"http://example.org/3", "http://example.org/4"}},
        {"third", 2, {"http://example.org/5"}},   // a relevance sort asks the segments' statistics first
        {"w1", 2, {"http://example.org/1"}},
        {"absent", 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.word);
        const std::string reply = front.ask("vbs/news", c.word, c.sort);
        EXPECT_EQ(nb_doc_of(reply), static_cast<int>(c.want.size())) << reply;
        EXPECT_EQ(urls_of(reply), c.want) << reply;
    }
    // A second request reads the descriptor again and answers the same.
    EXPECT_EQ(nb_doc_of(front.ask("vbs/news", "common", 0)), 6);
    // A descriptor that is not there is reported and leaves the set without segments.
    EXPECT_EQ(nb_doc_of(front.ask("vbs/none", "common", 0)), 0);
}

TEST(VirtualBuilderServerWithBackends, DocumentsLandInTheSegmentsTheDescriptorLists)
{
    qv_test::ScratchDir dir;
    const bs_test::ServersInProcess servers(dir.path());

    // Three back ends of one segment each, a new segment per addition, spread over them.
    bs_test::QueryServer query(1);
    VirtualSetUp set_up(dir, "4", {{9200, "be0", 1}, {9201, "be1", 1}, {9202, "be2", 1}});
    ASSERT_TRUE(set_up.started());
    rux_builder_server_client *client = set_up.client;
    ASSERT_TRUE(set_up.add_batches());
    std::string want = "# .vid 1.0\n";
    for (int i = 0; i < 3; i++)
        want += "segment,127.0.0.1," + std::to_string(set_up.builder_port(static_cast<size_t>(i))) + "," +
                std::to_string(9200 + i) + ",be" + std::to_string(i) + "/news/index,\n";
    EXPECT_EQ(set_up.descriptor(), want);

    // The on-demand loader of a dynamic virtual server reads the same file: one remote per
    // back end, at its query port, with the segment paths in order.
    set_is_dynamic_vsvr_rux(1);
    rux_engine *engine = init_rux_engine();
    rux *any = init_rux();
    const rux *set = load_index_on_demand_rux(engine, any, "vbs/news");
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->nb_segments, 3u);
    ASSERT_EQ(set->nb_components, 3u);
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_EQ(std::string(get_at_d_strings(nullptr, set->segment_paths, i)),
                  "be" + std::to_string(i) + "/news/index");
        EXPECT_EQ(set->components[i]->port, static_cast<int32_t>(9200 + i));
        EXPECT_STREQ(get_buff_d_string(set->components[i]->host), "127.0.0.1");
    }
    rm_rux_engine(engine, 0);
    rm_rux(any, 0);
    set_is_dynamic_vsvr_rux(0);

    EXPECT_EQ(query.count("be0/news/index", "common"), 3);
    EXPECT_EQ(query.count("be1/news/index", "common"), 2);
    EXPECT_EQ(query.count("be2/news/index", "second"), 0);
    EXPECT_EQ(query.count("be2/news/index", "third"), 1);

    // A deletion reaches every segment.
    const char *gone[] = {"http://example.org/3"};
    ASSERT_EQ(del_docs_rux_builder_server_client(client, "vbs/news", gone, 1), 0);
    EXPECT_EQ(query.count("be1/news/index", "common"), 1);
    EXPECT_EQ(query.count("be0/news/index", "common"), 3);

    // An update leaves no old version behind; every pair exists, so the new one goes to the
    // segment at position M (1).
    const Batch updated("fresh", 0, 1);
    ASSERT_EQ(update_docs_rux_builder_server_client(client, "vbs/news", updated.u.data(), updated.t.data(),
                                                    updated.c.data(), updated.size()),
              0);
    ASSERT_EQ(union_rux_builder_server_client(client, "vbs/news"), 0);
    EXPECT_EQ(query.count("be0/news/index", "first"), 2);
    EXPECT_EQ(query.count("be1/news/index", "fresh"), 1);
    int total = 0;
    for (const char *segment : {"be0/news/index", "be1/news/index", "be2/news/index"})
        total += query.count(segment, "common");
    EXPECT_EQ(total, 5);

}

}  // namespace
