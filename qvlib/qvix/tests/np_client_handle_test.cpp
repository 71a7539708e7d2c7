// The document-push client against a fake document server on loopback: the request bytes,
// the answers (status 0, status 1 with a message, other statuses, replies cut short,
// silence), a server that is down or stops reading; the handle's settings; and the reply
// reader on its own.
#include "qvix/client/np_client_handle.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <unistd.h>

#include "qvskt/skt.h"
#include "qvskt/tests/skt_test_support.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"

using skt_test::kStall;
using skt_test::SocketPair;

namespace {

constexpr uint32_t kWait = 2000000;    // microseconds; only a broken test waits this long
constexpr int32_t kSilence = 50000;    // the client's time-out where the server stays silent

std::string word(int32_t value)
{
    const auto bits = static_cast<uint32_t>(value);
    return {static_cast<char>(bits >> 24), static_cast<char>(bits >> 16), static_cast<char>(bits >> 8),
            static_cast<char>(bits)};
}

std::string counted(const std::string &bytes)
{
    return word(static_cast<int32_t>(bytes.size())) + bytes;
}

// What write_reply_np_client_handle puts on the wire.
std::string reply_bytes(int32_t status, const char *message)
{
    SocketPair pair;
    EXPECT_EQ(write_reply_np_client_handle(pair.mine(), status, message, kWait), 1);
    return pair.received_by_peer();
}

// Takes one connection, reads one request, answers the given bytes (or nothing when
// silent) and holds the connection until the client closes it.
class FakeDocumentServer {
  public:
    FakeDocumentServer(std::string answer, bool silent) : answer_(std::move(answer)), silent_(silent)
    {
        listener_ = skt_listen("127.0.0.1", 0);
        EXPECT_GE(listener_, 0);
        thread_ = std::thread([this] { serve(); });
    }
    ~FakeDocumentServer()
    {
        finish();
        close(listener_);
    }
    FakeDocumentServer(const FakeDocumentServer &) = delete;
    FakeDocumentServer &operator=(const FakeDocumentServer &) = delete;

    int port() const { return skt_local_port(listener_); }
    // The request the server read, once the exchange is over.
    const std::string &finish()
    {
        if (thread_.joinable())
            thread_.join();
        return request_;
    }

  private:
    bool take(int socket, size_t n)
    {
        std::string bytes(n, '\0');
        if (n > 0 && skt_read_buffer_with_timeout(bytes.data(), static_cast<int32_t>(n), socket, kWait) !=
                         static_cast<int32_t>(n))
            return false;
        request_ += bytes;
        return true;
    }
    bool take_string(int socket)
    {
        if (!take(socket, 4))
            return false;
        const std::string count = request_.substr(request_.size() - 4);
        const uint32_t n = static_cast<uint32_t>(static_cast<unsigned char>(count[0])) << 24 |
                           static_cast<uint32_t>(static_cast<unsigned char>(count[1])) << 16 |
                           static_cast<uint32_t>(static_cast<unsigned char>(count[2])) << 8 |
                           static_cast<unsigned char>(count[3]);
        return take(socket, n);
    }
    void serve()
    {
        const int socket = skt_accept_with_timeout(listener_, kWait);
        if (socket < 0)
            return;
        const bool read = take(socket, 8) && take_string(socket) &&
                          (request_.substr(4, 4) != word(NP_CLIENT_ADD_DOCUMENT) || take_string(socket));
        if (read && !silent_ && !answer_.empty())
            write_n_skt_size_t(socket, answer_.data(), answer_.size());
        if (silent_) {
            d_string *rest = init_d_string(16);
            skt_read_fully(rest, socket, kWait);   // ends when the client gives up and closes
            free_d_string(rest);
        }
        close(socket);
    }

