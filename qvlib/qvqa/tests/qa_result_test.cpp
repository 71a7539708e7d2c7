// Answer candidates from the matches of contexts: one candidate per output, one occurrence
// per context with the best score, empty outputs dropped, and clearing; weights, ranking,
// answers inside the question, documents mode, levels, request ranges and the dump.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "qvqa/cont_result.h"
#include "qvqa/qa_result.h"

namespace {

// Adds one match with second relevancy 0, start 0 and end 1, the values the dump shows for matches
// made this way. The terminator is appended here, so {} stands for an empty output.
void add(cont_result *r, int32_t score, std::vector<uint32_t> output)
{
    output.push_back(CONT_END_OF_IDS);
    ASSERT_EQ(add_match_cont_result(r, score, 0, output.data(), 0, 1), 1);
}

// Five matches of one context shrink to two candidates: {7, 8} keeps 40 over 10, {9} keeps 5 over
// -1, and the empty output is dropped despite its 99.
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
    add(matches, -1, {9});   // a negative score (a long match of light elements) ranks below 5
    add(matches, 99, {});
    ASSERT_EQ(flush_cont_result_qa_result(answers, matches, nullptr, nullptr), 1);
    EXPECT_EQ(matches->matches.size(), 5u);   // left for the caller

    // Flushing does not empty the matches. Without this clear, those of doc 3 would be flushed
    // again under doc 5.
    clear_cont_result(matches);
    EXPECT_EQ(matches->matches.size(), 0u);
    matches->doc = 5;
    matches->cid = 0;
    add(matches, 20, {7, 8});
    ASSERT_EQ(flush_cont_result_qa_result(answers, matches, nullptr, nullptr), 1);

    ASSERT_EQ(answers->nb_candidates, 2u);
    EXPECT_EQ(answers->ids[0], (std::vector<uint32_t>{7, 8, QA_RESULT_END_OF_IDS}));
    EXPECT_EQ(answers->ids[1], (std::vector<uint32_t>{9, QA_RESULT_END_OF_IDS}));
    // The score is the best over the contexts so far, so the 20 from doc 5 does not change it.
    EXPECT_EQ(answers->scores[0], 40);
    EXPECT_EQ(answers->scores[1], 5);

    std::vector<qa_occurrence> where;
    // Occurrences come in arrival order, doc 3 before doc 5, and position holds the context's cid.
    ASSERT_EQ(get_occurrences_qa_result(answers, 0, &where), 2u);
    EXPECT_EQ(where[0].doc, 3u);
    EXPECT_EQ(where[0].position, 1u);
    EXPECT_EQ(where[0].score, 40);
    EXPECT_EQ(where[1].doc, 5u);
    EXPECT_EQ(where[1].score, 20);
    // An index past the last candidate gives 0 and also empties the vector, which still held two
    // entries.
    EXPECT_EQ(get_occurrences_qa_result(answers, 2, &where), 0u);
    EXPECT_TRUE(where.empty());

    clear_qa_result(answers);
    EXPECT_EQ(answers->nb_candidates, 0u);
    // The matches of doc 5 are still there, so flushing them again shows that the clear left
    // nothing behind: one candidate with a single occurrence.
    ASSERT_EQ(flush_cont_result_qa_result(answers, matches, nullptr, nullptr), 1);
    ASSERT_EQ(answers->nb_candidates, 1u);
    ASSERT_EQ(get_occurrences_qa_result(answers, 0, &where), 1u);
    EXPECT_EQ(where[0].doc, 5u);

    rm_cont_result(matches);
    rm_qa_result(answers);
}

}  // namespace

