// The workbench's request, response and error-list records, the term-type names, and the
// controller driven through request sequences in a scratch folder, a listener keeping what
// it is told.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "qvkowa/li_build/li_repository.h"
#include "qvkowa/tests/rule_tokenizer_fixture.h"
#include "qvkowa/workbench/wb_requests.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/at_val.h"

namespace {

TEST(WbErrors, FormatsMessagesAndOverwritesAfterClear)
{
    lo_error *errors = init_lo_error();
    ASSERT_NE(errors, nullptr);
    add_lo_error(errors, "The \"%s\" term does not existed.", "fruit");
    add_lo_error(errors, "%s", "plain");
    // Indexes run from 0 to the count minus one. Asking for index 2 of two messages gives null, so
    // callers can read past the end and test the result.
    ASSERT_EQ(get_nb_errors_lo_error(errors), 2u);
    EXPECT_STREQ(get_lo_error(errors, 0), "The \"fruit\" term does not existed.");
    EXPECT_STREQ(get_lo_error(errors, 1), "plain");
    EXPECT_EQ(get_lo_error(errors, 2), nullptr);

    clear_lo_error(errors);
    EXPECT_EQ(get_nb_errors_lo_error(errors), 0u);
    EXPECT_EQ(get_lo_error(errors, 0), nullptr);   // no stale message past the count
    add_lo_error(errors, "x");
    EXPECT_STREQ(get_lo_error(errors, 0), "x");
    EXPECT_EQ(get_lo_error(errors, 1), nullptr);

    // A null list is ignored, and a null format adds nothing, so the count stays at the one
    // message added after the clear.
    add_lo_error(nullptr, "ignored");
    add_lo_error(errors, nullptr);
    EXPECT_EQ(get_nb_errors_lo_error(errors), 1u);
    EXPECT_EQ(get_nb_errors_lo_error(nullptr), 0u);
    free_lo_error(errors);
    free_lo_error(nullptr);
}

TEST(WbRequest, KeepsTypeAndAttributesUntilCleared)
{
    lo_request *request = init_lo_request();
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(get_type_lo_request(request), 0);
    set_type_lo_request(request, LO_COMPILE);
    // Setting a name again replaces its value. Together with TOKENIZER_NAME, the five calls leave
    // two attributes, because the two with a null name or a null value are refused with 0.
    EXPECT_EQ(set_attribute_lo_request(request, "CONCEPT_NAME", "first"), 1);
    EXPECT_EQ(set_attribute_lo_request(request, "CONCEPT_NAME", "second"), 1);
    EXPECT_EQ(set_attribute_lo_request(request, "TOKENIZER_NAME", ""), 1);
    EXPECT_EQ(set_attribute_lo_request(request, nullptr, "v"), 0);
    EXPECT_EQ(set_attribute_lo_request(request, "n", nullptr), 0);
    EXPECT_EQ(get_type_lo_request(request), LO_COMPILE);
    EXPECT_STREQ(get_attribute_lo_request(request, "CONCEPT_NAME"), "second");
    EXPECT_STREQ(get_attribute_lo_request(request, "TOKENIZER_NAME"), "");   // empty is not missing
    EXPECT_EQ(get_attribute_lo_request(request, "PROJ_NAME"), nullptr);
    EXPECT_EQ(nb_attributes_at_val(get_params_lo_request(request)), 2u);

    clear_lo_request(request);
    EXPECT_EQ(get_type_lo_request(request), 0);
    EXPECT_EQ(get_attribute_lo_request(request, "CONCEPT_NAME"), nullptr);
    free_lo_request(request);
    free_lo_request(nullptr);
}

TEST(WbResponse, CopiesAreWholeAndIndependent)
{
    lo_request *request = init_lo_request();
    lo_response *a = init_lo_response();
    lo_response *b = init_lo_response();
    ASSERT_TRUE(request && a && b);
    set_type_lo_request(request, LO_OPEN_CORPUS);
    set_attribute_lo_request(request, "CORPUS_NAME", "news");

    add_lo_error(get_error_lo_response(a), "kept");
    // The destination comes first in this call, while copy_lo_response below takes the source
    // first and the destination second.
    ASSERT_EQ(copy_lo_request_to_lo_response(a, request), 1);
    EXPECT_EQ(get_type_lo_response(a), LO_OPEN_CORPUS);
    EXPECT_STREQ(get_attribute_lo_response(a, "CORPUS_NAME"), "news");
    EXPECT_EQ(get_nb_errors_lo_error(get_error_lo_response(a)), 1u);   // errors are not the request's

    // The destination's own attributes and errors go before the copy.
    set_type_lo_response(b, 77);
    set_attribute_lo_response(b, "STALE", "x");
    add_lo_error(get_error_lo_response(b), "stale");
    // Here a is the source and b the destination. The errors travel with this copy, unlike the
    // copy from a request, which left the destination's errors alone.
    ASSERT_EQ(copy_lo_response(a, b), 1);
    EXPECT_EQ(get_type_lo_response(b), LO_OPEN_CORPUS);
    EXPECT_EQ(get_attribute_lo_response(b, "STALE"), nullptr);
    EXPECT_STREQ(get_attribute_lo_response(b, "CORPUS_NAME"), "news");
    ASSERT_EQ(get_nb_errors_lo_error(get_error_lo_response(b)), 1u);
    EXPECT_STREQ(get_lo_error(get_error_lo_response(b), 0), "kept");

    // Changing the source after the copy must not show in b, so the attribute values have to be
    // duplicated and not shared.
    set_attribute_lo_response(a, "CORPUS_NAME", "changed");
    EXPECT_STREQ(get_attribute_lo_response(b, "CORPUS_NAME"), "news");
    // Copying a response onto itself needs care because a copy first empties its destination. The
    // attributes must still be there afterwards.
    EXPECT_EQ(copy_lo_response(b, b), 1);
    EXPECT_STREQ(get_attribute_lo_response(b, "CORPUS_NAME"), "news");
    EXPECT_EQ(copy_lo_response(nullptr, b), 0);

    clear_lo_response(b);
    EXPECT_EQ(get_type_lo_response(b), 0);
    EXPECT_EQ(get_attribute_lo_response(b, "CORPUS_NAME"), nullptr);
    EXPECT_EQ(get_nb_errors_lo_error(get_error_lo_response(b)), 0u);
    EXPECT_EQ(get_error_lo_response(nullptr), nullptr);
    free_lo_response(a);
    free_lo_response(b);
    free_lo_response(nullptr);
    free_lo_request(request);
}

TEST(WbRequest, ConstructorsFailCleanlyWithoutMemory)
{
    bool completed = false;
    // Each pass refuses one allocation, the first on pass one, the second on pass two and so on.
    // The loop ends on the first pass that refuses none, when each allocation in the sequence has
    // had its turn. The limit of 1000 only keeps it from running forever.
    for (uint64_t nth = 1; nth < 1000 && !completed; nth++) {
        SCOPED_TRACE(nth);
        // Declared after the trace, so that memory taken by the trace message is not counted among
        // the allocations to refuse.
        qv_test::FailNthAllocation failing(nth);
        lo_request *request = init_lo_request();
        lo_response *response = init_lo_response();
        lo_error *errors = init_lo_error();
        // Any of the three may be null on a given pass, so the free functions have to accept null.
        // They run while the failure is still armed.
        free_lo_request(request);
        free_lo_response(response);
        free_lo_error(errors);
        completed = !failing.failed();
    }
    EXPECT_TRUE(completed);
}

TEST(WbTermType, NamesMapToTheirNumbers)
{
    struct Case { const char *name; int32_t type; };
    // Names match whole and with their case: "node" and "CONCEPTS" give LO_TERM_NONE, as do an
    // empty and a null name.
    static const Case kCases[] = {
        {"NODE", LO_TERM_NODE}, {"CONCEPT", LO_TERM_CONCEPT}, {"PREDICATE", LO_TERM_PREDICATE},
        {"node", LO_TERM_NONE}, {"", LO_TERM_NONE}, {"CONCEPTS", LO_TERM_NONE}, {nullptr, LO_TERM_NONE},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name == nullptr ? "(null)" : c.name);
        EXPECT_EQ(get_term_type_by_string_lo_controller(c.name), c.type);
    }
}

