// The shared request settings: defaults, credentials by origin, cookie-free hosts, the jar,
// and the dump's bytes.
#include "qvcrawler/request_settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qvfs/algo/alp_dic_d143.h"
#include "qvhttp/http_cookies.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvstd/text_codecs.h"
#include "qvtest/qv_test_support.h"

namespace {

// Gives each test its own settings and one output string that the getters write into. A getter's
// result therefore has to be read before the next call that uses the same string.
class RequestSettingsTest : public testing::Test {
  protected:
    void SetUp() override
    {
        settings_ = init_request_settings(nullptr);
        ASSERT_NE(settings_, nullptr);
        out_ = init_d_string(64);
    }
    void TearDown() override
    {
        free_d_string(out_);
        free_request_settings(settings_);
    }
    std::string credential(const char *url)
    {
        return find_credential_request_settings(settings_, url, out_) ? get_buff_d_string(out_) : "<none>";
    }
    // Builds the expected header value from "user:password" by itself, so the tests compare
    // against an independent encoding of the pair and not against the settings' own output.
    std::string basic(const char *pair)
    {
        d_string *b64 = init_d_string(16);
        qv_base64_encode(pair, strlen(pair), b64);
        std::string value = std::string("Basic ") + get_buff_d_string(b64);
        free_d_string(b64);
        return value;
    }

