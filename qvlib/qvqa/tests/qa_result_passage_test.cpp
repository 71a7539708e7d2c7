// The older merge path: matches one at a time through an ht_result, the best score per
// passage added into the weight, passage records in the heap with their cap, and the TCX
// lines the text forms write from them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "qvqa/htext.h"
#include "qvqa/qa_result.h"

namespace {

// Wires one ht_result to a qa_result and an htext for the life of a test. at() fills the passage
// and match() pushes one match of it into answers, so a test calls at() before its first match()
// and again whenever the passage changes.
struct passage_fixture {
    qa_result *answers = init_qa_result();
    ht_result *ht = init_ht_result();
    htext *passage = init_htext();
    // These two members own the bytes that passage->packed and passage->text point to, so they
    // have to outlive the matches made from them.
    std::vector<uint8_t> packed;
    std::string text;

    passage_fixture()
    {
        ht->result = answers;
        ht->passage = passage;
    }
    ~passage_fixture()
    {
        rm_htext(passage, 0);
        rm_ht_result(ht, 0);
        rm_qa_result(answers);
    }
    void at(int32_t doc, int32_t context, std::string passage_text = "", std::vector<uint8_t> tokens = {})
    {
        passage->doc = doc;
        passage->context = context;
        // The three passage numbers derive from doc so that a TCX line can be checked by eye: doc
        // 3 gives 31, 32 and 33.
        passage->passage1 = doc * 10 + 1;
        passage->passage2 = doc * 10 + 2;
        passage->passage3 = doc * 10 + 3;
        text = std::move(passage_text);
        packed = std::move(tokens);
        // The pointer is taken from the member after the move. One taken from the parameter would
        // dangle once at() returns.
        passage->text = text.c_str();
        // data() of an empty vector need not be null, so a passage without packed tokens gets an
        // explicit nullptr.
        passage->packed = packed.empty() ? nullptr : packed.data();
        passage->packed_size = static_cast<uint32_t>(packed.size());
    }
    void match(float score, int32_t relevancy, std::vector<uint32_t> output, int32_t start = 0, int32_t end = 1)
    {
        // An empty list thus becomes the terminator alone, which is how a test passes an empty
        // output.
        output.push_back(QA_RESULT_END_OF_IDS);
        // The clear zeroes the score and relevancy and empties the output, so it has to come
        // before the new values are set.
        clear_ht_result(ht);
        ht->score = score;
        ht->start = start;
        ht->end = end;
        // A failed ASSERT returns from match() only; the calling test carries on.
        ASSERT_EQ(add_ht_result(ht, relevancy, output.data()), 1);
        ASSERT_EQ(update_qa_result(answers, ht), 1);
    }
};

// Packed tokens: first number 0, the local alphabet {2, 3} as differences, three tokens.
const std::vector<uint8_t> kParisFrance = {0, 2, 2, 1, 3, 0, 1, 0};

// Ids from 5 up have no word and give null.
const char *spell_word(void *, uint32_t id)
{
    static const char *const words[] = {"", "who", "paris", "france", "lyon"};
    return id < 5 ? words[id] : nullptr;
}

// Returns what one text form writes. Form 2 asks for ranks 0 to 9, and its last two arguments
// count positions in an output's record list, not document numbers; the defaults take in each list
// used here.
std::string written(int form, const qa_result *answers, int64_t first_document = 0, int64_t last_document = 99)
{
    // The stream gets one byte less than the zeroed buffer, so the text stays NUL-terminated even
    // when it fills the stream.
    char buf[2048] = {};
    FILE *out = fmemopen(buf, sizeof buf - 1, "w");
    // gtest's fatal ASSERT macros need a void function, hence EXPECT in this one, which returns a
    // string.
    EXPECT_NE(out, nullptr);
    const int ok = form == 0   ? display_qa_result_alph(out, answers, spell_word, nullptr)
                   : form == 1 ? display_skt_qa_result_alph(out, answers, spell_word, nullptr)
                               : display_skt_qa_result_prot(out, answers, spell_word, nullptr, 0, 9, first_document,
                                                            last_document);
    // Closing flushes the stream; before that buf may not hold the whole text.
    std::fclose(out);
    EXPECT_EQ(ok, 1);
    return buf;
}

}  // namespace

