/*
 * Checks the extraction of named concepts from text, where a concept is recognised by fixed
 * phrases, by regular expressions or by both. Entries go from configuration lines or direct calls
 * into a builder, which yields one object holding the phrases, the expressions and lists of
 * concept numbers. An extraction turns each match into the concepts on its list and reports a row
 * per concept: name, first and last token, first and last character, all inclusive. The later
 * tests write that object, read it back and feed the reader damaged bytes. Reading needs the
 * tokenizer kinds registered first, which the file fixture does.
 */
#include "qvtcat/light_concepts/light_concepts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/static_dl2_tab.h"
#include "qvtcat/light_concepts/light_concepts_build.h"
#include "qvtcat/tests/light_concepts_test_support.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

using light_concepts_test::blank_tokenizer;
using light_concepts_test::build;
using light_concepts_test::build_of;
using light_concepts_test::builder_holder;
using light_concepts_test::extract;
using light_concepts_test::object_holder;
using light_concepts_test::row;

// A row of the table may be wider than the list it holds, so the length comes from `list_lengths`
// and not from the table. i must be below `nb_lists`.
std::vector<int32_t> list_of(const light_concepts *lc, uint32_t i)
{
    const int32_t *ids = get_line_static_dl2_tab(lc->lists, i);
    return {ids, ids + lc->list_lengths[i]};
}

TEST(LightConceptsConfig, LinesAreEntriesOnlyWithKindNameAndValue)
{
    struct {
        const char *line;
        int kind;
        const char *name, *value;
    } cases[] = {
        {"CLASSIFIER:City:New York", 1, "City", "New York"},
        {"REGEX:Year:[0-9]+:x", 2, "Year", "[0-9]+:x"},   // the value keeps later colons
        {"CLASSIFIER::anything", 1, "", "anything"},      // the name may be empty
        {"CLASSIFIER:City:", 0, nullptr, nullptr},        // no value
        {"CLASSIFIER:City", 0, nullptr, nullptr},         // no second colon
        {"classifier:City:x", 0, nullptr, nullptr},
        {"# REGEX:a:b", 0, nullptr, nullptr},
        {"", 0, nullptr, nullptr},
    };
    // A line is split at its first two colons, and the rest is the value: "REGEX:Year:[0-9]+:x"
    // gives "Year" and "[0-9]+:x". The kind word is matched in capitals at the very start of the
    // line, so "# REGEX" is no entry.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        int kind = 0;
        char *name = nullptr, *value = nullptr;
        ASSERT_EQ(parse_conf_file_line_light_concepts(&kind, &name, &value, c.line), c.kind != 0 ? 1 : 0);
        // For a refused line just the return value is checked; name and value are used, and freed,
        // after a success alone.
        if (c.kind == 0)
            continue;
        EXPECT_EQ(kind, c.kind);
        EXPECT_STREQ(name, c.name);
        EXPECT_STREQ(value, c.value);
        // Name and value are separate allocations that belong to the caller after a successful
        // parse.
        qv_free(name);
        qv_free(value);
    }
}

TEST(LightConceptsBuild, PhraseKeysJoinTheTokensWithSlashes)
{
    blank_tokenizer t;
    builder_holder h;
    set_tkzo_light_concepts_builder(h.b, t.tk);
    ASSERT_EQ(add_classifier_entry_light_concepts_builder(h.b, "City", "New York"), 1);
    ASSERT_EQ(add_classifier_entry_light_concepts_builder(h.b, "City", "   "), 1);
    // The key opens with a slash and closes each token with one, so whole tokens are compared:
    // "York" has the key "/York/", which can't match inside a longer word. A phrase of blanks has
    // no token and keeps the opening slash alone.
    EXPECT_STREQ(classifier_key_light_concepts_builder(h.b, 0), "/New/York/");
    EXPECT_STREQ(classifier_key_light_concepts_builder(h.b, 1), "/");
    // Two entries under one name make one concept, since concepts are counted by name.
    EXPECT_EQ(nb_concepts_light_concepts_builder(h.b), 1u);
}