// ---- The controller through request sequences, in a scratch folder ----------------------

// What the listener saw: each response's type, attributes and messages, copied.
struct Told {
    // The fields are copies because the listener gets only a pointer to a response that may be
    // changed or freed once it returns.
    int32_t type;
    std::map<std::string, std::string> attributes;
    std::vector<std::string> errors;
};

// The listener is a plain function without a context argument, so what it keeps has to live
// outside the fixture. The list therefore outlasts each test and must be cleared before use.
std::vector<Told> &told()
{
    static std::vector<Told> seen;
    return seen;
}

void keep_told(lo_response *response)
{
    Told t{get_type_lo_response(response), {}, {}};
    const at_val *params = get_params_lo_response(response);
    // Attributes are listed by index to get their names, then each value is looked up by its name.
    for (uint32_t i = 0; i < nb_attributes_at_val(params); i++)
        if (const char *name = get_attribute_at_val(params, i))
            t.attributes[name] = get_info_value_at_val(name, params);
    const lo_error *errors = get_error_lo_response(response);
    for (uint32_t i = 0; i < get_nb_errors_lo_error(errors); i++)
        t.errors.emplace_back(get_lo_error(errors, i));
    told().push_back(std::move(t));
}

// A file that cannot be opened gives an empty string, so a check that looks for text in it fails
// instead of crashing.
std::string read_all(const std::string &path)
{
    std::string out;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return out;
    char buffer[4096];
    // fread returns 0 at the end of the file, which ends the loop. A file of 5000 bytes takes a
    // read of 4096, one of 904 and a last empty one.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        out.append(buffer, n);
    std::fclose(f);
    return out;
}

