// One thesaurus shared by four threads: each takes a use, looks words up from every store
// and gives its use back; the answers are the single-thread ones and the last holder frees.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvstd/shared_uses.h"
#include "qvthsrs/tests/thesaurus_test_support.h"
#include "qvthsrs/thesaurus.h"

using thesaurus_test::answer;

namespace {

TEST(ThesaurusThreads, FourThreadsShareOneThesaurus)
{
    case_semantic *cs = thesaurus_test::lowering_case_semantic();
    ASSERT_NE(cs, nullptr);
    thesaurus *th = build_thesaurus(
        thesaurus_test::plain_itext({{"sea", "sea|ocean,main,deep;"}, {"war", "war|conflict,fight;"}}), 0, '|', 0, ';',
        64, cs);
    ASSERT_NE(th, nullptr);
    th->count = 1;   // this test's own use
    add_word_user_thesaurus(th, "peace,piece,calm");
    add_word_user_thesaurus(th, "sky:air:heaven");
    add_word_remove_list_thesaurus(th, "fight");
    const std::vector<const char *> words = {"PEACE", "sky", "AIR", "sea", "war", "absent", ""};
    std::vector<std::string> want;
    for (const char *word : words)
        want.push_back(answer(word, th));
    EXPECT_EQ(want[4], "1:conflict");

    std::vector<std::vector<std::string>> got(4);
    std::vector<std::thread> threads;
    for (auto &mine : got) {
        take_shared_use(th->count);
        threads.emplace_back([&, out = &mine] {
            for (int round = 0; round < 200; round++)
                for (const char *word : words)
                    out->push_back(answer(word, th));
            rm_thesaurus(th);
        });
    }
    for (std::thread &t : threads)
        t.join();
    for (const auto &mine : got)
        for (size_t i = 0; i < mine.size(); i++)
            ASSERT_EQ(mine[i], want[i % words.size()]);
    EXPECT_EQ(shared_uses(th->count), 1u);
    rm_thesaurus(th);
}

}  // namespace
