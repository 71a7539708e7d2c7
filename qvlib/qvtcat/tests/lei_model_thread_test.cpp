// Fact engines built per request from one shared base engine on several threads: the base's
// concept extractor gains and loses its uses without a race, and is whole afterwards.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "qvtcat/concepts/concepts.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtcat/lei/lei_model.h"
#include "qvtcat/tests/concepts_test_support.h"
#include "qvtcat/tests/lei_d_test_support.h"
#include "qvtcat/tests/lei_model_test_support.h"

namespace {

class LeiModelThreads : public lei_test::registered_kinds {};

TEST_F(LeiModelThreads, EnginesBuiltFromOneBaseShareItsExtractor)
{
    lei *base = init_lei();
    base->concepts = concepts_test::make_word_extractor({{"CITY", "paris"}});
    base->concepts->ref_count = 1;
    lei_model_test::fso_holder model{
        lei_model_test::make_model(3, {{0, "PERSON", "person-0", 1}, {1, "$DEST", "city-1", 2}}, {2})};
    std::vector<std::thread> threads;
    std::vector<int> built(4, 0);
    for (int t = 0; t < 4; t++)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; round++) {
                lei *target = init_lei();
                built[t] += build_from_model_lei(target, model.f, "$DEST=new/york", "go(person,city)", base);
                rm_lei(target, 0);
            }
        });
    for (std::thread &t : threads)
        t.join();
    for (int n : built)
        EXPECT_EQ(n, 20);
    EXPECT_EQ(base->concepts->ref_count, 1u);
    rm_lei(base, 0);
}

}  // namespace