using Attributes = std::vector<std::pair<const char *, std::string>>;

class WbController : public testing::Test {
  protected:
    // Runs once after the last test of the suite, so whatever the repository holds is shared by
    // the tests before it.
    static void TearDownTestSuite() { delete_li_repository(); }

    void SetUp() override
    {
        // The list is static and may still hold what the test before this one was told.
        told().clear();
        controller_ = init_lo_controller();
        request_ = init_lo_request();
        response_ = init_lo_response();
        ASSERT_TRUE(controller_ && request_ && response_);
        set_msg_queue_listener_lo_controller(controller_, keep_told);
        // The trailing slash is needed because paths are made by plain joining, as in parent_ +
        // "rules/en/Build".
        parent_ = dir_.path() + "/";
    }
    // GoogleTest calls this even when SetUp stopped at its assertion. The three pointers start as
    // nullptr, so in that case they still have a defined value.
    void TearDown() override
    {
        free_lo_response(response_);
        free_lo_request(request_);
        free_lo_controller(controller_);
    }

    int run(int32_t type, const Attributes &attributes = {})
    {
        // The request is reused, and attributes from the run before would make a missing one look
        // present. The list of messages is emptied for the same reason, so that told() covers this
        // request alone.
        clear_lo_request(request_);
        set_type_lo_request(request_, type);
        for (const auto &[name, value] : attributes)
            set_attribute_lo_request(request_, name, value.c_str());
        told().clear();
        return process_request_lo_controller(response_, controller_, request_);
    }
    // A missing attribute reads as "(none)" and an empty one as "". The tests depend on the
    // difference, for instance when a comparison leaves the test result present but empty.
    std::string attribute(const char *name) const
    {
        const char *value = get_attribute_lo_response(response_, name);
        return value == nullptr ? "(none)" : value;
    }
    uint32_t nb_errors() const { return get_nb_errors_lo_error(response_->errors); }

    // The project "rules" (language "en") with one concept term under its root.
    void make_project()
    {
        // The order matters: the project brings its root term, FRUIT goes under /rules, and only
        // then can it be defined. A failed ASSERT here leaves only this helper, and the calling
        // test carries on.
        ASSERT_EQ(run(LO_NEW_PROJECT, {{"PROJ_NAME", "rules"}, {"PROJ_DIR", parent_}, {"LANG", "en"}}), 1);
        ASSERT_EQ(run(LO_NEW_TERM, {{"TERM_NAME", "FRUIT"}, {"TERM_TREE_PATH", "/rules"}}), 1);
        ASSERT_EQ(run(LO_SET_TERM_DEF, {{"TERM_NAME", "FRUIT"}, {"TERM_DEF", "CLASSIFIER:FRUIT:apple\nCLASSIFIER:FRUIT:pear"}}), 1);
    }
    std::string build_dir() const { return parent_ + "rules/en/Build"; }
    const std::string &tokenizer()
    {
        // Built at the first call and kept for the rest of the test, so tests that compile nothing
        // do not pay for it. The checks are EXPECT because an ASSERT cannot be used in a function
        // that returns a value.
        if (tokenizer_.empty()) {
            tokenizer_o *tk = li_test::rule_language_tokenizer(dir_);
            EXPECT_NE(tk, nullptr);
            tokenizer_ = dir_.at("rules.tkzo");
            EXPECT_EQ(save_tokenizer_o(tokenizer_.c_str(), tk), 1);
            rm_tokenizer_o(tk, 0);
        }
        return tokenizer_;
    }
    std::vector<std::string> progress() const
    {
        // Keeps just the progress messages of the last run, in the order told. at() throws if one
        // lacks its text, which fails the test.
        std::vector<std::string> out;
        for (const Told &t : told())
            if (t.type == LO_PROGRESS_MESSAGE)
                out.push_back(t.attributes.at("COMPILE_MESSAGE"));
        return out;
    }

    qv_test::ScratchDir dir_;
    std::string parent_, tokenizer_;
    lo_controller *controller_ = nullptr;
    lo_request *request_ = nullptr;
    lo_response *response_ = nullptr;
};

// These mark progress and not success: a compilation without any names and one with a tokenizer
// that cannot be loaded announce the same three steps and then return 0.
const std::vector<std::string> kThreeSteps = {"Compile Step 1 of 3 is done.", "Compile Step 2 of 3 is done.",
                                              "Compile Step 3 of 3 is done."};

