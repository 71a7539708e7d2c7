// A core shared by threads: its tables and automata read alike from every thread, and uses
// given back together drop one each, the last holder freeing it.
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qvfs/algo/gene_map.h"
#include "qvfs/repr/at_dir_13.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_thread_test_support.h"
#include "zedaziz/speller/speller_core.h"
#include "zedaziz/tests/speller_test_support.h"

namespace {

TEST(SpellerCoreThreadTest, ASharedCoreAnswersEveryThreadAlike)
{
    speller_core *core = speller_test::make_tiny_core(true);
    ASSERT_NE(core, nullptr);
    qv_test::expect_same_answer_in_threads([core] {
        std::string answer;
        d_string *code = init_d_string(16);
        d_string *scratch = init_d_string(16);
        for (const char *w : speller_test::tiny_words()) {
            answer += std::to_string(core->first_trans[static_cast<unsigned char>(w[0])]) + " ";
            answer += isin_at_dir_13(w, core->fcheck) != QV_NONE ? "+" : "-";
            if (apply_to_string_gene_map_fso(code, w, core->gene_map, 1, scratch) == 1)
                answer += get_buff_d_string(code);
            answer += "\n";
        }
        free_d_string(code);
        free_d_string(scratch);
        return answer;
    });
    rm_speller_core(core, 0);
}

TEST(SpellerCoreThreadTest, UsesGivenBackTogetherDropOneEach)
{
    constexpr int kThreads = 4;
    speller_core *core = speller_test::make_tiny_core(false);
    ASSERT_NE(core, nullptr);
    core->count = kThreads + 1;   // one use per thread and the test's own
    std::latch start(kThreads);
    std::vector<std::thread> running;
    for (int i = 0; i < kThreads; i++)
        running.emplace_back([&] {
            start.arrive_and_wait();
            rm_speller_core(core, core->owner);
        });
    for (std::thread &t : running)
        t.join();
    EXPECT_EQ(core->count, 1u);
    rm_speller_core(core, 0);   // the last use frees it
}

}   // namespace
