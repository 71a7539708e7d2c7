// One query-expansion object shared by four threads, each with its own options and engine:
// every thread writes the queries one thread alone writes.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvstd/d_string.h"
#include "qvtcat/nlq/nlq.h"
#include "qvtcat/nlq/nlq_context.h"
#include "qvtcat/nlq/nlq_query.h"
#include "qvtcat/tests/nlq_test_support.h"

namespace {

// The first query must stay first: the test below checks its expansion literally.
const char *const kQueries[] = {"the house and the car", "a red car to nyc", "apple", "nothing here",
                                "Old Red House in NYC", "houses in the big apple"};

// Options, engine and output are made per call, so concurrent callers share only the object. The
// ten rounds reuse one engine and got is emptied before each, so the result is the last round's,
// one string per query in kQueries order.
std::vector<std::string> expansions(const nlq *object)
{
    nlq_context *options = init_nlq_context();
    nlq_engine *engine = init_nlq_engine(object);
    d_string *out = init_d_string(16);
    std::vector<std::string> got;
    for (int round = 0; round < 10; round++) {
        got.clear();
        for (const char *query : kQueries) {
            match_nlq(out, query, object, options, engine);
            got.emplace_back(get_buff_d_string(out));
        }
    }
    free_d_string(out);
    rm_nlq_engine(engine, 0);
    rm_nlq_context(options, 0);
    return got;
}

TEST(NlqThreads, FourEnginesAgreeWithOne)
{
    nlq_test::expander x(nlq_test::noun_package());
    ASSERT_NE(x.engine, nullptr);
    const std::vector<std::string> alone = expansions(x.object);
    // Without this literal, runs that all gave the same wrong strings would pass.
    ASSERT_EQ(alone[0], "(house OR houses) AND (car OR cars)");
    // Sized before any thread starts, so the elements never move and each thread fills its own.
    std::vector<std::vector<std::string>> got(4);
    std::vector<std::thread> threads;
    for (auto &g : got)
        threads.emplace_back([&g, &x] { g = expansions(x.object); });
    // Joined before got is read.
    for (std::thread &t : threads)
        t.join();
    for (const auto &g : got)
        EXPECT_EQ(g, alone);
}

}  // namespace
