// What the QA server's log shows of a request line.
#include "qvix/client/qa_server.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