TEST(LightConceptsBuild, ABuilderWithoutEntriesBuildsNothing)
{
    blank_tokenizer t;
    builder_holder h;
    set_tkzo_light_concepts_builder(h.b, t.tk);
    // With no phrase and no expression the result is null, not an empty object.
    EXPECT_EQ(build(h.b), nullptr);
}

TEST(LightConceptsBuild, AConfigurationFileBuildsItsEntriesAndSkipsTheRest)
{
    blank_tokenizer t;
    qv_test::ScratchDir dir;
    const std::string path = dir.path() + "/lc.conf";
    FILE *f = std::fopen(path.c_str(), "w");
    std::fputs("CLASSIFIER:City:New York\nCLASSIFIER:City:\nnoise\nREGEX:Year:19[0-9][0-9]\n", f);
    std::fclose(f);
    // Two of the four lines are entries. The one without a value and the one that is no entry at
    // all are passed over, and the build still succeeds.
    object_holder o(build_from_conf_light_concepts(path.c_str(), t.tk));
    ASSERT_NE(o.lc, nullptr);
    EXPECT_EQ(o.lc->nb_concepts, 2u);
    // "New York" covers tokens 0 to 1 and characters 0 to 7; "1999" is token 2, characters 9 to
    // 12. Last positions are inclusive, unlike the exclusive ends of many span types.
    EXPECT_EQ(extract(o.lc, "New York 1999"),
              (std::vector<row>{{"City", 0, 1, 0, 7}, {"Year", 2, 2, 9, 12}}));

    qv_test::ErrorRecorder errors;
    EXPECT_EQ(build_from_conf_light_concepts((dir.path() + "/none").c_str(), t.tk), nullptr);
    EXPECT_TRUE(errors.any_contains("Unable to open"));
    EXPECT_TRUE(errors.any_starts_with("[qvtcat/light_concepts/light_concepts_build,"));
}

TEST(LightConceptsExtract, EqualTextsOfTwoConceptsShareOneAscendingList)
{
    blank_tokenizer t;
    object_holder o(build_of(t.tk, {{"Place", "Paris"}, {"Name", "Paris"}, {"Place", "Rome"}}, {}));
    ASSERT_NE(o.lc, nullptr);
    // Concept numbers follow first mention: Place 0, Name 1.
    bool found = false;
    // The order of the lists is not part of the contract, so the test looks for {0, 1} in any of
    // them.
    for (uint32_t i = 0; i < o.lc->nb_lists; i++)
        found = found || list_of(o.lc, i) == std::vector<int32_t>{0, 1};
    EXPECT_TRUE(found);
    // A match on "Paris" gives one row per concept on its list, in ascending concept number, hence
    // Place before Name over the same span.
    EXPECT_EQ(extract(o.lc, "to Paris and Rome"),
              (std::vector<row>{{"Place", 1, 1, 3, 7}, {"Name", 1, 1, 3, 7}, {"Place", 3, 3, 13, 16}}));
}

TEST(LightConceptsExtract, PhraseAndExpressionOfOneConceptEachGiveARow)
{
    blank_tokenizer t;
    object_holder o(build_of(t.tk, {{"City", "New York"}}, {{"City", "New York"}}));
    ASSERT_NE(o.lc, nullptr);
    // Phrases and expressions are matched separately and their rows are not merged, so one concept
    // found both ways over the same span appears twice.
    EXPECT_EQ(extract(o.lc, "in New York"), (std::vector<row>{{"City", 1, 2, 3, 10}, {"City", 1, 2, 3, 10}}));
}

TEST(LightConceptsExtract, NestedExpressionMatchesOfOneConceptKeepTheLonger)
{
    blank_tokenizer t;
    // "ab" lies inside "xaby"; identical spans of one list both stay.
    object_holder nested(build_of(t.tk, {}, {{"K", "xaby"}, {"K", "ab"}}));
    ASSERT_NE(nested.lc, nullptr);
    // "ab" matches characters 1 to 2, inside characters 0 to 3 of the same concept, and is
    // dropped.
    EXPECT_EQ(extract(nested.lc, "xaby"), (std::vector<row>{{"K", 0, 0, 0, 3}}));
    // Of two concepts, the inner match is the other concept's and stays.
    object_holder two(build_of(t.tk, {}, {{"K", "xaby"}, {"L", "ab"}}));
    ASSERT_NE(two.lc, nullptr);
    // Token positions name the token a match lies in: "ab" starts in the middle of token 0 and is
    // reported with token 0, while its character positions stay exact.
    EXPECT_EQ(extract(two.lc, "xaby"), (std::vector<row>{{"K", 0, 0, 0, 3}, {"L", 0, 0, 1, 2}}));
}

