// The topic and keyword matcher: whole and partial phrases ranked by the default relevancy,
// duplicates in the list, the offsets form, a relevancy function of the caller, result
// getters at their edges, and the file (versions 1 and 2 read, 3 refused, truncation).
#include "qvcl/topic_matcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "qvcl/clmatcher.h"
#include "qvcl/huf_hash_string.h"
#include "qvcl/qvcl_kinds.h"
#include "qvcl/tests/topic_fixture.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/qv_defs.h"
#include "qvtest/qv_test_support.h"
#include "qvtest/qv_test_tokenizer.h"
#include "qvtkzo/case.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/static_hash_string.h"
#include "zade/static_hash_string_io.h"

namespace {

// Builds matchers from short "phrase,data" lists, searches small texts and compares the rows
// found, order included. The fixture's build writes the list to a scratch file and remembers the
// matcher for TearDown; find runs a search into the one shared result and copies it out as rows.
// Matchers made by other means, such as loading a file, have to be added to made_ by the test. The
// later tests write records to memory or disk and read them back whole, cut short or with another
// version.
struct Row {
    int32_t relevancy;
    std::string phrase, data;
    bool operator==(const Row &) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the rows of a failed
// comparison.
void PrintTo(const Row &r, std::ostream *out)
{
    *out << "{" << r.relevancy << "," << r.phrase << "," << r.data << "}";
}

// Holds one example of each kind of line: nested phrases (york, new york, new york city), a phrase
// with the stop word "the", a repeated word, a repeated phrase, a blank line and a line without a
// comma.
const char kTopics[] = "new york,place/us/ny\n"
                       "new york city,place/us/nyc\n"
                       "jump over the,sport/jump\n"
                       "york,place/uk/york\n"
                       "boat,thing/boat\n"
                       "boat,thing/vessel\n"
                       "red boat,thing/red\n"
                       "red boat,thing/crimson\n"
                       "\n"
                       "no comma here\n";

class TopicMatcher : public TopicFixture {
  protected:
    void SetUp() override
    {
        // A fatal assertion returns only from the function it stands in, so the macro is needed to
        // stop here too when the base set-up fails.
        ASSERT_NO_FATAL_FAILURE(TopicFixture::SetUp());
        result_ = init_aclm_result(10);
    }
    void TearDown() override
    {
        for (aclmatcher *m : made_)
            rm_aclmatcher(m, m->owner);
        rm_aclm_result(result_, result_->owner);
        TopicFixture::TearDown();
    }
    // Every call writes its list under the same name, topics.txt. A failed build returns null and
    // is not recorded, so the caller has to check the pointer before using it.
    aclmatcher *build(const char *list, int offsets, tokenizer_o *tk = nullptr)
    {
        const std::string source = dir_.write("topics.txt", list);
        aclmatcher *m = build_from_file_aclmatcher(source.c_str(), tk != nullptr ? tk : tk_, stop_.c_str(), nullptr,
                                                   offsets);
        if (m != nullptr)
            made_.push_back(m);
        return m;
    }
    // Each search reuses result_, so the rows are copied into strings of their own and two
    // searches can be compared. The checks inside are EXPECT because ASSERT works only in
    // functions returning void.
    std::vector<Row> find(const aclmatcher *m, const char *text, uint32_t max_rows = 10,
                          aclm_relevancy_function f = nullptr, void *user = nullptr)
    {
        const uint32_t n = afind_aclmatcher(result_, text, m, engine_, max_rows, f, user);
        std::vector<Row> rows;
        d_string *phrase = init_d_string(10), *data = init_d_string(10);
        for (uint32_t i = 0; i < n; i++) {
            EXPECT_EQ(get_fullstring_aclm_result(phrase, i, result_), 1);
            EXPECT_EQ(get_data_aclm_result(data, i, result_), 1);
            rows.push_back({get_relevancy_aclm_result(i, result_), get_buff_d_string(phrase), get_buff_d_string(data)});
        }
        free_d_string(phrase);
        free_d_string(data);
        return rows;
    }

