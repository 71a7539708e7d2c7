// The XML item store's items, byte for byte, and its answers to the pipeline server.
#include "qvcrawler/xml_item_store.h"

#include <string>

#include <gtest/gtest.h>

#include "qvcrawler/quota_counter.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"
#include "scripted_peer.h"

namespace {

using crawler_test::peer_script;
using crawler_test::scripted_peer;

// Checks the bytes of the XML items and the exchange with the server that takes them. The expected
// request is put together from big-endian words and length-prefixed strings, then compared with
// what a scripted local peer received. The peer's reply decides whether the document counts as
// stored. The last test also covers documents that are never sent and the saved form of the store.
std::string word(uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
// The length goes in front as a four-byte word: "no" becomes 0, 0, 0, 2, then the two letters.
std::string counted(const std::string &s) { return word(static_cast<uint32_t>(s.size())) + s; }

// Builds one item and returns its bytes by explicit length, so a NUL in it would not cut it short.
// The type shows up only in raw items, as their mimetype.
std::string item_of(const std::string &url, const std::string &content, int32_t raw, const char *type = "html")
{
    d_string *out = init_d_string(64), *scratch = init_d_string(64);
    EXPECT_EQ(build_item_xml_item_store(out, scratch, url.c_str(), type, content.data(),
                                        static_cast<int32_t>(content.size()), raw),
              1);
    std::string item(get_buff_d_string(out), last_c_d_string(out));
    free_d_string(out);
    free_d_string(scratch);
    return item;
}

TEST(XmlItemStore, ItemsCarryTheUrlAndTheContentAsTextOrBase64)
{
    EXPECT_EQ(item_of("http://127.0.0.1/a", "<p>hi</p>", 0),
              "<item>\n<id><![CDATA[http://127.0.0.1/a]]></id>\n<body><![CDATA[<p>hi</p>]]></body>\n</item>\n");
    // The literal becomes a std::string through its char pointer and stops at the NUL, so only
    // "ab" is encoded, as YWI=.
    EXPECT_EQ(item_of("http://127.0.0.1/a", "ab\0c", 1, "raw"),
              "<item>\n<id><![CDATA[http://127.0.0.1/a]]></id>\n<raw>YWI=</raw>\n<mimetype>raw</mimetype>\n</item>\n");
    // With the length given, all four bytes reach the encoder, the NUL included, and give
    // YWIAYw==.
    EXPECT_EQ(item_of("http://127.0.0.1/a", std::string("ab\0c", 4), 1, "raw"),
              "<item>\n<id><![CDATA[http://127.0.0.1/a]]></id>\n<raw>YWIAYw==</raw>\n<mimetype>raw</mimetype>\n</item>\n");
    // A CDATA end inside the content (or the URL) is split, so the item stays well-formed.
    EXPECT_EQ(item_of("http://127.0.0.1/]]>\n", "x]]>y]]>", 0),
              "<item>\n<id><![CDATA[http://127.0.0.1/]]]]><![CDATA[>%0A]]></id>\n"
              "<body><![CDATA[x]]]]><![CDATA[>y]]]]><![CDATA[>]]></body>\n</item>\n");
}

TEST(XmlItemStore, OnlyAnAcceptedItemIsStored)
{
    const std::string item = item_of("http://127.0.0.1/a", "page", 0);
    // Two plain words come first, then the URL and the item, each behind its own length.
    const std::string request = word(1) + word(512) + counted("http://127.0.0.1/a") + counted(item);
    // The stored value is expected three times over: as the call's answer, in the store's count
    // and in the crawl's file count.
    struct Case {
        const char *name;
        std::string reply;
        int stored;
    };
    // A zero word accepts, a non-zero word followed by a counted text refuses, and a connection
    // closed without a reply counts as not stored.
    const Case cases[] = {
        {"accepted", word(0), 1},
        {"refused", word(1) + counted("no"), 0},
        {"no answer", "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        scripted_peer peer("127.0.0.6", {peer_script().expect(request).send(c.reply).close()});
        ASSERT_TRUE(peer.ok());
        url_hold *store = init_xml_item_url_hold("127.0.0.6", peer.port(), 0, nullptr);
        ASSERT_NE(store, nullptr);
        quota_counter *crawl = init_quota_counter();
        // The limit leaves ample room for the one document, so only the reply decides the outcome.
        set_files_limit_quota_counter(crawl, 10);
        EXPECT_EQ(store_document_url_hold(store, "http://127.0.0.1/a", "html", nullptr, 0, "page", 4, crawl), c.stored);
        EXPECT_TRUE(peer.wait_received(0, request));
        EXPECT_EQ(peer.received(0), request);
        EXPECT_EQ(get_stored_count_url_hold(store), c.stored);
        EXPECT_EQ(get_files_count_quota_counter(crawl), c.stored);
        free_quota_counter(crawl);
        free_url_hold(store);
    }
}

TEST(XmlItemStore, TheRawFlagSendsBase64AndNothingIsSentForAnEmptyDocument)
{
    // The expected item is built with the raw flag set, matching the 1 given to the store below.
    const std::string item = item_of("http://127.0.0.1/b", "bin", 1, "raw");
    const std::string request = word(1) + word(512) + counted("http://127.0.0.1/b") + counted(item);
    scripted_peer peer("127.0.0.6", {peer_script().expect(request).send(word(0)).close()});
    url_hold *store = init_xml_item_url_hold("127.0.0.6", peer.port(), 1, nullptr);
    ASSERT_NE(store, nullptr);
    // An empty document and a null URL answer 0 before any connection is made; the single
    // connection counted below belongs to the third call.
    EXPECT_EQ(store_document_url_hold(store, "http://127.0.0.1/e", "raw", nullptr, 0, "", 0, nullptr), 0);
    EXPECT_EQ(store_document_url_hold(store, nullptr, "raw", nullptr, 0, "x", 1, nullptr), 0);
    EXPECT_EQ(store_document_url_hold(store, "http://127.0.0.1/b", "raw", nullptr, 0, "bin", 3, nullptr), 1);
    EXPECT_EQ(peer.received(0), request);
    EXPECT_EQ(peer.connections(), 1u);
    EXPECT_EQ(get_directory_url_hold(store), nullptr);

    using qv_test::le32;
    const std::string bytes = qv_test::run_write_failure_loop([&](FILE *s) { return write_url_hold(store, s) == 1; });
    // Stops the test here on short output, since size() - 4 below would wrap round on fewer than
    // four bytes.
    ASSERT_GE(bytes.size(), 12u);
    // The saved form is little-endian, unlike the big-endian words sent to the server; it opens
    // with the object type and ends with the port.
    EXPECT_EQ(bytes.substr(0, 8), le32(T_XML_ITEM_URL_HOLD_OBJ) + le32(1));
    EXPECT_NE(bytes.find("127.0.0.6"), std::string::npos);
    EXPECT_EQ(bytes.substr(bytes.size() - 4), le32(peer.port()));
    free_url_hold(store);
}

}  // namespace