namespace {

// Collects answers over several contexts. The qa_result lives as long as the fixture, while the
// match list is refilled by each context() call.
struct answers_fixture {
    qa_result *answers = init_qa_result();
    cont_result *matches = init_cont_result();
    ~answers_fixture()
    {
        rm_cont_result(matches);
        rm_qa_result(answers);
    }
    // Runs one context from start to end: clear, name the context, add its matches, flush. Each
    // call stands for a separate context, so equal outputs compete within a call and add up across
    // calls.
    void context(uint32_t doc, uint32_t cid, std::vector<std::pair<int32_t, std::vector<uint32_t>>> found)
    {
        clear_cont_result(matches);
        // The ids are set after the clear because it resets fields of the context too, as the
        // ContResult test checks for context_weight.
        matches->doc = doc;
        matches->cid = cid;
        for (auto &[score, output] : found)
            add(matches, score, output);
        ASSERT_EQ(flush_cont_result_qa_result(answers, matches, nullptr, nullptr), 1);
    }
};

TEST(QaResult, WeightsSumOverContextsAndRankTheCandidates)
{
    answers_fixture f;
    f.context(1, 0, {{10, {7}}, {30, {7}}, {20, {8}}});   // equal outputs: one occurrence, best 30
    f.context(2, 0, {{15, {8}}, {1, {9}}});
    f.context(3, 4, {{15, {8}}});
    ASSERT_EQ(f.answers->nb_candidates, 3u);
    // Candidate {8} gathers 20 + 15 + 15 = 50 from three contexts and passes {7}, whose two
    // matches share one context and count only as 30.
    EXPECT_EQ(f.answers->weights, (std::vector<int64_t>{30, 50, 1}));
    ASSERT_EQ(sort_qa_result(f.answers), 1);
    // The entries are candidate indexes; weights and ids keep their arrival order.
    EXPECT_EQ(f.answers->ranked, (std::vector<uint32_t>{1, 0, 2}));

    clear_qa_result(f.answers);
    EXPECT_TRUE(f.answers->weights.empty());
    EXPECT_TRUE(f.answers->ranked.empty());
    f.context(1, 0, {{5, {4}}, {5, {3}}});
    ASSERT_EQ(sort_qa_result(f.answers), 1);
    EXPECT_EQ(f.answers->ranked, (std::vector<uint32_t>{0, 1}));   // ties keep arrival order
}

TEST(QaResult, AnswersInsideTheQuestionAreDropped)
{
    answers_fixture f;
    const uint32_t question[] = {1, 2, 3, 4};
    ASSERT_EQ(set_question_qa_result(f.answers, question, 4), 1);
    // Only unbroken runs of the question are dropped: {2, 3}, {3} and the whole question. {1, 3}
    // skips the 2 and {4, 5} goes past the question's end, so both stay.
    f.context(1, 0, {{9, {2, 3}}, {9, {3}}, {9, {1, 3}}, {9, {4, 5}}, {9, {1, 2, 3, 4}}});
    ASSERT_EQ(f.answers->nb_candidates, 2u);
    EXPECT_EQ(f.answers->ids[0], (std::vector<uint32_t>{1, 3, QA_RESULT_END_OF_IDS}));
    EXPECT_EQ(f.answers->ids[1], (std::vector<uint32_t>{4, 5, QA_RESULT_END_OF_IDS}));
    // With a length of 0 the output is invalid, whatever the pointer refers to.
    EXPECT_EQ(is_output_valid_qa_result(f.answers, question, 0), 0);
}

TEST(QaResult, DocumentsModeMakesOneOutputPerDocument)
{
    answers_fixture f;
    f.answers->documents_mode = 1;
    // Outputs {7} and {8} both turn into document 6, so they compete within this context and 9
    // stands.
    f.context(6, 0, {{4, {7}}, {9, {8}}});
    f.context(6, 1, {{2, {3}}});
    f.context(2, 0, {{1, {7}}});
    ASSERT_EQ(f.answers->nb_candidates, 2u);
    EXPECT_EQ(f.answers->ids[0], (std::vector<uint32_t>{6, QA_RESULT_END_OF_IDS}));
    EXPECT_EQ(f.answers->weights[0], 11);   // best of context 0 plus context 1
    std::vector<qa_occurrence> where;
    // Both contexts of document 6 keep an occurrence, though they share one output.
    EXPECT_EQ(get_occurrences_qa_result(f.answers, 0, &where), 2u);

    // A documents query's pattern usually captures nothing: its matches still name the document.
    f.context(9, 0, {{7, {}}, {3, {}}});
    ASSERT_EQ(f.answers->nb_candidates, 3u);
    EXPECT_EQ(f.answers->ids[2], (std::vector<uint32_t>{9, QA_RESULT_END_OF_IDS}));
    // The two empty matches share a context, so the better one, 7, is the weight and not their sum
    // of 10.
    EXPECT_EQ(f.answers->weights[2], 7);
}

TEST(QaResult, LevelsAgainstTheBestWeight)
{
    // The rows fit 6 * sqrt(weight / best), rounded down and held to 0 to 5. For 24 of 36 that is
    // 4.9, level 4; for 25 it is exactly 5. A best weight of 0 or less, or a negative weight,
    // gives level 0.
    const struct {
        int64_t weight, best;
        int level;
    } cases[] = {
        {8, 36, 2},  {36, 36, 5}, {1, 36, 1},  {0, 36, 0}, {4, 36, 2},  {3, 36, 1},
        {24, 36, 4}, {25, 36, 5}, {15, 36, 3}, {5, 0, 0},  {5, -3, 0},  {-5, 36, 0},
        {INT64_MAX, 1, 5},   // no float-to-int overflow
    };
    for (const auto &c : cases)
        EXPECT_EQ(level_qa_result(c.weight, c.best), c.level) << c.weight << "/" << c.best;
}

TEST(QaResult, RangesClampToTheCount)
{
    // Both ends are inclusive. 5-10 of 8 items becomes 5-7, and a negative first becomes 0. A
    // range with nothing left is refused: one that starts at the count, runs backwards, ends below
    // 0 or meets an empty list.
    const struct {
        int64_t first, last;
        uint32_t count;
        int ok;
        uint32_t lo, hi;
    } cases[] = {
        {5, 10, 20, 1, 5, 10}, {5, 10, 8, 1, 5, 7}, {-3, 2, 8, 1, 0, 2}, {8, 10, 8, 0, 0, 0},
        {3, 2, 8, 0, 0, 0},    {0, 5, 0, 0, 0, 0},  {0, INT64_MAX, 4, 1, 0, 3}, {-9, -1, 4, 0, 0, 0},
    };
    for (const auto &c : cases) {
        // Neither end is 99 in the table, so a call that succeeds without setting them fails the
        // checks below.
        uint32_t lo = 99, hi = 99;
        ASSERT_EQ(clamp_range_qa_result(c.first, c.last, c.count, &lo, &hi), c.ok) << c.first << "-" << c.last;
        // After a refusal the two ends carry no promise, so they are not compared.
        if (c.ok != 0) {
            EXPECT_EQ(lo, c.lo);
            EXPECT_EQ(hi, c.hi);
        }
    }
}

TEST(QaResult, DumpListsEachAnswersOccurrences)
{
    answers_fixture f;
    f.context(3, 1, {{10, {7}}});
    // The -2 is the only match of {7} in this context, so it is kept as the best there and shows
    // in the dump.
    f.context(4, 2, {{-2, {7}}, {5, {8}}});
    // The occurrence keeps the best match's second relevancy, start and end.
    clear_cont_result(f.matches);
    f.matches->doc = 5;
    f.matches->cid = 6;
    const uint32_t seven[] = {7, CONT_END_OF_IDS};
    // The first match's values are replaced together when 8 beats 3: the occurrence becomes 8, 12,
    // 5, 9, and the later 8 does not displace it.
    ASSERT_EQ(add_match_cont_result(f.matches, 3, 11, seven, 2, 4), 1);
    ASSERT_EQ(add_match_cont_result(f.matches, 8, 12, seven, 5, 9), 1);
    ASSERT_EQ(add_match_cont_result(f.matches, 8, 13, seven, 1, 2), 1);   // a tie keeps the first
    ASSERT_EQ(flush_cont_result_qa_result(f.answers, f.matches, nullptr, nullptr), 1);
    char buf[512] = {};
    FILE *out = fmemopen(buf, sizeof buf - 1, "w");
    ASSERT_NE(out, nullptr);
    // No sort comes first: the ANSWER numbers are candidate indexes in arrival order.
    ASSERT_EQ(display_qa_result_new2(out, f.answers), 1);
    std::fclose(out);
    EXPECT_STREQ(buf, "QA_RESULT 2 outputs.\n"
                      "WRITES <DOC,CONTEXT_OFFSET,RELEVANCY1,RELEVANCY2,START,END> for each document.\n"
                      "ANSWER 0: 3 documents:\n<3,1,10,0,0,1>,<4,2,-2,0,0,1>,<5,6,8,12,5,9>,\n"
                      "ANSWER 1: 1 documents:\n<4,2,5,0,0,1>,\n");
    // The dump is small enough to stay in the stdio buffer, so returning 0 here takes a flush
    // before the result is reported.
    FILE *full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(display_qa_result_new2(full, f.answers), 0);
    std::fclose(full);
}

}  // namespace

