// Request and response objects: the rendered request text for each target form, query
// parameters, the server-side reader over a stream and a socket (with a lying or oversized
// Content-Length), response rendering and clearing, the display forms that hide secrets,
// status texts and the line-form record.
#include "qvhttp/request.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "qvhttp/headers_http.h"
#include "qvhttp/uri.h"
#include "qvhttp/url.h"
#include "qvskt/tests/skt_test_support.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvtest/qv_test_support.h"

namespace {

// Builds the copy from the stored length, not from a terminating zero, so a zero byte inside the
// text would show up in a comparison instead of cutting it short.
std::string text_of(const d_string *s)
{
    return std::string(get_buff_d_string(s), last_c_d_string(s));
}

// One request and the exact bytes it must render to. The method is a plain integer so that a row
// can also hold a number that names no method, such as 6 in the last row.
struct RenderCase {
    const char *name;
    const char *url;
    int32_t method;
    int32_t absolute;
    const char *body;       // stored while the method is POST; null: none
    const char *expected;
};

// The Host field and the request target treat ports differently. Host leaves out port 80 whatever
// the scheme and writes others, so ftp on 21 gives "Host: h.example:21" and https gives ":443". An
// absolute target drops the scheme's own port instead: ftp on 80 keeps ":80" in the target while
// Host has none, and ftp on 21 is the reverse. CONNECT names the port in both places.
// Content-Length follows the method: the same five bytes are announced under POST, but under GET
// they follow the blank line unannounced.
const RenderCase kRenders[] = {
    {"GetOnAnotherPort", "http://h.example:8080/p?q=1", HTTP_GET, 0, nullptr,
     "GET /p?q=1 HTTP/1.0\r\nAccept: */*\r\nX-Two: 2\r\nHost: h.example:8080\r\n\r\n"},
    {"PostWithBody", "http://h.example/form", HTTP_POST, 0, "a=b&c",
     "POST /form HTTP/1.0\r\nAccept: */*\r\nX-Two: 2\r\nHost: h.example\r\nContent-Length: 5\r\n\r\na=b&c"},
    {"GetKeepsBodyStoredUnderPost", "http://h.example/form", HTTP_GET, 0, "a=b&c",
     "GET /form HTTP/1.0\r\nAccept: */*\r\nX-Two: 2\r\nHost: h.example\r\n\r\na=b&c"},
    {"AbsoluteHttp", "http://h.example/p", HTTP_GET, 1, nullptr,
     "GET http://h.example/p HTTP/1.0\r\nAccept: */*\r\nX-Two: 2\r\nHost: h.example\r\n\r\n"},
    {"AbsoluteHttpOtherPort", "http://h.example:81/p", HTTP_HEAD, 1, nullptr,
     "HEAD http://h.example:81/p HTTP/1.0\r\nAccept: */*\r\nX-Two: 2\r\nHost: h.example:81\r\n\r\n"},
    {"AbsoluteFtpOnPort80", "ftp://h.example:80/f", HTTP_GET, 1, nullptr,
     "GET ftp://h.example:80/f HTTP/1.0\r\nAccept: */*\r\nX-Two: 2\r\nHost: h.example\r\n\r\n"},
    {"AbsoluteFtpOnPort21", "ftp://h.example/f", HTTP_GET, 1, nullptr,
     "GET ftp://h.example/f HTTP/1.0\r\nAccept: */*\r\nX-Two: 2\r\nHost: h.example:21\r\n\r\n"},
    {"HttpsThroughTunnelSendsThePath", "https://h.example/s", HTTP_GET, 1, nullptr,
     "GET /s HTTP/1.0\r\nAccept: */*\r\nX-Two: 2\r\nHost: h.example:443\r\n\r\n"},
    {"ConnectNamesHostAndPort", "https://h.example/s", HTTP_CONNECT, 1, nullptr,
     "CONNECT h.example:443 HTTP/1.0\r\nAccept: */*\r\nX-Two: 2\r\nHost: h.example:443\r\n\r\n"},
    {"ConnectToHttpOtherPort", "http://h.example:81/s", HTTP_CONNECT, 1, nullptr,
     "CONNECT h.example:81 HTTP/1.0\r\nAccept: */*\r\nX-Two: 2\r\nHost: h.example:81\r\n\r\n"},
    {"DeleteByPath", "http://h.example/d", HTTP_DELETE, 0, nullptr,
     "DELETE /d HTTP/1.0\r\nAccept: */*\r\nX-Two: 2\r\nHost: h.example\r\n\r\n"},
    {"UnknownMethodRendersNothing", "http://h.example/d", 6, 0, nullptr, ""},
};

class RequestRender : public ::testing::TestWithParam<RenderCase> {};

TEST_P(RequestRender, WritesRequestLineFieldsAndBody)
{
    const RenderCase &c = GetParam();
    request_http *request = init_request_http();
    // Stops here if the URL is refused, since the expectations below would then say nothing about
    // rendering.
    ASSERT_EQ(set_url_request_http(request, c.url), 1);
    add_headers_http(get_headers_request_http(request), "Accept", "*/*");
    add_headers_http(get_headers_request_http(request), "X-Two", "2");
    if (c.body != nullptr) {
        // The body has to be set while the method is POST, because under GET the setter stores
        // nothing. The row's real method comes afterwards, which is how a GET can end up holding a
        // body.
        set_method_request_http(request, HTTP_POST);
        set_content_request_http(request, c.body, static_cast<uint32_t>(strlen(c.body)));
    }
    set_method_request_http(request, c.method);
    set_request_absolute_url_request_http(request, c.absolute);
    d_string *out = init_d_string(16);
    EXPECT_EQ(std::string(to_string_request_http(request, out)), c.expected);
    // The length getter and the string getter must agree with the rendering into the caller's
    // buffer. For the unknown method that means length 0 and an empty string from all three.
    EXPECT_EQ(get_request_string_len_request_http(request), strlen(c.expected));
    EXPECT_EQ(text_of(out), get_request_string_request_http(request));
    free_d_string(out);
    free_request_http(request);
}

INSTANTIATE_TEST_SUITE_P(Cases, RequestRender, ::testing::ValuesIn(kRenders),
                         [](const ::testing::TestParamInfo<RenderCase> &info) { return info.param.name; });

// Walks one request through its setters and then through clearing, so the order matters: each
// expectation depends on the state left by the lines before it.
TEST(Request, StoresABodyForPutAndPostOnly)
{
    request_http *request = init_request_http();
    set_url_request_http(request, "http://h/");
    set_content_request_http(request, "xyz", 3);   // GET
    EXPECT_EQ(request->content_length, 0u);
    set_method_request_http(request, HTTP_PUT);
    set_content_request_http(request, "xyz", 3);
    EXPECT_EQ(request->content_length, 3u);
    EXPECT_EQ(text_of(request->content), "xyz");
    // A null request must be tolerated. There is nothing to compare, so the check is that the call
    // returns.
    set_content_request_http(nullptr, "xyz", 3);

    // Zero is not stored as it stands: it becomes 15, which differs from the 30 that clearing
    // restores. Code that wants the default therefore can't get it by setting 0.
    set_timeout_request_http(request, 0);
    EXPECT_EQ(get_timeout_request_http(request), 15);
    // By now the request is a PUT with a three-byte body, so the checks below show a real reset to
    // GET and length 0, with -1 standing for no socket.
    clear_request_http(request);
    EXPECT_EQ(get_timeout_request_http(request), 30);
    EXPECT_EQ(get_method_request_http(request), HTTP_GET);
    EXPECT_EQ(request->socket, -1);
    EXPECT_EQ(request->content_length, 0u);
    EXPECT_EQ(get_max_body_request_http(request), REQUEST_HTTP_DEFAULT_MAX_BODY);
    set_max_body_request_http(request, 10);
    clear_request_http(request);
    EXPECT_EQ(get_max_body_request_http(request), 10u);   // a setting of the requester, kept
    // Zero means "back to the default limit", neither "no body allowed" nor "no limit".
    set_max_body_request_http(request, 0);
    EXPECT_EQ(get_max_body_request_http(request), REQUEST_HTTP_DEFAULT_MAX_BODY);
    EXPECT_EQ(set_url_request_http(request, "gopher://h/"), 0);
    free_request_http(request);
}

// Each added parameter goes to two places: percent-encoded onto the URL that is sent, and in plain
// form onto the parsed URI that lookups read.
TEST(Request, QueryParametersAreEncodedOnTheWireAndPlainOnTheUri)
{
    request_http *request = init_request_http();
    set_url_request_http(request, "http://h/p");
    add_cgi_param_request_http(request, "a", "b c");
    // Letters are encoded too, not just reserved characters: "a" is 0x61 and gives %61, and "b c"
    // gives %62%20%63. The first parameter is joined with "?", later ones with "&".
    EXPECT_STREQ(get_uri_url_http(get_url_request_http(request)), "/p?%61=%62%20%63");
    add_cgi_param_request_http(request, "k", nullptr);
    // A null value adds the bare name, without "=": "k" is 0x6B, so the URL gains "&%6B".
    EXPECT_STREQ(get_uri_url_http(get_url_request_http(request)), "/p?%61=%62%20%63&%6B");
    // The lookup returns the text that follows the name, so the "=" is part of the result and a
    // caller has to step over it.
    EXPECT_STREQ(get_query_param_qvuri(get_uri_request_http(request), "a"), "=b c");
    // A value with a line break cannot reach the request line.
    add_cgi_param_request_http(request, "n", "x\r\nHost: evil");
    EXPECT_EQ(strpbrk(get_uri_url_http(get_url_request_http(request)), "\r\n"), nullptr);

    // The recorder must exist before the null calls below, as it collects the errors they raise.
    qv_test::ErrorRecorder errors;
    // Held as a copy, so that the later comparison is with the old text and not with the same
    // buffer seen twice.
    const std::string before = get_uri_url_http(get_url_request_http(request));
    add_cgi_param_request_http(request, nullptr, "v");
    add_cgi_param_request_http(nullptr, "k", "v");
    EXPECT_EQ(get_uri_url_http(get_url_request_http(request)), before);
    // An assertion rather than an expectation, because the lines below index the first two entries
    // and would read past the list if fewer had been raised.
    ASSERT_EQ(errors.count(), 2u);
    EXPECT_EQ(errors.raised()[0].text, "Condition failed: key != NULL");
    EXPECT_EQ(errors.raised()[0].code, 1u);
    EXPECT_EQ(errors.raised()[1].text, "Condition failed: request != NULL");
    free_request_http(request);
}

// The display form replaces a secret value with its size and leaves harmless fields readable. The
// lower-case "authorization" shows that names are matched without regard to case.
TEST(Request, DisplayHidesCookiesAndCredentials)
{
    request_http *request = init_request_http();
    set_url_request_http(request, "http://h/p");
    headers_http *headers = get_headers_request_http(request);
    add_headers_http(headers, "Cookie", "session=secret1");
    add_headers_http(headers, "authorization", "Basic c2VjcmV0Mg==");
    add_headers_http(headers, "Proxy-Authorization", "Basic c2VjcmV0Mw==");
    add_headers_http(headers, "Accept", "*/*");
    set_method_request_http(request, HTTP_POST);
    set_content_request_http(request, "password=secret4", 16);
    d_string *out = init_d_string(16);
    // Copied into a string at once, since the same output buffer is used again below for the wire
    // text.
    const std::string shown = to_display_string_request_http(request, out);
    // The sizes count the whole value: "session=secret1" is 15 bytes, and "Basic " plus 12 encoded
    // characters is 18. The body, which holds a password here, is left out altogether and shows
    // only as Content-Length: 16.
    EXPECT_EQ(shown, "POST /p HTTP/1.0\r\nCookie: <15 bytes>\r\nauthorization: <18 bytes>\r\n"
                     "Proxy-Authorization: <18 bytes>\r\nAccept: */*\r\nHost: h\r\nContent-Length: 16\r\n\r\n");
    // The wire text still carries them.
    EXPECT_NE(std::string(to_string_request_http(request, out)).find("session=secret1"), std::string::npos);

    response_http *response = init_response_http();
    set_code_response_http(response, 302);
    append_headers_http(get_headers_response_http(response), "Set-Cookie", "id=secret5; Path=/");
    append_headers_http(get_headers_response_http(response), "Location", "/next");
    // Set-Cookie is hidden on the response side as well, attributes included: "id=secret5; Path=/"
    // counts as 18 bytes. Location stays readable.
    EXPECT_STREQ(to_display_string_response_http(response, out),
                 "HTTP/1.0 302 Found\r\nSet-Cookie: <18 bytes>\r\nLocation: /next\r\n\r\n");
    free_response_http(response);
    free_d_string(out);
    free_request_http(request);
}

// ---------------------------------------------------------------- server-side reading
class RequestRead : public ::testing::Test {
  protected:
    // The request read from a stream holding text.
    int read_text(const std::string &text)
    {
        // fmemopen takes a non-const pointer, but mode "r" never writes through it, so the cast
        // leaves the caller's text unchanged. Passing the size makes the stream end where the
        // string does.
        FILE *stream = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
        const int result = read_from_file_request_http(request_, stream);
        fclose(stream);
        return result;
    }
    // Freeing in the destructor also covers a test that a failed ASSERT leaves early. The test
    // framework builds a new fixture for each test, so requests are shared between reads of one
    // test but not between tests.
    ~RequestRead() override { free_request_http(request_); }
    request_http *request_ = init_request_http();
};

// The noise line and the empty line come before any request line and are passed over. Further
// down, the line without a colon is dropped without ending the head, and the body stops at the
// announced 5 bytes, so " and more" is not taken.
TEST_F(RequestRead, SkipsLinesBeforeTheRequestLineAndReadsFieldsAndBody)
{
    ASSERT_EQ(read_text("noise\r\n\r\nPOST /submit?x=1 HTTP/1.0\r\nHost: host.example:8080\r\n"
                        "Content-Length:   5\r\nnot a field\r\nX-Empty:\r\n\r\nhello and more"),
              1);
    EXPECT_EQ(get_method_request_http(request_), HTTP_POST);
    EXPECT_STREQ(get_uri_url_http(request_->url), "/submit?x=1");
    // The target is only a path, so the host and the port come from the Host field, split at the
    // colon.
    EXPECT_STREQ(get_host_qvuri(request_->uri), "host.example");
    EXPECT_EQ(get_port_qvuri(request_->uri), 8080);
    d_string *value = init_d_string(8);
    // The lookup ignores case, drops the spaces before the value and returns 1 when the field
    // exists. It replaces the text in value: the second call leaves "" and not "5". An empty field
    // is thus told from a missing one by the return value, not by the text.
    EXPECT_EQ(get_headers_http(request_->headers, "content-length", value), 1);
    EXPECT_EQ(text_of(value), "5");
    EXPECT_EQ(get_headers_http(request_->headers, "X-Empty", value), 1);
    EXPECT_EQ(text_of(value), "");
    EXPECT_EQ(header_exists_headers_http(request_->headers, "not a field"), 0);
    free_d_string(value);
    EXPECT_EQ(request_->content_length, 5u);
    EXPECT_EQ(text_of(request_->content), "hello");
}

TEST_F(RequestRead, MethodsAndTargets)
{
    struct Case {
        const char *line;
        int32_t method;
        const char *target;
    };
    // An unlisted method such as OPTIONS reads as GET. The target runs up to the final " HTTP/",
    // so an "HTTP/" inside the query stays part of it, and a line with no target, or with nothing
    // but the version, is still accepted with an empty one.
    const Case cases[] = {
        {"GET /a HTTP/1.0", HTTP_GET, "/a"},
        {"HEAD /b HTTP/1.1", HTTP_HEAD, "/b"},
        {"PUT /c HTTP/1.0", HTTP_PUT, "/c"},
        {"POST http://h.example/d HTTP/1.0", HTTP_POST, "http://h.example/d"},
        {"OPTIONS /e HTTP/1.0", HTTP_GET, "/e"},
        {"GET /f?next=HTTP/x HTTP/1.0", HTTP_GET, "/f?next=HTTP/x"},
        {"GET HTTP/1.0", HTTP_GET, ""},
        {"HTTP/1.0", HTTP_GET, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_EQ(read_text(std::string(c.line) + "\r\n\r\n"), 1);
        EXPECT_EQ(get_method_request_http(request_), c.method);
        EXPECT_STREQ(get_uri_url_http(request_->url), c.target);
    }
    // The fourth case put h.example into this same request. An empty host here shows that a later
    // read does not keep the one before it.
    EXPECT_STREQ(get_host_qvuri(request_->uri), "");
    ASSERT_EQ(read_text("POST http://h.example/d HTTP/1.0\r\n\r\n"), 1);
    EXPECT_STREQ(get_host_qvuri(request_->uri), "h.example");   // a whole URI is parsed
}

TEST_F(RequestRead, RefusesBadInputWithoutHoldingIt)
{
    // With no stream, or with a descriptor of -1, the result is 0, the same as for a refused
    // request.
    EXPECT_EQ(read_from_file_request_http(request_, nullptr), 0);
    EXPECT_EQ(read_request_request_http(request_, -1), 0);

    // The limit is compared with the announced length: 9 against 8 fails the whole read with 0.
    // That differs from the unusable lengths below, where the read succeeds with 1 and simply has
    // no body.
    set_max_body_request_http(request_, 8);
    EXPECT_EQ(read_text("PUT /x HTTP/1.0\r\nContent-Length: 9\r\n\r\n123456789"), 0);
    EXPECT_EQ(request_->content_length, 0u);
    // A length that does not fit 64 bits, or that is not a number, announces no body.
    EXPECT_EQ(read_text("PUT /x HTTP/1.0\r\nContent-Length: 99999999999999999999999\r\n\r\n12"), 1);
    EXPECT_EQ(request_->content_length, 0u);
    EXPECT_EQ(read_text("PUT /x HTTP/1.0\r\nContent-Length: -1\r\n\r\n12"), 1);
    EXPECT_EQ(request_->content_length, 0u);
    // A head line past the limit ends the head: the field after it is never read.
    const std::string huge(1u << 20, 'a');
    // The result is still 1, so a head cut short by an overlong line does not count as a failure;
    // callers see only that later fields are absent.
    EXPECT_EQ(read_text("GET /x HTTP/1.0\r\nX-Long: " + huge + "\r\nX-After: 1\r\n\r\n"), 1);
    EXPECT_EQ(header_exists_headers_http(request_->headers, "X-After"), 0);
}

// Ten bytes are announced, but four arrive before the peer closes. The read still succeeds, and
// content_length then holds the 4 received, not the 10 announced, so it always matches the stored
// text here.
TEST(RequestReadSocket, AShortBodyKeepsWhatArrived)
{
    skt_test::SocketPair pair;
    pair.feed_and_close("POST /p HTTP/1.0\r\nContent-Length: 10\r\n\r\nabcd");
    request_http *request = init_request_http();
    EXPECT_EQ(read_request_request_http(request, pair.mine()), 1);
    EXPECT_EQ(request->content_length, 4u);
    EXPECT_EQ(text_of(request->content), "abcd");
    free_request_http(request);
}

// ---------------------------------------------------------------- response
TEST(Response, RendersStatusFieldsAndTheRecordedBodyLength)
{
    response_http *response = init_response_http();
    EXPECT_EQ(get_code_response_http(response), 200);
    // 299 has no text of its own, so the status line carries the fallback words and no number at
    // all.
    set_code_response_http(response, 299);
    add_headers_http(get_headers_response_http(response), "Content-Type", "text/plain");
    strcpy_d_string(get_content_response_http(response), "hello world");
    // The recorded length governs what is written: 5 of the 11 bytes of "hello world", in the
    // Content-Length field and in the body alike.
    set_content_length_response_http(response, 5);
    d_string *out = init_d_string(16);
    const std::string head = "HTTP/1.0 Unknown Response Code\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n\r\n";
    EXPECT_EQ(to_string_response_http(response, out), head.size() + 5);
    EXPECT_EQ(text_of(out), head + "hello");
    // A recorded length past the body never reads past it.
    set_code_response_http(response, 404);
    set_content_length_response_http(response, 1000);
    const std::string head404 = "HTTP/1.0 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: 1000\r\n\r\n";
    // The field repeats the recorded 1000, but only the 11 bytes that exist are appended, and the
    // returned size counts those 11.
    EXPECT_EQ(to_string_response_http(response, out), head404.size() + 11);
    EXPECT_EQ(text_of(out), head404 + "hello world");
    uint64_t length = 0;
    // The length handed back is the recorded one, 1000, while the text holds 11 bytes, so it must
    // not be used as the size of the buffer.
    EXPECT_STREQ(get_content_and_length_response_http(response, &length), "hello world");
    EXPECT_EQ(length, 1000u);
    free_d_string(out);
    free_response_http(response);
}

// Cookie handler for the test below. The data pointer is the string given at registration, and it
// gains one "host|cookie;" entry per call. The return value 7 can't be mistaken for the 0 that
// comes back when no handler is set.
int count_cookies(url_http *url, const char *value, void *data)
{
    auto *seen = static_cast<std::string *>(data);
    *seen += std::string(get_remote_host_url_http(url)) + "|" + value + ";";
    return 7;
}

TEST(Response, ClearKeepsTheCookieHandlerAndGivesBackABigBody)
{
    response_http *response = init_response_http();
    std::string seen;
    EXPECT_EQ(has_cookie_handler_response_http(response), 0);
    url_http *url = init_url_http();
    parse_url_http(url, "http://c.example/");
    // Without a handler the cookie is dropped with 0. The single entry in seen further down
    // confirms that it is not kept for a handler set later.
    EXPECT_EQ(set_cookie_response_http(response, url, "a=1"), 0);
    set_cookie_handler_response_http(response, count_cookies, &seen);
    EXPECT_EQ(set_cookie_response_http(response, url, "a=1"), 7);
    EXPECT_EQ(seen, "c.example|a=1;");

    // Grows the body buffer well past what clearing keeps: 3000000 goes in and a capacity of
    // 1000000 remains, so a reused response keeps a working buffer without holding on to its
    // largest body.
    d_string_adjust_size(get_content_response_http(response), 3000000);
    set_code_response_http(response, 500);
    set_content_length_response_http(response, 9);
    add_headers_http(get_headers_response_http(response), "X", "1");
    clear_response_http(response);
    EXPECT_EQ(get_code_response_http(response), 200);
    EXPECT_EQ(get_content_length_response_http(response), 0u);
    EXPECT_EQ(get_nb_fields_headers_http(get_headers_response_http(response)), 0u);
    EXPECT_EQ(get_content_response_http(response)->capacity, 1000000u);
    // The handler belongs to whoever set up the response, not to one exchange, so it survives
    // while the code, length, fields and body are reset.
    EXPECT_EQ(has_cookie_handler_response_http(response), 1);
    free_url_http(url);
    free_response_http(response);
}

TEST(StatusText, ShortAndLongTexts)
{
    struct Case {
        int32_t code;
        const char *short_text;
        const char *long_text;   // null: not checked
    };
    // Short and long texts are looked up separately, and 306 shows it: its short form is the
    // fallback while its long form is a sentence of its own. Codes outside the table, negative
    // ones included, give the fallback and never null.
    const Case cases[] = {
        {100, "100 Continue", nullptr},
        {200, "200 OK", "The request has succeeded."},
        {206, "206 Partial Content", nullptr},
        {307, "307 Temporary Redirect", nullptr},
        {401, "401 Unauthorized", "The request requires user authentication."},
        {408, "408 Request Time-out", nullptr},
        {416, "416 Requested range not satisfiable", nullptr},
        {417, "417 Expectation Failed", nullptr},
        {503, "503 Service Unavailable", "The server is unable to handle the request."},
        {504, "504 Gateway Time-out", nullptr},
        {505, "505 HTTP Version not supported", nullptr},
        {306, "Unknown Response Code",
         "The 306 status code was used in a previous version of HTTP, is no longer used, and the code is reserved."},
        {207, "Unknown Response Code", "Unknown Response Code"},
        {418, "Unknown Response Code", "Unknown Response Code"},
        {-1, "Unknown Response Code", "Unknown Response Code"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_STREQ(to_short_desc_http_response_code(c.code), c.short_text);
        if (c.long_text != nullptr) {
            EXPECT_STREQ(to_long_desc_http_response_code(c.code), c.long_text);
        }
    }
    // For these codes it is enough that a long text exists; the wording is not pinned.
    for (int32_t code : {101, 203, 300, 305, 402, 412, 415, 500, 502})
        EXPECT_STRNE(to_long_desc_http_response_code(code), "Unknown Response Code") << code;
}

// Here the names are stored with their colon, and rendering adds one space between name and value.
// The number of lines written comes from nb_headers, not from the lists, so the second stored
// field stays hidden while the count is 1.
TEST(LineForm, RendersFirstLineFieldsAndBody)
{
    http_request *record = init_http_request();
    strcpy_d_string(record->first_line[0], "GET");
    strcpy_d_string(record->first_line[1], "/x");
    strcpy_d_string(record->first_line[2], "HTTP/1.0");
    d_strings_add_str(record->names, "Host:");
    d_strings_add_str(record->values, "h");
    d_strings_add_str(record->names, "Unshown:");
    d_strings_add_str(record->values, "u");
    record->nb_headers = 1;
    strcpy_d_string(record->body, "body");
    d_string *out = init_d_string(8);
    EXPECT_STREQ(to_string_http_request(out, record), "GET /x HTTP/1.0\r\nHost: h\r\n\r\nbody");
    record->nb_headers = 5;   // past the stored fields: the missing ones read empty
    // Two fields are stored and five are asked for, so three lines consist of an empty name, the
    // space and an empty value. A count that is too high thus adds " \r\n" lines but does not read
    // past the lists.
    EXPECT_STREQ(to_string_http_request(out, record),
                 "GET /x HTTP/1.0\r\nHost: h\r\nUnshown: u\r\n \r\n \r\n \r\n\r\nbody");
    start_http_session(nullptr, record);
    clear_http_request(record);
    EXPECT_EQ(record->nb_headers, 0u);
    // Three empty first-line parts joined by two spaces, then the line end and the blank line that
    // closes the head.
    EXPECT_STREQ(to_string_http_request(out, record), "  \r\n\r\n");
    free_d_string(out);
    free_http_request(record);
    // Nothing is compared for the response record; creating, clearing and freeing it only has to
    // run through.
    http_response *response = init_http_response();
    clear_http_response(response);
    free_http_response(response);
}

}  // namespace

namespace {

// Each constructor is paired with its own release function. request_http and http_request are
// different types with near-identical function names, so mixing up a pair would free an object
// with the wrong function.
TEST(RequestObjects, ConstructorsSurviveEveryAllocationFailure)
{
    qv_test::run_fault_loop([] { return init_request_http(); }, [](request_http *r) { free_request_http(r); });
    qv_test::run_fault_loop([] { return init_response_http(); }, [](response_http *r) { free_response_http(r); });
    qv_test::run_fault_loop([] { return init_http_request(); }, [](http_request *r) { free_http_request(r); });
}

}  // namespace
