// The four QA client kinds against loopback fakes: what each puts on the wire and what it
// makes of the replies, including cut, empty and unreachable services.
#include "qvix/client/qa_client.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "fake_query_server.h"
#include "qvix/client/qa_client_request.h"
#include "qvix/client/qa_client_result.h"
#include "qvix/client/qa_tis_reply.h"
#include "qvskt/skt.h"
#include "qvstd/d_string.h"

namespace {

using fake_query_server::answer;
using fake_query_server::closed_port;
using fake_query_server::pause;
using fake_query_server::server;
using fake_query_server::stall;

// These deleters let unique_ptr call the library's free functions, so the objects are released
// when an ASSERT leaves a test early.
struct client_deleter {
    void operator()(qa_client *client) const { free_qa_client(client); }
};
struct request_deleter {
    void operator()(qa_client_request *request) const { free_qa_client_request(request); }
};
struct result_deleter {
    void operator()(qa_client_result *result) const { free_qa_client_result(result); }
};
struct string_deleter {
    void operator()(d_string *s) const { free_d_string(s); }
};
using client_ptr = std::unique_ptr<qa_client, client_deleter>;
using request_ptr = std::unique_ptr<qa_client_request, request_deleter>;
using result_ptr = std::unique_ptr<qa_client_result, result_deleter>;
using string_ptr = std::unique_ptr<d_string, string_deleter>;

// The unit is microseconds, so this is three seconds.
constexpr uint32_t TEST_TIMEOUT = 3000000;   // bounds a faulty client, never reached when sound

// Builds a request with nothing but the question set; ranges and fields keep their defaults until
// a test changes them. The caller owns the result.
request_ptr question(const char *text)
{
    request_ptr request(init_qa_client_request());
    set_question_qa_client_request(request.get(), text);
    return request;
}

// A setter acts on its own kind of client and leaves the others as they are, so calling all four
// sets the right one without asking for the kind.
void set_all_timeouts(qa_client *client, uint32_t microseconds)
{
    set_timeout_rux_qa_client(client, microseconds);
    set_timeout_tis_qa_client(client, microseconds);
    set_timeout_cgi_http_qa_client(client, microseconds);
    set_timeout_brosk_qa_client(client, microseconds);
}

// The std::string is built before out is released, so the caller gets an independent copy.
std::string doc_info(const qa_client_result *result, uint32_t a, uint32_t d)
{
    string_ptr out(init_d_string(64));
    get_answer_doc_info_qa_client_result(result, a, d, out.get());
    return get_buff_d_string(out.get());
}

// A one-exchange HTTP service: takes the request head, keeps it, answers with the given
// response and closes. Every wait ends at a deadline.
class fake_http_server {
  public:
    // The order matters: the thread uses listener_, so it starts after the socket is listening.
    // The connection can then wait in the queue even if the client is faster than the thread. Port
    // 0 lets the system choose a free port, which is read back for port().
    explicit fake_http_server(std::string response) : response_(std::move(response))
    {
        listener_ = skt_listen("127.0.0.1", 0);
        port_ = skt_local_port(listener_);
        thread_ = std::thread([this] { run(); });
    }
    // Joins first, because run() may still be waiting on the listener. If no client came, this
    // takes up to the five seconds of one wait.
    ~fake_http_server()
    {
        thread_.join();
        skt_close(listener_);
    }
    int port() const { return port_; }
    // After the client's request returned.
    std::string head()
    {
        // The join also makes head_ readable without a lock, since the thread that filled it has
        // ended.
        thread_.join();
        // A joined thread cannot be joined again: join() would throw. The empty replacement gives
        // the destructor, or a second call of head(), something to join.
        thread_ = std::thread([] {});
        return head_;
    }