TEST(QaResultPassage, HtResultLifeCycle)
{
    ht_result *ht = init_ht_result();
    ASSERT_NE(ht, nullptr);
    const uint32_t output[] = {4, 5, QA_RESULT_END_OF_IDS};
    ASSERT_EQ(add_ht_result(ht, 7, output), 1);
    EXPECT_EQ(ht->relevancy, 7);
    EXPECT_EQ(ht->output, (std::vector<uint32_t>{4, 5, QA_RESULT_END_OF_IDS}));
    ht->score = 2.5f;
    clear_ht_result(ht);
    EXPECT_EQ(ht->score, 0.0f);
    EXPECT_EQ(ht->relevancy, 0);
    EXPECT_TRUE(ht->output.empty());
    ht_result_to_qql_result(nullptr, ht);
    ht->owner = 3;
    ht->count = 2;
    rm_ht_result(ht, 4);   // another owner: untouched
    EXPECT_EQ(ht->count, 2);
    rm_ht_result(ht, 3);
    EXPECT_EQ(ht->count, 1);
    // This gives up the last count, so ht is not read again.
    rm_ht_result(ht, 3);
}

// A match counts as score * 1000 + relevancy, so 0.5 with 10 gives 510. Within one passage the
// best value stands, and a new passage adds its own best: 540 from doc 3 plus 20 from doc 5 is
// 560.
TEST(QaResultPassage, EqualOutputsKeepTheBestScoreOfAPassageAndAddUpAcrossPassages)
{
    passage_fixture f;
    f.at(3, 1, "one");
    f.match(0.5f, 10, {7, 8});   // 510
    f.match(0.5f, 40, {7, 8});   // 540 replaces it within the passage
    f.match(0.5f, 30, {7, 8});   // lower: kept out
    f.match(0.0f, 5, {9});
    f.at(5, 0, "two");
    f.match(0.0f, 20, {7, 8});
    ASSERT_EQ(f.answers->nb_candidates, 2u);
    EXPECT_EQ(f.answers->ids[0], (std::vector<uint32_t>{7, 8, QA_RESULT_END_OF_IDS}));
    EXPECT_EQ(f.answers->weights[0], 560);
    // The score is the best single passage, not the sum: doc 5's 20 leaves 540 in place.
    EXPECT_EQ(f.answers->scores[0], 540);
    EXPECT_EQ(f.answers->weights[1], 5);
    EXPECT_EQ(f.answers->flat, (std::vector<uint32_t>{7, 8, QA_RESULT_END_OF_IDS, 9, QA_RESULT_END_OF_IDS}));
    // Outputs lie end to end with their terminators. {7, 8} takes three entries, so {9} starts at
    // 3.
    EXPECT_EQ(f.answers->flat_start, (std::vector<uint32_t>{0, 3}));

    // One record per passage, newest first, linked back to the older one.
    std::vector<uint32_t> records;
    ASSERT_EQ(get_records_qa_result(f.answers, 0, &records), 2u);
    qa_passage_record r;
    ASSERT_EQ(get_passage_record_qa_result(f.answers, records[0], &r), 1);
    EXPECT_EQ(r.doc, 5);
    EXPECT_EQ(r.text, "two");
    EXPECT_EQ(r.next, records[1]);
    ASSERT_EQ(get_passage_record_qa_result(f.answers, records[1], &r), 1);
    EXPECT_EQ(r.doc, 3);
    EXPECT_EQ(r.next, QA_RESULT_NO_RECORD);
    // Offset 0 is a real record, the first one stored, so the end of a chain needs its own marker,
    // QA_RESULT_NO_RECORD.
    EXPECT_EQ(records[1], 0u);
    EXPECT_EQ(get_records_qa_result(f.answers, 1, &records), 1u);
    // There is no candidate 2, which gives a count of 0 rather than a failure.
    EXPECT_EQ(get_records_qa_result(f.answers, 2, &records), 0u);

    clear_qa_result(f.answers);
    EXPECT_EQ(f.answers->nb_candidates, 0u);
    EXPECT_TRUE(f.answers->records.empty());
    EXPECT_TRUE(f.answers->flat.empty());
}

TEST(QaResultPassage, RankingFollowsTheScores)
{
    passage_fixture f;
    f.at(1, 0);
    f.match(0.0f, 3, {4});
    f.match(1.0f, 2, {2});
    f.at(2, 0);
    f.match(0.0f, 600, {4});
    f.match(0.0f, 1, {3});
    ASSERT_EQ(sort_qa_result(f.answers), 1);
    // lyon: 3 + 600, paris: 1002, france: 1
    EXPECT_EQ(f.answers->ranked, (std::vector<uint32_t>{1, 0, 2}));
    EXPECT_EQ(f.answers->weights, (std::vector<int64_t>{603, 1002, 1}));
}