namespace {

TEST(ContResult, DumpShowsEachMatch)
{
    cont_result *matches = init_cont_result();
    ASSERT_NE(matches, nullptr);
    matches->doc = 3;
    matches->cid = 2;
    matches->context_weight = 7;
    const uint32_t a[] = {5, 6, CONT_END_OF_IDS};
    // The match list keeps an empty output and shows it with nothing after the colon; dropping it
    // is left to the flush into a qa_result.
    const uint32_t none[] = {CONT_END_OF_IDS};
    ASSERT_EQ(add_match_cont_result(matches, 40, 2, a, 1, 4), 1);
    ASSERT_EQ(add_match_cont_result(matches, 9, 0, none, 0, 0), 1);
    char buf[512] = {};
    FILE *out = fmemopen(buf, sizeof buf - 1, "w");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(display_cont_result(out, matches), 1);
    std::fclose(out);
    EXPECT_STREQ(buf, "CONT_RESULT 2 matches.\ndoc=3\ncontext_offset=2\ndoc_weight=0\ncontext_weight=7\n"
                      "[0(1-4)],w1=40,w2=2:5/6/\n[1(0-0)],w1=9,w2=0:\n");
    // The clear takes the context's own fields back to their defaults along with the matches.
    clear_cont_result(matches);
    EXPECT_EQ(matches->context_weight, 0);
    FILE *full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(display_cont_result(full, matches), 0);
    std::fclose(full);
    rm_cont_result(matches);
}

}  // namespace

