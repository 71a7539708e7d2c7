// Concept match counts per value and per type, type counts aggregated over a type tree, and
// the ranking of values and types.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "qvqa/qa_result_concepts.h"

namespace {

// Takes the value by copy, because the end mark the call expects is appended to it. A failing
// ASSERT leaves only this helper, so the calling test would go on.
void add(qa_result_concepts *c, uint32_t type, std::vector<uint32_t> value, const char *name = "t")
{
    value.push_back(QA_END_OF_IDS);
    ASSERT_EQ(add_concept_match_qa_result_concepts(c, type, name, value.data(), 0, 0), 1);
}

TEST(QaResultConcepts, CountsPerValueAndPerType)
{
    qa_result_concepts concepts;
    add(&concepts, 100, {1, 2});   // one value under two types counts for both
    add(&concepts, 200, {1, 2});
    add(&concepts, 100, {3});
    add(&concepts, 100, {1, 2});
    qa_concept_counts counts;
    // Matches are counted, not distinct values: type 100 gets 3 from {1, 2} twice and {3} once,
    // and {1, 2} gets 3 over both types.
    ASSERT_EQ(count_qa_result_concepts(&concepts, &counts), 1);
    EXPECT_EQ(counts.per_value, (std::map<std::vector<uint32_t>, uint32_t>{{{1, 2}, 3}, {{3}, 1}}));
    EXPECT_EQ(counts.per_type, (std::map<uint32_t, uint32_t>{{100, 3}, {200, 1}}));
}

TEST(QaResultConcepts, ParentAggregatesTheSumOverItsChildren)
{
    // 1 is the root; 2 and 3 its children; 4 a child of 3.
    const std::map<uint32_t, uint32_t> parent{{2, 1}, {3, 1}, {4, 3}};
    // Node 3 gets its own 1 plus 2 from node 4, and the root, with no count of its own, gets 5 + 3
    // = 8.
    const std::map<uint32_t, uint32_t> direct{{2, 5}, {3, 1}, {4, 2}};
    std::map<uint32_t, uint64_t> aggregated;
    ASSERT_EQ(aggregate_counts_qa_result_concepts(direct, parent, &aggregated), 1);
    EXPECT_EQ(aggregated, (std::map<uint32_t, uint64_t>{{1, 8}, {2, 5}, {3, 3}, {4, 2}}));

    // Each node of a cycle receives the count once and the walk ends. The map is reused, and the
    // entries of the first call must be gone.
    const std::map<uint32_t, uint32_t> cycle{{1, 2}, {2, 1}};
    ASSERT_EQ(aggregate_counts_qa_result_concepts({{1, 4}}, cycle, &aggregated), 1);
    EXPECT_EQ(aggregated, (std::map<uint32_t, uint64_t>{{1, 4}, {2, 4}}));
}

TEST(QaResultConcepts, RankingKeepsTheMostFrequentValuesAndTheirTypes)
{
    qa_result_concepts concepts;
    add(&concepts, 100, {3}, "person_");
    add(&concepts, 200, {1, 2}, "city");
    add(&concepts, 100, {1, 2}, "person_");
    add(&concepts, 300, {5}, "river");
    add(&concepts, 300, {5}, "river");
    add(&concepts, 100, {4}, "person_");
    qa_concept_ranking r;
    // Here type_counts holds distinct top values per type: {5} matched twice under 300 but counts
    // 1.
    ASSERT_EQ(rank_qa_result_concepts(&concepts, 0, 0, &r), 1);   // defaults: every value fits
    EXPECT_EQ(r.top_values, (std::vector<std::vector<uint32_t>>{{1, 2}, {5}, {3}, {4}}));
    EXPECT_EQ(r.top_counts, (std::vector<uint32_t>{2, 2, 1, 1}));
    EXPECT_EQ(r.type_counts, (std::map<uint32_t, uint32_t>{{100, 3}, {200, 1}, {300, 1}}));
    EXPECT_EQ(r.type_names.at(100), "person");
    EXPECT_EQ(r.selected_types, (std::vector<uint32_t>{100, 200, 300}));

    // With two values kept, each type has one top value; of these equal types 100 is selected.
    ASSERT_EQ(rank_qa_result_concepts(&concepts, 2, 1, &r), 1);
    EXPECT_EQ(r.top_values, (std::vector<std::vector<uint32_t>>{{1, 2}, {5}}));
    EXPECT_EQ(r.type_counts, (std::map<uint32_t, uint32_t>{{100, 1}, {200, 1}, {300, 1}}));
    EXPECT_EQ(r.selected_types, (std::vector<uint32_t>{100}));
}

}  // namespace
