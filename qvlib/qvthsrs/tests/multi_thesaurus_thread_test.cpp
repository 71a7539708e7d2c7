// One loaded thesaurus table shared by four threads: each looks entries up by name and by
// language and asks their thesauri; the answers are the single-thread ones.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvtest/qv_test_support.h"
#include "qvthsrs/multi_thesaurus.h"
#include "qvthsrs/tests/multi_thesaurus_support.h"
#include "qvtkzo/lingp_language.h"

using multi_thesaurus_test::answer_of;

namespace {

// Runs one batch of look-ups on two shared tables, one asked by name and one by language, first
// alone and then from four threads at once. The single-thread answers are the reference that each
// thread compares with its own in 100 rounds. Both tables are fully loaded before the threads
// start and released after the last join, so no look-up meets a table being built or freed.
TEST(MultiThesaurusThreads, FourThreadsLookUpOneTable)
{
    qv_test::ScratchDir dir;
    multi_thesaurus_test::thesaurus_file(dir, "en.th", "peace,piece,calm\nwar,conflict\n");
    multi_thesaurus_test::thesaurus_file(dir, "fr.th", "paix,calme\n");
    dir.write("user.txt", "sky:air:heaven\n");
    multi_thesaurus *named = load_config_multi_thesaurus(
        dir.write("named.cfg", "main: en.th, USER=user.txt\nfrench: fr.th\nusers: USER=user.txt\n").c_str());
    multi_thesaurus *listed = load_txt_multi_thesaurus(dir.write("list.txt", "en:en.th,user.txt\nfr:fr.th\n").c_str());
    ASSERT_NE(named, nullptr);
    ASSERT_NE(listed, nullptr);
    const uint32_t en = language_str_to_id("en");
    const uint32_t fr = language_str_to_id("fr");

    const auto round = [&] {
        std::vector<std::string> got;
        for (const char *name : {"main", "french", "users", "absent"})
            for (const char *word : {"peace", "paix", "air", "war", "nothing"})
                got.push_back(answer_of(get_thsrs_from_name_multi_thesaurus(named, name), word));
        for (uint32_t language : {en, fr, 0u, 5u})
            for (const char *word : {"peace", "paix", "sky"})
                got.push_back(answer_of(get_thsrs_multi_thesaurus(listed, language), word));
        return got;
    };
    const std::vector<std::string> want = round();
    EXPECT_EQ(want[0], "2:piece,calm");
    // Index 12 is the third word of the third name, 2 * 5 + 2: "air" in "users". It is not the
    // first word of its line, yet it finds the other two.
    EXPECT_EQ(want[12], "2:sky,heaven");

    // Each thread writes only its own element. A vector<bool> would pack the flags into shared
    // bytes and make these writes a data race.
    std::vector<int> same(4, 1);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < same.size(); t++)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 100; i++)
                if (round() != want)
                    same[t] = 0;
        });
    for (std::thread &thread : threads)
        thread.join();
    for (size_t t = 0; t < same.size(); t++)
        EXPECT_TRUE(same[t]) << "thread " << t;
    rm_multi_thesaurus(named, named->owner);
    rm_multi_thesaurus(listed, listed->owner);
}

}  // namespace