namespace {

// Id 99 has no word here, and the text forms print a null spelling as "?".
const char *spell_word(void *, uint32_t id)
{
    static const char *const words[] = {"", "paris", "france", "lyon", "city"};
    return id < 5 ? words[id] : nullptr;
}

struct text_case {
    const char *name;
    int form;   // 0 file, 1 socket, 2 socket range (ranks 1-5, occurrences 1-1)
    // Any kind but 0 replaces the outputs with an error line. The wording depends on the form too:
    // kind 2 reads QUERY_PARSE_ERROR in the file and NO_CONTENT_TERM on the socket.
    int32_t error_kind;
    const char *expected;
};

TEST(QaResult, TextForms)
{
    // The weights are 20 + 16 = 36, 8 and 1, which become levels 5, 2 and 1 on the socket. The
    // range form clamps ranks 1-5 to 1-2 but still announces 3 outputs. Its occurrence range 1-1
    // skips position 0, the only one lyon and city have, so no TCX lines follow.
    const text_case cases[] = {
        {"file", 0, 0,
         "QA_RESULT, 3 OUTPUTS\n\n[0 WEIGHT=36] (paris,france)\n\tTCX 1 0\n\tTCX 2 3\n"
         "\n[1 WEIGHT=8] (lyon)\n\tTCX 2 3\n\n[2 WEIGHT=1] (city,?)\n\tTCX 4 0\nENDR\n"},
        {"socket levels", 1, 0,
         "QA_RESULT, 3 OUTPUTS\n\n[0 WEIGHT=5] (paris,france)\n\tTCX 1 0\n\tTCX 2 3\n"
         "\n[1 WEIGHT=2] (lyon)\n\tTCX 2 3\n\n[2 WEIGHT=1] (city,?)\n\tTCX 4 0\nENDR\n"},
        {"socket range", 2, 0,
         "QA_RESULT, 3 OUTPUTS\n\n[1 WEIGHT=2] (lyon)\n\n[2 WEIGHT=1] (city,?)\nENDR\n"},
        {"file unknown term", 0, 1, "QA_RESULT ERROR TERM_NOT_IN_VOCABULARY\nENDR\n"},
        {"file parse error", 0, 2, "QA_RESULT ERROR QUERY_PARSE_ERROR\nENDR\n"},
        {"socket no content", 1, 2, "QA_RESULT ERROR NO_CONTENT_TERM\nENDR\n"},
        {"socket no concept", 2, 3, "QA_RESULT ERROR NO_CONCEPT_TERM\nENDR\n"},
    };
    answers_fixture f;
    f.context(1, 0, {{20, {1, 2}}});
    f.context(2, 3, {{16, {1, 2}}, {8, {3}}});
    f.context(4, 0, {{1, {4, 99}}});
    ASSERT_EQ(sort_qa_result(f.answers), 1);
    for (const text_case &c : cases) {
        // The cases share one filled result, so the kind is set for each of them and the answers
        // stay underneath.
        f.answers->error_kind = c.error_kind;
        char buf[1024] = {};
        FILE *out = fmemopen(buf, sizeof buf - 1, "w");
        ASSERT_NE(out, nullptr);
        const int ok = c.form == 0   ? display_qa_result_alph(out, f.answers, spell_word, nullptr)
                       : c.form == 1 ? display_skt_qa_result_alph(out, f.answers, spell_word, nullptr)
                                     : display_skt_qa_result_prot(out, f.answers, spell_word, nullptr, 1, 5, 1, 1);
        std::fclose(out);
        EXPECT_EQ(ok, 1) << c.name;
        EXPECT_STREQ(buf, c.expected) << c.name;
    }
}

TEST(QaResult, TextFormsOfAnEmptyOrDocumentResult)
{
    answers_fixture f;
    // Sorting a result without candidates succeeds, and the form then writes just its heading and
    // end line.
    ASSERT_EQ(sort_qa_result(f.answers), 1);
    char buf[256] = {};
    FILE *out = fmemopen(buf, sizeof buf - 1, "w");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(display_skt_qa_result_alph(out, f.answers, spell_word, nullptr), 1);
    std::fclose(out);
    EXPECT_STREQ(buf, "QA_RESULT, 0 OUTPUTS\nENDR\n");

    f.answers->documents_mode = 1;
    f.context(7, 2, {{3, {1}}});
    ASSERT_EQ(sort_qa_result(f.answers), 1);
    // buf is reused without clearing. The second text is longer than the first, so nothing of the
    // first remains after it.
    out = fmemopen(buf, sizeof buf - 1, "w");
    ASSERT_NE(out, nullptr);
    // The speller can be null here because documents mode prints the document number itself.
    ASSERT_EQ(display_qa_result_alph(out, f.answers, nullptr, nullptr), 1);
    std::fclose(out);
    EXPECT_STREQ(buf, "QA_RESULT, 1 OUTPUTS\n\n[0 WEIGHT=3] (7)\n\tTCX 7 2\nENDR\n");

    FILE *full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(display_skt_qa_result_alph(full, f.answers, nullptr, nullptr), 0);
    std::fclose(full);

    // No socket: the socket forms write nothing and succeed; the file form has nowhere to go.
    EXPECT_EQ(display_skt_qa_result_alph(nullptr, f.answers, nullptr, nullptr), 1);
    EXPECT_EQ(display_skt_qa_result_prot(nullptr, f.answers, nullptr, nullptr, 0, 9, 0, 9), 1);
    EXPECT_EQ(display_qa_result_alph(nullptr, f.answers, nullptr, nullptr), 0);
}

}  // namespace
