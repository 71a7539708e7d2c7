// Threads proposing sub-categories with one shared generator agree with one thread: each
// call makes its own match records and only reads the generator.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "mcatobj_subcat_fixture.h"

namespace {

using namespace mcatobj_subcat_test;

// One call to run gives the single-threaded answer, then four threads repeat the same calls on the
// same v.g and list file. Name, count, key and value tables belong to each run, so the generator
// is the one object the threads have in common. The rows are compared after the joins.
TEST(McatobjSubcatThread, SharedGeneratorAgreesWithOneThread)
{
    Voting v({1.0f, 0.5f, 0.25f, 0.75f});
    v.g->known_items = known_items_of({{"alpha", "c2\tc3"}});
    const std::string a = v.doc("a", "w0 w1"), b = v.doc("b", "w3 w2 w1"), c = v.doc("c", "w2");
    const std::string list = v.dir.write("items.list", "one*:" + a + "*" + b + "\n"
                                                       "x/alpha*\n"
                                                       "two*:" + c + "*" + b + "*" + a + "\n");
    auto run = [&](std::vector<Item> *out) {
        d_strings *names = init_d_strings(4), *keys = init_d_strings(4), *values = init_d_strings(4);
        dl_tab *counts = init_dl_tab(4);
        // Repeating the call makes the threads likelier to overlap; out is cleared each round, so
        // the last round's rows are what gets compared.
        for (int round = 0; round < 20; round++) {
            const int32_t n = expand_categories_mcatobj(list.c_str(), names, counts, keys, values, nullptr, v.g);
            out->clear();
            for (int32_t i = 0; i < n; i++) {
                const auto u = static_cast<uint32_t>(i);
                out->push_back({at(names, u), get_at_dl_tab(counts, u), at(keys, u), at(values, u), ""});
            }
        }
        for (d_strings *s : {names, keys, values})
            rm_d_strings(s, 0);
        free_dl_tab(counts);
    };
    std::vector<Item> alone;
    run(&alone);
    // Stops before alone[1] is indexed and before a thread exists.
    ASSERT_EQ(alone.size(), 3u);
    EXPECT_EQ(alone[1], (Item{"x/alpha", 2, "c2$c3$", "v2$v3$", ""}));
    // Sized before the threads start, so the pointers handed to them stay valid.
    std::vector<std::vector<Item>> seen(4);
    std::vector<std::thread> threads;
    for (auto &s : seen)
        threads.emplace_back(run, &s);
    for (auto &t : threads)
        t.join();
    for (const auto &s : seen)
        EXPECT_EQ(s, alone);
}

}  // namespace