TEST_F(WbController, NewProjectTellsTheRequestThenTheAnswer)
{
    ASSERT_EQ(run(LO_NEW_PROJECT, {{"PROJ_NAME", "rules"}, {"PROJ_DIR", parent_}, {"LANG", "en"}}), 1);
    ASSERT_EQ(told().size(), 2u);
    EXPECT_EQ(told()[0].type, LO_NEW_PROJECT);
    EXPECT_EQ(told()[0].attributes.at("PROJ_NAME"), "rules");
    EXPECT_EQ(told()[1].type, LO_RESPONSE_NEW_PROJECT);
    // Comparing the whole map shows that nothing of the request is left in the answer, just the
    // name of the new root term, which is that of the project.
    EXPECT_EQ(told()[1].attributes, (std::map<std::string, std::string>{{"TERM_NAME", "rules"}}));
    // After the call the caller's response holds the last thing told, the answer and not the copy
    // of the request.
    EXPECT_EQ(get_type_lo_response(response_), LO_RESPONSE_NEW_PROJECT);
    EXPECT_TRUE(qv_test::is_directory(parent_ + "rules/en/Data"));
    EXPECT_TRUE(qv_test::is_directory(build_dir()));
    // The root term was made: a term can go under it.
    EXPECT_EQ(run(LO_NEW_TERM, {{"TERM_NAME", "FRUIT"}, {"TERM_TREE_PATH", "/rules"}}), 1);
}

// A refused project: its message reaches the front end with the request's copy, the answer
// is empty, and nothing is made beside or above the parent folder.
TEST_F(WbController, RefusedNewProjectTellsItsMessageThenAnEmptyAnswer)
{
    const std::pair<std::string, std::string> kRefused[] = {
        {"../up", "en"}, {"a/b", "en"}, {"a\\b", "en"}, {"tab\tname", "en"}, {"", "en"}, {"rules", "../../x"}, {"rules", "e/n"},
    };
    // This is where "../up" would land when joined to parent_: beside the scratch folder, not in
    // it.
    const std::string outside = dir_.path() + "/../up";
    for (const auto &[name, language] : kRefused) {
        // Name and language together identify the failing case, since some cases differ only in
        // the language.
        SCOPED_TRACE(name + " " + language);
        EXPECT_EQ(run(LO_NEW_PROJECT, {{"PROJ_NAME", name}, {"PROJ_DIR", parent_}, {"LANG", language}}), 0);
        ASSERT_EQ(told().size(), 2u);
        EXPECT_EQ(told()[0].type, LO_NEW_PROJECT);
        // The message arrives with the first of the two notices, so the copy of the request is
        // told after the operation has been tried, not before it.
        ASSERT_FALSE(told()[0].errors.empty());
        EXPECT_EQ(told()[0].attributes.at("PROJ_NAME"), name);
        EXPECT_EQ(told()[1].type, 0);
        EXPECT_TRUE(told()[1].attributes.empty());
        EXPECT_TRUE(told()[1].errors.empty());
        EXPECT_FALSE(qv_test::exists(outside));
        EXPECT_FALSE(qv_test::exists(dir_.path() + "/x"));
    }
    // The language "e/n" would have made a folder e under rules, so this also covers a creation
    // that was begun and then refused.
    EXPECT_FALSE(qv_test::exists(parent_ + "rules/e"));
}

TEST_F(WbController, RequestsWithoutOperationOrRequiredAttributeYieldZero)
{
    // None of these numbers starts an operation. LO_PROGRESS_MESSAGE is a type the controller
    // itself sends out, and as a request it does nothing.
    for (int32_t type : {0, LO_PROGRESS_MESSAGE, 20, -1}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(run(type, {{"TERM_NAME", "x"}}), 0);
        EXPECT_EQ(get_type_lo_response(response_), type);   // the unchanged copy of the request
        EXPECT_EQ(attribute("TERM_NAME"), "x");
        // One notice only, the copy of the request: without an operation there is no answer to
        // tell.
        ASSERT_EQ(told().size(), 1u);
    }
    make_project();
    // Each lacks one required attribute: 0 without reaching the model (no message).
    const std::pair<int32_t, Attributes> kMissing[] = {
        {LO_NEW_TERM, {{"TERM_NAME", "x"}}},
        {LO_NEW_TERM, {{"TERM_TREE_PATH", "/rules"}}},
        {LO_DELETE_TERM, {{"TERM_NAME", "FRUIT"}}},
        {LO_SET_TERM_DEF, {{"TERM_NAME", "FRUIT"}}},
        {LO_GET_TERM_DEF, {}},
        {LO_DELETE_REFERENCE, {}},
        {LO_TEST_DOCUMENT, {{"TEST_DOCUMENT_FILENAME", "a.txt"}}},
        {LO_TEST_DOCUMENT, {{"TEST_DOCUMENT_CONTENT", "apple"}}},
    };
    for (const auto &[type, attributes] : kMissing) {
        SCOPED_TRACE(type);
        EXPECT_EQ(run(type, attributes), 0);
        EXPECT_EQ(nb_errors(), 0u);
        EXPECT_TRUE(progress().empty());   // a test without content compiles nothing
        EXPECT_EQ(told().size(), 1u);
    }
    // The configuration is the first file a compilation writes, so its absence confirms that the
    // incomplete test requests stopped before that step.
    EXPECT_FALSE(qv_test::exists(build_dir() + "/rules.config"));
    // The term was neither deleted nor redefined.
    ASSERT_EQ(run(LO_GET_TERM_DEF, {{"TERM_NAME", "FRUIT"}}), 1);
    EXPECT_EQ(attribute("TERM_DEF"), "CLASSIFIER:FRUIT:apple\nCLASSIFIER:FRUIT:pear");
}

