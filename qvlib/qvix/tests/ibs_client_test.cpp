// The index build service client: the exact bytes of every message, recorded by a loopback
// service that only listens; the argument checks (warning text, -1, nothing sent); a
// service that has gone, a connection that refuses writes, and one that stops reading.
#include "qvix/client/ibs_client/ibs_client.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "qvskt/skt.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"

namespace {

// Used as the limit for the accept, the reads and the wait for readability, so that a client that
// never connects or never closes fails the test instead of hanging it.
constexpr uint32_t kWait = 2000000;   // microseconds; only a broken test waits this long

// Gives the four bytes of a number as they stand on the wire, highest byte first: word(257) is 00
// 00 01 01 and word(-1) is four 0xff bytes. The braces build the string from a list of characters,
// so zero bytes count and the length is 4 for any value.
std::string word(int32_t value)
{
    // The shifts work on the unsigned bits, so a negative value brings no sign extension into
    // them.
    const auto bits = static_cast<uint32_t>(value);
    return {static_cast<char>(bits >> 24), static_cast<char>(bits >> 16), static_cast<char>(bits >> 8),
            static_cast<char>(bits)};
}

// A length word followed by the bytes themselves: counted("idx") is 00 00 00 03 and then "idx".
// The length comes from size(), so a zero byte inside the data is counted and kept.
std::string counted(const std::string &bytes)
{
    return word(static_cast<int32_t>(bytes.size())) + bytes;
}

// A service on loopback that takes the connection and records every byte it is sent.
class RecordingService {
  public:
    // Port 0 lets the system pick a free port, which port() then reads back, so test runs side by
    // side do not compete for a fixed number.
    RecordingService()
    {
        listener_ = skt_listen("127.0.0.1", 0);
        EXPECT_GE(listener_, 0);
    }
    // Closes what is still open. Descriptor 0 is a valid one, so -1 marks "none" and the test is
    // for >= 0.
    ~RecordingService()
    {
        for (int s : {server_, listener_})
            if (s >= 0)
                close(s);
    }
    // The object owns two descriptors; a copy would close them a second time.
    RecordingService(const RecordingService &) = delete;
    RecordingService &operator=(const RecordingService &) = delete;

    // Valid only while the listener is open, since the number is asked of the socket each time.
    int port() const { return skt_local_port(listener_); }
    // A client connected to the service, its connection accepted.
    ibs_client *connect()
    {
        // The connect can finish before the accept below is called, because the system completes
        // the handshake for a listening socket. That is why one thread can play both sides.
        ibs_client *client = init_ibs_client("127.0.0.1", port());
        // A function that returns a value cannot use ASSERT_NE, so a null client is only recorded
        // here and the tests check it again before using it. The caller owns the client and frees
        // it.
        EXPECT_NE(client, nullptr);
        server_ = skt_accept_with_timeout(listener_, kWait);
        EXPECT_GE(server_, 0);
        return client;
    }
    // For a test that reads from the connection itself; it is -1 before connect() and after
    // close_server().
    int server() const { return server_; }
    // Everything sent until the client closed.
    std::string received()
    {
        // 64 is only the starting room; the recorded streams grow past it.
        d_string *bytes = init_d_string(64);
        // The read is meant to end when the client closes, so a test calls free_ibs_client first;
        // otherwise it would wait out the limit.
        skt_read_fully(bytes, server_, kWait);
        // Built from pointer and length, because the messages are full of zero bytes at which a
        // plain C string would stop.
        std::string text(get_buff_d_string(bytes), last_c_d_string(bytes));
        free_d_string(bytes);
        return text;
    }
    void close_server()
    {
        close(server_);
        // Keeps the destructor from closing the same number again, which by then could belong to
        // another descriptor.
        server_ = -1;
    }

