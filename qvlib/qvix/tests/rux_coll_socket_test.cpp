// The document feed on one thread: records read from a connection (whole, broken or cut
// short), the client's bytes, and a collection fed by clients queued on its loopback port
// and walked into field documents: the end of the feed, connections dropped and resumed,
// parses that fail, and the errors of the port and of a feed nobody sends.
#include "qvix/build/rux_coll_socket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "qvix/build/rux_feed_client.h"
#include "qvix/tests/rux_coll_socket_fixture.h"
#include "qvskt/tests/skt_test_support.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"

using feed_test::FeedCollTest;
using feed_test::record;
using feed_test::Unit;
using feed_test::word;
using skt_test::kStall;
using skt_test::SocketPair;

namespace {

std::string text_of(const d_string *s)
{
    return std::string(get_buff_d_string(s), last_c_d_string(s));
}

// ---------------------------------------------------------------- one record
struct RecordCase {
    const char *name;
    std::string bytes;   // what the peer sends before closing
    int want;
    const char *uri, *content;
};

const RecordCase kRecords[] = {
    {"Document", record("u1", "body text"), SKT_COLL_RECORD_DOCUMENT, "u1", "body text"},
    {"AnyOtherRecordByteAnnouncesOne", std::string(1, '\x07') + record("u", "c").substr(1),
     SKT_COLL_RECORD_DOCUMENT, "u", "c"},
    {"ClosingByte", "\x01", SKT_COLL_RECORD_END, nullptr, nullptr},
    {"NothingAtAll", "", SKT_COLL_RECORD_BROKEN, nullptr, nullptr},
    {"LengthWordCutShort", std::string("\0\0\0", 3), SKT_COLL_RECORD_BROKEN, nullptr, nullptr},
    {"EmptyUri", std::string(1, '\0') + word(0) + word(1) + "c", SKT_COLL_RECORD_BROKEN, nullptr, nullptr},
    {"UriCutShort", std::string(1, '\0') + word(5) + "ab", SKT_COLL_RECORD_BROKEN, nullptr, nullptr},
    {"EmptyContent", record("u", ""), SKT_COLL_RECORD_BROKEN, nullptr, nullptr},
    {"ContentCutShort", record("u", "abcdef").substr(0, 12), SKT_COLL_RECORD_BROKEN, nullptr, nullptr},
    {"LengthWithNoRoomForTheTerminator", std::string(1, '\0') + word(1) + "u" + word(0xFFFFFFFFu),
     SKT_COLL_RECORD_BROKEN, nullptr, nullptr},
    {"LengthOverTheLimit", std::string(1, '\0') + word(1) + "u" + word(65) + std::string(65, 'x'),
     SKT_COLL_RECORD_BROKEN, nullptr, nullptr},
    {"LengthAtTheLimit", std::string(1, '\0') + word(1) + "u" + word(64) + std::string(64, 'x'),
     SKT_COLL_RECORD_DOCUMENT, "u", nullptr},
};

class FeedRecord : public ::testing::TestWithParam<RecordCase> {};

TEST_P(FeedRecord, IsReadWholeOrRefused)
{
    const RecordCase &c = GetParam();
    SocketPair pair;
    pair.feed_and_close(c.bytes);
    d_string *uri = init_d_string(1), *content = init_d_string(1);
    EXPECT_EQ(read_record_skt_coll(pair.mine(), uri, content, 64, kStall), c.want);
    if (c.want == SKT_COLL_RECORD_DOCUMENT) {
        if (c.uri != nullptr) {
            EXPECT_EQ(text_of(uri), c.uri);
        }
        if (c.content != nullptr) {
            EXPECT_EQ(text_of(content), c.content);
        }
        EXPECT_EQ(get_buff_d_string(content)[last_c_d_string(content)], '\0');
    }
    free_d_string(uri);
    free_d_string(content);
}

INSTANTIATE_TEST_SUITE_P(Records, FeedRecord, ::testing::ValuesIn(kRecords),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(FeedRecord, BinaryFieldsKeepEveryByte)
{
    SocketPair pair;
    pair.feed_and_close(record(std::string("a\0b", 3), std::string("\0\xff", 2)));
    d_string *uri = init_d_string(1), *content = init_d_string(1);
    ASSERT_EQ(read_record_skt_coll(pair.mine(), uri, content, 64, kStall), SKT_COLL_RECORD_DOCUMENT);
    EXPECT_EQ(text_of(uri), std::string("a\0b", 3));
    EXPECT_EQ(text_of(content), std::string("\0\xff", 2));
    free_d_string(uri);
    free_d_string(content);
}

// A peer that stops inside a record (connection still open) is given up at the time-out
// instead of holding the build for ever.
TEST(FeedRecord, APeerThatStallsInsideARecordIsBroken)
{
    for (const std::string &part : {record("uri", "content").substr(0, 3), record("uri", "content").substr(0, 10)}) {
        SocketPair pair;
        pair.feed(part);
        d_string *uri = init_d_string(1), *content = init_d_string(1);
        EXPECT_EQ(read_record_skt_coll(pair.mine(), uri, content, 64, kStall), SKT_COLL_RECORD_BROKEN);
        free_d_string(uri);
        free_d_string(content);
    }
}

// ---------------------------------------------------------------- client
TEST(FeedClient, WritesTheOpeningTheRecordsAndTheClosingByte)
{
    SocketPair pair;
    rux_dcp_client cli{dup(pair.mine())};
    EXPECT_EQ(write_doc_rux_dcp_client(&cli, "http://h/1", "hello", 5), 5);
    EXPECT_EQ(write_doc_skt_coll_client(&cli, "u2", "ab\0cd", 5), 5);   // the length, not the text, counts
    EXPECT_EQ(close_rux_dcp_client(&cli), 0);
    EXPECT_EQ(cli.socket, -1);
    EXPECT_EQ(pair.received_by_peer(), record("http://h/1", "hello") + record("u2", std::string("ab\0cd", 5)) + "\x01");
}

TEST(FeedClient, ArgumentChecksWarnAndGiveTheFailureValue)
{
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(init_rux_dcp_client(nullptr, 1), nullptr);
    EXPECT_EQ(errors.last(), "Condition failed: host != NULL");
    SocketPair pair;
    rux_dcp_client cli{dup(pair.mine())};
    EXPECT_EQ(write_doc_rux_dcp_client(nullptr, "u", "c", 1), 1);
    EXPECT_EQ(errors.last(), "Condition failed: cli != NULL");
    EXPECT_EQ(write_doc_rux_dcp_client(&cli, nullptr, "c", 1), 1);
    EXPECT_EQ(errors.last(), "Condition failed: uri != NULL");
    for (auto call : {close_rux_dcp_client, disconnect_rux_dcp_client, free_rux_dcp_client}) {
        errors.raised().clear();
        EXPECT_EQ(call(nullptr), 1);
        EXPECT_EQ(errors.last(), "Condition failed: cli != NULL");
    }
    EXPECT_EQ(pair.received_by_peer(), "");
    disconnect_rux_dcp_client(&cli);
}

TEST(FeedClient, NobodyListeningGivesNoClient)
{
    const int listener = skt_listen("127.0.0.1", 0);
    const int port = skt_local_port(listener);
    skt_close(listener);
    EXPECT_EQ(init_rux_dcp_client("127.0.0.1", port), nullptr);
}

TEST(FeedClient, ABuilderThatHasGoneIsSentNothing)
{
    SocketPair pair;
    rux_dcp_client cli{dup(pair.mine())};
    pair.close_peer();
    EXPECT_EQ(write_doc_rux_dcp_client(&cli, "u", "content", 7), 0);
    EXPECT_EQ(close_rux_dcp_client(&cli), 0);   // nothing to send the closing byte to
    EXPECT_GE(cli.socket, 0);
    EXPECT_EQ(disconnect_rux_dcp_client(&cli), 0);
    EXPECT_EQ(cli.socket, -1);
    EXPECT_EQ(disconnect_rux_dcp_client(&cli), 0);   // no connection left
}

// ---------------------------------------------------------------- collection
const char kTextFields[] = "std:body:body\n";

TEST_F(FeedCollTest, TwoDocumentsAndTheClosingByteEndTheFeed)
{
    configure(kTextFields);
    open();
    rux_dcp_client *cli = client();
    EXPECT_EQ(write_doc_rux_dcp_client(cli, "http://a/1", "first document", 14), 14);
    EXPECT_EQ(write_doc_rux_dcp_client(cli, "http://a/2", "second one", 10), 10);
    EXPECT_EQ(close_rux_dcp_client(cli), 0);

    const std::vector<Unit> units = walk();
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0].url, "http://a/1");
    EXPECT_EQ(units[0].text.rfind("first document", 0), 0u) << units[0].text;
    EXPECT_EQ(units[0].type, 0);
    EXPECT_EQ(units[1].url, "http://a/2");
    EXPECT_EQ(units[1].text.rfind("second one", 0), 0u) << units[1].text;
    EXPECT_EQ(feed()->socket, -1);          // the closing byte closes both sockets
    EXPECT_EQ(feed()->listen_socket, -1);
    EXPECT_EQ(coll_->nextDoc(coll_, doc_), nullptr);   // and the feed stays ended
    EXPECT_EQ(feed()->listen_socket, -1);
}

