// A feeding program on its own thread and the socket collection walking what it sends, over
// loopback TCP: documents larger than the socket buffers (both sides must make progress
// together), a client that disconnects in the middle of a document and a second one that
// continues the feed; and a builder given a port, which indexes a fed collection as it
// indexes the same documents from a callback.
#include "qvix/build/rux_coll_socket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "qvix/index/rux.h"
#include "qvix/build/rux_build.h"
#include "qvix/index/rux_docs.h"
#include "qvix/build/rux_feed_client.h"
#include "qvix/tests/rux_builder_fixture.h"
#include "qvix/tests/rux_coll_socket_fixture.h"
#include "qvskt/skt.h"
#include "zade/at_val.h"

using feed_test::FeedCollTest;
using feed_test::record;
using feed_test::Unit;

namespace {

// About n bytes of words from a small vocabulary, the first naming the document.
std::string document_text(const std::string &first, size_t n)
{
    static const char *const kWords[] = {"kernel", "module", "driver", "memory", "page", "lock"};
    std::string text = first;
    for (size_t i = 0; text.size() < n; i++) {
        text += ' ';
        text += kWords[i % 6];
    }
    return text;
}

TEST_F(FeedCollTest, AFeedingThreadPushesLargeDocumentsAcrossTwoConnections)
{
    configure("std:body:body\n");
    open();
    const std::string a = document_text("alpha", 3u << 19), lost = document_text("lost", 1u << 20),
                      b = document_text("beta", 3u << 19);
    std::vector<int> results;
    std::thread feeder([&] {
        rux_dcp_client *first = init_rux_dcp_client("127.0.0.1", port_);
        if (first == nullptr)
            return;
        results.push_back(write_doc_rux_dcp_client(first, "http://a", a.data(), static_cast<uint32_t>(a.size())));
        // Half a document, then the connection goes: the builder loses this one only.
        const std::string cut = record("http://lost", lost).substr(0, lost.size() / 2);
        results.push_back(write_n_skt(first->socket, cut.data(), static_cast<int32_t>(cut.size())) > 0);
        free_rux_dcp_client(first);
        rux_dcp_client *second = init_skt_coll_client("127.0.0.1", port_);
        if (second == nullptr)
            return;
        results.push_back(write_doc_skt_coll_client(second, "http://b", b.data(), static_cast<uint32_t>(b.size())));
        close_skt_coll_client(second);
        free_skt_coll_client(second);
    });
    const std::vector<Unit> units = walk();
    feeder.join();

    EXPECT_EQ(results, (std::vector<int>{static_cast<int>(a.size()), 1, static_cast<int>(b.size())}));
    ASSERT_EQ(urls(units), (std::vector<std::string>{"http://a", "http://b"}));
    EXPECT_EQ(units[0].text.rfind(a, 0), 0u);   // every byte arrived, in order
    EXPECT_EQ(units[1].text.rfind(b, 0), 0u);
    EXPECT_EQ(feed()->connected_once, 1);
    EXPECT_EQ(feed()->listen_socket, -1);
}

// A port nobody listens on now (the kernel's choice, given back).
int free_port()
{
    const int s = skt_listen("127.0.0.1", 0);
    const int port = skt_local_port(s);
    skt_close(s);
    return port;
}

// The builder opens its port only when the build asks for the first document: the client
// tries until it is there, for a bounded time.
rux_dcp_client *connect_when_listening(int port)
{
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        if (rux_dcp_client *cli = init_rux_dcp_client("127.0.0.1", port))
            return cli;
        if (std::chrono::steady_clock::now() > give_up)
            return nullptr;
        std::this_thread::yield();
    }
}

struct Built {
    std::vector<std::string> urls;
    std::vector<uint32_t> owners, types;
};

TEST(FeedBuild, ABuilderOnAPortIndexesAFedCollectionAsItIndexesACallback)
{
    ASSERT_EQ(register_qvltk_kinds(), 1);
    qv_test::ScratchDir dir;
    const std::string fields = dir.write("fields", builder_test::kFields);
    const std::vector<builder_test::Doc> docs = builder_test::sample_docs(0, 60);
    auto build = [&](const std::string &name, int port) {
        at_val *options = init_at_val();
        const std::pair<const char *, std::string> pairs[] = {
            {"-fields", fields}, {"-prefix", dir.at(name)}, {"-ext", "xml xml"}, {"-ctx", "2"}, {"-ccd", "1"}};
        for (const auto &[k, v] : pairs)
            set_info_at_val(options, k, v.c_str());
        if (port > 0) {
            set_info_at_val(options, "-port", std::to_string(port).c_str());
            set_info_at_val(options, "-connect_timeout", "30000");
        }
        builder_test::Builder b(make_rux_builder(nullptr, options));
        rm_at_val(options, 0);
        ASSERT_NE(b, nullptr);
        tokenizer_o *words = builder_test::word_tokenizer();
        set_tokenizer_o_rux_builder(b.get(), words);
        rm_tokenizer_o(words, 0);
        set_sent_tokenizer_o_rux_builder(b.get(), builder_test::sentence_tokenizer());
        builder_test::Source source{docs};
        if (port <= 0)
            set_callback_coll_callback_rux_builder(b.get(), builder_test::Source::serve, &source);
        int sent = 0;
        std::thread feeder;
        if (port > 0)
            feeder = std::thread([&] {
                rux_dcp_client *cli = connect_when_listening(port);
                if (cli == nullptr)
                    return;
                for (const builder_test::Doc &d : docs)
                    sent += write_doc_rux_dcp_client(cli, d.url.c_str(), d.content.data(),
                                                     static_cast<uint32_t>(d.content.size())) > 0;
                close_rux_dcp_client(cli);
                free_rux_dcp_client(cli);
            });
        rux *index = build_rux(b.get(), nullptr);
        if (feeder.joinable())
            feeder.join();
        ASSERT_NE(index, nullptr) << name;
        EXPECT_EQ(save_rux(dir.at(name).c_str(), index), 0);
        rm_rux(index, 0);
        if (port > 0) {
            EXPECT_EQ(sent, static_cast<int>(docs.size()));
        }
    };
    auto read = [&](const std::string &name) {
        Built r;
        builder_test::Loader loader(dir.at(name));
        rux *index = loader.load();
        EXPECT_NE(index, nullptr) << name;
        if (index == nullptr)
            return r;
        for (uint32_t v = 0; v < get_nb_vdocs_rux(index); v++)
            r.urls.push_back(general_get_url_rux(index, v));
        for (uint32_t d = 0; d < get_nb_docs_rux(index); d++) {
            r.owners.push_back(index->docs->vdoc_of_doc[d]);
            r.types.push_back(index->docs->field_of_doc[d]);
        }
        rm_rux(index, 0);
        return r;
    };
    build("callback", 0);
    build("fed", free_port());
    const Built expected = read("callback"), fed = read("fed");
    ASSERT_EQ(expected.urls.size(), docs.size());
    EXPECT_EQ(fed.urls, expected.urls);
    EXPECT_EQ(fed.owners, expected.owners);
    EXPECT_EQ(fed.types, expected.types);
    for (const char *extension : {".toc", ".ctx", ".ccd", ".alph"})
        EXPECT_EQ(qv_test::bytes_of_file(dir.at("fed") + extension),
                  qv_test::bytes_of_file(dir.at("callback") + extension))
            << extension;
}

}  // namespace
