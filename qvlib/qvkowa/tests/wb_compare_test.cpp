// Workbench comparison: a reference against a given result file, and against the results of
// the project's rule set over the corpus documents of the corpus's type.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "qvkowa/tests/rule_tokenizer_fixture.h"
#include "qvkowa/workbench/wb_compare.h"
#include "qvkowa/workbench/wb_corpus.h"
#include "qvkowa/workbench/wb_project.h"
#include "qvkowa/workbench/wb_requests.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

using qv_test::ScratchDir;

// Returns "(none)" for an attribute that was never set, so a test can tell it from one that was
// set to an empty string.
std::string attribute(const lo_response *response, const char *name)
{
    const char *value = get_attribute_lo_response(response, name);
    return value != nullptr ? value : "(none)";
}

// Owns one request and one response for the length of a test. Copying is deleted because the
// destructor frees both, and a copy would free them a second time.
struct Compare {
    Compare() : request(init_lo_request()), response(init_lo_response()) {}
    ~Compare()
    {
        free_lo_response(response);
        free_lo_request(request);
    }
    Compare(const Compare &) = delete;
    Compare &operator=(const Compare &) = delete;

    // Clears the response, so errors and attributes read afterwards belong to this run. The
    // request is not cleared: with a null target the TARGET_REFERENCE attribute is left as it was,
    // which means absent only if no earlier run of the same object gave one.
    int run(lo_model *model, const std::string &source, const char *source_term, const char *target,
            const char *target_term)
    {
        clear_lo_response(response);
        set_attribute_lo_request(request, "SOURCE_REFERENCE", source.c_str());
        set_attribute_lo_request(request, "SOURCE_TERM", source_term);
        if (target != nullptr)
            set_attribute_lo_request(request, "TARGET_REFERENCE", target);
        set_attribute_lo_request(request, "TARGET_TERM", target_term);
        return compare_reference_lo_model(response, model, request);
    }

    lo_request *request;
    lo_response *response;
};

TEST(WbCompare, ComparesOneConceptOfEachGivenFile)
{
    ScratchDir dir;
    // Three source matches of "city", one of them found as "town" in the target (text
    // differing in case only), one "city" on the target side that is not a "town".
    const std::string source =
        dir.write("source.lrt", "d.txt:city:Paris:0-4\n# a comment\nd.txt:city:Rome:10-13\nd.txt:city:Oslo:20-23\n");
    const std::string target = dir.write("target.lrt", "d.txt:town:paris:0-4\nd.txt:city:Rome:10-13\n");
    // Both sides are given as files here, so the comparison gets by with a model whose two
    // pointers are null.
    lo_model model{nullptr, nullptr};
    Compare c;
    ASSERT_EQ(c.run(&model, source, "city", target.c_str(), "town"), 1);
    // Precision is the share of source matches also found in the target, 1 of the 3 "city" rows.
    // Recall is the share of target matches also found in the source, 1 of 1, because the target's
    // "city:Rome" row is not of the target term "town".
    EXPECT_EQ(attribute(c.response, "COMPARE_STATS"), "PRECISION:0.3333(1/3)\nRECALL:1.0000(1/1)\n");
    // A common match is printed as the source has it, with the term "city" and the text "Paris",
    // not the target's "town" and "paris".
    EXPECT_EQ(attribute(c.response, "COMPARE_SOURCE_AND_TARGET"), "d.txt:city:Paris:0-4\n");
    EXPECT_EQ(attribute(c.response, "COMPARE_SOURCE_NOT_TARGET"), "d.txt:city:Rome:10-13\nd.txt:city:Oslo:20-23\n");
    // Empty rather than "(none)": a successful comparison sets the attribute even when it has no
    // rows to list.
    EXPECT_EQ(attribute(c.response, "COMPARE_TARGET_NOT_SOURCE"), "");
    EXPECT_EQ(get_nb_errors_lo_error(get_error_lo_response(c.response)), 0u);
}

