// Tokenizer files written, read back and closed by several threads at once through the
// tokenizer-file mutex: each thread's file holds what one thread alone writes.
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qvix/index/rux.h"
#include "qvltk/gram_tokenizer.h"
#include "qvltk/qvltk_kinds.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// Sizes the results vector, the latch and the thread loop alike; the latch opens only if exactly
// this many threads arrive.
constexpr int kThreads = 4;
constexpr int kPasses = 10;

// The threads share one tokenizer but write to separate paths, so they meet in the shared object
// and the library calls, not in a file. A thread that fails returns early and leaves its result
// empty; as alone is asserted non-empty, the final comparison reports it.
TEST(RuxTokenizerLockThreads, ConcurrentWritesReadsAndClosesStayWhole)
{
    ASSERT_EQ(register_qvltk_kinds(), 1);
    qv_test::ScratchDir dir;
    tokenizer_o *shared = gram_tokenizer_to_tokenizer_o(init_gram_tokenizer());
    const std::string alone = qv_test::bytes_written_by([&](FILE *file) { EXPECT_EQ(TOK_O_write_rux(shared, file), 1); });
    ASSERT_FALSE(alone.empty());

    std::vector<std::string> results(kThreads);
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&, t] {
            const std::string path = dir.path() + "/tk" + std::to_string(t);
            // Holds the threads until the last one has been created, so that their passes overlap.
            start.arrive_and_wait();
            for (int pass = 0; pass < kPasses; pass++) {
                FILE *out = std::fopen(path.c_str(), "wb");
                // Closing comes before the reopening below, so that buffered bytes have reached
                // the file when it is read.
                if (out == nullptr || TOK_O_write_rux(shared, out) != 1 || p_fclose_rux(out) != 0)
                    return;
                FILE *in = std::fopen(path.c_str(), "rb");
                if (in == nullptr)
                    return;
                tokenizer_o *back = universal_read_tokenizer_o_rux(in);
                p_fclose_rux(in);
                if (back == nullptr)
                    return;
                rm_tokenizer_o(back, 0);
            }
            // Each thread assigns its own element of a vector sized beforehand, so no two threads
            // touch the same string.
            results[t] = qv_test::bytes_of_file(path);
        });
    for (std::thread &thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; t++)
        EXPECT_TRUE(results[t] == alone) << "thread " << t;
    rm_tokenizer_o(shared, 0);
}

}  // namespace
