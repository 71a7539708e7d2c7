// String transduction keeps one scratch engine per thread: several threads transducing
// through one shared transducer at once each get their own outputs.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvfs/tests/qvfs_test_support.h"
#include "qvfs/repr/tr_l143.h"
#include "qvfs/algo/tr_l143_strings.h"
#include "qvstd/d_string.h"

namespace {

TEST(TrL143StringThreads, EachThreadTransducesWithItsOwnEngine)
{
    // a -> x | y, b -> z, ab -> xz | yz.
    tr_l143 *tr = init_tr_l143(4);
    for (int i = 0; i < 3; i++)
        add_state_tr_l143(tr);
    add_tr_trl143_ordered(tr, 0, 'a', 'x', 1);
    add_tr_trl143_ordered(tr, 0, 'a', 'y', 1);
    add_tr_trl143_ordered(tr, 0, 'b', 'z', 2);
    add_tr_trl143_ordered(tr, 1, 'b', 'z', 2);
    set_type_tr_l143(tr, 1, 5);
    set_type_tr_l143(tr, 2, 5);

    const char *inputs[] = {"a", "b", "ab", "ba"};
    const char *wanted[] = {"x\ny\n", "z\n", "xz\nyz\n", ""};
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < wrong.size(); t++)
        threads.emplace_back([&, t] {
            d_string *ds = init_d_string(8);
            for (int round = 0; round < 300; round++) {
                const size_t k = (t + static_cast<size_t>(round)) % 4;
                transduce_string_tr_l143(ds, tr, 0, inputs[k], 1);
                if (std::string(get_buff_d_string(ds)) != wanted[k])
                    wrong[t]++;
            }
            transduce_string_tr_l143(ds, tr, 0, nullptr, 2);   // this thread's engine goes
            free_d_string(ds);
        });
    for (std::thread &th : threads)
        th.join();
    for (int w : wrong)
        EXPECT_EQ(w, 0);
    free_tr_l143(tr);
}

}  // namespace