TEST(WbCompare, AnUnreadableSideIsAnErrorNotAnExit)
{
    ScratchDir dir;
    const std::string good = dir.write("good.lrt", "d.txt:city:Paris:0-4\n");
    const std::string missing = dir.at("missing.lrt");
    lo_model model{nullptr, nullptr};
    qv_test::ErrorRecorder recorder;   // the comparison warns about the side it cannot read
    Compare c;
    EXPECT_EQ(c.run(&model, missing, "city", good.c_str(), "city"), 0);
    // The count is 1 for this run alone, since run() clears the response first.
    EXPECT_EQ(get_nb_errors_lo_error(get_error_lo_response(c.response)), 1u);
    EXPECT_EQ(c.run(&model, good, "city", missing.c_str(), "city"), 0);
    // A failed comparison leaves the statistics unset, so a caller can't mistake a failure for a
    // score of zero.
    EXPECT_EQ(attribute(c.response, "COMPARE_STATS"), "(none)");
    EXPECT_EQ(c.run(&model, good, "city", dir.path().c_str(), "city"), 0);   // a folder
}

// With an empty target the comparison has to test the corpus documents itself. This checks the two
// ways that can fail before a document is reached: no open project, and a document folder that
// can't be listed.
TEST(WbCompare, AnUnlistableDocumentFolderFailsBeforeAnyTest)
{
    ScratchDir dir;
    lo_model *model = init_lo_model();
    ASSERT_NE(model, nullptr);
    Compare c;
    // No project open: nothing to test with, and no build folder for the target.
    EXPECT_EQ(c.run(model, dir.write("s.lrt", ""), "city", "", "city"), 0);
    EXPECT_EQ(std::string(get_lo_error(get_error_lo_response(c.response), 0)), "no project is open");

    ASSERT_EQ(new_project_lo_model(model, "p", (dir.path() + "/").c_str(), "en", nullptr), 1);
    set_corpus_def_lo_model(model, dir.at("no-such-folder").c_str(), "txt");
    // The source file was written, empty, by the first run above, so only the document folder can
    // fail here.
    EXPECT_EQ(c.run(model, dir.at("s.lrt"), "city", "", "city"), 0);
    ASSERT_EQ(get_nb_errors_lo_error(get_error_lo_response(c.response)), 1u);
    EXPECT_EQ(std::string(get_lo_error(get_error_lo_response(c.response), 0)),
              "can't list the document folder " + dir.at("no-such-folder"));
    // The target file was not even created, so a failure to list the folder can't leave an empty
    // result that looks like a finished test.
    EXPECT_FALSE(qv_test::exists(dir.path() + "/p/en/Build/p.lrt"));
    free_lo_model(model);
}

// A project "proj" whose root term finds two cities, compiled with the rule-language
// tokenizer, and a corpus of documents beside it.
class WbCompareProject : public testing::Test {
  protected:
    // The order matters: the tokenizer must be on disk before the configuration names its path,
    // and the term and its definition must exist before the project is compiled. An ASSERT that
    // fails here skips the rest of the setup and the test body.
    void SetUp() override
    {
        model_ = init_lo_model();
        errors_ = init_lo_error();
        ASSERT_NE(model_, nullptr);
        tokenizer_o *tk = li_test::rule_language_tokenizer(dir_);
        ASSERT_NE(tk, nullptr);
        const std::string tokenizer = dir_.at("rules.tkzo");
        ASSERT_EQ(save_tokenizer_o(tokenizer.c_str(), tk), 1);
        // The project is given the saved file's path, not this object, so it can be removed as
        // soon as it is written.
        rm_tokenizer_o(tk, 0);
        const std::string parent = dir_.path() + "/";
        ASSERT_EQ(new_project_lo_model(model_, "proj", parent.c_str(), "en", errors_), 1);
        ASSERT_EQ(new_term_lo_model(model_, "proj", nullptr, errors_), 1);
        ASSERT_EQ(set_term_def_lo_model(model_, "proj", "CLASSIFIER:city:Paris\nCLASSIFIER:city:Rome", errors_), 1);
        ASSERT_EQ(create_li_configuration_lo_model(model_, tokenizer.c_str(), nullptr, errors_), 1);
        ASSERT_EQ(compile_project_lo_model(model_, errors_), 1);
        docs_ = dir_.at("docs");
        ASSERT_EQ(mkdir(docs_.c_str(), 0700), 0);
        set_corpus_def_lo_model(model_, docs_.c_str(), "txt");
    }
    // The framework calls this even after a failed ASSERT in SetUp, so it frees the model and
    // error list whatever step was reached.
    void TearDown() override
    {
        free_lo_error(errors_);
        free_lo_model(model_);
    }

    ScratchDir dir_;
    lo_model *model_ = nullptr;
    lo_error *errors_ = nullptr;
    // The document folder, without a trailing slash. Expected rows are built from it because
    // result rows carry the document's full path.
    std::string docs_;
};