    request_settings *settings_ = nullptr;
    d_string *out_ = nullptr;
};

TEST_F(RequestSettingsTest, StartsWithTheDefaultsAndKeepsWhatIsSet)
{
    EXPECT_EQ(get_retries_request_settings(settings_), 3u);
    EXPECT_EQ(get_wait_request_settings(settings_), 100u);
    EXPECT_EQ(get_timeout_request_settings(settings_), 300u);
    get_proxy_request_settings(settings_, out_);
    EXPECT_STREQ(get_buff_d_string(out_), "");
    // Zero is a value like any other here: it must come back as 0 and not be replaced by the
    // default of 3.
    set_retries_request_settings(settings_, 0);
    set_wait_request_settings(settings_, 7);
    set_timeout_request_settings(settings_, 9);
    set_proxy_request_settings(settings_, "127.0.0.9:3128");
    EXPECT_EQ(get_retries_request_settings(settings_), 0u);
    EXPECT_EQ(get_wait_request_settings(settings_), 7u);
    EXPECT_EQ(get_timeout_request_settings(settings_), 9u);
    get_proxy_request_settings(settings_, out_);
    EXPECT_STREQ(get_buff_d_string(out_), "127.0.0.9:3128");
    // A null proxy clears the one that was set, and the getter then gives the empty string, as at
    // the start.
    set_proxy_request_settings(settings_, nullptr);
    get_proxy_request_settings(settings_, out_);
    EXPECT_STREQ(get_buff_d_string(out_), "");
}

// Credentials go to their origin only: the same scheme, host and port, or hosts below a
// site written with a leading dot. A host that merely contains the site's text gets none.
struct CredentialCase {
    const char *url;
    const char *want;   // "a", "b", "c" for the credential, "" for none
};

const CredentialCase kCredentials[] = {
    {"http://www.example.com/private/x.html", "a"},
    {"http://WWW.Example.COM:80/", "a"},
    {"http://www.example.com:8080/", ""},           // another port
    {"https://www.example.com/", ""},               // another scheme
    {"http://www.example.com.evil.net/", ""},       // contains the site text
    {"http://evilwww.example.com/", ""},
    {"http://www.example.com@evil.net/", ""},       // user information is not the host
    {"http://evil.net:80@www.example.com/", ""},    // readers of the URL differ on its host
    {"http://ann:pw@www.example.com/", ""},
    {"http://127.0.0.5:8081/a", "b"},
    {"http://127.0.0.5:8082/a", ""},
    {"http://w.corp.test/", "c"},                   // below the dotted site
    {"http://a.b.corp.test/", "c"},
    {"http://corp.test/", ""},                      // the suffix itself is not below it
    {"http://xcorp.test/", ""},                     // no dot boundary
    {"http://w.corp.test:81/", ""},
    {"mailto:someone@www.example.com", ""},         // no site root
    {"", ""},
};

TEST_F(RequestSettingsTest, CredentialsGoOnlyToTheirOrigin)
{
    // A site given without scheme and port stands for http on port 80, which is why the table's
    // row with an explicit :80 matches and the https row does not.
    ASSERT_EQ(add_credential_request_settings(settings_, "www.example.com", "ann", "pw1"), 1);
    // The path is dropped from the stored origin: the table asks for /a, which is not below
    // /ignored/path, and still gets this credential.
    ASSERT_EQ(add_credential_request_settings(settings_, "http://127.0.0.5:8081/ignored/path", "bob", "pw2"), 1);
    // The leading dot opens the site to hosts below it. So w.corp.test and a.b.corp.test match,
    // while corp.test and xcorp.test do not.
    ASSERT_EQ(add_credential_request_settings(settings_, ".corp.test", "cy", "pw3"), 1);
    const std::string values[] = {basic("ann:pw1"), basic("bob:pw2"), basic("cy:pw3")};
    for (const CredentialCase &c : kCredentials) {
        SCOPED_TRACE(c.url);
        // The letter picks the index: "c" gives 'c' - 'a' = 2, the value for cy. An empty want
        // means that no credential may be found.
        const std::string want = *c.want == '\0' ? "<none>" : values[*c.want - 'a'];
        EXPECT_EQ(credential(c.url), want);
    }
    EXPECT_EQ(credential(nullptr), "<none>");
}

TEST_F(RequestSettingsTest, TheFirstMatchingCredentialWinsAndTheAdminViewShowsNoSecret)
{
    add_credential_request_settings(settings_, "https://secure.example:8443", "u1", "p1");
    // The same origin as the first, in other case and with a final slash. It is stored as a second
    // entry rather than merged or refused, and the lookup still gives the first entry's user.
    add_credential_request_settings(settings_, "https://SECURE.example:8443/", "u2", "p2");
    EXPECT_EQ(credential("https://secure.example:8443/login"), basic("u1:p1"));
    // Checks the helper itself against a known pair and its encoding, since the other expectations
    // are built with it.
    EXPECT_EQ(basic("Aladdin:open sesame"), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
    EXPECT_EQ(get_credential_count_request_settings(settings_), 2u);
    d_string *scheme = init_d_string(8);
    // Indexes start at 0, so 1 is the second entry. The view gives the site as it was typed and
    // the scheme word alone, without the encoded user and password.
    ASSERT_EQ(get_credential_request_settings(settings_, 1, out_, scheme), 1);
    EXPECT_STREQ(get_buff_d_string(out_), "https://SECURE.example:8443/");
    EXPECT_STREQ(get_buff_d_string(scheme), "Basic");
    // With two entries, index 2 is the first one past the end and is answered with 0.
    EXPECT_EQ(get_credential_request_settings(settings_, 2, out_, scheme), 0);
    free_d_string(scheme);
    EXPECT_STREQ(get_buff_d_string(settings_->scratch1), "");   // no password left behind
    // A credential without a site is refused, and the count below shows that no entry was left for
    // it.
    EXPECT_EQ(add_credential_request_settings(settings_, nullptr, "u", "p"), 0);
    EXPECT_EQ(get_credential_count_request_settings(settings_), 2u);
}

// Cookie-free names are host suffixes: the host itself or its text after any dot.
struct CookieFreeCase {
    const char *url;
    int disabled;
};

const CookieFreeCase kCookieFree[] = {
    {"http://w.a.b/", 1},        {"http://W.A.B:8080/x", 1},   {"http://a.b/", 1},
    {"http://w.c.d/", 1},        {"http://c.d/", 0},           {"http://w.xc.d/", 0},
    {"http://www.example.com/", 0}, {"http://b.example.com/", 0}, {"ftp://host.b/file", 1},
    {"not a url", 1},             // no site root: cookies are never sent
    {"http://x.c.d:80@www.example.com/", 1},   // user information: no host all readers agree on
};

TEST_F(RequestSettingsTest, CookieFreeNamesAreHostSuffixes)
{
    // Given in upper case and expected to match a host in either case, as w.a.b and W.A.B do in
    // the table.
    ASSERT_EQ(add_cookie_free_name_request_settings(settings_, "B"), 1);
    ASSERT_EQ(add_cookie_free_name_request_settings(settings_, "w.c.d"), 1);
    // An empty name is refused with 0 and must leave the other hosts' cookies on, which the rows
    // expecting 0 then show.
    EXPECT_EQ(add_cookie_free_name_request_settings(settings_, ""), 0);
    for (const CookieFreeCase &c : kCookieFree) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(are_cookies_disabled_request_settings(settings_, c.url), c.disabled);
    }
    // The switch for all cookies goes over the names: this host had its cookies on in the table
    // just run.
    set_disable_all_cookies_request_settings(settings_, 1);
    EXPECT_EQ(are_cookies_disabled_request_settings(settings_, "http://www.example.com/"), 1);
}

TEST_F(RequestSettingsTest, TheJarAnswersForItsHostsUnlessCookiesAreOff)
{
    // One cookie is entered by its parts and one as a header line; both land in the same jar. They
    // come out in the order they went in, each pair followed by "; ", also the last.
    ASSERT_EQ(add_cookie_request_settings(settings_, "www.example.com", "/", "sid", "42"), 1);
    ASSERT_EQ(set_cookie_request_settings(settings_, "www.example.com", "/", "lang=fr; Path=/"), 1);
    ASSERT_EQ(cookies_for_url_request_settings(settings_, "http://www.example.com/a", out_), 1);
    EXPECT_STREQ(get_buff_d_string(out_), "sid=42; lang=fr; ");
    // A host without cookies gets 0 and an emptied string, so nothing of the previous answer is
    // left for the caller to send by mistake.
    EXPECT_EQ(cookies_for_url_request_settings(settings_, "http://other.example/", out_), 0);
    EXPECT_STREQ(get_buff_d_string(out_), "");
    add_cookie_free_name_request_settings(settings_, "example.com");
    EXPECT_EQ(cookies_for_url_request_settings(settings_, "http://www.example.com/a", out_), 0);

    EXPECT_EQ(get_cookie_count_request_settings(settings_), 2u);
    d_string *key = init_d_string(8);
    d_string *value = init_d_string(8);
    // Index 1 is the cookie that came from the header line, with its key and value split at the
    // "=".
    ASSERT_EQ(get_cookie_request_settings(settings_, 1, out_, key, value), 1);
    EXPECT_STREQ(get_buff_d_string(out_), "www.example.com");
    EXPECT_STREQ(get_buff_d_string(key), "lang");
    EXPECT_STREQ(get_buff_d_string(value), "fr");
    EXPECT_EQ(get_cookie_request_settings(settings_, 2, out_, key, value), 0);
    free_d_string(key);
    free_d_string(value);
}

// The dump, field by field; the credentials' values and the working strings go out empty.
std::string le32(int32_t v)
{
    // The value is made unsigned before the shift, so a negative number is also split into its
    // bytes. For example, 30 becomes 1E 00 00 00.
    std::string s(4, '\0');
    for (int i = 0; i < 4; i++)
        s[i] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xff);
    return s;
}

