// Response framing over bytes in memory, for both engines: statuses, repeated fields and
// cookies, Content-Length, chunked and close-delimited bodies, bodies never read, and the
// limits (maximum body, huge or malformed lengths and chunk sizes, oversized heads).
#include "qvhttp/transfer_read.h"

#include <gtest/gtest.h>

#include <string>

#include "qvhttp/headers_http.h"
#include "qvhttp/request.h"
#include "qvhttp/url.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"

namespace {

// Response bytes in memory go through the head reader and then through the body reader of the
// chosen engine, and what comes out is copied into a Read for comparison. The request supplies the
// method, the body limit and the URL that cookies are reported with. Request and response last for
// a whole test, so settings made on them carry over from one read to the next, while the response
// is cleared before each read. One table holds what both engines make of the same bytes; the later
// tests cover unread bytes, cookies, trailers and the limits on heads.
std::string text_of(const d_string *s)
{
    // The end comes from last_c_d_string and not from a terminator, so a zero byte inside a body
    // would not cut the text short.
    return std::string(get_buff_d_string(s), last_c_d_string(s));
}

// One response read from bytes by one engine.
struct Read {
    int head = 0;          // the head reader's result
    // Stays 0 when the head reader fails, since the body reader is then not run.
    int result = 0;        // the body reader's result
    int32_t code = 0;      // the response's code afterwards
    std::string body;
    uint64_t length = 0;   // recorded content length
    std::string length_field;
    std::string rest;      // bytes the readers left unread
};

// GoogleTest builds a new fixture for each test, so a method, limit or cookie handler set in one
// test does not reach another.
class FramingTest : public ::testing::Test {
  protected:
    ~FramingTest() override
    {
        free_request_http(request_);
        free_response_http(response_);
    }

    // Runs one engine over the bytes. All that is returned is copied, so a temporary string may be
    // passed: the memory source points into it only during the call.
    Read read(const std::string &bytes, bool full)
    {
        http_memory_source memory{reinterpret_cast<const unsigned char *>(bytes.data()),
                                  reinterpret_cast<const unsigned char *>(bytes.data()) + bytes.size()};
        http_reader reader = memory_http_reader(&memory);
        // Removes the fields and body of the previous read, but the cookie handler stays, which
        // lets a test set it once for several reads.
        clear_response_http(response_);
        Read r;
        r.head = read_head_http_reader(&reader, request_, response_, full ? 1 : 0);
        if (r.head)
            r.result = full ? read_body_http_reader(&reader, request_, response_)
                            : read_simple_body_http_reader(&reader, request_, response_);
        // Taken after the body step because that step can change it: a 200 whose body stops short
        // ends as 500.
        r.code = get_code_response_http(response_);
        r.body = text_of(get_content_response_http(response_));
        r.length = get_content_length_response_http(response_);
        d_string *field = init_d_string(8);
        if (get_headers_http(get_headers_response_http(response_), "Content-Length", field))
            r.length_field = text_of(field);
        free_d_string(field);
        // The readers move memory.next forward, so what lies between it and the end was not
        // consumed.
        r.rest.assign(reinterpret_cast<const char *>(memory.next), static_cast<size_t>(memory.end - memory.next));
        return r;
    }