TEST_F(WbController, CompileWithoutNamesAnnouncesThreeStepsAndWritesNothing)
{
    make_project();
    EXPECT_EQ(run(LO_COMPILE), 0);
    EXPECT_EQ(progress(), kThreeSteps);
    // Three progress messages and the copy of the request make four. The copy comes last, since
    // the steps are announced while the request is still being worked on.
    ASSERT_EQ(told().size(), 4u);
    EXPECT_EQ(told().back().type, LO_COMPILE);
    EXPECT_FALSE(qv_test::exists(build_dir() + "/rules.config"));
    EXPECT_FALSE(qv_test::exists(build_dir() + "/rules.li"));
}

TEST_F(WbController, CompilesOnlyAfterAChange)
{
    make_project();
    const std::string li_path = build_dir() + "/rules.li";
    ASSERT_EQ(run(LO_COMPILE, {{"TOKENIZER_NAME", tokenizer()}}), 1);
    EXPECT_EQ(progress(), kThreeSteps);
    // Looking only at position 0 checks that the tokenizer line opens the file, without fixing the
    // rules that follow it.
    EXPECT_EQ(read_all(build_dir() + "/rules.config").rfind("tokenizer:" + tokenizer() + "\n", 0), 0u);
    ASSERT_TRUE(qv_test::exists(li_path));

    // Nothing changed: the rule set is not built again (its removed file stays away).
    std::remove(li_path.c_str());
    EXPECT_EQ(run(LO_COMPILE, {{"TOKENIZER_NAME", tokenizer()}}), 1);
    EXPECT_FALSE(qv_test::exists(li_path));

    // The new definition replaces both old lines, so apple and pear are no longer rules. The test
    // run below relies on that when it expects kiwi but not apple.
    ASSERT_EQ(run(LO_SET_TERM_DEF, {{"TERM_NAME", "FRUIT"}, {"TERM_DEF", "CLASSIFIER:FRUIT:kiwi"}}), 1);
    EXPECT_EQ(run(LO_COMPILE, {{"TOKENIZER_NAME", tokenizer()}}), 1);
    EXPECT_TRUE(qv_test::exists(li_path));

    // No tokenizer is named here. The project is already compiled, so the run uses the rule set
    // just built.
    ASSERT_EQ(run(LO_TEST_DOCUMENT, {{"TEST_DOCUMENT_FILENAME", "doc.txt"}, {"TEST_DOCUMENT_CONTENT", "A kiwi and an apple."}}), 1);
    EXPECT_EQ(progress(), kThreeSteps);   // announced, though nothing is compiled
    EXPECT_NE(attribute("TEST_DOCUMENT_LRT_RESULT").find("doc.txt:FRUIT:kiwi:"), std::string::npos)
        << attribute("TEST_DOCUMENT_LRT_RESULT");
    EXPECT_EQ(attribute("TEST_DOCUMENT_LRT_RESULT").find("apple"), std::string::npos);
    EXPECT_EQ(read_all(build_dir() + "/rules.lrt"), attribute("TEST_DOCUMENT_LRT_RESULT"));   // the last result, whole
    EXPECT_NE(attribute("TEST_DOCUMENT_XML_RESULT"), "(none)");
    EXPECT_NE(attribute("TEST_DOCUMENT_LRTC_RESULT"), "(none)");
}

