// The kernel's HTTP extension against a scripted loopback server thread: the request it
// puts on the wire (method, content type, a body pulled from the writer in pieces, zero
// bytes included) and the reply pushed through the reader.
#include <poll.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "qvhost/vxboot.h"
#include "qvhttp/tests/http_test_support.h"
#include "qvskt/skt.h"
#include "qvtest/qv_test_support.h"

namespace {

using http_test::ScriptedServer;

std::vector<VXChar> wide(const std::string &text)
{
    std::vector<VXChar> out(text.begin(), text.end());
    out.push_back(0);
    return out;
}

// Hands the body out in the given pieces, then end of data.
struct PieceWriter {
    // Has to stay the first member: write_piece gets a pointer to ops and casts it back to the
    // whole PieceWriter.
    vx_body_writer ops;
    std::vector<std::string> pieces;
    size_t next = 0;
    int calls_after_end = 0;
};

// The data handed out points into pieces, which must stay unchanged during the post. Calls past
// the last piece are counted, so a test can see how often the client asks again after the end.
vx_status write_piece(vx_body_writer *writer, const void **data, size_t *length)
{
    auto *w = reinterpret_cast<PieceWriter *>(writer);
    if (w->next == w->pieces.size()) {
        w->calls_after_end++;
        *data = nullptr;
        *length = 0;
        return VX_STATUS_END_OF_DATA;
    }
    *data = w->pieces[w->next].data();
    *length = w->pieces[w->next].size();
    w->next++;
    return VX_OK;
}

struct StringReader {
    vx_body_reader ops;
    std::string got;
};

// Appends by length and not as a C string, since replies hold zero bytes. The cast needs ops to be
// the first member of StringReader.
vx_status read_reply(vx_body_reader *reader, const void *data, size_t length)
{
    reinterpret_cast<StringReader *>(reader)->got.append(static_cast<const char *>(data), length);
    return VX_OK;
}

// Reads the head and a body of its Content-Length; answers with the canned reply.
struct AuthServer {
    std::string reply;
    std::string head;
    std::string body;
    // Declared last, so the strings the script uses are built before the server and outlive it.
    ScriptedServer server{[this](int socket) {
        head = http_test::read_head(socket);
        const size_t at = head.find("Content-Length: ");
        // "Content-Length: " has 16 characters, so the number starts at at + 16. Without that
        // header no body is read.
        size_t want = at == std::string::npos ? 0 : std::strtoul(head.c_str() + at + 16, nullptr, 10);
        char buffer[256];
        uint32_t budget = 5 * http_test::kOneSecond;
        // Ends at the announced length, or earlier when the wait or the read brings nothing; the
        // reply is sent in either case.
        while (body.size() < want && skt_wait(socket, POLLIN, &budget) == 1) {
            const int64_t n = skt_read_some(socket, buffer, std::min(sizeof buffer, want - body.size()));
            if (n <= 0)
                break;
            body.append(buffer, static_cast<size_t>(n));
        }
        http_test::send_all(socket, reply);
    }};
    explicit AuthServer(std::string bytes) : reply(std::move(bytes)) {}
};

class VxHttp : public ::testing::Test {
  protected:
    void SetUp() override
    {
        skt_init();
        setenv("VXMK", (qv_test::program_dir() + "/kernel").c_str(), 1);
        char message[512];
        int32_t length = sizeof message;
        // Without arguments the boot looks at neither a program folder nor MOXV9_OPTIONS, so the
        // image comes from VXMK. length goes in as the capacity of message.
        kernel_ = vxBoot(0, nullptr, message, &length);
        ASSERT_NE(kernel_, nullptr) << message;
        const VXChar name[] = {'v', 'x', 'h', 't', 't', 'p'};
        http_ = kernel_->load_extension(kernel_, name, 6, 0);
        ASSERT_NE(http_, nullptr);
    }
    void TearDown() override
    {
        // The extension goes before the kernel that gave it. It is null when SetUp stopped early.
        if (http_ != nullptr)
            http_->destroy(http_);
        vxDestroy(kernel_);
    }