TEST(LightConceptsExtract, OneConceptOfTwoEqualExpressionsReportsOnce)
{
    blank_tokenizer t;
    object_holder o(build_of(t.tk, {}, {{"K", "ab"}, {"K", "a[b]"}}));
    ASSERT_NE(o.lc, nullptr);
    // Both expressions accept exactly "ab". The concept stands once on the list for that match, so
    // a single row comes out.
    EXPECT_EQ(extract(o.lc, "ab"), (std::vector<row>{{"K", 0, 0, 0, 1}}));
}

TEST(LightConceptsExtract, ABadExpressionIsReportedAndTheOthersKept)
{
    blank_tokenizer t;
    qv_test::ErrorRecorder errors;
    // "(ab" has an unclosed parenthesis. The error is reported and that entry left out, but the
    // build goes on, so a non-null object doesn't mean that every entry was accepted.
    object_holder o(build_of(t.tk, {}, {{"K", "(ab"}, {"L", "cd"}}));
    ASSERT_NE(o.lc, nullptr);
    EXPECT_TRUE(errors.any_contains("Failed to parse regular expression"));
    EXPECT_EQ(extract(o.lc, "cd"), (std::vector<row>{{"L", 0, 0, 0, 1}}));
}

TEST(LightConceptsExtract, FlagZeroKeepsTheLongestPhrasePerEnd)
{
    blank_tokenizer t;
    object_holder o(build_of(t.tk, {{"City", "New York"}, {"Name", "York"}}, {}));
    ASSERT_NE(o.lc, nullptr);
    // Both phrases end at "York", and with flag 0 the longer one wins that end, so Name is lost
    // although it matched too.
    EXPECT_EQ(extract(o.lc, "New York", 0), (std::vector<row>{{"City", 0, 1, 0, 7}}));
    const std::vector<row> all = extract(o.lc, "New York", 1);
    EXPECT_EQ(all.size(), 2u);
    // With flag 1 both rows are present. The test searches for the second one and so leaves the
    // order open.
    EXPECT_NE(std::find(all.begin(), all.end(), row{"Name", 1, 1, 4, 7}), all.end());
    // A phrase of no word ("/") covers nothing and reports nothing.
    object_holder empty(build_of(t.tk, {{"Blank", " "}}, {}));
    ASSERT_NE(empty.lc, nullptr);
    EXPECT_TRUE(extract(empty.lc, "a b", 1).empty());
}

TEST(LightConceptsExtract, ResultsAreClearedBetweenTexts)
{
    blank_tokenizer t;
    object_holder o(build_of(t.tk, {{"City", "Rome"}}, {}));
    ASSERT_NE(o.lc, nullptr);
    // One result object and one engine serve three texts. The first leaves a match behind, so the
    // zeros that follow show that each call clears the results itself. Finding nothing, or getting
    // an empty text, still returns 1: the return value tells success and `nb_matches` tells the
    // number.
    light_concepts_results *r = init_light_concepts_results();
    light_concepts_engine *e = init_light_concepts_engine();
    ASSERT_EQ(extract_light_concepts(r, "Rome", o.lc, e, 0), 1);
    EXPECT_EQ(r->nb_matches, 1u);
    ASSERT_EQ(extract_light_concepts(r, "nothing here", o.lc, e, 0), 1);
    EXPECT_EQ(r->nb_matches, 0u);
    ASSERT_EQ(extract_light_concepts(r, "", o.lc, e, 0), 1);
    EXPECT_EQ(r->nb_matches, 0u);
    rm_light_concepts_engine(e, 0);
    rm_light_concepts_results(r, 0);
}