TEST_F(WbController, TestAndCompareAreNotRunOnARuleSetThatFailedToCompile)
{
    make_project();
    // A good compilation comes first on purpose: it leaves a usable rule set on disk, which a
    // later run could pick up by mistake if it ignored the failed compilation.
    ASSERT_EQ(run(LO_COMPILE, {{"TOKENIZER_NAME", tokenizer()}}), 1);
    // A configuration naming a tokenizer that is not there is written but does not compile;
    // the rule set of the first compilation is still in the build folder.
    const std::string missing = dir_.at("missing.tkzo");
    // The tokenizer that cannot be loaded raises errors, and the recorder takes them for the rest
    // of the test.
    qv_test::ErrorRecorder recorder;
    EXPECT_EQ(run(LO_TEST_DOCUMENT, {{"TOKENIZER_NAME", missing}, {"TEST_DOCUMENT_FILENAME", "doc.txt"},
                                     {"TEST_DOCUMENT_CONTENT", "An apple."}}),
              0);
    EXPECT_EQ(progress(), kThreeSteps);
    EXPECT_EQ(attribute("TEST_DOCUMENT_LRT_RESULT"), "(none)");   // the old rule set's apple is not reported

    // In "An apple." the a of apple is at 3 and the e at 7, counted from 0 with the end included,
    // so the reference is what a real run over that text would report.
    const std::string source = dir_.write("source.lrt", "doc.txt:FRUIT:apple:3-7\n");
    // No target reference is given, so the target has to come from a test run, and that needs a
    // compiled rule set. With the missing tokenizer the comparison stops before any statistics are
    // made.
    EXPECT_EQ(run(LO_COMPARE, {{"SOURCE_REFERENCE", source}, {"SOURCE_TERM", "FRUIT"}, {"TARGET_TERM", "FRUIT"},
                               {"TOKENIZER_NAME", missing}}),
              0);
    EXPECT_EQ(attribute("COMPARE_STATS"), "(none)");

    // Named again, the good tokenizer compiles and the test runs.
    EXPECT_EQ(run(LO_TEST_DOCUMENT, {{"TOKENIZER_NAME", tokenizer()}, {"TEST_DOCUMENT_FILENAME", "doc.txt"},
                                     {"TEST_DOCUMENT_CONTENT", "An apple."}}),
              1);
    EXPECT_NE(attribute("TEST_DOCUMENT_LRT_RESULT").find("doc.txt:FRUIT:apple:"), std::string::npos);
}

TEST_F(WbController, TermUnderTwoParentsSavesAndReopensOnce)
{
    make_project();
    ASSERT_EQ(run(LO_NEW_TERM, {{"TERM_NAME", "VEG"}, {"TERM_TREE_PATH", "/rules"}}), 1);
    ASSERT_EQ(run(LO_NEW_TERM, {{"TERM_NAME", "TOMATO"}, {"TERM_TREE_PATH", "/rules/FRUIT"}}), 1);
    ASSERT_EQ(run(LO_NEW_TERM, {{"TERM_NAME", "TOMATO"}, {"TERM_TREE_PATH", "/rules/VEG"}}), 1);
    ASSERT_EQ(run(LO_SET_TERM_DEF, {{"TERM_NAME", "TOMATO"}, {"TERM_DEF", "CLASSIFIER:TOMATO:tomato"}}), 1);
    // A term may have several parents but only one node under each, so placing TOMATO below VEG a
    // second time is refused with one message.
    EXPECT_EQ(run(LO_NEW_TERM, {{"TERM_NAME", "TOMATO"}, {"TERM_TREE_PATH", "/rules/VEG"}}), 0);
    EXPECT_EQ(nb_errors(), 1u);
    ASSERT_EQ(run(LO_SAVE_PROJECT), 1);

    lo_controller *other = init_lo_controller();
    ASSERT_NE(other, nullptr);
    // run() always uses controller_, so a second controller is swapped into its place. It has not
    // seen the edits, and what it shows must have come from the files.
    std::swap(other, controller_);
    ASSERT_EQ(run(LO_OPEN_PROJECT, {{"PROJ_NAME", "rules"}, {"PROJ_DIR", parent_}, {"LANG", "en"}}), 1);
    const std::string tree = attribute("TREE_PATH");
    // The listing has one path to a line. The line break in each pattern keeps "/rules/FRUIT" from
    // being found merely as the start of "/rules/FRUIT/TOMATO".
    for (const char *path : {"/rules\n", "/rules/FRUIT\n", "/rules/VEG\n", "/rules/FRUIT/TOMATO\n", "/rules/VEG/TOMATO\n"})
        EXPECT_NE(tree.find(path), std::string::npos) << path << " in\n" << tree;
    ASSERT_EQ(run(LO_GET_TERM_DEF, {{"TERM_NAME", "TOMATO"}}), 1);
    EXPECT_EQ(attribute("TERM_DEF"), "CLASSIFIER:TOMATO:tomato");

    // An empty path deletes the term everywhere; the tree listing shows it gone.
    ASSERT_EQ(run(LO_DELETE_TERM, {{"TERM_NAME", "TOMATO"}, {"TERM_TREE_PATH", ""}}), 1);
    EXPECT_EQ(run(LO_GET_TERM_DEF, {{"TERM_NAME", "TOMATO"}}), 0);
    // Saving and opening again shows that the deletion reached the taxonomy on disk, not just the
    // tree in memory.
    ASSERT_EQ(run(LO_SAVE_PROJECT), 1);
    ASSERT_EQ(run(LO_OPEN_PROJECT, {{"PROJ_NAME", "rules"}, {"PROJ_DIR", parent_}, {"LANG", "en"}}), 1);
    EXPECT_EQ(attribute("TREE_PATH").find("TOMATO"), std::string::npos) << attribute("TREE_PATH");
    // The first controller goes back so that TearDown frees it, and the second one is freed here.
    // Each is released once.
    std::swap(other, controller_);
    free_lo_controller(other);
}

