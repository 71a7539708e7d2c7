// Two tag-map builds at once from the same mapping file: each works in a private directory of
// its own, so neither sees the other's working file.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "qvfs/algo/at_l13_dict.h"
#include "qvtag/hntagger/tag_map.h"
#include "qvtest/qv_test_support.h"

namespace {

TEST(TagMapInThreads, TwoBuildsAtOnceNeverMeet)
{
    set_no_dicnum_trace(1);
    qv_test::ScratchDir inputs;
    const std::string mapping = inputs.write("same.txt", "a,A\nab,B\n");
    const std::string codes[2] = {inputs.write("c1.txt", "A,10001\nB,7\n"), inputs.write("c2.txt", "A,10002\nB,8\n")};
    tag_map *maps[2] = {nullptr, nullptr};
    std::thread builders[2];
    for (int i = 0; i < 2; i++)
        builders[i] = std::thread([&, i] {
            for (int round = 0; round < 5; round++) {
                rm_tag_map(maps[i], 0);
                maps[i] = build_tag_map(mapping.c_str(), codes[i].c_str());
            }
        });
    for (std::thread &b : builders)
        b.join();
    for (int i = 0; i < 2; i++) {
        ASSERT_NE(maps[i], nullptr);
        int32_t code = 0;
        EXPECT_EQ(map_tag(&code, "a", maps[i]), i + 1);
        EXPECT_EQ(code, 10001 + i);
        EXPECT_EQ(map_tag(&code, "abc", maps[i]), 2);
        EXPECT_EQ(code, 7 + i);
        rm_tag_map(maps[i], 0);
    }
}

}   // namespace
