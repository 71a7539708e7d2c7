// One query speller mapped from its image and shared by two threads, each with its own
// context, engine and result: what each thread finds is what the loaded speller finds.
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qvtest/qv_test_support.h"
#include "zedaziz/query_speller/query_speller.h"
#include "zedaziz/query_speller/query_speller_image.h"
#include "zedaziz/tests/query_speller_image_support.h"
#include "zedaziz/tests/speller_kinds_support.h"

namespace {

TEST(QuerySpellerImageThreads, TwoThreadsSpellOnOneMappedSpeller)
{
    register_speller_test_kinds();
    qv_test::ScratchDir dir;
    query_speller *loaded = qs_image_test::english_query_speller(dir, true);
    ASSERT_NE(loaded, nullptr);
    const std::vector<std::string> want = qs_image_test::answers(loaded, 2);
    const std::string path = dir.at("en.sqs");
    ASSERT_EQ(create_mmapfile_query_speller(loaded, path.c_str(), nullptr), 1);
    rm_query_speller(loaded, 0);

    query_speller *mapped = get_mmap_query_speller(path.c_str());
    ASSERT_NE(mapped, nullptr);
    std::vector<std::vector<std::string>> seen(2);
    std::vector<std::thread> workers;
    for (size_t t = 0; t < seen.size(); t++)
        workers.emplace_back([&, t] { seen[t] = qs_image_test::answers(mapped, 2); });
    for (std::thread &w : workers)
        w.join();
    for (const std::vector<std::string> &got : seen)
        EXPECT_EQ(got, want);
    free_mmap_query_speller(mapped);
}

}  // namespace