    std::string answer_;
    bool silent_;
    int listener_ = -1;
    std::string request_;
    std::thread thread_;
};

// ---------------------------------------------------------------- exchanges
struct AnswerCase {
    const char *name;
    std::string answer;
    bool silent;
    int want;
};

class NpClientAnswer : public ::testing::TestWithParam<AnswerCase> {};

// Adding u with content c sends 1, 512, then each as a counted string; only the status 0
// is success.
TEST_P(NpClientAnswer, DecidesTheResultOfAnAdd)
{
    const AnswerCase &c = GetParam();
    FakeDocumentServer server(c.answer, c.silent);
    np_client_handle *handle = init_np_client_handle();
    set_server_np_client_handle(handle, "127.0.0.1", server.port());
    if (c.silent)
        set_timeout_np_client_handle(handle, kSilence);
    EXPECT_EQ(add_document_np_client_handle(handle, "u", "c"), c.want);
    rm_np_client_handle(handle);
    EXPECT_EQ(server.finish(), word(1) + word(512) + counted("u") + counted("c"));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, NpClientAnswer,
    ::testing::Values(AnswerCase{"StatusZero", reply_bytes(0, nullptr), false, 1},
                      AnswerCase{"StatusOneWithItsMessage", reply_bytes(1, "OK"), false, 0},
                      AnswerCase{"StatusOneWithAnEmptyMessage", reply_bytes(1, nullptr), false, 0},
                      AnswerCase{"AnyOtherStatus", word(2), false, 0},
                      AnswerCase{"NegativeStatus", word(-1), false, 0},
                      AnswerCase{"ClosedWithoutAStatus", "", false, 0},
                      AnswerCase{"StatusCutShort", std::string(3, '\0'), false, 0},
                      AnswerCase{"MessageCutShort", word(1) + word(5) + "ab", false, 0},
                      AnswerCase{"Silence", "", true, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(NpClient, DeletesSendTheUrlOnlyAndEmptyValuesTheCountAlone)
{
    {
        FakeDocumentServer server(reply_bytes(0, nullptr), false);
        np_client_handle *handle = init_np_client_handle();
        set_server_np_client_handle(handle, "127.0.0.1", server.port());
        EXPECT_EQ(delete_document_np_client_handle(handle, "http://h/a b"), 1);
        rm_np_client_handle(handle);
        EXPECT_EQ(server.finish(), word(1) + word(513) + counted("http://h/a b"));
    }
    {
        FakeDocumentServer server(reply_bytes(0, nullptr), false);
        np_client_handle *handle = init_np_client_handle();
        set_server_np_client_handle(handle, "127.0.0.1", server.port());
        EXPECT_EQ(add_document_np_client_handle(handle, nullptr, ""), 1);
        rm_np_client_handle(handle);
        EXPECT_EQ(server.finish(), word(1) + word(512) + word(0) + word(0));
    }
}

TEST(NpClient, AServerThatIsDownGivesZero)
{
    const int listener = skt_listen("127.0.0.1", 0);
    const int port = skt_local_port(listener);
    skt_close(listener);
    np_client_handle *handle = init_np_client_handle();
    set_server_np_client_handle(handle, "127.0.0.1", port);
    EXPECT_EQ(add_document_np_client_handle(handle, "u", "c"), 0);
    EXPECT_EQ(delete_document_np_client_handle(handle, "u"), 0);
    set_server_np_client_handle(handle, "", port);   // no host at all
    EXPECT_EQ(add_document_np_client_handle(handle, "u", "c"), 0);
    rm_np_client_handle(handle);
}

// The connection is taken from the listen queue but nobody reads: a large document fills
// the buffers and the write gives up at the time-out.
TEST(NpClient, AServerThatStopsReadingGivesZeroAtTheTimeOut)
{
    const int listener = skt_listen("127.0.0.1", 0);
    np_client_handle *handle = init_np_client_handle();
    set_server_np_client_handle(handle, "127.0.0.1", skt_local_port(listener));
    set_timeout_np_client_handle(handle, kSilence);
    const std::string large(16u << 20, 'x');
    EXPECT_EQ(add_document_np_client_handle(handle, "u", large.c_str()), 0);
    rm_np_client_handle(handle);
    skt_close(listener);
}

// ---------------------------------------------------------------- settings
TEST(NpClient, ANewHandleHasNoServerAndTheDefaultTimeOut)
{
    np_client_handle *handle = init_np_client_handle();
    ASSERT_NE(handle, nullptr);
    EXPECT_STREQ(get_server_host_np_client_handle(handle), "");
    EXPECT_EQ(get_server_port_np_client_handle(handle), 0);
    EXPECT_EQ(get_timeout_np_client_handle(handle), 20000000);
    set_timeout_np_client_handle(handle, 60000000);
    EXPECT_EQ(get_timeout_np_client_handle(handle), 60000000);
    rm_np_client_handle(handle);
    rm_np_client_handle(nullptr);
}

// A second server replaces the first: appending would make one host of two names.
TEST(NpClient, SettingTheServerAgainReplacesHostAndPort)
{
    np_client_handle *handle = init_np_client_handle();
    set_server_np_client_handle(handle, "docs-a.example", 8080);
    set_server_np_client_handle(handle, "docs-b.example", 9090);
    EXPECT_STREQ(get_server_host_np_client_handle(handle), "docs-b.example");
    EXPECT_EQ(get_server_port_np_client_handle(handle), 9090);
    set_server_np_client_handle(handle, nullptr, 1);
    EXPECT_STREQ(get_server_host_np_client_handle(handle), "");
    rm_np_client_handle(handle);
}

// Moving to another port on the same host passes the handle its own host back: it must
// survive being replaced by itself, short or long enough to be stored apart.
TEST(NpClient, SettingTheServerToItsOwnHostKeepsTheHost)
{
    for (const std::string &host : {std::string("docs.example"), std::string(1u << 20, 'h')}) {
        np_client_handle *handle = init_np_client_handle();
        set_server_np_client_handle(handle, host.c_str(), 8080);
        set_server_np_client_handle(handle, get_server_host_np_client_handle(handle), 9090);
        EXPECT_EQ(get_server_host_np_client_handle(handle), host);
        EXPECT_EQ(get_server_port_np_client_handle(handle), 9090);
        rm_np_client_handle(handle);
    }
}

TEST(NpClient, ANullHandleWarnsAndGivesZero)
{
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(add_document_np_client_handle(nullptr, "u", "c"), 0);
    EXPECT_EQ(errors.last(), "Condition failed: handle != NULL");
    errors.raised().clear();
    EXPECT_EQ(delete_document_np_client_handle(nullptr, "u"), 0);
    EXPECT_EQ(errors.last(), "Condition failed: handle != NULL");
    set_server_np_client_handle(nullptr, "h", 1);
    set_timeout_np_client_handle(nullptr, 1);
    EXPECT_STREQ(get_server_host_np_client_handle(nullptr), "");
}

// ---------------------------------------------------------------- the reply reader
// The message after the status 1 is taken whole, so whatever follows stays on the socket.
TEST(NpClientReply, ReadsTheStatusAndDropsExactlyTheMessage)
{
    struct {
        const char *name;
        std::string bytes;
        int32_t status;
        std::string left;   // what the reader must leave unread
    } const cases[] = {
        {"Done", word(0) + "Z", 0, "Z"},
        {"Message", word(1) + counted("OK") + "Z", 1, "Z"},
        {"EmptyMessage", word(1) + word(0) + "Z", 1, "Z"},
        {"OtherStatusReadsNoMessage", word(7) + counted("OK"), 7, counted("OK")},
        {"MessageOverTheLimitIsLeft", word(1) + word(static_cast<int32_t>(NP_CLIENT_MAX_MESSAGE + 1)), 1, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SocketPair pair;
        pair.feed(c.bytes);
        EXPECT_EQ(read_reply_np_client_handle(pair.mine(), kStall), c.status);
        std::string left(c.left.size(), '\0');
        if (!c.left.empty()) {
            EXPECT_EQ(read(pair.mine(), left.data(), left.size()), static_cast<ssize_t>(left.size()));
        }
        EXPECT_EQ(left, c.left);
    }
}

TEST(NpClientReply, AStatusThatStallsOrEndsShortIsNone)
{
    for (const std::string &bytes : {std::string(), std::string(2, '\0')}) {
        SocketPair stalled;
        stalled.feed(bytes);
        EXPECT_EQ(read_reply_np_client_handle(stalled.mine(), kStall), static_cast<int32_t>(QV_NONE));
        SocketPair ended;
        ended.feed_and_close(bytes);
        EXPECT_EQ(read_reply_np_client_handle(ended.mine(), kStall), static_cast<int32_t>(QV_NONE));
    }
}

}  // namespace