TEST(LightConceptsExtract, ReleaseHonoursOwnerAndCount)
{
    blank_tokenizer t;
    light_concepts *lc = build_of(t.tk, {{"City", "Rome"}}, {});
    ASSERT_NE(lc, nullptr);
    // The count is set by hand to stand for two users. A release by owner 7 changes nothing, the
    // first by owner 0 takes the count to 1, and the second frees the object, after which `lc` may
    // not be read.
    lc->count = 2;
    rm_light_concepts(lc, 7);   // another owner: nothing
    EXPECT_EQ(lc->count, 2u);
    rm_light_concepts(lc, 0);
    EXPECT_EQ(lc->count, 1u);
    rm_light_concepts(lc, 0);   // freed (the sanitizer checks)
}

// ---------------------------------------------------------------- files

// Readers rebuild the tokenizer through its registered kind.
class LightConceptsFile : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(register_qvtkzo_kinds(), 1); }
};

std::string bytes_of(const light_concepts *lc)
{
    // The writer is handed over as a function so that the helper can run it against failing
    // streams; it has to report success as exactly 1. What comes back is the complete record.
    return qv_test::run_write_failure_loop([lc](FILE *f) { return write_light_concepts(f, lc) == 1; });
}

// Returns null when the reader refuses the bytes. Otherwise the caller owns the object, and the
// stream is already closed.
light_concepts *read_back(const std::string &bytes)
{
    FILE *f = qv_test::stream_of(bytes);
    light_concepts *lc = read_light_concepts(f);
    p_fclose(f);
    return lc;
}

TEST_F(LightConceptsFile, WritesAndReadsBackEveryPart)
{
    blank_tokenizer t;
    // City and Place share the text "New York", so one phrase has a list of two concepts. With
    // Year that makes three concepts, and three rows for the test text.
    object_holder built(build_of(t.tk, {{"City", "New York"}, {"Place", "New York"}}, {{"Year", "19[0-9][0-9]"}}));
    ASSERT_NE(built.lc, nullptr);
    const std::string bytes = bytes_of(built.lc);
    object_holder read(read_back(bytes));
    ASSERT_NE(read.lc, nullptr);
    EXPECT_EQ(read.lc->nb_concepts, 3u);
    EXPECT_EQ(read.lc->nb_lists, built.lc->nb_lists);
    const char *text = "New York in 1999";
    EXPECT_EQ(extract(read.lc, text), extract(built.lc, text));
    EXPECT_EQ(extract(read.lc, text).size(), 3u);
    // Writing the object that was read must give the same bytes again, which also covers fields
    // that extraction would not show.
    EXPECT_EQ(bytes_of(read.lc), bytes);

    // Through a file of its own.
    qv_test::ScratchDir dir;
    const std::string path = dir.path() + "/lc.bin";
    ASSERT_EQ(save_light_concepts(path.c_str(), built.lc), 1);
    object_holder loaded(load_light_concepts(path.c_str()));
    ASSERT_NE(loaded.lc, nullptr);
    EXPECT_EQ(extract(loaded.lc, text), extract(built.lc, text));
}

TEST_F(LightConceptsFile, AbsentPartsStayAbsent)
{
    blank_tokenizer t;
    object_holder built(build_of(t.tk, {}, {{"Year", "19[0-9][0-9]"}}));
    ASSERT_NE(built.lc, nullptr);
    // With no phrase entry the phrase part is null rather than empty, and the record must keep
    // that difference. Extraction then works from the expressions alone.
    EXPECT_EQ(built.lc->phrases, nullptr);
    object_holder read(read_back(bytes_of(built.lc)));
    ASSERT_NE(read.lc, nullptr);
    EXPECT_EQ(read.lc->phrases, nullptr);
    EXPECT_NE(read.lc->expressions, nullptr);
    EXPECT_EQ(extract(read.lc, "1999"), (std::vector<row>{{"Year", 0, 0, 0, 3}}));
}