    // Posts the pieces to url: the post's status; the HTTP status and reply are kept.
    vx_status post(const std::string &url, std::vector<std::string> pieces)
    {
        // params and the post call point into u, log and type, so these locals are kept until the
        // client is destroyed. The lengths passed leave out the closing zero that wide() adds.
        const std::vector<VXChar> u = wide(url);
        const std::vector<VXChar> log = wide("rux.log");
        vx_http_params params{};
        params.url = u.data();
        params.url_bytes = url.size();
        params.log_name = log.data();
        params.log_name_length = 7;
        vx_http_client *client = http_->open_client(http_, &params, nullptr, nullptr);
        EXPECT_NE(client, nullptr);
        if (client == nullptr)
            return VX_STATUS_FAILED;
        // Only the pieces are renewed: writer_.next and reader_.got go on from an earlier post in
        // the same test.
        writer_.pieces = std::move(pieces);
        const std::vector<VXChar> type = wide("application/octet-stream");
        const vx_status s = client->post(client, type.data(), 24, nullptr, nullptr, nullptr, nullptr, &status_,
                                         &writer_.ops, &reader_.ops, nullptr, nullptr);
        client->destroy(client);
        return s;
    }

    vx_kernel *kernel_ = nullptr;
    vx_extension *http_ = nullptr;
    PieceWriter writer_{{write_piece}, {}};
    StringReader reader_{{read_reply}, {}};
    // Not a value the tests expect, so a matching status shows that the post wrote it.
    int32_t status_ = -1;
};

TEST_F(VxHttp, PostsThePulledBodyAndPushesTheReply)
{
    const std::string verdicts("\0\0\0\1\0\0\0\0", 8);
    AuthServer auth("HTTP/1.0 200 OK\r\nContent-Length: 8\r\n\r\n" + verdicts);
    // The explicit length keeps the zero bytes, at which a plain literal would end: 8 bytes and
    // "bob" make 11.
    const std::string first("\0\0\0\0\0\0\0\3bob", 11);
    const std::string second("\0\0\0\2\0\0\0\1a\0\0\0\1b", 14);
    const std::string url = "http://127.0.0.1:" + std::to_string(auth.server.port()) + "/check/bob";
    EXPECT_EQ(post(url, {first, second}), VX_OK);
    auth.server.join();
    EXPECT_EQ(status_, 200);
    EXPECT_EQ(reader_.got, verdicts);
    EXPECT_EQ(writer_.calls_after_end, 1);
    EXPECT_EQ(auth.head.rfind("POST /check/bob HTTP/1.0\r\n", 0), 0u) << auth.head;
    EXPECT_NE(auth.head.find("Content-Type: application/octet-stream\r\n"), std::string::npos) << auth.head;
    // Also proves the announced length: AuthServer reads no more than Content-Length says, so a
    // number below 11 + 14 = 25 would leave the body short.
    EXPECT_EQ(auth.body, first + second);
}

TEST_F(VxHttp, RefusalsAndDeadServersAreReported)
{
    {
        AuthServer auth("HTTP/1.0 403 Forbidden\r\nContent-Length: 2\r\n\r\nno");
        // A 403 is still a finished exchange, so the post answers VX_OK and the refusal shows only
        // in status_.
        EXPECT_EQ(post("http://127.0.0.1:" + std::to_string(auth.server.port()) + "/", {"x"}), VX_OK);
        EXPECT_EQ(status_, 403);
        EXPECT_EQ(reader_.got, "no");
    }
    int closed_port;
    {
        // Port 0 lets the system pick a free port; closing the listener leaves a port number where
        // nobody answers.
        const int listener = skt_open(nullptr, 0);
        closed_port = skt_local_port(listener);
        skt_close(listener);
    }
    status_ = -1;
    EXPECT_NE(post("http://127.0.0.1:" + std::to_string(closed_port) + "/", {"x"}), VX_OK);
    EXPECT_EQ(status_, 0);
}

}   // namespace