// A document holding a NUL keeps the text after it, apart from the word before it.
TEST_F(FeedCollTest, ANulInsideADocumentIsABlank)
{
    configure(kTextFields);
    open();
    rux_dcp_client *cli = client();
    EXPECT_EQ(write_doc_rux_dcp_client(cli, "http://a/nul", "before\0after", 12), 12);
    EXPECT_EQ(close_rux_dcp_client(cli), 0);
    const std::vector<Unit> units = walk();
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units[0].text.rfind("before after", 0), 0u) << units[0].text;
}

TEST_F(FeedCollTest, AnOpeningByteOtherThanZeroEndsTheFeedAtOnce)
{
    configure(kTextFields);
    open();
    const int s = raw_client("\x01" + record("u", "never read"));
    EXPECT_TRUE(walk().empty());
    EXPECT_GE(feed()->socket, 0);   // this client asked for no build: its connection stays
    EXPECT_GE(feed()->listen_socket, 0);
    EXPECT_EQ(coll_->nextDoc(coll_, doc_), nullptr);
    skt_close(s);
}

// A connection dropped inside a document loses that document only: the next client, queued
// meanwhile, continues the feed with its own opening byte.
TEST_F(FeedCollTest, ABrokenConnectionLosesItsDocumentAndTheNextClientContinues)
{
    configure(kTextFields);
    open();
    const std::string cut = record("http://lost", "cut off in the middle").substr(0, 15);
    const int first = raw_client(std::string(1, '\0') + record("http://a", "kept") + cut);
    skt_close(first);
    // An empty content is a broken record: what follows it on that connection is not read.
    const int second = raw_client(std::string(1, '\0') + record("http://b", "kept too") + record("http://empty", "") +
                                  record("http://after", "dropped with the connection"));
    skt_close(second);
    rux_dcp_client *cli = client();
    EXPECT_EQ(write_doc_rux_dcp_client(cli, "http://c", "third", 5), 5);
    close_rux_dcp_client(cli);

    EXPECT_EQ(urls(walk()), (std::vector<std::string>{"http://a", "http://b", "http://c"}));
}

