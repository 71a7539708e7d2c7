// Answer candidates from the matches of contexts: one candidate per output, one occurrence
// per context with the best score, empty outputs dropped, and clearing.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "qvqa/cont_result.h"
#include "qvqa/qa_result.h"

namespace {

void add(cont_result *r, int32_t score, std::vector<uint32_t> output)
{
    output.push_back(CONT_END_OF_IDS);
    ASSERT_EQ(add_match_cont_result(r, score, 0, output.data(), 0, 1), 1);
}

TEST(QaResult, MatchesBecomeCandidatesWithOneOccurrencePerContext)
{
    qa_result *answers = init_qa_result();
    cont_result *matches = init_cont_result();
    ASSERT_NE(answers, nullptr);
    ASSERT_NE(matches, nullptr);
    EXPECT_EQ(answers->record_width, QA_OCCURRENCE_WIDTH);

    matches->doc = 3;
    matches->cid = 1;
    add(matches, 10, {7, 8});
    add(matches, 5, {9});
    add(matches, 40, {7, 8});
    add(matches, -1, {9});   // -1 ranks above every other score: scores compare unsigned
    add(matches, 99, {});
    ASSERT_EQ(flush_cont_result_qa_result(answers, matches, nullptr, nullptr), 1);
    EXPECT_EQ(matches->matches.size(), 5u);   // left for the caller

    clear_cont_result(matches);
    EXPECT_EQ(matches->matches.size(), 0u);
    matches->doc = 5;
    matches->cid = 0;
    add(matches, 20, {7, 8});
    ASSERT_EQ(flush_cont_result_qa_result(answers, matches, nullptr, nullptr), 1);

    ASSERT_EQ(answers->nb_candidates, 2u);
    EXPECT_EQ(answers->ids[0], (std::vector<uint32_t>{7, 8, QA_RESULT_END_OF_IDS}));
    EXPECT_EQ(answers->ids[1], (std::vector<uint32_t>{9, QA_RESULT_END_OF_IDS}));
    EXPECT_EQ(answers->scores[0], 40);
    EXPECT_EQ(answers->scores[1], -1);

    std::vector<qa_occurrence> where;
    ASSERT_EQ(get_occurrences_qa_result(answers, 0, &where), 2u);
    EXPECT_EQ(where[0].doc, 3u);
    EXPECT_EQ(where[0].position, 1u);
    EXPECT_EQ(where[0].score, 40);
    EXPECT_EQ(where[1].doc, 5u);
    EXPECT_EQ(where[1].score, 20);
    EXPECT_EQ(get_occurrences_qa_result(answers, 2, &where), 0u);
    EXPECT_TRUE(where.empty());

    clear_qa_result(answers);
    EXPECT_EQ(answers->nb_candidates, 0u);
    ASSERT_EQ(flush_cont_result_qa_result(answers, matches, nullptr, nullptr), 1);
    ASSERT_EQ(answers->nb_candidates, 1u);
    ASSERT_EQ(get_occurrences_qa_result(answers, 0, &where), 1u);
    EXPECT_EQ(where[0].doc, 5u);

    rm_cont_result(matches);
    rm_qa_result(answers);
}

}  // namespace
