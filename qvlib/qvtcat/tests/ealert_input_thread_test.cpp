// One alert set read from its record and shared by four threads, each routing documents and
// looking users and rules up with its own input, engine and result.
#include <algorithm>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ealert_input_fixture.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtcat/alerts/ealert.h"
#include "qvtest/qv_test_support.h"

namespace {

struct Document {
    std::string text;
    const char *format;
};

const std::vector<Document> kDocuments = {
    {"<doc><text>a pear and a kiwi</text></doc>", "xml"},
    {"plum & pear", "txt"},
    {"<html><body><b>apple</b></body></html>", "html"},
    {"<pqd_text>kiwi</pqd_text>", "pqd_html"},
};

// What one thread sees: each document's rows, then each user's address and rule list.
std::vector<std::string> outcome(ealert_test::Router &router, const ealert *set)
{
    std::vector<std::string> seen;
    for (const Document &d : kDocuments) {
        std::vector<std::string> ids = router.route(set, d.text, d.format);
        std::sort(ids.begin(), ids.end());
        std::string line;
        for (const std::string &id : ids)
            line += id + " ";
        seen.push_back(line);
    }
    d_string *email = init_d_string(16);
    dl_tab *rules = init_dl_tab(4);
    for (uint32_t user = 0; user < 3; user++) {
        std::string line = get_user_data_ealert(nullptr, email, nullptr, nullptr, user, set, nullptr) == 1
                               ? get_buff_d_string(email)
                               : "-";
        const uint32_t n = get_rules_for_user_ealert(rules, user, set);
        for (uint32_t i = 0; i < n; i++)
            line += " " + std::to_string(get_at_dl_tab(rules, i));
        seen.push_back(line);
    }
    free_dl_tab(rules);
    free_d_string(email);
    return seen;
}

TEST(EalertInputThread, ThreadsRouteThroughOneLoadedSet)
{
    ealert_test::Routing built;
    const std::string bytes = qv_test::bytes_written_by([&](FILE *f) { EXPECT_EQ(write_ealert(f, built.set), 1); });
    FILE *in = qv_test::stream_of(bytes);
    ealert *set = read_ealert(in);
    fclose(in);
    ASSERT_NE(set, nullptr);
    const std::vector<std::string> want = outcome(built, set);
    ASSERT_EQ(want[0], "0 3 ");

    constexpr int kThreads = 4;
    std::vector<std::vector<std::string>> got(kThreads);
    // Engines are made before the threads start: the parsers' shared repository is built by
    // the first one.
    std::vector<std::unique_ptr<ealert_test::Router>> routers;
    for (int t = 0; t < kThreads; t++)
        routers.push_back(std::make_unique<ealert_test::Router>());
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int round = 0; round < 5; round++)
                got[t] = outcome(*routers[t], set);
        });
    for (std::thread &thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; t++)
        EXPECT_EQ(got[t], want) << "thread " << t;
    rm_ealert(set, 0);
}

}  // namespace