TEST_F(WbCompareProject, ADocumentThatIsNoRegularFileFailsWithoutWaiting)
{
    dir_.write("docs/a.txt", "Paris is big.");
    ASSERT_EQ(mkfifo((docs_ + "/pipe.txt").c_str(), 0600), 0);   // opened blocking, it would wait for a writer
    Compare c;
    // The pipe's name ends in ".txt", so the type match lets it through, and one unusable document
    // fails the whole comparison instead of being skipped.
    EXPECT_EQ(c.run(model_, dir_.write("ref.lrt", ""), "city", "", "city"), 0);
    EXPECT_EQ(std::string(get_lo_error(get_error_lo_response(c.response), 0)),
              "can't read the document " + docs_ + "/pipe.txt");
}

// The folder mixes names that match the type "txt" with near misses: another extension, a further
// extension after ".txt", capitals, and a folder called "sub.txt". The near misses contain city
// names, so testing one by mistake would add rows to the target.
TEST_F(WbCompareProject, TestsTheDocumentsOfTheCorpusTypeIntoOneTarget)
{
    dir_.write("docs/a.txt", "Paris is big.");
    dir_.write("docs/b.txt", "I like Rome.");
    dir_.write("docs/c.xml", "Paris");
    dir_.write("docs/x.txt.bak", "Paris");
    dir_.write("docs/y.TXT", "Rome");
    dir_.write("docs/z.tar.txt", "nothing here");
    ASSERT_EQ(mkdir((docs_ + "/sub.txt").c_str(), 0700), 0);   // a folder is no document
    const std::string a = docs_ + "/a.txt", b = docs_ + "/b.txt";
    const std::string expected = a + ":city:Paris:0-4\n" + b + ":city:Rome:7-10\n";
    const std::string source = dir_.write("ref.lrt", expected);
    Compare c;
    // A null target asks for the documents to be tested, as the empty string does in the other
    // tests.
    ASSERT_EQ(c.run(model_, source, "city", nullptr, "city"), 1)
        << (get_nb_errors_lo_error(get_error_lo_response(c.response)) > 0
                ? get_lo_error(get_error_lo_response(c.response), 0)
                : "");
    // a.txt, then b.txt, then z.tar.txt (no match): the other three are not the corpus's type.
    EXPECT_EQ(qv_test::bytes_of_file(dir_.path() + "/proj/en/Build/proj.lrt"), expected);
    // The reference holds the same two rows the rule set finds, so both shares are 2 of 2.
    EXPECT_EQ(attribute(c.response, "COMPARE_STATS"), "PRECISION:1.0000(2/2)\nRECALL:1.0000(2/2)\n");
    EXPECT_EQ(attribute(c.response, "COMPARE_SOURCE_AND_TARGET"), expected);
    // The single-document results must come back empty, or a caller could take the last document's
    // result for that of the whole corpus.
    for (const char *name : {"TEST_DOCUMENT_LRT_RESULT", "TEST_DOCUMENT_XML_RESULT", "TEST_DOCUMENT_LRTC_RESULT"})
        EXPECT_EQ(attribute(c.response, name), "") << name;
}

// Finding nothing to test is not a failure: the comparison returns 1 with an empty target, and the
// reference's only row is reported as missing from it.
TEST_F(WbCompareProject, AFolderWithoutDocumentsOfTheTypeGivesAnEmptyTarget)
{
    dir_.write("docs/a.xml", "Paris");
    const std::string source = dir_.write("ref.lrt", docs_ + "/a.txt:city:Paris:0-4\n");
    Compare c;
    ASSERT_EQ(c.run(model_, source, "city", "", "city"), 1);
    EXPECT_EQ(qv_test::bytes_of_file(dir_.path() + "/proj/en/Build/proj.lrt"), "");
    EXPECT_EQ(attribute(c.response, "COMPARE_SOURCE_NOT_TARGET"), docs_ + "/a.txt:city:Paris:0-4\n");
    // Reset to "" even when no document was tested, as after a run over documents.
    for (const char *name : {"TEST_DOCUMENT_LRT_RESULT", "TEST_DOCUMENT_XML_RESULT", "TEST_DOCUMENT_LRTC_RESULT"})
        EXPECT_EQ(attribute(c.response, name), "") << name;
}

}  // namespace
