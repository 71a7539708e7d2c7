// The annotation client against a loopback stub, and the annotated line of the display.
#include "qvidx/services/tqx_client/tqx_client.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "qvidx/services/tests/tqx_loopback_stub.h"
#include "qvidx/services/tqx_client/tqx_display.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvtest/qv_test_tokenizer.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

using tqx_stub::kWait;

int32_t word_of(int socket)
{
    return skt_read_network_long_with_timeout(socket, kWait);
}

std::string block_of(int socket)
{
    int32_t n = word_of(socket);
    if (n <= 0 || n > 1000)
        return "?";
    std::string bytes(static_cast<size_t>(n), '\0');
    if (skt_read_buffer_with_timeout(bytes.data(), n, socket, kWait) != n)
        return "?";
    return bytes;
}

TEST(TqxClient, WholeExchangeIsFramedAsAgreed)
{
    std::vector<std::string> seen;
    tqx_stub::LoopbackStub stub(1, [&](int socket, int) {
        seen.push_back(std::to_string(word_of(socket)));   // open
        for (int i = 0; i < 3; i++) {
            seen.push_back(std::to_string(word_of(socket)));
            seen.push_back(block_of(socket));
        }
        seen.push_back(std::to_string(word_of(socket)));   // annotate
        seen.push_back(block_of(socket));
        seen.push_back(block_of(socket));
        skt_write_network_long(socket, 9);
        tqx_stub::write_text(socket, "annotated");
        seen.push_back(std::to_string(word_of(socket)));   // close
        seen.push_back(std::to_string(word_of(socket)));   // shut down
    });
    tqx_client *client = init_tqx_client("127.0.0.1", stub.port());
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(tqx_client_set_fields_config_data(client, "fields", 6), 1);
    EXPECT_EQ(tqx_client_set_tx_data(client, "pat\0x", 5), 1);
    EXPECT_EQ(tqx_client_set_tokenizer_data(client, "tk", 2), 1);
    d_string *out = init_d_string(4);
    EXPECT_EQ(tqx_client_annotate_document(client, "doc:1", "some text", 9, out), 1);
    EXPECT_EQ(std::string(get_buff_d_string(out), last_c_d_string(out)), "annotated");
    EXPECT_EQ(close_tqx_client(client), 1);
    EXPECT_EQ(shutdown_tqx_client(client), 1);
    stub.wait();
    free_tqx_client(client);
    free_d_string(out);
    const std::vector<std::string> expected = {"1",  "64",     "fields",    "65", std::string("pat\0x", 5),
                                               "66", "tk",     "1",         "doc:1",
                                               "some text", "0", "2"};
    EXPECT_EQ(seen, expected);
}

