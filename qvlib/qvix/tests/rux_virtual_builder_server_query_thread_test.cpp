// The virtual builder server in front of three real builder servers on loopback, over one
// index root, and a query server that loads each segment on demand: the documents a client
// adds, updates, deletes and merges through the virtual server are found in the segments
// the .vid lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "qvix/rux.h"
#include "qvix/rux_builder_server.h"
#include "qvix/rux_builder_server_command.h"
#include "qvix/rux_builder_server_exec.h"
#include "qvix/rux_engine.h"
#include "qvix/rux_loader.h"
#include "qvix/rux_protocol.h"
#include "qvix/rux_server_run.h"
#include "qvix/rux_virtual_builder_server.h"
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

// The front of a dynamic virtual server: a query server whose index is the remote set
// configured per request from the P.vid the request names.
class DynamicFront {
  public:
    DynamicFront()
    {
        set_is_dynamic_vsvr_rux(1);
        loader_ = init_rux_loader();
        set_type_rux_loader(loader_, RUX_LOADER_VSERVER);
        index_ = load_from_loader_rux(loader_, nullptr, nullptr);
        EXPECT_NE(index_, nullptr);
        settings_.port = 0;
        settings_.nb_threads = 2;
        settings_.close_mode = 1;
        settings_.socket_timeout = 10000000;
        settings_.queue_size = 10;
        settings_.protocol = get_protocol_o_rux_protocol();
        settings_.index = index_;
        settings_.loader = loader_;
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
    ~DynamicFront()
    {
        if (server_ != nullptr) {
            stop_rux_server(server_);
            thread_.join();
            end_rux_server(server_);
        }
        settings_.protocol->rm(settings_.protocol, 0);
        rm_rux(index_, 0);
        rm_rux_loader(loader_, 0);
        set_is_dynamic_vsvr_rux(0);
    }
    DynamicFront(const DynamicFront &) = delete;
    DynamicFront &operator=(const DynamicFront &) = delete;

    std::string ask(const std::string &prefix, const std::string &word, int sort) const
    {
        return bs_test::exchange(port_, "FSEARCH INDEX_PREFIX=\"" + prefix +
                                            "\" FROM=0 TO=99 FROMDATE=0 TODATE=99999999 SORT=" + std::to_string(sort) +
                                            " BLNDISP=0 TYPE=\"body\" QUERY=\"" + word + "\" ENDTYPE ENDRQ\n");
    }

  private:
    rux_loader *loader_ = nullptr;
    rux *index_ = nullptr;
    rux_server_settings settings_{};
    rux_server *server_ = nullptr;
    int port_ = -1;
    std::thread thread_;
};

int nb_doc_of(const std::string &reply)
{
    const size_t at = reply.find("NB_DOC=");
    return at == std::string::npos ? -1 : std::atoi(reply.c_str() + at + 7);
}

// The URLs of a reply, in rank order.
std::vector<std::string> urls_of(const std::string &reply)
{
    std::vector<std::string> urls;
    for (size_t at = reply.find("url="); at != std::string::npos; at = reply.find("url=", at + 1)) {
        if (at > 0 && reply[at - 1] != '\n')
            continue;
        const size_t end = reply.find('\n', at);
        urls.push_back(reply.substr(at + 4, end - at - 4));
    }
    return urls;
}

TEST(VirtualBuilderServerWithBackends, DynamicQuerySideAnswersFromEverySegment)
{
    qv_test::ScratchDir dir;
    const bs_test::ServersInProcess servers(dir.path());

    // Two back ends, each with the query server of its segments; a new segment per addition,
    // at most two per back end, so one back end holds two segments behind one query port.
    std::vector<builder_test::Builder> shared;
    std::vector<std::unique_ptr<RunningServer>> backends;
    std::vector<std::unique_ptr<bs_test::QueryServer>> segment_servers;
    Options backend_options;
    Options options{{"-tbs_port", "0"}, {"-index_root", dir.path()}, {"-vid_prefix", "vbs"}, {"-log_level", "0"},
                    {"-thread", "2"}, {"-segment_policy", "2"}, {"-server_policy", "3"}, {"-bes_max_servers", "2"}};
    for (int i = 0; i < 2; i++) {
        shared.push_back(builder_test::make_builder(dir.at("unused"), 0, 2, 1, 0));
        backends.push_back(std::make_unique<RunningServer>(shared.back().get(), backend_options.map));
        segment_servers.push_back(std::make_unique<bs_test::QueryServer>(1));
        const std::string b = "-bes_" + std::to_string(i) + "_";
        set_info_at_val(options.map, (b + "host").c_str(), "127.0.0.1");
        set_info_at_val(options.map, (b + "bs_port").c_str(), std::to_string(backends.back()->port()).c_str());
        set_info_at_val(options.map, (b + "qs_port").c_str(),
                        std::to_string(segment_servers.back()->port()).c_str());
        // A prefix written as a directory, with its slash, names the same segments.
        set_info_at_val(options.map, (b + "prefix").c_str(), ("be" + std::to_string(i) + (i == 1 ? "//" : "")).c_str());
        set_info_at_val(options.map, (b + "max_segments").c_str(), "2");
    }
    rux_virtual_builder_server *vbs = start_rux_virtual_builder_server(options.map, 1, 20000000, 10);
    ASSERT_NE(vbs, nullptr);
    std::thread serving([vbs] { serve_rux_virtual_builder_server(vbs); });
    rux_builder_server_client *client = init_rux_builder_server_client();
    add_server_rux_builder_server_client(client, "127.0.0.1", vbs->port);
    set_reply_timeout_rux_builder_server_client(client, 60000000);
    const Batch batches[] = {{"first", 0, 3}, {"second", 3, 5}, {"third", 5, 6}};
    for (const Batch &b : batches)
        ASSERT_EQ(add_docs_rux_builder_server_client(client, "vbs/news", b.u.data(), b.t.data(), b.c.data(), b.size()),
                  0);
    std::ifstream in(dir.at("vbs/news.vid"));
    const std::string vid((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string bs0 = std::to_string(backends[0]->port()), bs1 = std::to_string(backends[1]->port());
    const std::string qs0 = std::to_string(segment_servers[0]->port()), qs1 = std::to_string(segment_servers[1]->port());
    EXPECT_EQ(vid, "# .vid 1.0\nsegment,127.0.0.1," + bs0 + "," + qs0 + ",be0/news/index,\nsegment,127.0.0.1," + bs0 +
                       "," + qs0 + ",be0/news_1/index,\nsegment,127.0.0.1," + bs1 + "," + qs1 + ",be1/news/index,\n");

    {
        const DynamicFront front;
        // Every segment answers, through its back end's query server, and the front merges.
        struct Case {
            const char *word;
            int sort;
            std::vector<std::string> want;   // sorted
        };
        const Case cases[] = {
            {"common", 0, {"http://example.org/0", "http://example.org/1", "http://example.org/2",
                           "http://example.org/3", "http://example.org/4", "http://example.org/5"}},
            {"second", 0, {"http://example.org/3", "http://example.org/4"}},
            {"third", 2, {"http://example.org/5"}},   // a relevance sort asks the segments' statistics first
            {"w1", 2, {"http://example.org/1"}},
            {"absent", 0, {}},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.word);
            const std::string reply = front.ask("vbs/news", c.word, c.sort);
            EXPECT_EQ(nb_doc_of(reply), static_cast<int>(c.want.size())) << reply;
            std::vector<std::string> urls = urls_of(reply);
            std::sort(urls.begin(), urls.end());
            EXPECT_EQ(urls, c.want) << reply;
        }
        // A second request reads the descriptor again and answers the same.
        EXPECT_EQ(nb_doc_of(front.ask("vbs/news", "common", 0)), 6);
        // A descriptor that is not there is reported and leaves the set without segments.
        EXPECT_EQ(nb_doc_of(front.ask("vbs/none", "common", 0)), 0);
    }

    EXPECT_EQ(stop_rux_builder_server_client(client), 0);
    serving.join();
    end_rux_virtual_builder_server(vbs);
    free_rux_builder_server_client(client);
    segment_servers.clear();
    backends.clear();
    set_index_root_rux("");
}

TEST(VirtualBuilderServerWithBackends, DocumentsLandInTheSegmentsTheDescriptorLists)
{
    qv_test::ScratchDir dir;
    const bs_test::ServersInProcess servers(dir.path());

    // Three back ends of one segment each, a new segment per addition, spread over them.
    std::vector<builder_test::Builder> shared;
    std::vector<std::unique_ptr<RunningServer>> backends;
    Options backend_options;
    Options options{{"-tbs_port", "0"}, {"-index_root", dir.path()}, {"-vid_prefix", "vbs"}, {"-log_level", "0"},
                    {"-thread", "2"}, {"-segment_policy", "2"}, {"-server_policy", "4"}, {"-bes_max_servers", "2"}};
    for (int i = 0; i < 3; i++) {
        shared.push_back(builder_test::make_builder(dir.at("unused"), 0, 2, 1, 0));
        backends.push_back(std::make_unique<RunningServer>(shared.back().get(), backend_options.map));
        const std::string b = "-bes_" + std::to_string(i) + "_";
        set_info_at_val(options.map, (b + "host").c_str(), "127.0.0.1");
        set_info_at_val(options.map, (b + "bs_port").c_str(), std::to_string(backends.back()->port()).c_str());
        set_info_at_val(options.map, (b + "qs_port").c_str(), std::to_string(9200 + i).c_str());
        set_info_at_val(options.map, (b + "prefix").c_str(), ("be" + std::to_string(i)).c_str());
        set_info_at_val(options.map, (b + "max_segments").c_str(), "1");
    }
    rux_virtual_builder_server *vbs = start_rux_virtual_builder_server(options.map, 1, 20000000, 10);
    ASSERT_NE(vbs, nullptr);
    std::thread serving([vbs] { serve_rux_virtual_builder_server(vbs); });
    bs_test::QueryServer query(1);
    rux_builder_server_client *client = init_rux_builder_server_client();
    add_server_rux_builder_server_client(client, "127.0.0.1", vbs->port);
    set_reply_timeout_rux_builder_server_client(client, 60000000);

    const Batch batches[] = {{"first", 0, 3}, {"second", 3, 5}, {"third", 5, 6}};
    for (const Batch &b : batches)
        ASSERT_EQ(add_docs_rux_builder_server_client(client, "vbs/news", b.u.data(), b.t.data(), b.c.data(), b.size()),
                  0);
    std::ifstream in(dir.at("vbs/news.vid"));
    const std::string vid((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string want = "# .vid 1.0\n";
    for (int i = 0; i < 3; i++)
        want += "segment,127.0.0.1," + std::to_string(backends[static_cast<size_t>(i)]->port()) + "," +
                std::to_string(9200 + i) + ",be" + std::to_string(i) + "/news/index,\n";
    EXPECT_EQ(vid, want);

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

    EXPECT_EQ(stop_rux_builder_server_client(client), 0);
    serving.join();
    end_rux_virtual_builder_server(vbs);
    free_rux_builder_server_client(client);
    backends.clear();
    set_index_root_rux("");
}

}  // namespace