std::string string_record(const std::string &text)
{
    return le32(static_cast<int32_t>(text.size() + 1)) + le32(static_cast<int32_t>(text.size())) + text +
           std::string(1, '\0');
}

// A string vector record as write_d_strings lays it out: count, last index, used bytes,
// the offsets and a 0, then the characters (byte 0 is the empty string's NUL).
std::string strings_record(std::initializer_list<std::string> texts)
{
    // The character block starts with the one NUL that all empty strings share, so the first real
    // text lies at offset 1. For {"old"} the block is 5 bytes and the record reads 1, 0, 5, the
    // offset 1, a 0 and the block.
    std::string chars(1, '\0'), offsets;
    int32_t last = 0, i = 0;
    for (const std::string &t : texts) {
        offsets += le32(t.empty() ? 0 : static_cast<int32_t>(chars.size()));
        if (!t.empty())
            chars += t + std::string(1, '\0');
        // The last index stays 0 for an empty list as well as for a single text, so the count is
        // what tells the two apart. An empty list is 0, 0, 1, a 0 and one zero byte.
        last = i++;
    }
    return le32(i) + le32(last) + le32(static_cast<int32_t>(chars.size())) + offsets + le32(0) + chars;
}

// Runs one dump into a test stream and gives back its bytes, which are copied before the stream is
// closed. A dump that reports failure fails the test here.
template <class Write> std::string bytes_of(Write write)
{
    qv_test::FailingStream stream;
    EXPECT_TRUE(write(stream.file()));
    std::string bytes = stream.bytes();
    stream.close();
    return bytes;
}