TEST_F(WbController, CorpusReferencesThroughRequests)
{
    // Both references below use this one file. It is the name that must be unique, since the same
    // file is accepted under "one" and "two" and refused only when "two" comes again.
    const std::string lrt = dir_.write("ref.lrt", "a.txt:FRUIT:apple:3-7\n");
    ASSERT_EQ(run(LO_NEW_CORPUS, {{"CORPUS_NAME", "gold"}, {"CORPUS_DIR", parent_}}), 1);
    ASSERT_EQ(run(LO_SET_CORPUS_DEF, {{"CORPUS_DOCUMENT_FOLDER", dir_.path()}, {"CORPUS_DOCUMENT_TYPE", "txt"}}), 1);
    ASSERT_EQ(run(LO_NEW_REFERENCE, {{"REFERENCE_NAME", "one"}, {"REFERENCE_FILENAME", lrt}}), 1);
    ASSERT_EQ(run(LO_NEW_REFERENCE, {{"REFERENCE_NAME", "two"}, {"REFERENCE_FILENAME", lrt}}), 1);
    EXPECT_EQ(run(LO_NEW_REFERENCE, {{"REFERENCE_NAME", "two"}, {"REFERENCE_FILENAME", lrt}}), 0);
    ASSERT_EQ(run(LO_GET_REFERENCE_DEF, {{"REFERENCE_NAME", "one"}}), 1);
    EXPECT_EQ(attribute("REFERENCE_LRT_DEF"), "a.txt:FRUIT:apple:3-7\n");
    EXPECT_NE(attribute("REFERENCE_XML_DEF"), "(none)");
    EXPECT_NE(attribute("REFERENCE_LRTC_DEF"), "(none)");

    ASSERT_EQ(run(LO_DELETE_REFERENCE, {{"REFERENCE_NAME", "one"}}), 1);
    // The second deletion finds nothing and gives 0, as does asking for the definition afterwards.
    EXPECT_EQ(run(LO_DELETE_REFERENCE, {{"REFERENCE_NAME", "one"}}), 0);
    EXPECT_EQ(run(LO_GET_REFERENCE_DEF, {{"REFERENCE_NAME", "one"}}), 0);
    EXPECT_GE(nb_errors(), 1u);
    ASSERT_EQ(run(LO_SAVE_CORPUS), 1);

    ASSERT_EQ(run(LO_OPEN_CORPUS, {{"CORPUS_NAME", "gold"}, {"CORPUS_DIR", parent_}}), 1);
    // The listing holds one name to a line. "one" was deleted before the save, so only "two" comes
    // back, and the folder and type read below have to survive the same round trip.
    EXPECT_EQ(attribute("REFERENCE_LIST"), "two\n");
    ASSERT_EQ(run(LO_GET_CORPUS_DEF), 1);
    EXPECT_EQ(attribute("CORPUS_DOCUMENT_FOLDER"), dir_.path());
    EXPECT_EQ(attribute("CORPUS_DOCUMENT_TYPE"), "txt");
}