  private:
    int listener_ = -1;
    int server_ = -1;
};

// ---------------------------------------------------------------- the messages
struct MessageCase {
    const char *name;
    // Takes the client as an argument, so the same table serves a live connection and, in
    // EveryCallRefusesANullClient, a null one.
    std::function<int32_t(ibs_client *)> send;
    std::string bytes;   // what the service receives
    // Not the size of the whole message: UpdateIndex puts 4 + 4 + 3 = 11 bytes on the wire for
    // "idx" and gives 3, while a commit, whose only write is its code, gives 4.
    int32_t result;      // the bytes of the last write
};

const std::string kTen = "0123456789";
// The explicit length keeps the zero byte and the 0xff after it; without it the string would end
// at "ab".
const std::string kBinary("ab\0\xff", 4);

// The table order is the order of sending. A row added here is covered by both the byte comparison
// and the null client test.
const std::vector<MessageCase> &message_cases()
{
    // CreateIndex expects two messages, the delete (257) and then the update (256), both with the
    // same name. A null and an empty URI give the same bytes, a zero length with nothing after it.
    // TqxMode sends 0x01020304 because four different bytes show a wrong byte order that a small
    // number might hide.
    static const std::vector<MessageCase> cases = {
        {"CreateIndex", [](ibs_client *c) { return ibs_client_create_index(c, "news"); },
         word(257) + counted("news") + word(256) + counted("news"), 4},
        {"UpdateIndex", [](ibs_client *c) { return ibs_client_update_index(c, "idx"); }, word(256) + counted("idx"), 3},
        {"DeleteIndex", [](ibs_client *c) { return ibs_client_delete_index(c, "old"); }, word(257) + counted("old"), 3},
        {"CommitMinor", [](ibs_client *c) { return ibs_client_commit_minor(c); }, word(258), 4},
        {"CommitMajor", [](ibs_client *c) { return ibs_client_commit_major(c); }, word(259), 4},
        {"DocumentWithoutUri", [](ibs_client *c) { return ibs_client_update_document(c, "", kTen.data(), 10); },
         word(512) + word(0) + counted(kTen), 10},
        {"DocumentWithNullUri", [](ibs_client *c) { return ibs_client_update_document(c, nullptr, "xyz", 3); },
         word(512) + word(0) + counted("xyz"), 3},
        {"BinaryDocument", [](ibs_client *c) { return ibs_client_update_document(c, "u1", kBinary.data(), 4); },
         word(512) + counted("u1") + counted(kBinary), 4},
        {"DeleteDocument", [](ibs_client *c) { return ibs_client_delete_document(c, "http://h/1"); },
         word(513) + counted("http://h/1"), 10},
        {"FieldsConfig", [](ibs_client *c) { return ibs_client_set_fields_config(c, "std:body", 8); },
         word(1024) + counted("std:body"), 8},
        {"Tokenizer", [](ibs_client *c) { return ibs_client_set_tokenizer(c, kBinary.data(), 4); },
         word(1025) + counted(kBinary), 4},
        {"SentenceTokenizer", [](ibs_client *c) { return ibs_client_set_sentence_tokenizer(c, "st", 2); },
         word(1026) + counted("st"), 2},
        {"CharacterNormalizer", [](ibs_client *c) { return ibs_client_set_character_normalizer(c, "cn", 2); },
         word(1032) + counted("cn"), 2},
        {"MaxInfo", [](ibs_client *c) { return ibs_client_set_max_info(c, 7); }, word(1027) + word(7), 4},
        {"ConcordanceLevel", [](ibs_client *c) { return ibs_client_set_ccd_level(c, -1); },
         word(1028) + std::string(4, '\xff'), 4},
        {"TqxMode", [](ibs_client *c) { return ibs_client_set_tqx_mode(c, 0x01020304); },
         word(1029) + std::string("\x01\x02\x03\x04"), 4},
        {"ContextLevel", [](ibs_client *c) { return ibs_client_set_ctx_level(c, 2); }, word(1033) + word(2), 4},
        {"BooleanTermSeparator", [](ibs_client *c) { return ibs_client_set_boolean_term_separator(c, "_"); },
         word(1030) + counted("_"), 1},
        {"IntSorter", [](ibs_client *c) { return ibs_client_set_int_sorter(c, "date"); },
         word(1031) + counted("date"), 4},
    };
    return cases;
}

// One connection carries every message after the greeting, byte for byte.
TEST(IbsClient, SendsTheGreetingAndEachMessageByteForByte)
{
    RecordingService service;
    ibs_client *client = service.connect();
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->active, 1);
    // The greeting is sent while connecting, before the first row, so it leads the expected
    // stream.
    std::string want = word(1);
    for (const MessageCase &c : message_cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.send(client), c.result);
        // Nothing is read during the loop; the small messages wait in the socket buffers until
        // received() collects them as one stream.
        want += c.bytes;
    }
    // Must come before received(), which reads until this close.
    free_ibs_client(client);
    EXPECT_EQ(service.received(), want);
}