TEST_F(FeedCollTest, DocumentsAreParsedAsTheFirstTypeAndFailedParsesSkipped)
{
    configure("std:title:title\nstd:body:body\nurl:link\n", {"xml", "txt"});
    config_->sort_field = "rank=";
    config_->int_sorter = int_sorter_ig_doc;
    set_info_field_coll_context(config_, "rank");
    open();
    rux_dcp_client *cli = client();
    const std::string bad = "<?xml?><doc><title>unclosed</doc>";
    const std::string named = "<?xml?><doc><link>http://named</link><title>T</title><body>B</body>"
                              "<pdate>20260102</pdate><rank>7</rank></doc>";
    const std::string plain = "<?xml?><doc><body>only body</body></doc>";
    const std::vector<std::pair<std::string, std::string>> docs = {
        {"http://bad", bad}, {"http://uri", named}, {"http://p", plain}};
    for (const auto &[uri, content] : docs)
        EXPECT_GT(write_doc_rux_dcp_client(cli, uri.c_str(), content.data(), static_cast<uint32_t>(content.size())), 0);
    close_rux_dcp_client(cli);

    const std::vector<Unit> units = walk();
    ASSERT_EQ(units.size(), 3u);
    // The configuration's url element names the document; the date and sort key come from
    // the configuration's functions.
    EXPECT_EQ(units[0].url, "http://named");
    EXPECT_EQ(units[0].text.rfind("T", 0), 0u);
    EXPECT_EQ(units[0].date, 20260102);
    EXPECT_EQ(units[0].int_sorter, 7);
    EXPECT_EQ(units[1].url, "");   // the body unit of the same document
    EXPECT_EQ(units[1].type, 1);
    // Once the configuration names a url element, a document without one is numbered as in
    // every collection (its URI is not used).
    EXPECT_EQ(units[2].url, "#2");
    EXPECT_EQ(units[2].type, 1);
    EXPECT_EQ(units[2].date, 0);
}