// An answer that announces too much, is cut inside its length word or inside its bytes is
// a failure, never a huge allocation or a partial document taken as whole.
TEST(TqxClient, BadAnswersFail)
{
    struct Case {
        const char *name;
        std::string answer;
    };
    auto word = [](uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    const std::vector<Case> cases = {{"too long", word(TQX_CLIENT_MAX_ANSWER + 1)},
                                     {"none word", word(QV_NONE)},
                                     {"negative", word(0x80000000u)},
                                     {"short word", std::string("\0\0", 2)},
                                     {"short bytes", word(10) + "abc"}};
    for (const Case &c : cases) {
        tqx_stub::LoopbackStub stub(1, [&](int socket, int) {
            word_of(socket);
            word_of(socket), block_of(socket), block_of(socket);
            tqx_stub::write_text(socket, c.answer);
        });
        tqx_client *client = init_tqx_client("127.0.0.1", stub.port());
        ASSERT_NE(client, nullptr) << c.name;
        set_timeout_tqx_client(client, 1000000);
        d_string *out = strdup_d_string("old");
        EXPECT_EQ(tqx_client_annotate_document(client, "u", "d", 1, out), 0) << c.name;
        EXPECT_EQ(last_c_d_string(out), 0u) << c.name;
        stub.wait();
        free_tqx_client(client);
        free_d_string(out);
    }
}

// A refused answer leaves the rest of it on the wire: the client closes the connection, so
// the next call fails its check instead of taking those bytes as the next answer.
TEST(TqxClient, RefusedAnswerClosesTheConnection)
{
    auto word = [](uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    tqx_stub::LoopbackStub stub(1, [&](int socket, int) {
        word_of(socket);
        word_of(socket), block_of(socket), block_of(socket);
        tqx_stub::write_text(socket, word(TQX_CLIENT_MAX_ANSWER + 1) + word(5) + "stale");
        word_of(socket);   // a second request, if one comes
    });
    qv_test::ErrorRecorder errors;
    tqx_client *client = init_tqx_client("127.0.0.1", stub.port());
    ASSERT_NE(client, nullptr);
    d_string *out = init_d_string(4);
    EXPECT_EQ(tqx_client_annotate_document(client, "u", "d", 1, out), 0);
    EXPECT_EQ(tqx_client_annotate_document(client, "u", "d", 1, out), 0);
    EXPECT_EQ(last_c_d_string(out), 0u);
    EXPECT_NE(errors.last().find("skt_is_connected(client->connection_to_tqx)"), std::string::npos) << errors.last();
    stub.wait();
    free_tqx_client(client);
    free_d_string(out);
}

// An answer with no room to hold it is left on the wire as well: the connection is closed
// too, never read on from the middle of that answer by the next call.
TEST(TqxClient, AnswerWithoutRoomClosesTheConnection)
{
    tqx_stub::LoopbackStub stub(1, [&](int socket, int) {
        word_of(socket);
        word_of(socket), block_of(socket), block_of(socket);
        skt_write_network_long(socket, 1000);
        tqx_stub::write_text(socket, std::string(1000, 'x'));
        word_of(socket);   // a second request, if one comes
    });
    qv_test::ErrorRecorder errors;
    tqx_client *client = init_tqx_client("127.0.0.1", stub.port());
    ASSERT_NE(client, nullptr);
    d_string *out = init_d_string(4);
    {
        qv_test::RefuseLargeAllocations refuse(100);
        EXPECT_EQ(tqx_client_annotate_document(client, "u", "d", 1, out), 0);
    }
    EXPECT_EQ(tqx_client_annotate_document(client, "u", "d", 1, out), 0);
    EXPECT_NE(errors.last().find("skt_is_connected(client->connection_to_tqx)"), std::string::npos) << errors.last();
    stub.wait();
    free_tqx_client(client);
    free_d_string(out);
}

TEST(TqxClient, FailedConditionsWarnAndSendNothing)
{
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(init_tqx_client("127.0.0.1", 0), nullptr);
    ASSERT_EQ(errors.count(), 1u);
    EXPECT_EQ(errors.raised()[0].code, QV_ERR_WARNING);
    EXPECT_NE(errors.last().find("Condition failed: port > 0"), std::string::npos) << errors.last();
    EXPECT_EQ(init_tqx_client("", 80), nullptr);
    EXPECT_NE(errors.last().find("(host != NULL) && *host"), std::string::npos);
    EXPECT_EQ(tqx_client_set_tx_data(nullptr, "x", 1), 0);
    EXPECT_NE(errors.last().find("client != NULL"), std::string::npos);

    tqx_stub::LoopbackStub stub(1, [&](int socket, int) {
        word_of(socket);
        // Nothing but the open and close words may come: the calls between fail their checks.
        EXPECT_EQ(word_of(socket), TQX_CLOSE);
    });
    tqx_client *client = init_tqx_client("127.0.0.1", stub.port());
    ASSERT_NE(client, nullptr);
    d_string *out = init_d_string(4);
    EXPECT_EQ(tqx_client_set_fields_config_data(client, "x", 0), 0);
    EXPECT_NE(errors.last().find("Condition failed: length"), std::string::npos);
    EXPECT_EQ(tqx_client_set_tokenizer_data(client, nullptr, 3), 0);
    EXPECT_NE(errors.last().find("bytes != NULL"), std::string::npos);
    EXPECT_EQ(tqx_client_annotate_document(client, "", "d", 1, out), 0);
    EXPECT_NE(errors.last().find("(uri != NULL) && *uri"), std::string::npos);
    close_tqx_client(client);   // the stub reads this word 0 and ends
    stub.wait();
    free_tqx_client(client);
    free_d_string(out);
}

TEST(TqxClient, UnreachableHostGivesNoClient)
{
    int port = -1;
    {
        tqx_stub::LoopbackStub gone(0, [](int, int) {});
        port = gone.port();
    }
    EXPECT_EQ(init_tqx_client("127.0.0.1", port), nullptr);
}

// ---------------------------------------------------------------- display

std::string display(const char *text, const std::vector<std::tuple<int32_t, int32_t, std::string>> &matches)
{
    tokenizer_o *tk = qv_test::make_test_words_tokenizer();
    dl_tab *starts = init_dl_tab(4), *ends = init_dl_tab(4);
    d_strings *names = init_d_strings(16);
    for (uint32_t i = 0; i < matches.size(); i++) {
        set_at_dl_tab(starts, i, std::get<0>(matches[i]));
        set_at_dl_tab(ends, i, std::get<1>(matches[i]));
        set_at_d_strings(names, i, std::get<2>(matches[i]).c_str());
    }
    d_string *out = strdup_d_string("stale");
    EXPECT_EQ(tqx_ds_display(out, text, static_cast<uint32_t>(matches.size()), starts, ends, names, tk), 1);
    std::string line = get_buff_d_string(out);
    free_d_string(out);
    free_dl_tab(starts), free_dl_tab(ends);
    rm_d_strings(names, 0);
    rm_tokenizer_o(tk, 0);
    return line;
}

TEST(TqxDisplay, AnnotatedLines)
{
    struct Case {
        const char *text;
        std::vector<std::tuple<int32_t, int32_t, std::string>> matches;
        const char *line;
    };
    const std::vector<Case> cases = {
        {"New York is big", {{1, 1, "STATE"}, {0, 1, "CITY"}}, "SKIP4/CITY_/New/SKIP1/STATE_/York/is/big"},
        {"a b c d e", {{2, 4, "X"}}, "a/b/SKIP3/X_/c/d/e"},
        {"a b c", {}, "a/b/c"},
        // A marker written after another at the same word counts as inside it, so twins
        // differ in k and both are written; the match around them counts both.
        {"a b c", {{0, 2, "OUT"}, {1, 1, "T"}, {1, 1, "T"}}, "SKIP7/OUT_/a/SKIP3/T_/SKIP1/T_/b/c"},
        // Same start: the shorter one comes first and holds the longer one's marker.
        {"a b c", {{0, 2, "L"}, {0, 0, "S"}}, "SKIP3/S_/SKIP3/L_/a/b/c"},
        // A marker equal to the one just written at its word is left out.
        {"a b c", {{0, 2, "N"}, {0, 0, "N"}}, "SKIP3/N_/a/b/c"},
        // Matches past the last word, or at a negative word, are not written.
        {"a b", {{5, 6, "FAR"}, {-1, 0, "NEG"}}, "a/b"},
        {"", {{0, 0, "X"}}, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(display(c.text, c.matches), c.line) << c.text;
}

TEST(TqxDisplay, CompareOrdersAsUnsigned)
{
    const tqx_span a{0, 1, 0}, b{0, 1, 1}, c{0, 2, 0}, d{-1, 0, 0};
    EXPECT_LT(compare_tqx(&a, &b), 0);
    EXPECT_LT(compare_tqx(&b, &c), 0);
    EXPECT_GT(compare_tqx(&d, &c), 0);   // -1 is the largest word number
    EXPECT_EQ(compare_tqx(&a, &a), 0);
}

}  // namespace