// ---------------------------------------------------------------- refused arguments
struct RefusedCase {
    const char *name;
    std::function<int32_t(ibs_client *)> send;
    // Compared to the character, spaces and brackets included, so a reworded check in the client
    // needs the same change here.
    const char *condition;
};

// Each row spoils one argument and keeps a valid client. CreateWithEmptyName must warn once,
// although a create is made of two messages. DocumentTooLongToCount passes 2147483648, one above
// INT32_MAX, with a single character behind the pointer, so the length has to be refused before
// the data is touched.
const std::vector<RefusedCase> &refused_cases()
{
    static const std::vector<RefusedCase> cases = {
        {"NullIndexName", [](ibs_client *c) { return ibs_client_update_index(c, nullptr); }, "(name != NULL) && *name"},
        {"EmptyIndexName", [](ibs_client *c) { return ibs_client_delete_index(c, ""); }, "(name != NULL) && *name"},
        {"CreateWithEmptyName", [](ibs_client *c) { return ibs_client_create_index(c, ""); },
         "(name != NULL) && *name"},
        {"DeleteWithoutUri", [](ibs_client *c) { return ibs_client_delete_document(c, ""); }, "(uri != NULL) && *uri"},
        {"DeleteWithNullUri", [](ibs_client *c) { return ibs_client_delete_document(c, nullptr); },
         "(uri != NULL) && *uri"},
        {"NullDocument", [](ibs_client *c) { return ibs_client_update_document(c, "u", nullptr, 3); },
         "(document != NULL) && document_length"},
        {"EmptyDocument", [](ibs_client *c) { return ibs_client_update_document(c, "u", "x", 0); },
         "(document != NULL) && document_length"},
        {"NullResource", [](ibs_client *c) { return ibs_client_set_tokenizer(c, nullptr, 3); }, "bytes != NULL"},
        {"EmptyResource", [](ibs_client *c) { return ibs_client_set_fields_config(c, "x", 0); }, "length"},
        {"EmptySeparator", [](ibs_client *c) { return ibs_client_set_boolean_term_separator(c, ""); },
         "(separator != NULL) && *separator"},
        {"NullSorter", [](ibs_client *c) { return ibs_client_set_int_sorter(c, nullptr); },
         "(sorter != NULL) && *sorter"},
        {"DocumentTooLongToCount", [](ibs_client *c) { return ibs_client_update_document(c, "u", "x", 0x80000000u); },
         "length <= INT32_MAX"},
    };
    return cases;
}

// A refused argument warns, gives -1 (never a byte count) and leaves the stream untouched.
TEST(IbsClient, RefusedArgumentsWarnGiveMinusOneAndSendNothing)
{
    qv_test::ErrorRecorder errors;
    RecordingService service;
    ibs_client *client = service.connect();
    ASSERT_NE(client, nullptr);
    for (const RefusedCase &c : refused_cases()) {
        SCOPED_TRACE(c.name);
        // Cleared per row, so that the count below is that of one call.
        errors.raised().clear();
        EXPECT_EQ(c.send(client), -1);
        // An assertion that stops, because back() on an empty list is undefined.
        ASSERT_EQ(errors.count(), 1u);
        EXPECT_EQ(errors.raised().back().code, 1u);
        EXPECT_EQ(errors.last(), std::string("Condition failed: ") + c.condition);
    }
    free_ibs_client(client);
    // The greeting alone. A check made too late would show here, for instance a document whose
    // code and URI went out before its length was refused.
    EXPECT_EQ(service.received(), word(1));
}

// The arguments in the message table are all acceptable, so the missing client is the one thing
// left to refuse, and no service is needed.
TEST(IbsClient, EveryCallRefusesANullClient)
{
    qv_test::ErrorRecorder errors;
    for (const MessageCase &c : message_cases()) {
        SCOPED_TRACE(c.name);
        errors.raised().clear();
        EXPECT_EQ(c.send(nullptr), -1);
        EXPECT_EQ(errors.last(), "Condition failed: client != NULL");
    }
    // Without this the last warning of the loop, which has the same text, would satisfy the check
    // on free_ibs_client.
    errors.raised().clear();
    free_ibs_client(nullptr);
    EXPECT_EQ(errors.last(), "Condition failed: client != NULL");
}