TEST_F(FeedCollTest, APortThatCannotBeOpenedIsReported)
{
    configure(kTextFields);
    const int taken = skt_listen("127.0.0.1", 0);
    ASSERT_GE(taken, 0);
    config_->port = skt_local_port(taken);
    coll_ = create_coll_o_skt_coll(config_, tokenizer_, nullptr, alph_, 0);
    ASSERT_NE(coll_, nullptr);
    EXPECT_EQ(feed()->listen_socket, -1);   // nothing is opened before the first document
    doc_ = coll_->initDoc_o(coll_);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(coll_->firstDoc(coll_, doc_), nullptr);
    EXPECT_EQ(errors.last(), "can't open the port");
    EXPECT_EQ(errors.raised().back().code, 0u);
    skt_close(taken);
}

TEST_F(FeedCollTest, NoClientWithinTheTimeOutIsReportedAndTheListenerIsOnLoopback)
{
    configure(kTextFields);
    config_->port = 0;
    config_->connect_timeout = 1;
    coll_ = create_coll_o_skt_coll(config_, nullptr, nullptr, alph_, 0);
    ASSERT_NE(coll_, nullptr);
    EXPECT_NE(coll_->getTokenizer(coll_), nullptr);   // the word-character tokenizer
    doc_ = coll_->initDoc_o(coll_);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(coll_->firstDoc(coll_, doc_), nullptr);
    EXPECT_EQ(errors.last(), "can't accept");
    ASSERT_GE(feed()->listen_socket, 0);
    sockaddr_storage bound{};
    socklen_t size = sizeof bound;
    ASSERT_EQ(getsockname(feed()->listen_socket, reinterpret_cast<sockaddr *>(&bound), &size), 0);
    ASSERT_EQ(bound.ss_family, AF_INET);
    EXPECT_EQ(ntohl(reinterpret_cast<const sockaddr_in *>(&bound)->sin_addr.s_addr), INADDR_LOOPBACK);
}

// A collection released before its feed ended gives its port back for the next build.
TEST_F(FeedCollTest, ReleasingTheCollectionFreesItsPort)
{
    configure(kTextFields);
    open();
    const int s = raw_client(std::string(1, '\0') + record("u", "one"));
    ASSERT_NE(coll_->firstDoc(coll_, doc_), nullptr);
    EXPECT_GE(feed()->socket, 0);
    coll_->rmDocO(coll_, doc_);
    coll_->rmO(coll_, 0);
    coll_ = nullptr;
    const int again = skt_listen("127.0.0.1", port_);
    EXPECT_GE(again, 0);
    skt_close(again);
    skt_close(s);
}

TEST(FeedColl, ARecordStartsWithNothingOpen)
{
    skt_coll *coll = init_skt_coll(9, 1, 2);
    ASSERT_NE(coll, nullptr);
    EXPECT_EQ(coll->listen_socket, -1);
    EXPECT_EQ(coll->socket, -1);
    EXPECT_EQ(coll->connected_once, 0);
    EXPECT_EQ(coll->port, 9);
    EXPECT_EQ(coll->connect_timeout, 1);
    EXPECT_EQ(coll->reconnect_timeout, 2);
    EXPECT_STREQ(coll->listen_address, SKT_COLL_DEFAULT_ADDRESS);
    rm_skt_coll(coll, 0);
}

}  // namespace
