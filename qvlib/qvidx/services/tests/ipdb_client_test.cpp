// GET_EVE replies taken apart line by line: well-formed replies, and the malformed or
// overlong ones a client must refuse instead of taking half an event.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvidx/services/event_db/ipdb_client.h"
#include "qvtest/qv_test_support.h"

namespace {

// The reader's last result over the reply's lines, and the events it gave.
std::pair<int, std::vector<std::string>> read_reply(const std::string &reply, uint64_t max_bytes = 1 << 20) {
    std::vector<std::string> events;
    ipdb_events_reader r;
    init_ipdb_events_reader(&r, &events, max_bytes);
    int result = 1;
    size_t pos = 0;
    while (result == 1 && pos < reply.size()) {
        size_t end = reply.find('\n', pos);
        if (end == std::string::npos) end = reply.size();
        result = feed_line_ipdb_events_reader(&r, reply.data() + pos, end - pos);
        pos = end + 1;
    }
    return {result, events};
}

TEST(IpdbClient, EventsReplyReader) {
    qv_test::ErrorRecorder errors;
    auto ok = read_reply("IPDB_EVENTS_START\nIPDB_START\nDB_CMD=DEL_DOC\nDB_DOC_URL=u\nIPDB_END\n"
                         "IPDB_START\nIPDB_END\nIPDB_EVENTS_END\n");
    EXPECT_EQ(0, ok.first);
    EXPECT_EQ((std::vector<std::string>{"DB_CMD=DEL_DOC\nDB_DOC_URL=u\n", ""}), ok.second);
    EXPECT_EQ(0, read_reply("IPDB_EVENTS_START\nIPDB_EVENTS_END\n").first);

    const struct {
        const char *reply, *error;
    } bad[] = {
        {"IPDB_ERROR unknown document u\n", "event database reply: IPDB_ERROR unknown document u"},
        {"12\n", "event database reply: no IPDB_EVENTS_START"},
        {"IPDB_EVENTS_START\nstray\n", "event database reply: text outside an event"},
        {"IPDB_EVENTS_START\nIPDB_START\nx\nIPDB_EVENTS_END\n", "event database reply: an event without IPDB_END"},
        {"IPDB_EVENTS_START\nIPDB_START\nx\nIPDB_START\n", "event database reply: an event without IPDB_END"},
    };
    for (const auto &b : bad) {
        EXPECT_EQ(-1, read_reply(b.reply).first) << b.reply;
        EXPECT_TRUE(errors.any_starts_with(b.error)) << b.reply;
    }
    EXPECT_EQ(1, read_reply("IPDB_EVENTS_START\nIPDB_START\nx\n").first);   // cut short: more expected
    EXPECT_EQ(-1, read_reply("IPDB_EVENTS_START\nIPDB_START\n" + std::string(100, 'x') + "\n", 64).first);
}

}  // namespace
