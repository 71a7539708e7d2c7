/*
 * Checks that one Huffman table and one set list can be read by several threads at once. Both are
 * filled before the threads start and freed after the comparison, so the threads only read them;
 * the output buffers are local to the callback. The answer contains the coded bytes as well as the
 * two verdicts, so a thread whose coding differs is noticed even if it decodes correctly.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qvidx/qv_index/fast_sets.h"
#include "qvidx/qv_index/hufftab.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_thread_test_support.h"

// One table (and one set list) shared by threads that each bring their own buffers.
TEST(HufftabThreadTest, ASharedTableCodesAndDecodesAlikeInEveryThread)
{
    std::vector<int32_t> values;
    // 7919 is 1 modulo 37, so the first term equals i % 37: 6 gives 6, and 5 gives 5 - 1000 =
    // -995. That makes 74 distinct symbols, 37 of them negative.
    for (int32_t i = 0; i < 2000; i++)
        values.push_back((i * 7919) % 37 - (i % 5 == 0 ? 1000 : 0));
    hufftab *table = init_hufftab(16);
    ASSERT_EQ(build_values_hufftab(table, values.data(), values.size()), 1);
    uint32_t docs[] = {5, 5, 9};
    uint32_t set_ids[] = {1, 3, 1};
    int32_t flags[] = {1, 1, 1};
    fast_sets *sets = init_fast_sets();
    ASSERT_EQ(merge_fast_sets(sets, nullptr, docs, set_ids, flags, 3), 1);
    qv_test::expect_same_answer_in_threads([&] {
        d_string *bytes = init_d_string(16);
        const uint32_t length = compress_long_buff_hufftab(bytes, values.data(), values.size(), table);
        std::vector<int32_t> back(values.size());
        const uint32_t n = decompress_long_buff_hufftab(back.data(), back.size(),
                                                        reinterpret_cast<const unsigned char *>(bytes->buff), length,
                                                        table);
        std::string answer(bytes->buff, length);
        free_d_string(bytes);
        const uint32_t three = 3;
        answer += n == values.size() && back == values ? "same" : "differs";
        const bool filtered =
            is_doc_in_fast_sets(5, 1, &three, sets) == 1 && is_doc_in_fast_sets(9, 1, &three, sets) == 0;
        answer += filtered ? "1" : "0";
        return answer;
    });
    free_fast_sets(sets);
    rm_hufftab(table);
}
