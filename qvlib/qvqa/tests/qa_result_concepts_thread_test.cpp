// Query threads rank their own concepts over one shared, read-only type tree.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvqa/qa_result_concepts.h"
#include "qvqa/qql.h"
#include "zade/stree.h"

// Each thread owns its result and query; the tree is the only ranking input they share, and it is
// complete before the first thread starts.
TEST(QaResultConceptsThreads, RankOverOneSharedTypeTree)
{
    stree *tree = init_stree();
    ASSERT_NE(tree, nullptr);
    for (const char *path : {"ROOT", "ROOT/PLACE/CITY", "ROOT/PLACE/COUNTRY", "ROOT/PERSON"})
        ASSERT_NE(add_path_stree(tree, path), 100000000u);
    // Sized before the threads start, so no element moves, and each thread writes only its own
    // element, which needs no lock.
    std::vector<std::vector<std::string>> pruned(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < pruned.size(); t++)
        threads.emplace_back([tree, &pruned, t] {
            qa_result_concepts *rc = init_qa_result_concepts();
            qql_query query{};
            query.max_concepts = 1;
            // Each of the 5 values occurs under both types, so CITY and COUNTRY tie at 25 matches
            // and the limit of one type keeps CITY.
            for (uint32_t i = 0; i < 50; i++) {
                const uint32_t value[] = {i % 5, QA_END_OF_IDS};
                add_concept_match_qa_result_concepts(rc, 100 + i % 2, i % 2 == 0 ? "CITY" : "COUNTRY", value, i, t);
            }
            if (sort_qa_result_concepts(rc, tree, &query) == 1 && rc->pruned != nullptr)
                for (uint32_t id = 0; id < rc->pruned->count; id++)
                    pruned[t].emplace_back(get_path_stree(rc->pruned.get(), id));
            rm_qa_result_concepts(rc, 0);
        });
    // All threads must have ended before their paths are read and the tree is freed.
    for (std::thread &th : threads)
        th.join();
    for (const std::vector<std::string> &paths : pruned)
        EXPECT_EQ(paths, (std::vector<std::string>{"ROOT", "ROOT/PLACE", "ROOT/PLACE/CITY"}));
    rm_stree(tree, 0);
}
