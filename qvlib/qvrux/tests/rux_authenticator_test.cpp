// The authenticator's server table, its URL rule and its request and reply forms, without
// a network: what reaches an authorisation server and what its answers decide.
#include "qvrux/rux_authenticator.h"
#include "qvrux/rux_authenticator_kernel.h"

#include <string>

#include <gtest/gtest.h>

#include "qvix/query/rux_constraints.h"
#include "qvix/query/rux_result.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/tables_2d.h"

namespace {

// Takes the bytes up to the string's own end mark, not up to a NUL, so bodies that contain zero
// bytes, such as word(0), are compared whole.
std::string text_of(const d_string *s) { return std::string(get_buff_d_string(s), last_c_d_string(s)); }

// Gives the four bytes of v with the high byte first: word(3) is 00 00 00 03. The braces build the
// string from single characters, so zero bytes count towards its size.
std::string word(uint32_t v)
{
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
}

// The server id itself is the index into urls, so ids need not start at 0 or be consecutive.
std::string url_at(const rux_authenticator *a, uint32_t id) { return get_at_d_strings(nullptr, a->urls, id); }

struct SpecCase {
    const char *servers;
    bool accepted;
    uint32_t id;          // checked when accepted
    const char *url;
};

class AuthenticatorSpec : public testing::TestWithParam<SpecCase> {};

TEST_P(AuthenticatorSpec, ReadsPairsAndRefusesMalformedTables)
{
    const SpecCase &c = GetParam();
    rux_authenticator *a = from_string_plain_rux_authenticator(c.servers);
    // A mismatch ends this row here, so the lookup below never runs on a table that was wrongly
    // accepted.
    ASSERT_EQ(a != nullptr, c.accepted) << c.servers;
    if (a != nullptr) {
        EXPECT_EQ(url_at(a, c.id), c.url) << c.servers;
    }
    // Refused rows reach this with null, so freeing must accept a null authenticator.
    free_rux_authenticator(a);
}

// One space separates an id from its URL and one pair from the next. A single trailing space
// passes, but a leading or doubled one is refused. 70000 is refused although it fits in 32 bits,
// and a line break inside a URL is refused because the URL ends up in the request head.
INSTANTIATE_TEST_SUITE_P(
    Table, AuthenticatorSpec,
    testing::Values(SpecCase{"1 http://a/ 2 http://b/", true, 2, "http://b/"},
                    SpecCase{"1 http://a/ 2 http://b/", true, 1, "http://a/"},
                    SpecCase{"1 http://a/ ", true, 1, "http://a/"},            // trailing space
                    SpecCase{"3 http://a/ 3 http://c/", true, 3, "http://c/"},  // later pair wins
                    SpecCase{"0 http://z/", true, 0, "http://z/"},
                    // Each of these would give a server without (the right) authorisation.
                    SpecCase{"", false, 0, ""}, SpecCase{"1", false, 0, ""}, SpecCase{"1 ", false, 0, ""},
                    SpecCase{"1 http://a/ 2", false, 0, ""}, SpecCase{"1  http://a/", false, 0, ""},
                    SpecCase{" 1 http://a/", false, 0, ""}, SpecCase{"x http://a/", false, 0, ""},
                    SpecCase{"-1 http://a/", false, 0, ""}, SpecCase{"99999999999 http://a/", false, 0, ""},
                    SpecCase{"70000 http://a/", false, 0, ""}, SpecCase{"1 http://a/\r\nX: y", false, 0, ""},
                    SpecCase{"1 http://a/  ", false, 0, ""}));

TEST(Authenticator, UserInUrlIsPercentEncoded)
{
    // The same string serves every case, so each build has to replace the previous URL; appending
    // would fail from the second case on.
    d_string *out = init_d_string(10);
    const struct {
        const char *url, *user, *expected;
    } cases[] = {
        {"http://h/check/*", "bob", "http://h/check/bob"},
        {"http://h/check/*", "a b/../?x=1#f\r\n", "http://h/check/a%20b%2F..%2F%3Fx%3D1%23f%0D%0A"},
        {"http://h/check/*", "", "http://h/check/"},
        {"http://h/check", "bob", "http://h/check"},   // without '*' the user travels only in the body
        {"http://h/*/x", "bob", "http://h/*/x"},        // only a last '*' stands for the user
    };
    for (const auto &c : cases) {
        ASSERT_EQ(build_url_rux_authenticator(out, c.url, c.user), 1);
        EXPECT_EQ(text_of(out), c.expected) << c.user;
    }
    free_d_string(out);
}

TEST(Authenticator, RequestBodyLayout)
{
    d_string *body = init_d_string(10);
    // Each token is its length as a word, then its bytes. This is "t1" followed by an empty token,
    // which still takes four bytes: 4 + 2 + 4 = 10.
    const std::string tokens = word(2) + "t1" + word(0);
    ASSERT_EQ(build_request_rux_authenticator(body, "bob", 2, tokens.data(), tokens.size()), 1);
    EXPECT_EQ(text_of(body), word(0) + word(3) + "bob" + word(2) + tokens);
    // Passing 6 of the 10 token bytes keeps just the first token. With an empty user the count
    // sits right after the two leading words, and nothing of the previous body may remain.
    ASSERT_EQ(build_request_rux_authenticator(body, "", 1, tokens.data(), 6), 1);
    EXPECT_EQ(text_of(body), word(0) + word(0) + word(1) + word(2) + "t1");   // count right at offset 8
    free_d_string(body);
}

// A constraint holding one group of three documents, as a run leaves it before the reply.
struct GroupOfThree : testing::Test {
    rux_auth_constraint *auth = init_rux_auth_constraint();
    void SetUp() override
    {
        ASSERT_NE(auth, nullptr);
        auth->nb_slots = 1;
        // This count fixes the reply length that is accepted: three documents need exactly 12
        // bytes.
        set_at_dl_tab(auth->doc_counts, 0, 3);
        for (uint32_t j = 0; j < 3; j++)
            set_at_dl2_tab(auth->docs, 0, j, static_cast<int32_t>(10 + j));
    }
    // Runs even when SetUp fails its assertion, so auth may be null here.
    void TearDown() override { free_rux_auth_constraint(auth); }
    uint32_t read(const std::string &reply)
    {
        return read_reply_rux_authenticator(auth, 0, reply.data(), reply.size());
    }
    // One digit per document, 10 to 12 in order, so "101" means 10 and 12 are allowed. Before
    // decisions has been allocated every document shows as 0.
    std::string decisions()
    {
        std::string out;
        for (uint32_t v = 10; v < 13; v++)
            out += static_cast<char>('0' + (auth->decisions != nullptr ? get_at_d_string(auth->decisions, v) : 0));
        return out;
    }
};

TEST_F(GroupOfThree, OnlyTheWordOneAllowsAndOnlyAnExactLengthCounts)
{
    EXPECT_EQ(read(word(1) + word(0) + word(1)), 2u);
    EXPECT_EQ(decisions(), "101");
}

TEST_F(GroupOfThree, RefusedReplies)
{
    const std::string refused[] = {
        "",                                          // no body
        word(1) + word(1),                           // short
        word(1) + word(1) + word(1) + "x",           // one byte long
        word(1) + word(1) + word(1) + word(1),       // a word too many
    };
    // The sizes are 0, 8, 13 and 16 bytes against the 12 expected. Even where the first words are
    // all 1, none of them may be applied.
    for (const std::string &reply : refused) {
        EXPECT_EQ(read(reply), 0u) << reply.size();
        EXPECT_EQ(decisions(), "000");
    }
    // Read big-endian: neither 2 nor a 1 in the first byte allows.
    EXPECT_EQ(read(word(2) + word(0x01000000) + word(0xFFFFFFFF)), 0u);
    EXPECT_EQ(decisions(), "000");
    // The length is right for three documents, so the null pointer alone has to cause the refusal.
    EXPECT_EQ(read_reply_rux_authenticator(auth, 0, nullptr, 12), 0u);
    EXPECT_EQ(read_reply_rux_authenticator(auth, 1, "", 0), 0u);   // a group without documents
}

// The kernel pulls the request body through the writer and pushes the reply through the
// reader, piece by piece.
TEST(Authenticator, BodyCallbacksHandOutTheBodyOnceAndKeepTheWholeReply)
{
    // The explicit size is needed: the literal starts with a NUL and would otherwise give an empty
    // string.
    const std::string body("\0\0\0\0body", 8);
    // The callback is handed just the address of ops and has to reach the body, its length and the
    // done flag from there.
    rux_auth_body_writer writer{{vxhttp_write_request_body_callback}, body.data(), 8, 0};
    const void *data = nullptr;
    size_t length = 0;
    EXPECT_EQ(writer.ops.write(&writer.ops, &data, &length), VX_OK);
    EXPECT_EQ(std::string(static_cast<const char *>(data), length), body);
    EXPECT_EQ(writer.done, 1);
    // data and length still hold the first call's values, so the end of data must clear them, and
    // must do so again on a repeated call.
    for (int later = 0; later < 2; later++) {
        EXPECT_EQ(writer.ops.write(&writer.ops, &data, &length), VX_STATUS_END_OF_DATA);
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(length, 0u);
    }

    d_string *reply = init_d_string(2);
    rux_auth_body_reader reader{{vxhttp_read_response_body_callback}, reply};
    // The empty piece in the middle must be accepted without adding anything or ending the reply:
    // 4 + 0 + 8 bytes arrive as 12.
    const std::string pieces[] = {word(1), "", word(0) + word(1)};
    for (const std::string &piece : pieces)
        EXPECT_EQ(reader.ops.read(&reader.ops, piece.data(), piece.size()), VX_OK);
    EXPECT_EQ(text_of(reply), word(1) + word(0) + word(1));
    free_d_string(reply);
}

TEST(Authenticator, EmptyResultAsksNobodyAndHidesEverything)
{
    rux_authenticator *a = from_string_plain_rux_authenticator("1 http://127.0.0.1:1/");
    rux_auth_constraint *auth = init_rux_auth_constraint();
    rux_result *result = init_rux_result();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(result, nullptr);
    // Leaves document 4 allowed, so the check below fails if a new run does not drop old
    // decisions.
    set_decision_rux_auth_constraint(auth, 4, 1);   // an earlier request's
    EXPECT_EQ(authenticate_rux_authenticator(a, auth, "bob", result), 0u);
    EXPECT_EQ(auth->valid, 1);
    EXPECT_EQ(auth->nb_slots, 0u);
    EXPECT_EQ(authenticate_rux_auth_constraint(auth, 4), 0);
    // Without a constraint there is nowhere to record decisions, and the call reports that no
    // document is allowed.
    EXPECT_EQ(authenticate_rux_authenticator(a, nullptr, "bob", result), 0u);
    rm_rux_result(result, 0);
    free_rux_auth_constraint(auth);
    free_rux_authenticator(a);
}

}  // namespace