TEST(QaResultPassage, AnswersInsideTheQuestionAndEmptyOutputsAreDropped)
{
    passage_fixture f;
    const uint32_t question[] = {1, 2, 3};
    ASSERT_EQ(set_question_qa_result(f.answers, question, 3), 1);
    f.at(1, 0);
    // {2, 3} is an unbroken run of the question and goes; {3, 4} stays because 4 is not in the
    // question.
    f.match(0.0f, 9, {2, 3});
    f.match(0.0f, 9, {});
    f.match(0.0f, 9, {3, 4});
    ASSERT_EQ(f.answers->nb_candidates, 1u);
    EXPECT_EQ(f.answers->ids[0], (std::vector<uint32_t>{3, 4, QA_RESULT_END_OF_IDS}));
}

TEST(QaResultPassage, DocumentsModeGivesOneOutputPerDocument)
{
    passage_fixture f;
    // The mode is set on the ht_result before the first match, and the update carries it over to
    // the answers.
    f.ht->documents_mode = 1;
    f.at(7, 0, "a");
    f.match(0.0f, 4, {2});
    f.match(0.0f, 6, {3});
    // The same document with another context counts as a new passage, so its score adds to the
    // weight instead of competing: max(4, 6) + 1 = 7.
    f.at(7, 1, "b");
    f.match(0.0f, 1, {3});
    EXPECT_EQ(f.answers->documents_mode, 1);
    ASSERT_EQ(f.answers->nb_candidates, 1u);
    EXPECT_EQ(f.answers->ids[0], (std::vector<uint32_t>{7, QA_RESULT_END_OF_IDS}));
    EXPECT_EQ(f.answers->weights[0], 7);   // best of the first context, then the second
    ASSERT_EQ(sort_qa_result(f.answers), 1);
    // In documents mode the output is printed as the document number, not looked up as a word:
    // spell_word has none for 7. The newer record, b, comes first.
    EXPECT_EQ(written(0, f.answers), "QA_RESULT, 1 OUTPUTS\n\n[0 WEIGHT=7] (7)\n"
                                     "\tTCX 7 71 72 0 1 73 b\n\n\tTCX 7 71 72 0 1 73 a\n\nENDR\n");
}

TEST(QaResultPassage, TheHeapNeverReachesItsCap)
{
    // A record takes 28 bytes, 3 of empty packed text, the text and its NUL.
    const struct {
        // Each record takes the text length plus 32 bytes. At half the limit less 32, two records
        // would add up to the limit itself and the second is refused; one byte shorter, they end
        // two bytes below it and both fit.
        size_t text_length;
        uint32_t records;
    } cases[] = {{QA_RESULT_HEAP_LIMIT / 2 - 32, 1}, {QA_RESULT_HEAP_LIMIT / 2 - 33, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text_length);
        passage_fixture f;
        f.at(1, 0, std::string(c.text_length, 'x'));
        f.match(0.0f, 1, {2});
        f.at(2, 0, std::string(c.text_length, 'y'));
        f.match(0.0f, 1, {3});
        EXPECT_EQ(f.answers->nb_candidates, 2u);   // the output counts without its record
        EXPECT_EQ(f.answers->weights[1], 1);
        std::vector<uint32_t> records;
        // Both calls fill the same vector, so only their returned counts are used.
        EXPECT_EQ(get_records_qa_result(f.answers, 0, &records) + get_records_qa_result(f.answers, 1, &records),
                  c.records);
        EXPECT_LT(f.answers->records.size(), QA_RESULT_HEAP_LIMIT);
    }
}

