// The small HTTP server's reading of one request, served on the test's thread over a socket
// pair: the parameters the callback sees, the requests closed unanswered, and the refusals
// of requests that stall, lie about their body or pass the server's bounds.
#include "qvhttp/httpd.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "qvhttp/cgi.h"
#include "qvskt/skt.h"
#include "qvtest/qv_test_support.h"

namespace {

// The callback's reply: "path" then, per parameter in number order, " name=v1,v2".
std::string rendering(const char *path, cgi_params *params)
{
    std::string text = path;
    // Walks the parameters by number, so the text also pins their order: body q=4 and query z=3
    // give "/form q=4 z=3".
    for (uint32_t i = 0; i < get_number_of_params_cgi_params(params); i++) {
        const char *name = get_param_name_cgi_params(params, i);
        text += std::string(" ") + name + "=";
        for (uint32_t v = 0; v < get_param_number_of_values_cgi_params(params, name); v++)
            text += std::string(v > 0 ? "," : "") + get_param_value_cgi_params(params, name, v, CGI_EMPTY_TEXT);
    }
    return text;
}

void reply_with_rendering(httpd *, const char *path, cgi_params *params, int32_t socket, void *user_data, void *)
{
    // user_data is the test's call counter; it tells a request closed unanswered from one that
    // reached the callback.
    ++*static_cast<int *>(user_data);
    // Sends no status line, so a served reply starts with the path and cannot be mistaken for a
    // refusal, which starts with "HTTP/1.0 ".
    skt_write(socket, rendering(path, params).c_str());
}

// Sends the request bytes on one end of a socket pair (then ends the output when asked),
// serves the other end, and gives back what the server wrote.
std::string exchange(httpd *server, const std::string &request, bool end_output)
{
    int ends[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    // The whole request is written before anyone reads the other end, so it has to fit in the
    // socket's buffer; a much larger one would block here.
    EXPECT_EQ(write_n_skt(ends[0], request.data(), static_cast<int32_t>(request.size())),
              static_cast<int32_t>(request.size()));
    // Ends only the sending direction, so the reply can still be read. The server then sees the
    // end of input instead of silence: the same short body gets 400 with this and 408 without it.
    if (end_output)
        shutdown(ends[0], SHUT_WR);
    // Nothing here closes ends[1], so the server must do it; otherwise the read loop below would
    // never see the end of the reply.
    serve_connection_httpd(server, ends[1]);
    std::string reply;
    char chunk[4096];
    ssize_t n;
    while ((n = read(ends[0], chunk, sizeof chunk)) > 0)
        reply.append(chunk, static_cast<size_t>(n));
    close(ends[0]);
    return reply;
}

struct RequestCase {
    const char *name;
    std::string request;
    bool end_output;      // the client ends its output after the request
    const char *reply;    // the whole reply, or the status line a refusal starts with
};

// The cases run in order against one server, so each also shows that the refusal before it left
// the server usable. The body of 65 is one above the bound of 64 set in the test; none of it is
// sent and the output stays open, so the 413 must come from the header alone. The last three leave
// the connection open with the request incomplete, and only the time-out ends them.
const RequestCase kRequests[] = {
    {"query values in order, escapes decoded", "GET /a/b?x=1&x=2&y=%41 HTTP/1.0\r\n\r\n", false, "/a/b x=1,2 y=A"},
    {"form body first, then the query", "POST /form?z=3 HTTP/1.0\r\nContent-Length: 3\r\n\r\nq=4", false,
     "/form q=4 z=3"},
    {"a name in body and query: the body's value first",
     "POST /f?q=2 HTTP/1.0\r\ncontent-length: 3\r\n\r\nq=1", false, "/f q=1,2"},
    {"a body longer than its length: the rest is not the form",
     "POST /f HTTP/1.0\r\nContent-Length: 3\r\n\r\nq=4&r=5", true, "/f q=4"},
    {"a GET's body is not read", "GET /g HTTP/1.0\r\nContent-Length: 3\r\n\r\nq=4", true, "/g"},
    {"no header section before the end of input", "GET /h?k", true, "/h k="},
    {"bare LF line ends", "GET /i?a=%41b HTTP/1.0\nHost: x\n\n", false, "/i a=Ab"},
    {"HEAD is closed unanswered", "HEAD /x HTTP/1.0\r\n\r\n", false, ""},
    {"an unknown method is closed unanswered", "PUT /x HTTP/1.0\r\n\r\n", false, ""},
    {"a target that begins with ? is closed unanswered", "GET ?x=1 HTTP/1.0\r\n\r\n", false, ""},
    {"nothing at all", "", true, ""},
    {"a body shorter than its length", "POST /f HTTP/1.0\r\nContent-Length: 10\r\n\r\nq=4", true,
     "HTTP/1.0 400 Bad Request\r\n"},
    {"an unreadable length", "POST /f HTTP/1.0\r\nContent-Length: 3x\r\n\r\nq=4", true,
     "HTTP/1.0 400 Bad Request\r\n"},
    {"two lengths that disagree", "POST /f HTTP/1.0\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nq=4",
     true, "HTTP/1.0 400 Bad Request\r\n"},
    {"a POST without a length", "POST /f HTTP/1.0\r\n\r\nq=4\n", true, "HTTP/1.0 411 Length Required\r\n"},
    {"a chunked POST", "POST /f HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nq=4\r\n0\r\n\r\n", true,
     "HTTP/1.0 501 Not Implemented\r\n"},
    {"a body above the bound is refused unread", "POST /f HTTP/1.0\r\nContent-Length: 65\r\n\r\n", false,
     "HTTP/1.0 413 Request Entity Too Large\r\n"},
    {"a request line above the bound", "GET /" + std::string(HTTPD_MAX_REQUEST_LINE, 'a') + " HTTP/1.0\r\n\r\n",
     true, "HTTP/1.0 414 Request-URI Too Large\r\n"},
    {"a header section above the bound",
     "GET / HTTP/1.0\r\nX-Big: " + std::string(HTTPD_MAX_HEAD, 'b') + "\r\n\r\n", true,
     "HTTP/1.0 431 Request Header Fields Too Large\r\n"},
    {"half a request line, then nothing", "GET /sta", false, "HTTP/1.0 408 Request Time-out\r\n"},
    {"a head that never ends", "GET / HTTP/1.0\r\nHost: x\r\n", false, "HTTP/1.0 408 Request Time-out\r\n"},
    {"a body that stops coming", "POST /f HTTP/1.0\r\nContent-Length: 10\r\n\r\nq=4", false,
     "HTTP/1.0 408 Request Time-out\r\n"},
};

TEST(Httpd, ReadsEachRequestWithinItsBoundsAndRefusesTheRest)
{
    skt_init();
    httpd *server = init_httpd();
    ASSERT_NE(server, nullptr);
    int calls = 0;
    set_user_data_httpd(server, &calls);
    set_handle_request_callback_httpd(server, reply_with_rendering);
    // The unit is microseconds, so this is 50 ms for each stalling client.
    set_request_timeout_httpd(server, 50000);   // small: the stalling clients wait this long
    set_max_body_httpd(server, 64);
    for (const RequestCase &c : kRequests) {
        SCOPED_TRACE(c.name);
        // The counter is shared by all cases through user_data, so it starts from zero for each.
        calls = 0;
        const std::string reply = exchange(server, c.request, c.end_output);
        // Searching backwards from position 0 makes this a test for the prefix. Such a case is a
        // refusal: only its status line is compared, the header must end with the closing
        // Connection field, and the callback must not have run.
        if (std::string(c.reply).rfind("HTTP/1.0 ", 0) == 0) {
            EXPECT_EQ(reply.substr(0, strlen(c.reply)), c.reply);
            EXPECT_NE(reply.find("Connection: close\r\n\r\n"), std::string::npos);
            EXPECT_EQ(calls, 0);
        } else {
            EXPECT_EQ(reply, c.reply);
            // An empty expected reply means closed without reaching the callback; any other means
            // exactly one call.
            EXPECT_EQ(calls, c.reply[0] != '\0' ? 1 : 0);
        }
    }
    free_httpd(server);
}

TEST(Httpd, ARequestServedWhileMemoryRunsOutGetsItsReplyOrNone)
{
    skt_init();
    qv_test::ErrorRecorder errors;
    int calls = 0;
    bool completed = false;
    const std::string request = "POST /f?z=3 HTTP/1.0\r\nContent-Length: 7\r\n\r\nq=4&q=5";
    // The bound only keeps the loop finite; the normal way out is the first pass in which no
    // allocation failed.
    for (uint64_t nth = 1; nth < 200; nth++) {
        SCOPED_TRACE(nth);
        // Set up before init_httpd, so the server's own construction is among the allocations that
        // can fail.
        qv_test::FailNthAllocation failing(nth);
        httpd *server = init_httpd();
        // Without a server there is nothing to serve, so the next pass fails a later allocation.
        if (server == nullptr)
            continue;
        set_user_data_httpd(server, &calls);
        set_handle_request_callback_httpd(server, reply_with_rendering);
        const std::string reply = exchange(server, request, true);
        free_httpd(server);
        if (!failing.failed()) {
            // The seven body bytes "q=4&q=5" come before the query, hence both values of q and
            // then z.
            EXPECT_EQ(reply, "/f q=4,5 z=3");
            completed = true;
            break;
        }
        // After a failure the reply may be missing, may begin with the path even if parameters
        // were lost, or may be a 4xx refusal. A 5xx status would fail the test.
        EXPECT_TRUE(reply.empty() || reply.rfind("/f", 0) == 0 || reply.rfind("HTTP/1.0 4", 0) == 0) << reply;
    }
    // Without this, 199 passes that all hit a failure would end the loop with the full reply never
    // checked.
    EXPECT_TRUE(completed);
}

TEST(Httpd, WithoutCallbackARequestIsReadAndClosed)
{
    skt_init();
    httpd *server = init_httpd();
    ASSERT_NE(server, nullptr);
    // The request is complete and valid, so the empty reply comes from the unset callback and not
    // from a refusal.
    EXPECT_EQ(exchange(server, "GET /a?b=c HTTP/1.0\r\n\r\n", false), "");
    free_httpd(server);
}

}  // namespace