    request_http *request_ = init_request_http();
    response_http *response_ = init_response_http();
};

struct FramingCase {
    const char *name;
    const char *bytes;
    int32_t method;
    uint64_t max_body;           // 0: the default
    // The status on success and 0 on failure. On failure full_code tells the kind: 400 for a
    // length or size that is refused, 500 for a body shorter than its Content-Length or a chunk
    // size that is no number.
    int full_result;             // the full transfer's body step
    int32_t full_code;
    const char *full_body;
    int32_t simple_code;         // the simple exchange's result (and code)
    // Null skips the simple exchange for the row, and simple_code is then not compared. This
    // engine does not decode chunks, so their framing stays in the text. It also reads on after a
    // 204, 304 or 100 and after a length of 0, where the full transfer reads nothing.
    const char *simple_body;
};

// Some numbers are chosen with care. Chunk size 1a is 26, the whole alphabet, and A is 10, the
// digits. Chunks of 3 and 2 bytes each fit a maximum of 4 but total 5, so the running sum has to
// be checked. 4294967301 is 2^32 + 5: cut to 32 bits it would be 5, the exact size of "hello", and
// would pass unnoticed.
const FramingCase kFraming[] = {
    {"ContentLength", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhelloEXTRA", HTTP_GET, 0, 200, 200, "hello", 200,
     "hello"},
    {"NotFoundOnHttp11", "HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nnop", HTTP_GET, 0, 404, 404, "nop", 404,
     "nop"},
    {"CloseDelimited", "HTTP/1.0 200 OK\r\nServer: x\r\n\r\nuntil the close", HTTP_GET, 0, 200, 200,
     "until the close", 200, "until the close"},
    {"Chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n world\r\n0\r\n\r\nNEXT",
     HTTP_GET, 0, 200, 200, "hello world", 200,
     "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\nNEXT"},
    {"ChunkExtensionAndUpperCase", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1a;ext=1\r\n"
     "abcdefghijklmnopqrstuvwxyz\r\nA\r\n0123456789\r\n0\r\n\r\n", HTTP_GET, 0, 200, 200,
     "abcdefghijklmnopqrstuvwxyz0123456789", 200, nullptr},
    {"ChunkedEndingEarlyKeepsWhatCame", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel", HTTP_GET,
     0, 200, 200, "hel", 200, nullptr},
    {"IdentityIsReadToTheClose", "HTTP/1.0 200 OK\r\nTransfer-Encoding: identity\r\n\r\n5\r\nraw", HTTP_GET, 0,
     200, 200, "5\r\nraw", 200, "5\r\nraw"},
    {"ZeroLengthReadsNothing", "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\nNEXT", HTTP_GET, 0, 200, 200, "", 200,
     "NEXT"},
    {"NoContent", "HTTP/1.0 204 No Content\r\nContent-Length: 4\r\n\r\nNEXT", HTTP_GET, 0, 204, 204, "", 204,
     "NEXT"},
    {"NotModified", "HTTP/1.0 304 Not Modified\r\n\r\nNEXT", HTTP_GET, 0, 304, 304, "", 304, "NEXT"},
    {"Informational", "HTTP/1.1 100 Continue\r\n\r\nNEXT", HTTP_GET, 0, 100, 100, "", 100, "NEXT"},
    {"HeadReadsNoBody", "HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\nNEXT", HTTP_HEAD, 0, 200, 200, "", 200, ""},
    {"ShortBody", "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nabcd", HTTP_GET, 0, 0, 500, "", 500, "abcd"},
    // Limits: refused (400) before anything of that size is held.
    {"AboveTheMaximum", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello", HTTP_GET, 4, 0, 400, "", 400, ""},
    {"CloseDelimitedAboveTheMaximum", "HTTP/1.0 200 OK\r\n\r\nhello", HTTP_GET, 4, 0, 400, "", 400, ""},
    {"ChunksAboveTheMaximum", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n",
     HTTP_GET, 4, 0, 400, "", 200, nullptr},
    {"LengthPast32Bits", "HTTP/1.0 200 OK\r\nContent-Length: 4294967301\r\n\r\nhello", HTTP_GET, 0, 0, 400, "",
     400, ""},
    {"LengthPast64Bits", "HTTP/1.0 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\nhello", HTTP_GET, 0, 0,
     400, "", 400, ""},
    {"NegativeLength", "HTTP/1.0 200 OK\r\nContent-Length: -1\r\n\r\nhello", HTTP_GET, 0, 0, 400, "", 400, ""},
    {"HugeChunkSize", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFFFFFF\r\nabc", HTTP_GET, 0,
     0, 400, "", 200, nullptr},
    {"ChunkSizeAboveTheMaximum", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n7fffffff\r\nabc", HTTP_GET,
     0, 0, 400, "", 200, nullptr},
    {"MalformedChunkSize", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n", HTTP_GET, 0,
     0, 500, "", 200, nullptr},
};

class Framing : public FramingTest, public ::testing::WithParamInterface<FramingCase> {};

TEST_P(Framing, FullTransferAndSimpleExchange)
{
    const FramingCase &c = GetParam();
    // Both engines take the method and the body limit from the request, so these are set before
    // the first read.
    set_method_request_http(request_, c.method);
    set_max_body_request_http(request_, c.max_body);
    const Read full = read(c.bytes, true);
    EXPECT_EQ(full.head, 1);
    EXPECT_EQ(full.result, c.full_result);
    EXPECT_EQ(full.code, c.full_code);
    EXPECT_EQ(full.body, c.full_body);
    // The full transfer records the length of the decoded body, also when the response gave none:
    // the chunks "hello" and " world" leave 11 in both the number and the Content-Length field.
    // Failures, HEAD, 1xx, 204 and 304 record 0, even where a Content-Length was sent.
    if (c.full_result != 0 && c.method != HTTP_HEAD && c.full_code >= 200 && c.full_code != 204 &&
        c.full_code != 304) {
        EXPECT_EQ(full.length, strlen(c.full_body));
        EXPECT_EQ(full.length_field, std::to_string(strlen(c.full_body)));
    } else {
        EXPECT_EQ(full.length, 0u);
    }
    if (c.simple_body != nullptr) {
        const Read simple = read(c.bytes, false);
        EXPECT_EQ(simple.result, c.simple_code);
        EXPECT_EQ(simple.code, c.simple_code);
        EXPECT_EQ(simple.body, c.simple_body);
        EXPECT_EQ(simple.length, 0u);   // this engine does not record it
    }
}

// The row names become part of the test names, so they must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Framing, ::testing::ValuesIn(kFraming),
                         [](const ::testing::TestParamInfo<FramingCase> &info) { return info.param.name; });

TEST_F(FramingTest, FramedBodiesLeaveTheNextBytesUnread)
{
    EXPECT_EQ(read("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhelloNEXT", true).rest, "NEXT");
    // The reader has to go past the zero chunk, the trailer and its closing empty line to leave
    // just NEXT.
    EXPECT_EQ(read("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n0\r\nX-Trailer: t\r\n\r\nNEXT",
                   true).rest,
              "NEXT");
    // The trailer is looked up before the next read, which clears the response. It is stored among
    // the ordinary header fields.
    d_string *value = init_d_string(8);
    EXPECT_EQ(get_headers_http(get_headers_response_http(response_), "X-Trailer", value), 1);
    EXPECT_EQ(text_of(value), "t");
    free_d_string(value);
    EXPECT_EQ(read("HTTP/1.0 204 No Content\r\n\r\nNEXT", true).rest, "NEXT");
}

// Appends host and value to the string registered with the handler, so one comparison shows which
// cookies came, in what order and for which host.
int record_cookie(url_http *url, const char *value, void *data)
{
    *static_cast<std::string *>(data) += std::string(get_remote_host_url_http(url)) + ">" + value + ";";
    return 1;
}

TEST_F(FramingTest, RepeatedFieldsAndCookiesPerEngine)
{
    // The handler is given the request's URL, and the host in the recorded text comes from here.
    set_url_request_http(request_, "http://jar.example/");
    std::string cookies;
    set_cookie_handler_response_http(response_, record_cookie, &cookies);
    const std::string bytes = "HTTP/1.0 200 OK\r\nSet-Cookie: a=1\r\nVary: x\r\nset-cookie: b=2\r\nVary:   y\r\n"
                              "no colon here\r\nContent-Length: 0\r\n\r\n";
    // A cookie in a trailer is kept as a field only: it answers no request the handler knows.
    const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\nSet-Cookie: t=1\r\n\r\n";
    EXPECT_EQ(read(chunked, true).result, 200);
    EXPECT_EQ(cookies, "");
    EXPECT_EQ(header_exists_headers_http(get_headers_response_http(response_), "Set-Cookie"), 1);
    d_strings *values = init_d_strings(4);

    read(bytes, true);
    EXPECT_EQ(cookies, "jar.example>a=1;jar.example>b=2;");
    headers_http *fields = get_headers_response_http(response_);
    EXPECT_EQ(get_all_headers_http(fields, "Set-Cookie", values), 2u);
    // The list is filled afresh and not added to: after the two cookies, index 1 is the second
    // Vary value and not "b=2". The blanks before "y" are gone.
    ASSERT_EQ(get_all_headers_http(fields, "Vary", values), 2u);
    EXPECT_STREQ(get_at_d_strings(nullptr, values, 1), "y");

    cookies.clear();
    // The simple exchange passes cookies to the handler without keeping them as fields, and a
    // repeated field keeps its last value only. The fields pointer was taken before this read, so
    // the test relies on the response keeping the same headers object when it is cleared.
    read(bytes, false);
    EXPECT_EQ(cookies, "jar.example>a=1;jar.example>b=2;");
    EXPECT_EQ(header_exists_headers_http(fields, "Set-Cookie"), 0);
    ASSERT_EQ(get_all_headers_http(fields, "Vary", values), 1u);
    EXPECT_STREQ(get_at_d_strings(nullptr, values, 0), "y");
    rm_d_strings(values, 0);
}

TEST_F(FramingTest, HeadsThatNeverEnd)
{
    struct Case {
        const char *name;
        std::string bytes;
    };
    // The long line holds HTTP_MAX_HEAD_LINE letters plus the field name, so it is over that limit
    // whatever its value.
    const Case cases[] = {
        {"NoEmptyLine", "HTTP/1.1 404 Not Found\r\nX: 1\r\n"},
        {"NoStatusLine", "garbage\r\n\r\n"},
        {"Nothing", ""},
        {"LineTooLong", "HTTP/1.0 200 OK\r\nX: " + std::string(HTTP_MAX_HEAD_LINE, 'a') + "\r\n\r\n"},
        {"HeadTooLong", "HTTP/1.0 200 OK\r\n" + [] {
             std::string many;
             // Adds lines of 1011 bytes (9 + 1000 + 2) until the fields alone exceed
             // HTTP_MAX_HEAD.
             while (many.size() <= HTTP_MAX_HEAD)
                 many += "X-Field: " + std::string(1000, 'v') + "\r\n";
             return many;
         }() + "\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read(c.bytes, true).head, 0);
        EXPECT_EQ(read(c.bytes, false).head, 0);
    }
    // The status comes from the first line holding a blank; lines before it are skipped.
    const Read r = read("junk\r\nHTTP/1.1 404 Not Found\r\n\r\n", true);
    EXPECT_EQ(r.head, 1);
    EXPECT_EQ(r.code, 404);
    // A status too large for 32 bits becomes 0 and is not wrapped into some other code, and the
    // head is still read.
    EXPECT_EQ(read("HTTP/1.0 99999999999 Big\r\n\r\n", true).code, 0);
    // Extra blanks before the status are skipped.
    EXPECT_EQ(read("HTTP/1.0   302 Found\r\n\r\n", true).code, 302);
}

TEST_F(FramingTest, ManySmallChunksAreNotAHead)
{
    // The lines between chunks do not count against the head's limit.
    std::string bytes = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    std::string expected;
    // Each size line takes 34 bytes with its line end, so the loop makes 6,800,000 bytes of such
    // lines around a body of only 200,000.
    for (int i = 0; i < 200000; i++) {
        bytes += "1;padding-to-pass-the-head-limit\r\nx\r\n";
        expected += 'x';
    }
    bytes += "0\r\n\r\n";
    const Read r = read(bytes, true);
    EXPECT_EQ(r.result, 200);
    EXPECT_EQ(r.body, expected);
}

}  // namespace