    qv_test::ErrorRecorder errors_;   // the list's line without a comma is reported
    aclm_result *result_ = nullptr;
    std::vector<aclmatcher *> made_;
};

// A whole phrase scores 20 for one word, 40 for two and 100 from three on. A partial one scores 15
// per matched word, as in 2 * 15 = 30, but five matched words give 100, not 75. Hence two words of
// three (30) outrank a whole single word (20), which the row orders below rely on.
TEST(TopicRelevancy, DefaultRelevancyByFullFlagAndCounts)
{
    struct Case {
        int full;
        uint32_t words, matched;
        int32_t want;
    };
    // The flags, the texts and the user pointer are all null: the default score comes from the
    // full flag and the two counts alone.
    for (const Case &c : {Case{1, 1, 0, 20}, Case{1, 2, 0, 40}, Case{1, 3, 0, 100}, Case{1, 9, 0, 100},
                          Case{0, 3, 1, 15}, Case{0, 3, 2, 30}, Case{0, 5, 4, 60}, Case{0, 6, 5, 100}})
        EXPECT_EQ(compute_relevancy_aclm(c.full, c.words, c.matched, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr),
                  c.want)
            << c.full << " " << c.words << " " << c.matched;
}

TEST(TopicRelevancy, GoodPartialWordsOpenWithALetterOrDigitAndAreNoStopWords)
{
    EXPECT_EQ(is_good_partial_word("york", nullptr), 1);
    EXPECT_EQ(is_good_partial_word("9lives", nullptr), 1);
    EXPECT_EQ(is_good_partial_word("-dash", nullptr), 0);
    // The first byte is C3, which is no ASCII letter, so a word opening with é is refused.
    EXPECT_EQ(is_good_partial_word("\xC3\xA9t\xC3\xA9", nullptr), 0);
    EXPECT_EQ(is_good_partial_word("", nullptr), 0);
}

TEST_F(TopicMatcher, WholePhrasesOutrankTheirPartsAndStopWordsCount)
{
    aclmatcher *m = build(kTopics, 0);
    ASSERT_NE(m, nullptr);
    // The two-word phrase whole (40) although its words were also found alone; "york" alone
    // is a phrase (20) and a part of the longer ones.
    EXPECT_EQ(find(m, "a trip to new york"),
              (std::vector<Row>{{40, "new/york", "place/us/ny"}, {30, "new/york/city", "place/us/nyc"},
                                {20, "york", "place/uk/york"}}));
    // One good word of a three-word phrase, and its stop word elsewhere in the text: matched 2.
    EXPECT_EQ(find(m, "we jump, and the cat sleeps"), (std::vector<Row>{{30, "jump/over/the", "sport/jump"}}));
    // Without "the" in the text only "jump" is matched, so the score falls from 2 * 15 to 15.
    EXPECT_EQ(find(m, "we jump and a cat sleeps"), (std::vector<Row>{{15, "jump/over/the", "sport/jump"}}));
    EXPECT_TRUE(find(m, "nothing to see").empty());
    EXPECT_TRUE(find(m, "new york", 0).empty());
    // The limit applies after ranking: the whole three-word phrase scores 100 and is the one kept,
    // ahead of "new york" and "york".
    EXPECT_EQ(find(m, "new york city", 1), (std::vector<Row>{{100, "new/york/city", "place/us/nyc"}}));
}

TEST_F(TopicMatcher, NearMissesOfLongPhrasesAndWordsFindNothingOfThem)
{
    auto *m = build(kNearTopics, 0);
    ASSERT_NE(m, nullptr);
    // The near text holds two of the three words of the second phrase, so it still gives a partial
    // row with the data "other"; a row with "topic/ib" would mean that a thinned key was taken for
    // the real phrase.
    expect_near_misses_find_nothing_of_them([&](const char *text) { return find(m, text); });
}

TEST_F(TopicMatcher, DuplicatesKeepTheLastWordDataAndTheFirstPhraseLine)
{
    // The order of the lines in the list does not decide: "thing/red" stands before
    // "thing/crimson", yet the latter is returned because it sorts first.
    aclmatcher *m = build(kTopics, 0);
    // "boat" twice: the data that sorts last; "red boat" twice: the line that sorts first.
    EXPECT_EQ(find(m, "a red boat"),
              (std::vector<Row>{{40, "red/boat", "thing/crimson"}, {20, "boat", "thing/vessel"}}));
}

TEST_F(TopicMatcher, PhrasesWithoutPlainWordsMakeNoEntry)
{
    // The test kind keeps "/" inside its words: both words of the first phrase hold one.
    tokenizer_o *words = qv_test::make_test_words_tokenizer();
    aclmatcher *m = build("a/b c/d,never\nx y,fine\n", 0, words);
    // The first phrase is left out without failing the build. Rows show words joined by "/", so a
    // word that itself holds "/" could not be told from two words.
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(find(m, "a/b c/d").empty());
    EXPECT_TRUE(find(m, "a b c d").empty());
    EXPECT_EQ(find(m, "x y"), (std::vector<Row>{{40, "x/y", "fine"}}));
    rm_tokenizer_o(words, 0);
}

TEST_F(TopicMatcher, OffsetsFormAnswersAlike)
{
    // The plain form is the reference. The texts cover a whole phrase, a partial one, the
    // duplicated entries and an empty text.
    aclmatcher *plain = build(kTopics, 0);
    aclmatcher *offsets = build(kTopics, 1);
    ASSERT_NE(offsets, nullptr);
    EXPECT_EQ(offsets->offsets, 1);
    EXPECT_GT(offsets->data_length, 0u);
    for (const char *text : {"a trip to new york city", "we jump the boat", "red boat", ""})
        EXPECT_EQ(find(offsets, text), find(plain, text)) << text;
}

TEST_F(TopicMatcher, CallersRelevancyFunctionSeesPiecesAndFlags)
{
    aclmatcher *m = build(kTopics, 0);
    struct Seen {
        std::vector<std::string> calls;
    } seen;
    // The lambda captures nothing, which lets it convert to a plain function pointer; its state
    // travels through the user argument instead.
    auto f = [](int full, uint32_t words, uint32_t matched, const char *flags, const char *phrase, const char *,
                const char *pieces, const char *data, void *user) -> int32_t {
        std::string flag_text = flags == nullptr ? "-" : "";
        // There is one flag per matched piece, hence the bound of matched and not words. The
        // values are tested against zero, and a null pointer is shown as "-".
        for (uint32_t i = 0; flags != nullptr && i < matched; i++)
            flag_text += flags[i] != 0 ? '1' : '0';
        static_cast<Seen *>(user)->calls.push_back(std::to_string(full) + " " + std::to_string(words) + " " +
                                                   std::to_string(matched) + " " + flag_text + " " + phrase + " [" +
                                                   pieces + "] " + data);
        return full ? 1 : 2;
    };
    const std::vector<Row> rows = find(m, "jump the", 10, f, &seen);
    // Read as: not whole, 3 words, 2 matched, flags 0 for "jump" and 1 for the stop word "the".
    // "over" is absent from the text, so it appears in the phrase but not among the pieces.
    EXPECT_EQ(seen.calls, (std::vector<std::string>{"0 3 2 01 jump/over/the [jump,the] sport/jump"}));
    ASSERT_EQ(rows.size(), 1u);
    // The caller's value replaces the default score, which would be 30 here.
    EXPECT_EQ(rows[0].relevancy, 2);
}

TEST_F(TopicMatcher, ResultGettersAtTheirEdges)
{
    aclmatcher *m = build(kTopics, 0);
    find(m, "york", 1);
    d_string *out = init_d_string(4);
    EXPECT_EQ(get_nb_elt_aclm_result(result_), 1u);
    // With one row, index 1 is the first one out of range. The relevancy getter answers QV_NONE
    // there, the two string getters 0.
    EXPECT_EQ(get_relevancy_aclm_result(1, result_), static_cast<int32_t>(QV_NONE));
    EXPECT_EQ(get_fullstring_aclm_result(out, 1, result_), 0);
    EXPECT_EQ(get_data_aclm_result(out, 5, result_), 0);
    clear_aclm_result(result_);
    EXPECT_EQ(get_nb_elt_aclm_result(result_), 0u);
    free_d_string(out);
}

TEST_F(TopicMatcher, BuildReportsBadLinesAndMissingFiles)
{
    qv_test::ErrorRecorder errors;
    // The line without a comma is reported and skipped; the other lines still make a matcher.
    ASSERT_NE(build(kTopics, 0), nullptr);
    EXPECT_EQ(errors.last(), "Incorrect syntax on line no comma here");
    const std::string missing = dir_.at("none.txt");
    // Called directly because the fixture's build would first create the list file.
    EXPECT_EQ(build_from_file_aclmatcher(missing.c_str(), tk_, stop_.c_str(), nullptr, 0), nullptr);
    EXPECT_EQ(errors.last(), "Unable to open " + missing);
    // Nothing left in the working directory.
    EXPECT_NE(access("build_aclm.txt", F_OK), 0);
    EXPECT_NE(access("simple_words1.txt", F_OK), 0);
}

TEST_F(TopicMatcher, FilesReadBackEveryVersionTheyMayHold)
{
    for (int offsets : {0, 1}) {
        SCOPED_TRACE(offsets);
        aclmatcher *m = build(kTopics, offsets);
        const std::string path = dir_.at("topics.acl");
        ASSERT_EQ(save_aclmatcher(path.c_str(), m), 1);
        aclmatcher *back = load_aclmatcher(path.c_str());
        ASSERT_NE(back, nullptr);
        // Loaded matchers do not pass through build, so they are recorded here for TearDown to
        // remove.
        made_.push_back(back);
        EXPECT_EQ(back->offsets, offsets);
        EXPECT_EQ(find(back, "new york city and a red boat"), find(m, "new york city and a red boat"));
    }

    // Version 1: the record ends after the stop list.
    aclmatcher *m = build(kTopics, 0);
    char *buffer = nullptr;
    size_t length = 0;
    FILE *out = open_memstream(&buffer, &length);
    qv_write_int32_t(out, ACLMATCHER_TYPE);
    qv_write_int32_t(out, 1);
    write_clmatcher(out, m->matcher);
    write_static_hash_string(out, m->stop_list);
    // The stream has to be closed before buffer and length are read: open_memstream settles them
    // only on a flush or close. The buffer is then the caller's to free.
    fclose(out);
    std::string v1(buffer, length);
    free(buffer);
    FILE *in = fmemopen(v1.data(), v1.size(), "rb");
    aclmatcher *old = read_aclmatcher(in);
    fclose(in);
    ASSERT_NE(old, nullptr);
    made_.push_back(old);
    EXPECT_EQ(find(old, "york"), find(m, "york"));

    qv_test::ErrorRecorder errors;
    // The version follows the four-byte type, so byte 4 is its low byte and changing it alone
    // turns version 1 into 3.
    v1[4] = 3;   // the weighted form's version
    in = fmemopen(v1.data(), v1.size(), "rb");
    EXPECT_EQ(read_aclmatcher(in), nullptr);
    fclose(in);
    EXPECT_EQ(errors.last(), "Unknown version");
    // Restored so that the refusals below come from the missing bytes and not from the version.
    v1[4] = 1;
    // Every byte of the header and the first records, then about two hundred cuts through the rest.
    for (size_t cut = 1; cut < v1.size(); cut += cut < 256 ? 1 : std::max<size_t>(1, v1.size() / 200)) {
        // The loop stops short of the full size, so the complete record, which is valid, is never
        // among the cuts.
        std::string part = v1.substr(0, cut);
        in = fmemopen(part.data(), part.size(), "rb");
        EXPECT_EQ(read_aclmatcher(in), nullptr) << cut;
        fclose(in);
    }
    // The length is given because the literal holds zero bytes; without it the string would end
    // after the first byte.
    const std::string other = dir_.write("other.acl", std::string("\1\0\0\0\4\0\0\0", 8));
    EXPECT_EQ(load_aclmatcher(other.c_str()), nullptr);
    EXPECT_EQ(errors.last(), "Incorrect file type in " + other + ".");
}

TEST_F(TopicMatcher, CaseSemanticsLowerPhrasesAndTexts)
{
    std::string alphabet = "CASE_STANDARD\n";
    // Upper and lower case ASCII letters lie 32 apart, so 'A' (65) is paired with 'a' (97), one
    // pair to a line.
    for (char c = 'A'; c <= 'Z'; c++)
        alphabet += std::string{c, static_cast<char>(c + 32), '\n'};
    case_semantic *cs = load_from_txt_file_case_semantic(dir_.write("case.txt", alphabet + "\n").c_str());
    ASSERT_NE(cs, nullptr);
    const std::string path = dir_.at("case.bin");
    FILE *out = fopen(path.c_str(), "wb");
    // The builder takes the path of a binary file, so the record read from text is saved again,
    // with the file type ahead of it.
    ASSERT_TRUE(write_file_type(out, 1, CASE_SEMANTIC_TYPE) && write_case_semantic(out, cs));
    fclose(out);
    rm_case_semantic(cs, 0);
    // With case semantics a line without a comma is dropped without a word.
    const std::string source = dir_.write("topics.txt", "New York,place/NY\nno comma\n");
    errors_.raised().clear();
    // The fixture's build passes no case file, so the builder is called directly and the matcher
    // recorded by hand.
    aclmatcher *m = build_from_file_aclmatcher(source.c_str(), tk_, stop_.c_str(), path.c_str(), 0);
    ASSERT_NE(m, nullptr);
    made_.push_back(m);
    EXPECT_EQ(errors_.count(), 0u);
    // Phrase and text are lowered and meet as "new/york"; the data keeps its capitals.
    EXPECT_EQ(find(m, "in NEW YORK today"), (std::vector<Row>{{40, "new/york", "place/NY"}}));
    // A case file that cannot be opened fails the whole build instead of giving a matcher without
    // case folding.
    EXPECT_EQ(build_from_file_aclmatcher(source.c_str(), tk_, stop_.c_str(), dir_.at("none").c_str(), 0), nullptr);
}

// Records and files cut short by the device are never reported as written.
TEST_F(TopicMatcher, WritersReportEveryFailedWrite)
{
    for (int offsets : {0, 1}) {
        aclmatcher *m = build(kTopics, offsets);
        ASSERT_NE(m, nullptr);
        // Only a return of 1 counts as success, and both the record writer and the file saver are
        // tried for each form.
        qv_test::run_write_failure_loop([&](FILE *f) { return write_aclmatcher(f, m) == 1; }, 256);
        qv_test::run_save_failure_loop([&](const std::string &path) { return save_aclmatcher(path.c_str(), m) == 1; },
                                       64);
    }
}

}  // namespace
