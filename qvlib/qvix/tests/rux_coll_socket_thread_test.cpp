// A feeding program on its own thread and the socket collection walking what it sends, over
// loopback TCP: documents larger than the socket buffers (both sides must make progress
// together), a client that disconnects in the middle of a document and a second one that
// continues the feed.
#include "qvix/rux_coll_socket.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvix/rux_feed_client.h"
#include "qvix/tests/rux_coll_socket_fixture.h"
#include "qvskt/skt.h"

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

}  // namespace