  private:
    static bool readable(int fd)
    {
        // Waits at most 5000 ms. A closed or failed connection also wakes poll, and the read that
        // follows then reports it.
        pollfd poll_fd{fd, POLLIN, 0};
        return poll(&poll_fd, 1, 5000) == 1;
    }
    void run()
    {
        // If nobody connects, the thread ends with an empty head_ and the tests' checks on it
        // fail, instead of the test hanging.
        if (!readable(listener_))
            return;
        const int socket = skt_accept(listener_);
        if (socket < 0)
            return;
        // Reads byte by byte, so it stops right after the blank line that ends the head. The wait
        // is renewed for each byte.
        while (head_.find("\r\n\r\n") == std::string::npos && readable(socket)) {
            char c;
            // Zero means the peer closed and -1 an error. Either way the head stays as far as it
            // came.
            if (read(socket, &c, 1) != 1)
                break;
            head_ += c;
        }
        write_n_skt(socket, response_.data(), static_cast<int32_t>(response_.size()));
        skt_close(socket);
    }
    std::string response_;
    std::string head_;
    int listener_ = -1;
    int port_ = -1;
    std::thread thread_;
};

// The HTTP layer may encode any byte; the order and the decoded values are what count.
std::string percent_decoded(const std::string &text)
{
    std::string out;
    for (size_t at = 0; at < text.size(); at++) {
        // Needs two characters after the '%'. With "%20" at position 0 the size is 3, 0 + 2 < 3
        // holds and a blank comes out; a '%' too near the end is copied as it is.
        if (text[at] == '%' && at + 2 < text.size()) {
            // The two characters must be hex digits: std::stoi throws if the first is not one,
            // which fails the test. A '+' is not turned into a blank here.
            out.push_back(static_cast<char>(std::stoi(text.substr(at + 1, 2), nullptr, 16)));
            // Skips the two digits; the loop's own step passes the '%'.
            at += 2;
        } else {
            out.push_back(text[at]);
        }
    }
    return out;
}

// Content-Length is the size of the body in bytes, so a client can tell the end of the body
// without waiting for the close.
std::string http_ok(const std::string &body)
{
    return "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

// "NB_ANSWERS 2 7" means two answers carried out of seven found. Answers are numbered from 1 and
// documents from 0, and fields have blanks around the '=', unlike the raw form. The second answer
// has no NB_DOCS line and no documents.
const char *const TIS_LISTING =
    "ANSWER_RESULTS\n"
    "NB_ANSWERS 2 7\n"
    "ANSWER 1\n"
    "STR = Paris\n"
    "REL = 9\n"
    "NB_DOCS = 2 2\n"
    "DOC 0\n"
    "ID = 41\n"
    "DOC_REL = 8\n"
    "URL = http://a/\n"
    "TITLE = capital\n"
    "END_DOC\n"
    "DOC 1\n"
    "ID = 42\n"
    "DOC_REL = 3\n"
    "END_DOC\n"
    "END_ANSWER\n"
    "\n"
    "ANSWER 2\n"
    "STR = Lyon\n"
    "REL = 4\n"
    "END_ANSWER\n";

}  // namespace

TEST(QaClient, KindsTagsAndSettersTouchOnlyTheirKind)
{
    client_ptr rux(init_rux_qa_client("127.0.0.1", 1));
    client_ptr tis(init_tis_qa_client("127.0.0.1", 1));
    client_ptr cgi(init_cgi_http_qa_client("127.0.0.1", 1, nullptr));
    client_ptr brosk(init_brosk_qa_client("127.0.0.1", 1));
    // Pins the four tag values exactly, so a changed or swapped tag shows up here.
    EXPECT_EQ(_get_obj_type_qa_client(rux.get()), 46586789);
    EXPECT_EQ(_get_obj_type_qa_client(cgi.get()), 46586790);
    EXPECT_EQ(_get_obj_type_qa_client(tis.get()), 46786789);
    EXPECT_EQ(_get_obj_type_qa_client(brosk.get()), 42386789);
    // The default is 20000000 microseconds, twenty seconds, for the four kinds alike.
    for (qa_client *client : {rux.get(), tis.get(), cgi.get(), brosk.get()})
        EXPECT_EQ(get_timeout_qa_client(client), 20000000u);

    // Each setter gets a client of another kind and must leave its time-out alone. The loop after
    // it finds the default still in place.
    set_timeout_tis_qa_client(rux.get(), 5);
    set_timeout_rux_qa_client(cgi.get(), 5);
    set_timeout_cgi_http_qa_client(brosk.get(), 5);
    set_timeout_brosk_qa_client(tis.get(), 5);
    for (qa_client *client : {rux.get(), tis.get(), cgi.get(), brosk.get()})
        EXPECT_EQ(get_timeout_qa_client(client), 20000000u);
    // Four different values, so a setter that wrote to the wrong client could not go unnoticed.
    set_timeout_rux_qa_client(rux.get(), 7);
    set_timeout_tis_qa_client(tis.get(), 8);
    set_timeout_cgi_http_qa_client(cgi.get(), 9);
    set_timeout_brosk_qa_client(brosk.get(), 10);
    EXPECT_EQ(get_timeout_qa_client(rux.get()), 7u);
    EXPECT_EQ(get_timeout_qa_client(tis.get()), 8u);
    EXPECT_EQ(get_timeout_qa_client(cgi.get()), 9u);
    EXPECT_EQ(get_timeout_qa_client(brosk.get()), 10u);
    add_cgi_param_cgi_http_qa_client(rux.get(), "a", "b");   // no effect, no fault
}

// An empty question is told apart from a failure: the status is 1, not -1, and the result is still
// cleared.
TEST(QaClient, EmptyQuestionAnswersOneWithoutConnecting)
{
    server fake({answer({"NB_ANSWERS 0 0\n"})});
    result_ptr result(init_qa_client_result());
    add_answer_qa_client_result(result.get(), "stale", 1);
    request_ptr empty = question("");
    // These three constructors share one signature and can be looped over. The HTTP client takes a
    // path as well and is built separately below.
    for (auto make : {init_rux_qa_client, init_tis_qa_client, init_brosk_qa_client}) {
        client_ptr client(make("127.0.0.1", fake.port()));
        EXPECT_EQ(query_qa_client(client.get(), empty.get(), result.get()), 1);
        EXPECT_EQ(get_number_of_answers_qa_client_result(result.get()), 0u);
    }
    const std::string host = "127.0.0.1:" + std::to_string(fake.port());
    client_ptr cgi(init_cgi_http_qa_client(host.c_str(), 0, "/qa"));
    EXPECT_EQ(query_qa_client(cgi.get(), empty.get(), result.get()), 1);
    // Checked after the four queries: the server was listening and would have answered, yet no
    // client connected.
    EXPECT_EQ(fake.connections(), 0);
}

TEST(QaClient, UnreachableServiceGivesMinusOneAndAClearedResult)
{
    // The test needs a port where nothing listens, so that connecting fails.
    const int port = closed_port();
    request_ptr request = question("capital of France");
    result_ptr result(init_qa_client_result());
    std::string host = "127.0.0.1:" + std::to_string(port);
    client_ptr clients[] = {client_ptr(init_rux_qa_client("127.0.0.1", port)),
                            client_ptr(init_tis_qa_client("127.0.0.1", port)),
                            client_ptr(init_brosk_qa_client("127.0.0.1", port)),
                            client_ptr(init_cgi_http_qa_client(host.c_str(), 0, nullptr))};
    for (client_ptr &client : clients) {
        // Added again for each client, because the query before has just cleared the result.
        add_answer_qa_client_result(result.get(), "stale", 1);
        set_all_timeouts(client.get(), TEST_TIMEOUT);
        // The client's type is printed on failure, as the loop alone would not tell which kind
        // went wrong.
        EXPECT_EQ(query_qa_client(client.get(), request.get(), result.get()), -1) << client->type;
        EXPECT_EQ(get_number_of_answers_qa_client_result(result.get()), 0u) << client->type;
    }
}

// Reply and expected request line both come from the library's own writers, so the test checks
// that client and writers agree and does not fix the line's text here.
TEST(QaClient, RuxSendsTheQasearchLineAndParsesTheRawReply)
{
    result_ptr served(init_qa_client_result());
    const int32_t a = add_answer_qa_client_result(served.get(), "Paris", 7);
    add_doc_to_answer_qa_client_result(served.get(), static_cast<uint32_t>(a), 12, 5, "URL=http://x/\n");
    // The total of 3 is larger than the one answer sent, so the check further down shows that the
    // client reads it from the reply and does not count.
    set_total_nb_answers_qa_client_result(served.get(), 3);
    string_ptr raw(init_d_string(256));
    get_raw_qa_client_result(served.get(), raw.get());

    server fake({answer({get_buff_d_string(raw.get())})});
    client_ptr client(init_rux_qa_client("127.0.0.1", fake.port()));
    set_timeout_rux_qa_client(client.get(), TEST_TIMEOUT);
    // Braces in the question must reach the service in the form the request writer gives them.
    request_ptr request = question("capital {of} France");
    add_field_qa_client_request(request.get(), "title");
    result_ptr result(init_qa_client_result());
    ASSERT_EQ(query_qa_client(client.get(), request.get(), result.get()), 0);

    string_ptr line(init_d_string(256));
    // Written from the request after the query, so the query must not have changed it.
    get_raw_qa_client_request(request.get(), line.get());
    std::string sent = get_buff_d_string(line.get());
    sent.pop_back();   // the server's lines come without their LF
    ASSERT_EQ(fake.requests().size(), 1u);
    EXPECT_EQ(fake.requests()[0], sent);
    ASSERT_EQ(get_number_of_answers_qa_client_result(result.get()), 1u);
    EXPECT_STREQ(get_answer_text_qa_client_result(result.get(), 0), "Paris");
    EXPECT_EQ(get_answer_relevancy_qa_client_result(result.get(), 0), 7u);
    EXPECT_EQ(get_total_number_of_answers_qa_client_result(result.get()), 3u);
    EXPECT_EQ(get_answer_doc_id_qa_client_result(result.get(), 0, 0), 12u);
}

TEST(QaClient, TisWritesItsQuestionLinesAndReadsTheListing)
{
    // The script has four entries to match the four lines the client sends. The listing stands in
    // the last one, so it belongs to ENDQ.
    server fake({answer({"", "", "", TIS_LISTING})});
    client_ptr client(init_tis_qa_client("127.0.0.1", fake.port()));
    set_timeout_tis_qa_client(client.get(), TEST_TIMEOUT);
    request_ptr request = question("capital of France");
    set_answer_range_qa_client_request(request.get(), 1, 4);
    set_doc_range_qa_client_request(request.get(), 2, 3);
    result_ptr result(init_qa_client_result());
    ASSERT_EQ(query_qa_client(client.get(), request.get(), result.get()), 0);

    // The order is part of the check: question, answer range, document range, and ENDQ as the end
    // of the request.
    const std::vector<std::string> want = {"GSEARCH:capital of France", "ANSWER_RANGE:1-4", "DOC_RANGE:2-3", "ENDQ"};
    EXPECT_EQ(fake.requests(), want);
    ASSERT_EQ(get_number_of_answers_qa_client_result(result.get()), 2u);
    EXPECT_EQ(get_total_number_of_answers_qa_client_result(result.get()), 7u);
    EXPECT_STREQ(get_answer_text_qa_client_result(result.get(), 0), "Paris");
    EXPECT_EQ(get_answer_relevancy_qa_client_result(result.get(), 0), 9u);
    ASSERT_EQ(get_answer_number_of_docs_qa_client_result(result.get(), 0), 2u);
    // The listing's answer 1 is index 0 in the result: answers are stored in the order they
    // arrive.
    EXPECT_EQ(get_answer_doc_id_qa_client_result(result.get(), 0, 0), 41u);
    EXPECT_EQ(get_answer_doc_relevancy_qa_client_result(result.get(), 0, 0), 8u);
    // ID and DOC_REL go into the document's own values and are left out of the info. The remaining
    // fields are kept in order with the blanks around '=' removed.
    EXPECT_EQ(doc_info(result.get(), 0, 0), "URL=http://a/\nTITLE=capital\n");
    EXPECT_EQ(get_answer_doc_id_qa_client_result(result.get(), 0, 1), 42u);
    EXPECT_STREQ(get_answer_text_qa_client_result(result.get(), 1), "Lyon");
    EXPECT_EQ(get_answer_number_of_docs_qa_client_result(result.get(), 1), 0u);
}

// NB_ANSWERS announces two answers, so the second END_ANSWER ends the reading. A client that
// waited for the connection to close would be held until its time-out.
TEST(QaClient, TisStopsAtTheLastAnnouncedAnswerWhileTheConnectionStaysOpen)
{
    // The fake leaves the connection open after the listing; lines after the last
    // END_ANSWER would add a third answer if the client read on.
    server fake({pause(std::string(TIS_LISTING) + "ANSWER 3\nSTR = Nice\nEND_ANSWER\n")});
    client_ptr client(init_tis_qa_client("127.0.0.1", fake.port()));
    set_timeout_tis_qa_client(client.get(), TEST_TIMEOUT);
    request_ptr request = question("capital of France");
    result_ptr result(init_qa_client_result());
    ASSERT_EQ(query_qa_client(client.get(), request.get(), result.get()), 0);
    EXPECT_EQ(get_number_of_answers_qa_client_result(result.get()), 2u);
}

// Feeds text straight to the reply parser, without a socket. The status is 0 once an answer was
// opened and -1 otherwise. An announced count of zero gives -1 here, while the raw reader returns
// 0 for it.
TEST(QaClient, TisListingTable)
{
    struct row {
        const char *text;
        int status;
        uint32_t answers;
    };
    const row rows[] = {
        {"", -1, 0},                                                  // nothing came
        {"NB_ANSWERS 0 0\nEND_RESULTS\n", -1, 0},                      // no END_ANSWER, no answer
        {"NB_ANSWERS 1 1\nANSWER 1\nSTR = x\n", 0, 1},                 // cut short: parsed as far as read
        {"STR = orphan\nREL = 3\nDOC 2\nID = 4\nEND_DOC\nX = y\n", -1, 0},   // nothing opened: dropped
        {"NB_ANSWERS 1 1\nANSWER 1\nSTR = a\nDOC 4000000000\nID = 1\nEND_DOC\nEND_ANSWER\n", 0, 1},
        {"NB_ANSWERS 3\nANSWER\nEND_ANSWER\nANSWER\nEND_ANSWER\n", 0, 2},
        {"ANSWER 1\r\nSTR = crlf\r\nEND_ANSWER\r\n", 0, 1},
    };
    // A new reply and a new result for each row, so nothing carries over from the row before.
    for (const row &r : rows) {
        qa_tis_reply reply;
        add_text_qa_tis_reply(&reply, r.text);
        result_ptr result(init_qa_client_result());
        EXPECT_EQ(fill_result_qa_tis_reply(&reply, result.get()), r.status) << r.text;
        EXPECT_EQ(get_number_of_answers_qa_client_result(result.get()), r.answers) << r.text;
    }
    // A huge router document number is a key, not an index to grow a table to.
    qa_tis_reply reply;
    // Row 4 is the one with DOC 4000000000. The index is tied to the table's order, so a row added
    // in front of it must change this number too.
    add_text_qa_tis_reply(&reply, rows[4].text);
    result_ptr result(init_qa_client_result());
    fill_result_qa_tis_reply(&reply, result.get());
    // The document lands at position 0 with the ID from its block; the number after DOC does not
    // decide where it is stored.
    EXPECT_EQ(get_answer_number_of_docs_qa_client_result(result.get(), 0), 1u);
    EXPECT_EQ(get_answer_doc_id_qa_client_result(result.get(), 0, 0), 1u);
}

// The words "in" and "to" become "->" and "per" becomes "/". Runs of blanks and tabs shrink to one
// blank, those at both ends go, and a newline ends the expression.
TEST(QaClient, BroskRewritesTheQuestionIntoAnExpression)
{
    const std::pair<const char *, const char *> rows[] = {
        {"convert 3 feet in meters", "convert 3 feet -> meters\n"},
        {"miles per hour", "miles / hour\n"},
        {"  10\tmiles  to km ", "10 miles -> km\n"},
        {"In PER into", "In PER into\n"},   // exact, case-sensitive words only
    };
    string_ptr out(init_d_string(64));
    for (const auto &[question_text, line] : rows) {
        // The same buffer serves the four rows, so the function must replace its content and not
        // append.
        get_brosk_expression_qa_client(question_text, out.get());
        EXPECT_STREQ(get_buff_d_string(out.get()), line);
    }
}

TEST(QaClient, BroskTurnsTheReplyLineIntoOneAnswer)
{
    // One script entry for each of the three queries below: a usable line, a line of blanks, and a
    // close without a reply.
    server fake({answer({"16.0934 km\n"}), answer({"   \t \n"}), answer({})});
    request_ptr request = question("convert 10 miles to km");
    result_ptr result(init_qa_client_result());
    client_ptr client(init_brosk_qa_client("127.0.0.1", fake.port()));
    set_timeout_brosk_qa_client(client.get(), TEST_TIMEOUT);

    ASSERT_EQ(query_qa_client(client.get(), request.get(), result.get()), 0);
    ASSERT_EQ(fake.requests().size(), 1u);
    // The rewritten expression is what goes out, not the question as it was asked.
    EXPECT_EQ(fake.requests()[0], "convert 10 miles -> km");
    ASSERT_EQ(get_number_of_answers_qa_client_result(result.get()), 1u);
    EXPECT_STREQ(get_answer_text_qa_client_result(result.get(), 0), "16.0934 km");
    // The service sends plain text without a relevance, so the client fills in 5 for both the
    // answer and its document.
    EXPECT_EQ(get_answer_relevancy_qa_client_result(result.get(), 0), 5u);
    EXPECT_EQ(get_total_number_of_answers_qa_client_result(result.get()), 1u);
    ASSERT_EQ(get_answer_number_of_docs_qa_client_result(result.get(), 0), 1u);
    EXPECT_EQ(get_answer_doc_relevancy_qa_client_result(result.get(), 0, 0), 5u);
    EXPECT_EQ(get_answer_doc_id_qa_client_result(result.get(), 0, 0), 0u);
    // DOC_ID=1 is plain info text here; the document's own id, checked above, is 0.
    EXPECT_EQ(doc_info(result.get(), 0, 0), "DOC_ID=1\nCONTEXT=\n");

    // The result still holds the first reply's answer at this point, so the count of 0 at the end
    // shows that failed queries clear it.
    EXPECT_EQ(query_qa_client(client.get(), request.get(), result.get()), -1);   // blanks only
    EXPECT_EQ(query_qa_client(client.get(), request.get(), result.get()), -1);   // closed unanswered
    EXPECT_EQ(get_number_of_answers_qa_client_result(result.get()), 0u);
}

TEST(QaClient, CgiHttpSendsItsParametersInOrderAndParsesTheBody)
{
    result_ptr served(init_qa_client_result());
    add_answer_qa_client_result(served.get(), "Paris", 6);
    string_ptr raw(init_d_string(256));
    get_raw_qa_client_result(served.get(), raw.get());
    // The HTTP body is the plain raw form, the same text the rux client reads from its socket.
    fake_http_server fake(http_ok(get_buff_d_string(raw.get())));

    const std::string host = "127.0.0.1:" + std::to_string(fake.port());
    // The port comes from the host string: the query reaches the fake although the separate number
    // is 9.
    client_ptr client(init_cgi_http_qa_client(host.c_str(), 9, "/qa/ask"));
    set_timeout_cgi_http_qa_client(client.get(), TEST_TIMEOUT);
    // A null value is sent as an empty one, "lang=", and the parameter is not dropped.
    add_cgi_param_cgi_http_qa_client(client.get(), "lang", nullptr);
    add_cgi_param_cgi_http_qa_client(client.get(), "key", "v w");
    // A value from outside stays one parameter of the request line.
    add_cgi_param_cgi_http_qa_client(client.get(), "note", "a&b=c\r\nX-Injected: 1");
    request_ptr request = question("capital of France");
    set_answer_range_qa_client_request(request.get(), 0, 5);
    add_field_qa_client_request(request.get(), "title");
    add_field_qa_client_request(request.get(), "body");
    result_ptr result(init_qa_client_result());
    ASSERT_EQ(query_qa_client(client.get(), request.get(), result.get()), 0);
    ASSERT_EQ(get_number_of_answers_qa_client_result(result.get()), 1u);
    EXPECT_STREQ(get_answer_text_qa_client_result(result.get(), 0), "Paris");

    // Has to follow the query: head() joins the server thread, which ends once it has taken a
    // request and replied.
    const std::string head = fake.head();
    const std::string line = head.substr(0, head.find("\r\n"));
    // rfind with position 0 can match at the start of the line and nowhere else, so this is a
    // starts-with test.
    EXPECT_EQ(line.rfind("GET /qa/ask?", 0), 0u) << line;
    EXPECT_EQ(head.find("\nX-Injected"), std::string::npos) << head;
    // Cuts out what lies between the first '?' and the last blank, which stands before the HTTP
    // version.
    const std::string raw_query = line.substr(line.find('?') + 1, line.rfind(' ') - line.find('?') - 1);
    EXPECT_EQ(raw_query.find_first_of(" \r\n"), std::string::npos) << raw_query;
    // Counted before decoding, when the '&' inside the note value must still be encoded. Ten
    // parameters make nine separators; a tenth would mean that the value had been split.
    EXPECT_EQ(std::count(raw_query.begin(), raw_query.end(), '&'), 9) << "ten parameters, none split";
    const std::string query = percent_decoded(raw_query);
    // The client's parameters come first, the added ones after them in the order of adding. The
    // document range was not set, so 0 and 2 are the request's defaults. Once decoded, the note's
    // '&' looks like a separator, which is why the count is taken on the encoded form.
    EXPECT_EQ(query, "from_a=0&to_a=5&from_d=0&to_d=2&field=title&field=body&query=capital of France"
                     "&lang=&key=v w&note=a&b=c\r\nX-Injected: 1")
        << query;
}

TEST(QaClient, CgiHttpStatusOtherThan200GivesMinusOne)
{
    // The body would parse as a successful empty result with status 0, so the -1 has to come from
    // the HTTP status.
    fake_http_server fake("HTTP/1.0 404 Not Found\r\nContent-Length: 14\r\n\r\nNB_ANSWERS 0 0");
    const std::string host = "127.0.0.1:" + std::to_string(fake.port());
    client_ptr client(init_cgi_http_qa_client(host.c_str(), 0, nullptr));
    set_timeout_cgi_http_qa_client(client.get(), TEST_TIMEOUT);
    request_ptr request = question("anything");
    result_ptr result(init_qa_client_result());
    EXPECT_EQ(query_qa_client(client.get(), request.get(), result.get()), -1);
    // Without a path the client asks for "/", with the query string right after it.
    EXPECT_EQ(fake.head().rfind("GET /?", 0), 0u);
}

// A line end in the path would close the request line early and turn the rest into a header of its
// own, so the query has to give -1.
TEST(QaClient, CgiHttpRefusesALineEndInItsHostOrPath)
{
    client_ptr client(init_cgi_http_qa_client("127.0.0.1", 0, "/qa\r\nX-Injected: 1"));
    request_ptr request = question("anything");
    result_ptr result(init_qa_client_result());
    EXPECT_EQ(query_qa_client(client.get(), request.get(), result.get()), -1);
}

TEST(QaClient, RuxReplyCutShortByTheTimeOutIsParsedAsFarAsItCame)
{
    // The fake sends part of a reply and goes silent with the connection open.
    const char *part = "NB_ANSWERS 2 2\nANSWER 1\nANS=Paris\nREL=3\n";
    server fake({pause(part)});
    client_ptr client(init_rux_qa_client("127.0.0.1", fake.port()));
    // A fifth of a second. The client has to wait this time out in full, so it is shorter than the
    // usual limit.
    set_timeout_rux_qa_client(client.get(), 200000);
    request_ptr request = question("capital of France");
    result_ptr result(init_qa_client_result());
    const int status = query_qa_client(client.get(), request.get(), result.get());

    result_ptr direct(init_qa_client_result());
    // The expected outcome is what the parser makes of the same text. One answer was opened before
    // the cut, so it counts as read and the time-out does not turn it into -1.
    EXPECT_EQ(status, parse_qa_client_result(direct.get(), part));
    EXPECT_EQ(get_number_of_answers_qa_client_result(result.get()),
              get_number_of_answers_qa_client_result(direct.get()));
}

TEST(QaClient, LineEndInTheQuestionGivesMinusOneWithoutConnecting)
{
    // The setter refuses a line end; a request filled another way must still not put one
    // into a request line.
    server fake({answer({"NB_ANSWERS 0 0\n"})});
    const std::string host = "127.0.0.1:" + std::to_string(fake.port());
    client_ptr clients[] = {client_ptr(init_rux_qa_client("127.0.0.1", fake.port())),
                            client_ptr(init_tis_qa_client("127.0.0.1", fake.port())),
                            client_ptr(init_brosk_qa_client("127.0.0.1", fake.port())),
                            client_ptr(init_cgi_http_qa_client(host.c_str(), 0, nullptr))};
    result_ptr result(init_qa_client_result());
    // In the TIS protocol the first text would end the question early with an ENDQ line of its
    // own. The last one, a bare line end, must count as an error (-1) and not as an empty question
    // (1).
    for (const char *text : {"capital\nENDQ", "capital\r of France", "\n"}) {
        request_ptr request = question("x");
        // Writes the field directly to get around the setter, which is why the request starts with
        // a harmless "x".
        request->question = text;
        for (client_ptr &client : clients) {
            set_all_timeouts(client.get(), TEST_TIMEOUT);
            EXPECT_EQ(query_qa_client(client.get(), request.get(), result.get()), -1) << client->type;
        }
    }
    // Three texts times four clients make twelve queries, and none of them may have opened a
    // connection.
    EXPECT_EQ(fake.connections(), 0);
}

TEST(QaClient, AServiceThatNeverReadsCannotHoldTheRequestWrite)
{
    // A request far beyond the socket buffers: the write must end at the client's time-out
    // instead of blocking on a peer that accepted and reads nothing.
    const std::string long_question(8u << 20, 'x');
    // The question is 8388608 bytes long. Each client gets a server of its own, so a connection
    // stalled by one cannot affect the next.
    for (auto make : {init_rux_qa_client, init_tis_qa_client, init_brosk_qa_client}) {
        server fake({stall()});
        client_ptr client(make("127.0.0.1", fake.port()));
        set_all_timeouts(client.get(), 200000);
        request_ptr request = question(long_question.c_str());
        result_ptr result(init_qa_client_result());
        // The request never went out in full, so the query fails with -1 and does not go on to
        // look for a reply.
        EXPECT_EQ(query_qa_client(client.get(), request.get(), result.get()), -1) << client->type;
        EXPECT_EQ(get_number_of_answers_qa_client_result(result.get()), 0u);
    }
}

TEST(QaClient, ALongReplyLineArrivesWhole)
{
    // A reply line far longer than one socket read: the client takes it whole within its
    // budget and parses on past it.
    const std::string long_text(32u << 20, 'x');
    // The ANS value is 33554432 bytes long, and the three-second budget below covers the transfer
    // of the whole reply.
    server fake({answer({"NB_ANSWERS 1 1\nANSWER 1\nANS=" + long_text + "\nREL=7\nEND_ANSWER\n"})});
    client_ptr client(init_rux_qa_client("127.0.0.1", fake.port()));
    set_timeout_rux_qa_client(client.get(), TEST_TIMEOUT);
    request_ptr request = question("capital of France");
    result_ptr result(init_qa_client_result());
    ASSERT_EQ(query_qa_client(client.get(), request.get(), result.get()), 0);
    ASSERT_EQ(get_number_of_answers_qa_client_result(result.get()), 1u);
    // Compares lengths, so a mismatch prints two numbers and not 32 MiB of text.
    EXPECT_EQ(strlen(get_answer_text_qa_client_result(result.get(), 0)), long_text.size());
    // REL follows the long line, so a relevance of 7 shows that parsing went on at the right place
    // after it.
    EXPECT_EQ(get_answer_relevancy_qa_client_result(result.get(), 0), 7u);
}