TEST(QaResultPassage, PackedTokensReadBack)
{
    // The two-byte form puts the low seven bits of its first byte above the second: 0x81 0x2C is 1
    // * 256 + 44 = 300, and 0x81 0x2B is 299.
    std::vector<uint8_t> wide = {0, 0x81, 0x2C};   // first number, 300 local terms
    for (int i = 0; i < 300; i++)
        wide.push_back(1);                             // local terms 1 .. 300
    wide.insert(wide.end(), {2, 0x81, 0x2B, 0});       // two tokens: indexes 299 and 0
    // The first row gives local terms 2 and 3 with indexes 0, 1, 0, hence 2, 3, 2. Of the damaged
    // rows, one uses index 1 with a single local term, one announces three tokens but holds one
    // index, and one has a byte left over. Damage drops the whole token list, not just the bad
    // part.
    const struct {
        const char *what;
        std::vector<uint8_t> packed;
        std::vector<uint32_t> tokens;
    } cases[] = {
        {"one byte indexes", kParisFrance, {2, 3, 2}},
        {"vbyte indexes past 256 local terms", wide, {300, 1}},
        {"an index outside the alphabet", {0, 1, 5, 1, 1}, {}},
        {"cut short", {0, 2, 2, 1, 3, 0}, {}},
        {"longer than its numbers", {0, 1, 5, 1, 0, 9}, {}},
        {"none", {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        passage_fixture f;
        f.at(1, 0, "the text", c.packed);
        f.match(0.0f, 1, {2});
        qa_passage_record r;
        ASSERT_EQ(get_passage_record_qa_result(f.answers, f.answers->first_record[0], &r), 1);
        EXPECT_EQ(r.tokens, c.tokens);
        EXPECT_EQ(r.text, "the text");   // a damaged packed text never hides the text
    }
}

TEST(QaResultPassage, ScoresOutOfRangeAreHeld)
{
    passage_fixture f;
    f.at(1, 0);
    f.match(1e30f, 5, {2});
    // NaN counts as a score of 0, leaving the relevancy of 5. The two huge scores stop at the ends
    // of the int32 range.
    f.match(std::numeric_limits<float>::quiet_NaN(), 5, {3});
    f.match(-1e30f, 0, {4});
    EXPECT_EQ(f.answers->weights, (std::vector<int64_t>{INT32_MAX, 5, INT32_MIN}));
}

TEST(QaResultPassage, TcxLinesOfTheTextForms)
{
    passage_fixture f;
    f.at(3, 4, "Paris, France", kParisFrance);
    f.match(1.0f, 8, {2}, 0, 2);
    f.match(0.0f, 28, {4}, 1, 3);
    f.at(6, 0, "Lyon");
    f.match(0.0f, 4, {2}, 5, 6);
    ASSERT_EQ(sort_qa_result(f.answers), 1);
    // A TCX line gives doc, passage1, passage2, start, end and passage3, then the spelled tokens,
    // if the passage has them, and the text. Paris weighs 1008 + 4 = 1012.
    EXPECT_EQ(written(0, f.answers), "QA_RESULT, 2 OUTPUTS\n"
                                     "\n[0 WEIGHT=1012] (paris)\n"
                                     "\tTCX 6 61 62 5 6 63 Lyon\n\n"
                                     "\tTCX 3 31 32 0 2 33 paris france paris Paris, France\n\n"
                                     "\n[1 WEIGHT=28] (lyon)\n"
                                     "\tTCX 3 31 32 1 3 33 paris france paris Paris, France\n\n"
                                     "ENDR\n");
    // The socket form writes a level from 0 to 5 in place of the weight. Lyon's 28 against 1012 is
    // too small for level 1.
    EXPECT_EQ(written(1, f.answers), "QA_RESULT, 2 OUTPUTS\n"
                                     "\n[0 WEIGHT=5] (paris)\n"
                                     "\tTCX 6 61 62 5 6 63 Lyon\n"
                                     "\tTCX 3 31 32 0 2 33 paris france paris Paris, France\n"
                                     "\n[1 WEIGHT=0] (lyon)\n"
                                     "\tTCX 3 31 32 1 3 33 paris france paris Paris, France\n"
                                     "ENDR\n");
    // Range 1-1 picks the second record of each output. Paris has one, from doc 3; lyon has only
    // record 0, so its heading stands without a TCX line.
    EXPECT_EQ(written(2, f.answers, 1, 1), "QA_RESULT, 2 OUTPUTS\n"
                                           "\n[0 WEIGHT=5] (paris)\n"
                                           "\tTCX 3 31 32 0 2 33 paris france paris Paris, France\n"
                                           "\n[1 WEIGHT=0] (lyon)\n"
                                           "ENDR\n");
    // Writes to /dev/full fail when they reach the device. Text this short can wait in the stdio
    // buffer, so the failure shows only if the form flushes before it returns.
    FILE *full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(display_qa_result_alph(full, f.answers, spell_word, nullptr), 0);
    EXPECT_EQ(display_skt_qa_result_alph(full, f.answers, spell_word, nullptr), 0);
    std::fclose(full);
}