TEST_F(WbController, CompareOverTheDocumentFolderTestsMatchingExtensionsOnly)
{
    make_project();
    const std::string docs = dir_.path() + "/docs";
    ASSERT_EQ(mkdir(docs.c_str(), 0700), 0);
    // Only what follows the last dot counts, and its case matters. For the type "txt", a.txt and
    // x.tar.txt are tested, while x.txt.bak, x.TXT and c.xml are passed over.
    const std::pair<const char *, const char *> kDocs[] = {
        {"a.txt", "An apple."}, {"x.tar.txt", "A pear."}, {"x.txt.bak", "An apple."}, {"x.TXT", "A pear."}, {"c.xml", "apple"},
    };
    for (const auto &[name, text] : kDocs)
        dir_.write(std::string("docs/") + name, text);
    // The second line names b.txt, which is not in the folder. Its pear can have no match in the
    // run, so the two sides are known to differ.
    const std::string source = dir_.write("source.lrt", docs + "/a.txt:FRUIT:apple:3-7\n" + docs + "/b.txt:FRUIT:pear:2-5\n");
    // The request for a comparison names no documents. The folder and the extension come from the
    // corpus definition set here, so this has to come first.
    ASSERT_EQ(run(LO_NEW_CORPUS, {{"CORPUS_NAME", "gold"}, {"CORPUS_DIR", parent_}}), 1);
    ASSERT_EQ(run(LO_SET_CORPUS_DEF, {{"CORPUS_DOCUMENT_FOLDER", docs}, {"CORPUS_DOCUMENT_TYPE", "txt"}}), 1);

    // An empty target reference asks for the target to be produced: the rules are compiled and run
    // over the corpus documents, and the result is compared with the source.
    ASSERT_EQ(run(LO_COMPARE, {{"SOURCE_REFERENCE", source}, {"SOURCE_TERM", "FRUIT"}, {"TARGET_REFERENCE", ""},
                               {"TARGET_TERM", "FRUIT"}, {"TOKENIZER_NAME", tokenizer()}}),
              1)
        << (nb_errors() ? get_lo_error(response_->errors, 0) : "");
    EXPECT_EQ(progress(), kThreeSteps);
    const std::string target = read_all(build_dir() + "/rules.lrt");
    EXPECT_NE(target.find(docs + "/a.txt:FRUIT:apple:"), std::string::npos) << target;
    EXPECT_NE(target.find(docs + "/x.tar.txt:FRUIT:pear:"), std::string::npos) << target;
    for (const char *left_out : {"x.txt.bak", "x.TXT", "c.xml"})
        EXPECT_EQ(target.find(left_out), std::string::npos) << left_out << " in\n" << target;
    for (const char *name : {"COMPARE_STATS", "COMPARE_SOURCE_AND_TARGET", "COMPARE_SOURCE_NOT_TARGET",
                             "COMPARE_TARGET_NOT_SOURCE"})
        EXPECT_NE(attribute(name), "(none)") << name;
    EXPECT_NE(attribute("COMPARE_SOURCE_AND_TARGET").find("apple"), std::string::npos);
    // The attribute is there but empty, since attribute() would give "(none)" if it were missing.
    EXPECT_EQ(attribute("TEST_DOCUMENT_LRT_RESULT"), "");

    // A given target is compared as it is: nothing is compiled.
    ASSERT_EQ(run(LO_COMPARE, {{"SOURCE_REFERENCE", source}, {"SOURCE_TERM", "FRUIT"}, {"TARGET_REFERENCE", source},
                               {"TARGET_TERM", "FRUIT"}}),
              1);
    EXPECT_TRUE(progress().empty());
    // With the same file on both sides the pear of b.txt now has its match, so it no longer counts
    // as found in the source alone.
    EXPECT_EQ(attribute("COMPARE_SOURCE_NOT_TARGET").find("pear"), std::string::npos);
}

TEST_F(WbController, RequestsSurviveRefusedAllocations)
{
    ASSERT_EQ(run(LO_SET_CORPUS_DEF, {{"CORPUS_DOCUMENT_FOLDER", "docs"}, {"CORPUS_DOCUMENT_TYPE", "txt"}}), 1);
    // The request is filled once, before any allocation is refused, so the failures strike only
    // while it is being processed.
    clear_lo_request(request_);
    set_type_lo_request(request_, LO_GET_CORPUS_DEF);
    set_attribute_lo_request(request_, "CORPUS_NAME", "kept");
    qv_test::ErrorRecorder recorder;   // the string vectors raise their own memory error
    bool completed = false;
    uint64_t refused = 0;
    for (uint64_t nth = 1; nth < 1000 && !completed; nth++) {
        SCOPED_TRACE(nth);
        told().clear();
        lo_response *fresh = init_lo_response();   // an empty map must grow to take the copy
        ASSERT_NE(fresh, nullptr);
        int result;
        {
            // The inner scope ends the refusals before the checks below, whose own allocations
            // must succeed. failed() has to be read before the object goes.
            qv_test::FailNthAllocation failing(nth);
            result = process_request_lo_controller(fresh, controller_, request_);
            completed = !failing.failed();
            refused += failing.failed();
        }
        // A result of 0 is acceptable when memory ran out. What must not happen is a 1 with an
        // attribute missing, whether from the request's copy or from the corpus definition.
        if (result == 1) {   // a success is whole
            EXPECT_STREQ(get_attribute_lo_response(fresh, "CORPUS_DOCUMENT_TYPE"), "txt");
            EXPECT_STREQ(get_attribute_lo_response(fresh, "CORPUS_NAME"), "kept");
        }
        free_lo_response(fresh);
    }
    EXPECT_TRUE(completed);
    // Guards against an empty success: if nothing had been refused, the loop would have ended on
    // its first pass and tested nothing.
    EXPECT_GT(refused, 0u);
    // The same controller served all the refused passes, so this last call shows that its corpus
    // definition is still whole.
    ASSERT_EQ(process_request_lo_controller(response_, controller_, request_), 1);
    EXPECT_EQ(attribute("CORPUS_DOCUMENT_FOLDER"), "docs");
}

}  // namespace
