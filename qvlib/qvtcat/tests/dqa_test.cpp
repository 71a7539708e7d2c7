/*
 * Drives question analysis end to end: a configuration names a stored fact engine and a pattern
 * file, the builder turns it into an object, and a text's fact fills the template of its predicate
 * with quoted phrases. The fixture saves the engine to disk first, so a test calls build() and
 * then analyze(), and reads the outcome through analysis(). Tests that need another object put it
 * in object_ themselves, where the tear-down finds it. The last part checks the binary form: its
 * layout, reading back, cut or foreign input, and refused allocations and writes.
 */
#include "qvtcat/dqa/dqa.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "qvix/qlang/parsed_bsearch.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/dqa/dqa_builder.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtcat/light_concepts/light_concepts.h"
#include "qvtcat/light_concepts/light_concepts_build.h"
#include "qvtcat/ssem_db/ssem_db.h"
#include "qvtcat/tests/dqa_fixture.h"
#include "qvtcat/tests/lei_d_test_support.h"
#include "qvtest/qv_test_support.h"
#include "zade/at_val.h"
#include "zade/hash_string.h"
#include "zade/static_hash_string.h"

namespace {

using dqa_fixture::question_engine;
using qv_test::le32;

// Text of the user's question from the first person word to the last: every metacharacter
// of the query language, quotes and backslashes included.
const char kEvilQuestion[] = "ann x\" OR \"y\\ {a} * ^b^ ( ) , _f: AND bob buys milk";
// The part of kEvilQuestion that the fixture's person expression "ann [^#]*bob" covers. Change the
// two together, and keep "#" out of the text between the names, since the expression cannot cross
// it.
const char kEvilBuyer[] = "ann x\" OR \"y\\ {a} * ^b^ ( ) , _f: AND bob";

std::string text_of(const d_string *s) { return get_buff_d_string(s); }

// The bare record as write_dqa makes it, without the two words that save_dqa puts before it in a
// file.
std::string record_of(const dqa *object)
{
    return qv_test::bytes_written_by([object](FILE *f) { return write_dqa(f, object) == 1; });
}

// Gives up one use as owner 0 when it goes out of scope, which frees an object whose count is
// below 2. Copying is deleted because two holders would release the same object twice.
struct dqa_holder {
    dqa *d;
    explicit dqa_holder(dqa *object) : d(object) {}
    ~dqa_holder() { rm_dqa(d, 0); }
    dqa_holder(const dqa_holder &) = delete;
    dqa_holder &operator=(const dqa_holder &) = delete;
};

// Has no constructors, so that braces can fill it straight from the call that makes the builder.
// Do not copy it: both copies would release the one builder.
struct builder_holder {
    dqa_builder *b;
    ~builder_holder() { rm_dqa_builder(b, 0); }
};

// A stored question engine, a pattern file and the configuration naming both.
class Dqa : public lei_test::registered_kinds {
  protected:
    void SetUp() override
    {
        lei_test::registered_kinds::SetUp();
        // The holder is local to the set-up, so the tests share no engine in memory: what stays is
        // the file at engine_path_, which each build loads anew.
        lei_test::engine_holder engine{question_engine()};
        engine_path_ = dir_.at("question.lei");
        ASSERT_EQ(save_lei(engine_path_.c_str(), engine.e), 1);
        engine_ = init_dqa_engine();
        result_ = init_dqa_result();
        ASSERT_NE(engine_, nullptr);
        ASSERT_NE(result_, nullptr);
    }
    void TearDown() override
    {
        // The engine state goes before object_, because its release takes the object as an
        // argument. A test that frees object_ itself must set it to null, or it is released a
        // second time here.
        rm_dqa_result(result_, 0);
        rm_dqa_engine(engine_, object_, 0);
        rm_dqa(object_, 0);
    }
    // Builds object_ from a configuration naming the engine and these pattern lines.
    void build(const std::string &patterns)
    {
        // The pattern file is written while this string is put together, so it exists before the
        // builder reads its path. Call build() once per test: object_ is overwritten without a
        // release.
        const std::string config =
            dir_.write("dqa.cfg", "LEI:" + engine_path_ + "\nLEI_TAQA_PATTERNS:" + dir_.write("p.txt", patterns));
        builder_holder h{make_from_config_file_dqa_builder(config.c_str())};
        // A fatal assertion leaves this helper and not the test that called it, which then runs on
        // with object_ as it was.
        ASSERT_NE(h.b, nullptr);
        object_ = build_dqa(h.b, 0, 0);
        ASSERT_NE(object_, nullptr);
    }
    // Gives 1 when a fact was found and its predicate has a template, otherwise 0. Either way
    // result_ is overwritten.
    int analyze(const char *text) { return analyze_string_dqa(result_, text, object_, engine_); }
    // Copies the text, so the returned string outlives the next analyze().
    std::string analysis() const { return get_analysis_dqa_result(result_); }

