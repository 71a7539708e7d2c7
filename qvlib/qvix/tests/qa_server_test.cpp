// What the QA server's log shows of a request line, and how its workers accept when
// descriptors run short.
#include "qvix/client/qa_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include <sys/resource.h>

#include "qvskt/skt.h"
#include "qvskt/tests/skt_test_support.h"
#include "qvstd/d_string.h"

namespace {

std::string redacted(const char *line, const char *names)
{
    d_string *out = init_d_string(64);
    redact_line_qa_server(line, names, out);
    std::string text(get_buff_d_string(out), last_c_d_string(out));
    free_d_string(out);
    return text;
}

TEST(QaServerLog, SecretValuesAreHidden)
{
    const char head[] = "QASEARCH FROM_A=0 TO_A=9 FROM_D=0 TO_D=2 FIELDS=\"tqx_body\" QUERY=";
    const struct {
        const char *tail;
        const char *names;
        const char *expected;
    } cases[] = {
        {"{q} key=\"s3\" a=\"b\" ENDRQ", "key", "{q} key=\"***\" a=\"b\" ENDRQ"},
        // escaped quotes and backslashes stay inside the value
        {"{q} key=\"x\\\"y\\\\\" a=\"b\" ENDRQ", "a, key", "{q} key=\"***\" a=\"***\" ENDRQ"},
        // whole names only ("akey" stays), a brace inside a value does not hide the name
        {"{q} akey=\"v\" key=\"a}b\" ENDRQ", "key", "{q} akey=\"v\" key=\"***\" ENDRQ"},
        // every occurrence, and a value cut off by the line's end
        {"{q} key=\"1\" key=\"2", "key", "{q} key=\"***\" key=\"***"},
        {"{q} key=\"1\" ENDRQ", "", "{q} key=\"1\" ENDRQ"},
        {"{q} key=\"1\" ENDRQ", ",,", "{q} key=\"1\" ENDRQ"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(std::string(head) + c.expected, redacted((std::string(head) + c.tail).c_str(), c.names)) << c.tail;
    EXPECT_EQ("no brace key=\"***\"", redacted("no brace key=\"v\"", "key"));
    EXPECT_EQ("", redacted(nullptr, "key"));
}

// Out of descriptors, the workers cannot take the waiting client: they rest between tries
// (counted here instead of slept) and serve it once a descriptor is free. Workers that spin
// never reach the count, and the child is killed at its deadline.
TEST(QaServerAccept, WorkersRestWhileDescriptorsRunShortThenServe)
{
    const int result = skt_test::run_in_child(
        [] {
            qa_server *server = init_qa_server();
            if (server == nullptr)
                return 10;
            struct Rests {
                std::atomic<int> count{0};
                rlimit saved{};
            } rests;
            server->accept_rest.context = &rests;
            server->accept_rest.rest = [](void *context, uint32_t) {
                auto *r = static_cast<Rests *>(context);
                if (++r->count == 3)
                    setrlimit(RLIMIT_NOFILE, &r->saved);
            };
            set_port_qa_server(server, 0);
            add_thread_qa_server(server);
            add_thread_qa_server(server);
            if (start_qa_server(server) != 0)
                return 11;
            rests.saved = skt_test::exhaust_descriptors(1);   // the client's socket, and no more
            const int client = skt_open_with_timeout("127.0.0.1", get_port_qa_server(server), 5000000);
            const char request[] = "QASEARCH FROM_A=0 TO_A=1 FROM_D=0 TO_D=2 FIELDS=\"tqx_body\" QUERY={who} ENDRQ\n";
            d_string *reply = init_d_string(64);
            if (client >= 0 && skt_write(client, request) == 1)
                skt_read_fully(reply, client, 10000000);
            const std::string got(get_buff_d_string(reply), last_c_d_string(reply));
            free_d_string(reply);
            if (client >= 0)
                skt_close(client);
            stop_qa_server(server);
            wait_until_finished_qa_server(server);
            free_qa_server(server);
            return got == "NB_ANSWERS 0 0\n" && rests.count.load() >= 3 ? 0 : 12;
        },
        20000);
    EXPECT_EQ(result, 0);
}

}  // namespace