TEST(IbsClient, ConnectingChecksHostAndPortAndNeedsAListener)
{
    qv_test::ErrorRecorder errors;
    struct {
        const char *host;
        int32_t port;
        const char *condition;
    } const cases[] = {
        {nullptr, 1, "(host != NULL) && *host"},
        {"", 1, "(host != NULL) && *host"},
        {"127.0.0.1", 0, "port > 0"},
        {"127.0.0.1", -5, "port > 0"},
    };
    for (const auto &c : cases) {
        errors.raised().clear();
        EXPECT_EQ(init_ibs_client(c.host, c.port), nullptr);
        EXPECT_EQ(errors.last(), std::string("Condition failed: ") + c.condition);
    }
    // Opens and closes a listener to get a port number on which nothing listens; the number is
    // read before the close, while the socket still exists.
    const int listener = skt_listen("127.0.0.1", 0);
    const int port = skt_local_port(listener);
    skt_close(listener);
    errors.raised().clear();
    EXPECT_EQ(init_ibs_client("127.0.0.1", port), nullptr);
    // A refused connection gives null without a warning: warnings are kept for bad arguments.
    EXPECT_EQ(errors.count(), 0u);
}

// ---------------------------------------------------------------- broken connections
// The service has closed: the check refuses before writing, and freeing still closes the
// descriptor, which the peer's departure does not.
TEST(IbsClient, AServiceThatHasClosedIsWarnedAboutAndTheDescriptorStillClosed)
{
    qv_test::ErrorRecorder errors;
    RecordingService service;
    ibs_client *client = service.connect();
    ASSERT_NE(client, nullptr);
    char greeting[4];
    ASSERT_EQ(skt_read_buffer_with_timeout(greeting, 4, service.server(), kWait), 4);   // unread bytes would reset
    service.close_server();
    // The end of the stream makes the client's socket readable. Waiting for it ensures that the
    // close has arrived before the client checks its connection.
    ASSERT_EQ(skt_is_ready_to_read(client->connection_to_ibs, kWait), 1);
    EXPECT_EQ(ibs_client_commit_major(client), -1);
    EXPECT_EQ(errors.last(), "Condition failed: skt_is_connected(client->connection_to_ibs)");
    // Saved now, because the client must not be read after it is freed.
    const int descriptor = client->connection_to_ibs;
    free_ibs_client(client);
    // Cleared so that an EBADF left by an earlier call cannot pass for the result of fcntl.
    // Nothing may open a descriptor between the free and this check, as the number could be
    // reused.
    errno = 0;
    EXPECT_EQ(fcntl(descriptor, F_GETFD), -1);
    EXPECT_EQ(errno, EBADF);
}

// A connection that refuses writes: -1, with no warning (the arguments were fine), and a
// create stops after the delete it could not send.
TEST(IbsClient, AWriteThatFailsGivesMinusOne)
{
    qv_test::ErrorRecorder errors;
    RecordingService service;
    ibs_client *client = service.connect();
    ASSERT_NE(client, nullptr);
    // Only the client's sending side is shut, so the connection still passes the client's check
    // and the failure comes from the write itself.
    ASSERT_EQ(shutdown(client->connection_to_ibs, SHUT_WR), 0);
    EXPECT_EQ(ibs_client_update_document(client, "u", "doc", 3), -1);
    EXPECT_EQ(ibs_client_create_index(client, "news"), -1);
    EXPECT_EQ(ibs_client_set_max_info(client, 3), -1);
    EXPECT_EQ(errors.count(), 0u);
    free_ibs_client(client);
    // The shutdown already ended the stream after the greeting, so nothing of the three calls may
    // follow it.
    EXPECT_EQ(service.received(), word(1));
}

// A service that stops reading ends a large upload at the time-out instead of holding the
// caller for ever.
TEST(IbsClient, AServiceThatStopsReadingEndsTheWriteAtTheTimeOut)
{
    RecordingService service;
    ibs_client *client = service.connect();
    ASSERT_NE(client, nullptr);
    // Set after connecting, so it shortens the later writes and not the connection itself.
    client->timeout = 20000;
    // 16777216 bytes, meant to be far more than the socket buffers hold, so that the write has to
    // wait for a reader that never comes.
    const std::string large(16u << 20, 'x');
    EXPECT_EQ(ibs_client_set_tokenizer(client, large.data(), static_cast<uint32_t>(large.size())), -1);
    free_ibs_client(client);
}

}  // namespace
