// One query normaliser shared by worker threads, each with its own engine and result: every
// worker gets what a single thread gets, and the shared components are only read.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvcl/tests/chmap_fixture.h"
#include "qvqa/query_normalizer/query_normalizer.h"
#include "qvqa/tests/query_normalizer_test_support.h"

namespace {

using query_normalizer_test::elements;
using query_normalizer_test::normalizer;
using query_normalizer_test::worker;

void expect_workers_agree(const normalizer &fx)
{
    const std::vector<std::string> questions = {"What is ACME in New York?", "big apple cities went",
                                                "tell me about zorblax !", "", "blank acme",
                                                "\xC3\x89T\xC3\x89 NEW YORK"};
    std::vector<elements> want;
    {
        worker alone(fx.n);
        for (const std::string &q : questions)
            want.push_back(alone.run(fx.n, q.c_str()));
    }
    constexpr int kThreads = 4;
    std::vector<std::vector<elements>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            worker w(fx.n);
            for (int round = 0; round < 20; ++round)
                for (const std::string &q : questions)
                    got[t].push_back(w.run(fx.n, q.c_str()));
        });
    for (std::thread &t : threads)
        t.join();
    for (int t = 0; t < kThreads; ++t)
        for (size_t i = 0; i < got[t].size(); ++i)
            EXPECT_EQ(got[t][i], want[i % questions.size()]) << t << " " << i;
}

TEST(QueryNormalizerThreads, WorkersShareOneNormaliser)
{
    normalizer fx(true, true);
    expect_workers_agree(fx);
}

// The case folder and its character map are shared too.
class QueryNormalizerFolderThreads : public qv_test::ChmapFixture {};

TEST_F(QueryNormalizerFolderThreads, WorkersShareOneFolder)
{
    ASSERT_NE(full_, nullptr);
    full_->top.count++;   // the test's own use keeps the shared map alive past the folder
    {
        normalizer fx(true, true, full_);
        expect_workers_agree(fx);
    }
    full_->top.count--;
}

}  // namespace
