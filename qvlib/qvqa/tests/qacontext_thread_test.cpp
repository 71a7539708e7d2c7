// One loaded QA context searched by several threads at once, each with its own passage
// query, result and scratch: every thread gets the answers one thread alone gets.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "qvfs/algo/qvfs_kinds.h"
#include "qvqa/hquery.h"
#include "qvqa/hquery_match.h"
#include "qvqa/qa_result.h"
#include "qvqa/qacontext/qacontext.h"
#include "qvstd/file_cookies.h"
#include "qvstd/qv_diag.h"
#include "qvtest/qv_test_support.h"

namespace {

// Builds a QA context from four short passages, saves it, loads it back and searches the loaded
// copy, first on one thread and then on four. The single-thread weights are the reference that
// each worker's last result must equal. Workers share the context but have their own query, engine
// and result slot, and the context is removed only after the threads are joined and the queries
// are gone.
constexpr const char *kQuery =
    "PLUS_TERMS: capital\nPAT: (<paris/0/1>|<rome/0/1>) <is/1/0> <the/0/0> <capital/1/0> <of/0/0> <france/1/0>\nENDQ\n";

// The entries of ranked index into weights, so the copy comes out in rank order. It has to be made
// before the result is removed.
std::vector<int64_t> ranked_weights(const qacontext *qc, const hquery *q, hquery_match_engine *e)
{
    qa_result *r = init_qa_result();
    EXPECT_EQ(match_hquery_qacontext(r, q, qc, e), 1);
    std::vector<int64_t> weights;
    for (uint32_t c : r->ranked)
        weights.push_back(r->weights[c]);
    rm_qa_result(r);
    return weights;
}

TEST(QacontextThreads, LoadedContextIsSearchedByManyThreads)
{
    ASSERT_EQ(register_qvfs_kinds(), 1);
    const qv_diag_sink previous = get_qv_diag_sink();
    set_qv_diag_sink([](uint32_t, const char *, size_t) {});
    qv_test::ScratchDir dir;
    const std::string path = dir.at("c.qacontext");
    {
        FILE *in = qv_test::stream_of(std::string("paris/is/the/capital/of/france\nrome/is/the/capital/of/france\n"
                                                  "paris/is/the/capital/of/france\nberlin/is/the/capital/of/germany\n"));
        qacontext *built = build_qacontext(in, nullptr, nullptr);
        p_fclose(in);
        ASSERT_NE(built, nullptr);
        ASSERT_EQ(save_qacontext(path.c_str(), built), 1);
        rm_qacontext(built, 0);
    }
    qacontext *qc = load_qacontext(path.c_str());
    ASSERT_NE(qc, nullptr);
    // Queries are made before the threads start: making one takes a use of the alphabet.
    constexpr int kThreads = 4;
    std::vector<hquery *> queries;
    for (int k = 0; k < kThreads; ++k) {
        queries.push_back(get_hquery_qacontext(qc));
        ASSERT_EQ(preprocess_hquery(queries.back(), kQuery), 1);
    }
    const std::vector<int64_t> alone = ranked_weights(qc, queries[0], nullptr);
    // The paris line was given twice and the rome line once, and the first weight is exactly
    // double the second: 2 x 2994 = 5988.
    ASSERT_EQ(alone, (std::vector<int64_t>{5988, 2994}));
    std::vector<std::vector<int64_t>> got(kThreads);
    std::vector<std::thread> threads;
    // k is captured by value because the loop changes it while workers run. The outer vector
    // already has its full size, so no worker's slot can move.
    for (int k = 0; k < kThreads; ++k)
        threads.emplace_back([&, k] {
            hquery_match_engine *e = init_hquery_match_engine();
            // One engine serves all twenty rounds, so scratch left over from a search must not
            // alter the next.
            for (int round = 0; round < 20; ++round)
                got[k] = ranked_weights(qc, queries[k], e);
            rm_hquery_match_engine(e);
        });
    for (std::thread &t : threads)
        t.join();
    for (int k = 0; k < kThreads; ++k)
        EXPECT_EQ(got[k], alone) << k;
    for (hquery *q : queries)
        rm_hquery(q, 0);
    rm_qacontext(qc, 0);
    set_qv_diag_sink(previous);
}

}  // namespace