TEST_F(RequestSettingsTest, TheDumpHasItsExactBytesAndNoSecret)
{
    // The three numbers differ from each other and from their defaults, so swapped or skipped
    // fields would show in the bytes.
    set_retries_request_settings(settings_, 2);
    set_wait_request_settings(settings_, 0);
    set_timeout_request_settings(settings_, 30);
    add_cookie_request_settings(settings_, "www.example.com", "/", "sid", "42");
    add_credential_request_settings(settings_, "www.example.com", "ann", "secret");
    add_substitution_request_settings(settings_, "old", "new");
    set_proxy_request_settings(settings_, "127.0.0.9:3128");
    add_cookie_free_name_request_settings(settings_, "b");
    set_disable_all_cookies_request_settings(settings_, 1);

    // The jar goes out with its values empty.
    http_cookies *masked = init_http_cookies();
    // The same host, path and name as the cookie in the settings, but with an empty value. The
    // expected jar is thus written by the jar's own writer, and the test fixes where it stands and
    // that "42" is gone.
    ASSERT_EQ(add_cookie_http_cookies(masked, "www.example.com", "/", 0, "sid", ""), 1);
    const std::string jar = bytes_of([&](FILE *f) { return write_http_cookies(masked, f) == 1; });
    free_http_cookies(masked);
    // Taken from the live settings with the name list's own writer, so this part checks the
    // position of the list in the dump and not its inner layout.
    const std::string names = bytes_of([&](FILE *f) { return write_alp_dic_d143(f, settings_->cookie_free_names) == 1; });
    // After the jar come the credentials, with their site but an empty list of values, then the
    // substitution as two lists, the proxy, two empty strings, the cookie-free names and the
    // switch for all cookies.
    const std::string want = le32(1) + le32(2) + le32(0) + le32(30) + jar + le32(1) + strings_record({"www.example.com"}) +
                             strings_record({}) + le32(1) + strings_record({"old"}) + strings_record({"new"}) +
                             string_record("127.0.0.9:3128") + string_record("") + string_record("") + names + le32(1);
    const std::string got = bytes_of([&](FILE *f) { return write_request_settings(settings_, f) == 1; });
    EXPECT_EQ(got, want);
    // The stored value is "Basic " and an encoded pair, in which the word "secret" would not be
    // readable. Looking for "Basic" therefore covers the encoded form and the next line the plain
    // one.
    EXPECT_EQ(got.find("Basic"), std::string::npos);
    EXPECT_EQ(got.find("secret"), std::string::npos);
}

TEST_F(RequestSettingsTest, TheDumpReportsEveryFailingWrite)
{
    // Fills the jar, the credentials and the names, so that the failing writes also fall inside
    // these lists and not just in the fixed fields.
    add_cookie_request_settings(settings_, "www.example.com", "/", "sid", "42");
    add_credential_request_settings(settings_, "www.example.com", "ann", "secret");
    add_cookie_free_name_request_settings(settings_, "a.b");
    qv_test::run_write_failure_loop([&](FILE *s) { return write_request_settings(settings_, s) == 1; });
}

}   // namespace