TEST_F(LightConceptsFile, DamagedRecordsAreRefusedWithAClearError)
{
    blank_tokenizer t;
    object_holder built(build_of(t.tk, {{"City", "New York"}}, {{"Year", "19[0-9][0-9]"}}));
    ASSERT_NE(built.lc, nullptr);
    const std::string bytes = bytes_of(built.lc);
    // Cuts the record at each length from 0 to one byte short. Every shorter piece must be refused
    // with an error, and the recorder is made anew each time so that an earlier report can't
    // satisfy the check.
    for (size_t cut = 0; cut < bytes.size(); cut++) {
        SCOPED_TRACE(cut);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_back(bytes.substr(0, cut)), nullptr);
        EXPECT_GT(errors.count(), 0u);
    }
    struct {
        size_t at;
        int32_t value;
        const char *message;
    } damages[] = {{0, 1234, "Incorrect file type"}, {4, 2, "Unknown version"}};
    for (const auto &d : damages) {
        std::string bad = bytes;
        // Four bytes of a copy are overwritten: those at 0 are checked as the file type and those
        // at 4 as the version, each with its own message.
        std::memcpy(bad.data() + d.at, &d.value, 4);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_back(bad), nullptr);
        EXPECT_TRUE(errors.any_contains(d.message)) << d.message;
    }
}

TEST_F(LightConceptsFile, CountsThatDisagreeWithTheirTablesAreRefused)
{
    blank_tokenizer t;
    // The object is spoiled in memory and then written, so the record is well formed and complete
    // but contradicts itself. Only comparing the counts with the tables on reading can find that.
    for (int damage : {0, 1}) {
        SCOPED_TRACE(damage);
        object_holder built(build_of(t.tk, {{"City", "Rome"}}, {}));
        ASSERT_NE(built.lc, nullptr);
        if (damage == 0)
            built.lc->list_lengths[0] = 5;   // longer than its row
        else
            built.lc->lists->values[0] = 9;   // a concept number past the names
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(read_back(bytes_of(built.lc)), nullptr);
        EXPECT_TRUE(errors.any_contains("Corrupt light concepts"));
    }
}

TEST_F(LightConceptsFile, LoadRefusesMissingAndForeignFiles)
{
    qv_test::ScratchDir dir;
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(load_light_concepts((dir.path() + "/none").c_str()), nullptr);
    EXPECT_TRUE(errors.any_contains("Unable to open"));
    const std::string path = dir.path() + "/other";
    FILE *f = std::fopen(path.c_str(), "wb");
    // The file opens properly and has a full header, but 42 stands where the type belongs, so the
    // refusal comes from the type check and not from a short read.
    const int32_t header[3] = {1, 42, 0};
    std::fwrite(header, 4, 3, f);
    std::fclose(f);
    EXPECT_EQ(load_light_concepts(path.c_str()), nullptr);
    EXPECT_TRUE(errors.any_contains("Incorrect file type in"));
}

// A refused allocation anywhere in a build or a read gives no object, one memory report and
// no leak; the rest of the run is checked by the sanitizer.
TEST_F(LightConceptsFile, RefusedAllocationsLeaveNoHalfObject)
{
    blank_tokenizer t;
    builder_holder h;
    set_tkzo_light_concepts_builder(h.b, t.tk);
    ASSERT_EQ(add_classifier_entry_light_concepts_builder(h.b, "City", "New York"), 1);
    ASSERT_EQ(add_classifier_entry_light_concepts_builder(h.b, "Place", "New York"), 1);
    ASSERT_EQ(add_regex_entry_light_concepts_builder(h.b, "Year", "19[0-9][0-9]"), 1);
    ASSERT_EQ(add_regex_entry_light_concepts_builder(h.b, "City", "Ro(me|ma)"), 1);
    auto release = [](light_concepts *lc) { rm_light_concepts(lc, 0); };
    qv_test::ErrorRecorder errors;
    qv_test::run_sampled_fault_loop([&] { return build(h.b); }, release, 24);   // each run loads the grammars
    // After the refused runs the same builder must still give a complete object: a failed build
    // neither consumes nor spoils its entries.
    object_holder built(build(h.b));
    ASSERT_NE(built.lc, nullptr);
    const std::string bytes = bytes_of(built.lc);
    // Reading gets the same treatment from a good record, so any refusal here comes from memory
    // and not from the bytes.
    qv_test::run_sampled_fault_loop([&] { return read_back(bytes); }, release);
}

}  // namespace