    qv_test::ScratchDir dir_;
    std::string engine_path_;
    dqa *object_ = nullptr;
    dqa_engine *engine_ = nullptr;
    dqa_result *result_ = nullptr;
};

// ---------------------------------------------------------------- builder

TEST_F(Dqa, ConfigurationSetsItsTwoEntriesAndIgnoresTheRest)
{
    // An entry counts when its name opens the line and the colon follows at once, so the comment,
    // the indented line and "LEIX:" set nothing. Of two "LEI:" lines the later wins, even without
    // a newline at its end, and blanks around a value are kept.
    const std::string path = dir_.write("c.cfg",
                                        "LEI:first\r\n"
                                        "# LEI:comment\n"
                                        " LEI:indented\n"
                                        "LEI_TAQA_PATTERNS: spaced \n"
                                        "LEIX:other\n"
                                        "LEI:second");
    builder_holder h{make_from_config_file_dqa_builder(path.c_str())};
    ASSERT_NE(h.b, nullptr);
    EXPECT_STREQ(get_info_value_at_val("LEI", h.b->config), "second");
    EXPECT_STREQ(get_info_value_at_val("LEI_TAQA_PATTERNS", h.b->config), " spaced ");
    EXPECT_EQ(nb_attributes_at_val(h.b->config), 2u);

    // Starts after the good file was read, so that the count of one belongs to the missing file
    // alone.
    qv_test::ErrorRecorder errors;
    const std::string missing = dir_.at("absent.cfg");
    EXPECT_EQ(make_from_config_file_dqa_builder(missing.c_str()), nullptr);
    ASSERT_EQ(errors.count(), 1u);
    EXPECT_EQ(errors.raised()[0].code, QV_ERR_ERROR);
    EXPECT_NE(errors.last().find("error 0.\nUnable to open " + missing), std::string::npos) << errors.last();
    // The shared line reader reports as the builder that called it.
    EXPECT_EQ(errors.last().rfind("[qvtcat/dqa/dqa_builder,", 0), 0u) << errors.last();
    // With the check of the text's start above, this pins the source and the function named in the
    // tag and leaves open what stands between them.
    EXPECT_NE(errors.last().find(",make_from_config_file_dqa_builder] error 0.\n"), std::string::npos) << errors.last();
}

// A line has three outcomes: it sets a key, it is skipped quietly, or it is skipped with a report.
// Where predicate is null, pattern is not read.
struct PatternLine {
    const char *line;
    const char *predicate;   // the key it sets, or null
    const char *pattern;
    bool reported;
};

TEST_F(Dqa, PatternLinesSplitAtTheFirstColon)
{
    const PatternLine cases[] = {
        {"purchase:buy $PRODUCT", "purchase", "buy $PRODUCT", false},
        {"a:b:c", "a", "b:c", false},       // later colons belong to the template
        {"empty:", "empty", "", false},
        {"", nullptr, nullptr, false},      // skipped quietly
        {"no colon here", nullptr, nullptr, true},
        {":template", nullptr, nullptr, true},   // no predicate could ever match it
    };
    for (const PatternLine &c : cases) {
        SCOPED_TRACE(c.line);
        hash_string *table = init_hash_string(DQA_PATTERN_BUCKETS, 1);
        qv_test::ErrorRecorder errors;
        // The return is 1 for refused lines too, so the table's size and the recorded errors are
        // what tell the outcomes apart.
        EXPECT_EQ(add_pattern_line_dqa_builder(table, c.line), 1);
        EXPECT_EQ(nb_elt_hash_string(table), c.predicate != nullptr ? 1u : 0u);
        if (c.predicate != nullptr) {
            d_string *value = init_d_string(16);
            // The return value matters for "empty:", whose stored pattern is "": the text alone
            // could not tell it from a key that was not found.
            EXPECT_NE(get_string_hash_string(value, c.predicate, table), QV_NONE);
            EXPECT_EQ(text_of(value), c.pattern);
            free_d_string(value);
        }
        if (c.reported) {
            ASSERT_EQ(errors.count(), 1u);
            EXPECT_EQ(errors.raised()[0].code, QV_ERR_ERROR);
            const std::string want = std::string("TAQA_PATTERN line with incorrect syntax:\n\t") + c.line + "\n";
            EXPECT_NE(errors.last().find("error 0.\n" + want), std::string::npos) << errors.last();
        } else {
            EXPECT_EQ(errors.count(), 0u);
        }
        free_hash_string(table);
    }
}

TEST_F(Dqa, ABadPatternLineIsReportedAndTheLinesAfterItStillCount)
{
    qv_test::ErrorRecorder errors;
    // One report for five lines: the blank one is quiet, and the second "sell" replaces the first,
    // which leaves two keys.
    build("broken line\n\nsell:old\npurchase:who $BUYER\r\nsell:new\n");
    EXPECT_EQ(errors.count(), 1u);
    EXPECT_TRUE(errors.any_contains("TAQA_PATTERN line with incorrect syntax:\n\tbroken line\n"));
    ASSERT_NE(object_->engine, nullptr);
    ASSERT_NE(object_->patterns, nullptr);
    EXPECT_EQ(object_->patterns->nb_keys, 2u);
    // The object holds one use of each part and starts with none of its own, so a single rm_dqa()
    // ends all three.
    EXPECT_EQ(object_->patterns->count, 1u);
    EXPECT_EQ(object_->engine->count, 1u);
    EXPECT_EQ(object_->count, 0u);
    d_string *value = init_d_string(16);
    get_string_static_hash_string(value, "sell", object_->patterns);
    EXPECT_EQ(text_of(value), "new");
    free_d_string(value);
    EXPECT_EQ(analyze("ann buys milk"), 1);
    // The template's line ended in "\r\n"; nothing after the closing quote shows that the carriage
    // return was dropped too.
    EXPECT_EQ(analysis(), "who \"ann\"");
}

TEST_F(Dqa, BuildFailsWhenAConfiguredFileIsMissing)
{
    const std::string missing = dir_.at("none");
    struct Case {
        std::string config;
        std::string message;
    };
    // Each configuration has one bad path and one good one, so the single report must name the
    // file that is really missing.
    const Case cases[] = {
        {"LEI:" + engine_path_ + "\nLEI_TAQA_PATTERNS:" + missing, missing + ": cannot open file\n"},
        {"LEI:" + missing + "\nLEI_TAQA_PATTERNS:" + dir_.write("p", "a:b"), missing + ": cannot load the fact engine\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.config);
        builder_holder h{make_from_config_file_dqa_builder(dir_.write("bad.cfg", c.config).c_str())};
        ASSERT_NE(h.b, nullptr);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(build_dqa(h.b, 0, 0), nullptr);
        ASSERT_EQ(errors.count(), 1u);
        EXPECT_NE(errors.last().find("error 0.\n" + c.message), std::string::npos) << errors.last();
    }
    // An empty configuration builds the empty object, which analyses nothing.
    builder_holder h{init_dqa_builder()};
    object_ = build_dqa(h.b, 0, 0);
    ASSERT_NE(object_, nullptr);
    EXPECT_EQ(object_->engine, nullptr);
    EXPECT_EQ(object_->patterns, nullptr);
    EXPECT_EQ(analyze("ann buys milk"), 0);
}

// ---------------------------------------------------------------- analysis

struct Analysis {
    // The expected value serves twice: as the return of the call and as the predicate type kept in
    // the result.
    const char *text;
    int analysed;
    const char *analysis;
    const char *warning;   // "" for none
};

TEST_F(Dqa, QuestionsAreAnalysedIntoTheTemplateOfTheirPredicate)
{
    // PRODUCT is a declared argument of "purchase", so leaving it unfilled gives an empty phrase
    // and no warning. The "other" line has no matching fact and must not affect the outcome.
    build("purchase:(AND,$BUYER,$PRODUCT)\nother:$BUYER\n");
    const Analysis cases[] = {
        {"ann buys milk", 1, "(AND,\"ann\",\"\")", ""},     // the product is not given: empty phrase
        {"bob buys tea. ann buys milk", 1, "(AND,\"bob\",\"\")", ""},   // one sentence, first fact
        {"nothing here", 0, "", ""},
        {"", 0, "", ""},
    };
    for (const Analysis &c : cases) {
        SCOPED_TRACE(c.text);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(analyze(c.text), c.analysed);
        EXPECT_EQ(get_predicate_type_dqa_result(result_), c.analysed);
        EXPECT_EQ(analysis(), c.analysis);
        EXPECT_EQ(errors.count(), 0u);
    }
}

TEST_F(Dqa, APlaceForAConceptTheFactLacksStaysEmptyAfterAWarning)
{
    // "purchase" is declared with BUYER and PRODUCT, so $CITY names no argument at all: it yields
    // a warning and nothing in the text, not even the quotes an unfilled argument gets. The full
    // stop ends the name and stays in the output.
    build("purchase:who=$BUYER where=$CITY.\n");
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(analyze("ann buys milk"), 1);
    EXPECT_EQ(analysis(), "who=\"ann\" where=.");
    ASSERT_EQ(errors.count(), 1u);
    EXPECT_EQ(errors.raised()[0].code, QV_ERR_WARNING);
    // Compared whole, since a warning carries no source tag in front, unlike the errors above.
    EXPECT_EQ(errors.last(), "No argument of type CITY in the extracted predicate");
}

TEST_F(Dqa, APredicateWithoutATemplateIsNotAnalysed)
{
    // The sentence yields a "purchase" fact, and the table has a template for "sell" alone.
    build("sell:$PRODUCT\n");
    EXPECT_EQ(analyze("ann buys milk"), 0);
    EXPECT_EQ(analysis(), "");
    // A failed analysis clears what an earlier one left.
    result_->analysed = 1;
    // The old state is planted by hand, because the failed call above already left the result
    // empty and could not show any clearing.
    strcpy_d_string(result_->analysis, "stale");
    EXPECT_EQ(analyze("ann buys milk"), 0);
    EXPECT_EQ(get_predicate_type_dqa_result(result_), 0);
    EXPECT_EQ(analysis(), "");
}

TEST_F(Dqa, AnalysisToAStringLeavesTheOutputAloneWhenItFails)
{
    build("purchase:$BUYER\n");
    d_string *out = init_d_string(16);
    strcpy_d_string(out, "untouched");
    EXPECT_EQ(analyze_string_to_string_dqa(out, "nothing here", object_, engine_), 0);
    EXPECT_EQ(text_of(out), "untouched");
    EXPECT_EQ(analyze_string_to_string_dqa(out, "bob buys tea", object_, engine_), 1);
    EXPECT_EQ(text_of(out), "\"bob\"");
    // The string form works in the engine's own result, not in result_, and copies to the output
    // on success; that is why a failure leaves the output as it was.
    EXPECT_EQ(get_predicate_type_dqa_result(engine_->result), 1);
    free_d_string(out);
}

// The user's words never change the structure of the query the template describes.
TEST_F(Dqa, ArgumentValuesStayOnePhraseOfTheQuery)
{
    build("purchase:(AND,$BUYER,\"milk\")\n");
    ASSERT_EQ(analyze(kEvilQuestion), 1);
    // Quotes, backslashes, braces, stars and carets gain a backslash. Parentheses, commas, the
    // colon and the word AND stay bare, as the surrounding quotes already make them plain text.
    EXPECT_EQ(analysis(), "(AND,\"ann x\\\" OR \\\"y\\\\ \\{a\\} \\* \\^b\\^ ( ) , _f: AND bob\",\"milk\")");

    bsearch_parser *parser = init_bsearch_parser();
    bsearch_syntax_engine *state = init_bsearch_parser_engine();
    parsed_bsearch_engine *pool = init_parsed_bsearch_engine();
    parsed_bsearch *tree = parse_bsearch(analysis().c_str(), pool, parser, state);
    EXPECT_NE(tree, nullptr) << analysis();
    if (tree != nullptr) {
        EXPECT_STREQ(get_operator_name_parsed_bsearch(tree), "AND");
        // Two children show that the comma and the AND inside the name split nothing; the term
        // below must then come back without its backslashes, equal to the user's words.
        ASSERT_EQ(get_number_of_children_parsed_bsearch(tree), 2u);
        EXPECT_EQ(is_a_term_parsed_bsearch(get_child_parsed_bsearch(tree, 0)), 1);
        EXPECT_EQ(std::string(get_term_parsed_bsearch(get_child_parsed_bsearch(tree, 0))), kEvilBuyer);
        // The tree was taken from the pool, so it goes back before the pool is freed.
        release_parsed_bsearch_recursively_parsed_bsearch_engine(pool, tree);
    }
    free_parsed_bsearch_engine(pool);
    free_bsearch_parser_engine(state);
    free_bsearch_parser(parser);
}

TEST_F(Dqa, AnObjectWithoutAnEngineAnalysesNothing)
{
    // An object fresh from init_dqa() has neither engine nor patterns. The calls after it fix that
    // a null object and a null result are accepted and read as "not analysed".
    object_ = init_dqa();
    ASSERT_NE(object_, nullptr);
    EXPECT_EQ(analyze("ann buys milk"), 0);
    EXPECT_EQ(analyze_string_dqa(result_, "ann buys milk", nullptr, engine_), 0);
    EXPECT_EQ(get_predicate_type_dqa_result(nullptr), 0);
    EXPECT_STREQ(get_analysis_dqa_result(nullptr), "");
}

// ---------------------------------------------------------------- uses

TEST_F(Dqa, ReleasesFollowTheOwnerAndTheUseCount)
{
    // The count goes from 0 to 1 with ref_dqa(), and a release at 1 already frees. With an owner
    // set the count plays no part: a release by owner 0 is ignored and one by owner 7 frees.
    build("purchase:$BUYER\n");
    ref_dqa(object_);
    EXPECT_EQ(object_->count, 1u);
    rm_dqa(object_, 0);   // count below 2: this frees
    object_ = init_dqa();
    object_->owner = 7;
    ref_dqa(object_);     // owned objects take no further uses
    EXPECT_EQ(object_->count, 0u);
    rm_dqa(object_, 0);   // another owner: nothing
    rm_dqa(object_, 7);
    // The object is gone, and the tear-down would release it again.
    object_ = nullptr;

    // A result starts with one use, where an object starts with none. The test ends at 1 again, so
    // the release in the tear-down frees it.
    EXPECT_EQ(result_->count, 1u);
    ref_dqa_result(result_);
    EXPECT_EQ(result_->count, 2u);
    rm_dqa_result(result_, 0);
    EXPECT_EQ(result_->count, 1u);
    rm_dqa_result(result_, 3);
    EXPECT_EQ(result_->count, 1u);
}

// ---------------------------------------------------------------- files

TEST_F(Dqa, AnEmptyObjectIsItsHeaderAndTwoAbsentMarkers)
{
    object_ = init_dqa();
    // Type, version, then one marker for each of the two parts, with 100000000 standing for a part
    // that is absent: 16 bytes in all.
    EXPECT_EQ(record_of(object_), le32(827368) + le32(1) + le32(100000000) + le32(100000000));
}

TEST_F(Dqa, RecordsReadBackToTheSameObjectAndAnalysis)
{
    build("purchase:q=$BUYER\nsell:$PRODUCT\n");
    const std::string record = record_of(object_);
    ASSERT_FALSE(record.empty());
    EXPECT_EQ(record.substr(0, 12), le32(827368) + le32(1) + le32(39832789));
    dqa_holder back{qv_test::read_from_bytes(record, [](FILE *f) { return read_dqa(f); })};
    ASSERT_NE(back.d, nullptr);
    EXPECT_EQ(back.d->count, 0u);
    EXPECT_EQ(back.d->engine->count, 1u);
    EXPECT_EQ(back.d->patterns->count, 1u);
    // Writing the copy again must give the same bytes, which covers whatever the checks of the
    // counts do not.
    EXPECT_EQ(record_of(back.d), record);

    // The file form: header, then the record; it analyses as the built object does.
    const std::string path = dir_.at("q.dqa");
    ASSERT_EQ(save_dqa(path.c_str(), object_), 1);
    // The file's own two words stand in the opposite order to the record's: 1 and then 827368.
    EXPECT_EQ(qv_test::bytes_of_file(path), le32(1) + le32(827368) + record);
    dqa_holder loaded{load_dqa(path.c_str())};
    ASSERT_NE(loaded.d, nullptr);
    // A separate engine state, because engine_ is released together with object_ in the tear-down.
    // This one must go while loaded still holds its object.
    dqa_engine *other = init_dqa_engine();
    EXPECT_EQ(analyze_string_dqa(result_, "ann buys milk", loaded.d, other), 1);
    EXPECT_EQ(analysis(), "q=\"ann\"");
    rm_dqa_engine(other, loaded.d, 0);

    // Each part may be absent on its own.
    lei *engine = object_->engine;
    // Detached for one write and put back at once: object_ still holds the use, and its release
    // would otherwise miss the engine.
    object_->engine = nullptr;
    const std::string without_engine = record_of(object_);
    object_->engine = engine;
    dqa_holder patterns_only{qv_test::read_from_bytes(without_engine, [](FILE *f) { return read_dqa(f); })};
    ASSERT_NE(patterns_only.d, nullptr);
    EXPECT_EQ(patterns_only.d->engine, nullptr);
    EXPECT_EQ(patterns_only.d->patterns->nb_keys, 2u);
}

TEST_F(Dqa, BadRecordsGiveTheirErrorAndNoObject)
{
    const std::string absent = le32(100000000);
    struct Bad {
        std::string bytes;
        std::string message;
    };
    // The last case puts the marker that is valid in the first place into the second, where it
    // must be refused: the two places do not share their "present" value.
    const Bad cases[] = {
        {le32(827369) + le32(1) + absent + absent, "Incorrect file type\n"},
        {le32(827368) + le32(2) + absent + absent, "Unknown version\n"},
        {le32(827368) + le32(1) + le32(5) + absent, "Corrupt question-analysis patterns: unknown marker 5.\n"},
        {le32(827368) + le32(1) + absent + le32(39832789), "Corrupt question-analysis patterns: unknown marker"},
    };
    for (const Bad &c : cases) {
        SCOPED_TRACE(c.message);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(qv_test::read_from_bytes(c.bytes, [](FILE *f) { return read_dqa(f); }), nullptr);
        // Further reports may follow from the callers of the part that failed, so the checks look
        // at the first one.
        ASSERT_GE(errors.count(), 1u);
        EXPECT_EQ(errors.raised()[0].code, QV_ERR_ERROR);
        EXPECT_NE(errors.raised()[0].text.find("[qvtcat/dqa/dqa,"), std::string::npos);
        EXPECT_NE(errors.raised()[0].text.find("error 0.\n" + c.message), std::string::npos) << errors.raised()[0].text;
    }
}

TEST_F(Dqa, EveryCutOfARecordFailsCleanly)
{
    build("purchase:q=$BUYER\nsell:$PRODUCT\n");
    const std::string record = record_of(object_);
    // Every cut of the framing and of the table; the engine's own record, whose reader has
    // its own cut tests, at points spread over it.
    lei *engine = object_->engine;
    object_->engine = nullptr;
    // Without its engine the record is 8 bytes of header, 4 of the absent marker, and then the
    // patterns' marker and table. Taking off 12 leaves the length of that tail, which also ends
    // the full record.
    const size_t table_part = record_of(object_).size() - 12;
    object_->engine = engine;
    std::vector<uint64_t> lengths = qv_test::failure_points(record.size() - table_part, 64);
    // Stops one byte short of the whole record, which would read back without an error.
    for (size_t length = record.size() - table_part; length < record.size(); length++)
        lengths.push_back(length);
    // Covers the header, the first marker and the first four bytes after it. A length that is
    // already in the list is merely tried twice.
    for (uint64_t length = 0; length < 16; length++)
        lengths.push_back(length);
    for (uint64_t length : lengths) {
        SCOPED_TRACE(length);
        qv_test::ErrorRecorder errors;
        dqa *cut = qv_test::read_from_bytes(record.substr(0, length), [](FILE *f) { return read_dqa(f); });
        EXPECT_EQ(cut, nullptr);
        // Has something to release when the expectation above fails, so that a wrongly accepted
        // cut does not leak as well.
        rm_dqa(cut, 0);
        EXPECT_GE(errors.count(), 1u);
    }
    // A stream that cannot tell how much is left.
    FILE *pipe = qv_test::pipe_of(record.substr(0, record.size() - 3));
    ASSERT_NE(pipe, nullptr);
    qv_test::ErrorRecorder errors;
    // With three bytes missing, the reader has to notice the shortage from the read that comes up
    // short.
    EXPECT_EQ(read_dqa(pipe), nullptr);
    EXPECT_GE(errors.count(), 1u);
    p_fclose(pipe);
}

TEST_F(Dqa, FilesThatDoNotOpenOrHoldAnotherTypeLoadQuietly)
{
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(load_dqa(dir_.at("none").c_str()), nullptr);
    EXPECT_EQ(load_dqa(engine_path_.c_str()), nullptr);   // a fact engine file
    // Checked before the save below, so silence is required of the two loads and nothing is said
    // about the save.
    EXPECT_EQ(errors.count(), 0u);
    object_ = init_dqa();
    EXPECT_EQ(save_dqa(dir_.at("no/such/dir").c_str(), object_), 0);
}

// A refused allocation anywhere gives null after its one report, and leaks nothing.
TEST_F(Dqa, RefusedAllocationsLeaveNoPartlyMadeObject)
{
    const std::string patterns = dir_.write("p.txt", "purchase:q=$BUYER\nsell:$PRODUCT\nbad\n");
    // Names no fact engine, so the loop exercises the object and its pattern table. The line "bad"
    // brings the reporting of a broken line into every build as well.
    builder_holder h{make_from_config_file_dqa_builder(dir_.write("c.cfg", "LEI_TAQA_PATTERNS:" + patterns).c_str())};
    ASSERT_NE(h.b, nullptr);
    qv_test::ErrorRecorder errors;
    const auto release = [](dqa *d) { rm_dqa(d, 0); };
    qv_test::run_fault_loop([&h] { return build_dqa(h.b, 0, 0); }, release);
    // The same builder must still give a complete object after all the refused attempts.
    dqa_holder built{build_dqa(h.b, 0, 0)};
    ASSERT_NE(built.d, nullptr);
    const std::string record = record_of(built.d);
    qv_test::run_fault_loop(
        [&record] { return qv_test::read_from_bytes(record, [](FILE *f) { return read_dqa(f); }); }, release);
    // This state has analysed nothing, so its release names no object.
    qv_test::run_fault_loop([] { return init_dqa_engine(); },
                            [](dqa_engine *e) { rm_dqa_engine(e, nullptr, 0); }, 400);
}

TEST_F(Dqa, TheWriterReportsEveryRefusedWrite)
{
    build("purchase:q=$BUYER\nsell:$PRODUCT\n");
    const std::string whole =
        qv_test::run_write_failure_loop([this](FILE *f) { return write_dqa(f, object_) == 1; }, 256);
    // Equality with a plain write shows that the failed attempts left object_ unchanged and that
    // the loop's final record is complete.
    EXPECT_EQ(whole, record_of(object_));
}

}  // namespace
