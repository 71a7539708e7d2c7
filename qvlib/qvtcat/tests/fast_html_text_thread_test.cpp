// HTML to text from several threads at once, the first call of the process among them: the
// tag tables are built on first use and must be built once for all.
#include "qvtcat/html_text/fast_html_text.h"

#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "qvstd/d_string.h"
#include "qvtest/qv_thread_test_support.h"

namespace {

std::string convert()
{
    d_string *out = init_d_string(8);
    new_fast_html_to_text_ex(out, "<td>caf&eacute;</td><p class=x>one<br>two<i>three</i>&#x1F600;", 0, nullptr, 0,
                             nullptr, 0, 1, 1);
    std::string text(out->buff, out->length);
    free_d_string(out);
    return text;
}

TEST(FastHtmlTextThreads, FirstCallsRaceAndAgree)
{
    constexpr int kThreads = 4;
    std::vector<std::string> seen(kThreads);
    std::latch start(kThreads);
    std::vector<std::thread> running;
    for (int i = 0; i < kThreads; i++)
        running.emplace_back([&, i] {
            start.arrive_and_wait();
            seen[static_cast<size_t>(i)] = convert();
        });
    for (std::thread &thread : running)
        thread.join();
    for (const std::string &s : seen)
        EXPECT_EQ(s, ".\ncaf\xC3\xA9.\n\none.\ntwo three \xF0\x9F\x98\x80");
    qv_test::expect_same_answer_in_threads(convert);
}

}  // namespace
