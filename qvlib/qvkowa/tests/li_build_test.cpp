// The build entry points: their failures (each reported, none giving a rule set without its
// rules), the tokenizer check and the external classifier.
#include "qvkowa/li_build/li_build.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qvkowa/li/eli.h"
#include "qvkowa/li/eli_file.h"
#include "qvkowa/li/li.h"
#include "qvkowa/li/li_context.h"
#include "qvkowa/li/li_engine.h"
#include "qvkowa/li/li_match.h"
#include "qvkowa/li/li_result.h"
#include "qvkowa/li/li_result_display.h"
#include "qvkowa/li_build/li_builder.h"
#include "qvkowa/li_build/li_repository.h"
#include "qvkowa/li_build/li_repository_load.h"
#include "qvkowa/li_classifier/li_classifier.h"
#include "qvkowa/tests/rule_tokenizer_fixture.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"

namespace {

// The build functions take a plain callback with no state of its own, so the texts it receives
// collect in one list shared by the whole file. The constructor of Project empties it, so a test
// has to make its Project before the first build whose messages it counts.
std::vector<std::string> &messages()
{
    static std::vector<std::string> seen;
    return seen;
}
void keep(const char *text) { messages().emplace_back(text); }

// A scratch directory holding a saved tokenizer, plus a way to write project files that name it.
// The build opens its tokenizer by path, so the constructor saves the object to rules.tkzo and
// releases it at once; only the path is kept.
struct Project {
    qv_test::ScratchDir dir;
    std::string tokenizer;
    Project()
    {
        messages().clear();
        tokenizer_o *tk = li_test::rule_language_tokenizer(dir);
        EXPECT_NE(tk, nullptr);
        tokenizer = dir.at("rules.tkzo");
        EXPECT_EQ(save_tokenizer_o(tokenizer.c_str(), tk), 1);
        rm_tokenizer_o(tk, 0);
    }
    // Writes the header, an empty line that ends it, then the rules. The second argument replaces
    // the path after "tokenizer:", not the whole line; left empty, it means the good tokenizer.
    // The name is p.rules on every call, so a later call in the same Project replaces the earlier
    // project.
    std::string write(const std::string &rules, const std::string &tokenizer_line = "")
    {
        return dir.write("p.rules", "tokenizer:" + (tokenizer_line.empty() ? tokenizer : tokenizer_line) + "\n\n" +
                                        rules);
    }
};

// Builds need the repository, so it is made before each test and deleted after. One test deletes
// it early, so TearDown may call the delete a second time.
class LiBuild : public testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(create_li_repository(), 1); }
    void TearDown() override { delete_li_repository(); }
};

TEST_F(LiBuild, MissingFilesAreReportedAndBuildNothing)
{
    Project p;
    qv_test::ErrorRecorder errors;   // the loaders' own reports
    const std::string missing = p.dir.at("none.rules");
    // Long enough to pass the cut at 199 characters that the params form makes in its message:
    // "Unable to open file " takes 20, which leaves 179 for the start of the path.
    const std::string long_path = p.dir.at(std::string(250, 'x'));
    // The last case writes p.rules again with a bad tokenizer path, so cases that use this project
    // must stay above it.
    const std::string project = p.write("CLASSIFIER:A:cat\n");
    const std::string missing_eli = p.dir.at("none.eli");
    const char *elis[] = {missing_eli.c_str()};
    // The builds run while this array is being initialised, and a braced list is evaluated from
    // left to right, so message i belongs to case i. Reordering the rows is harmless to that
    // pairing, but a build that reports twice or not at all shifts the rest.
    struct Case {
        const char *what;
        // Untyped because the rows mix li and eli pointers; nothing is released, as each is
        // expected to be null.
        void *result;
        std::string message;
    } cases[] = {
        {"config", build_from_config_li_with_callback(missing.c_str(), keep), "Unable to open " + missing},
        {"params", build_from_config_li_params_r(long_path.c_str(), nullptr, keep),
         ("Unable to open file " + long_path).substr(0, 199)},
        {"params and sets", build_from_config_li_params_and_elis_r(missing.c_str(), nullptr, 0, nullptr, keep),
         "Unable to open " + missing},
        {"build_li project", build_li(0, nullptr, missing.c_str(), keep), "Unable to open " + missing},
        {"build_li set", build_li(1, elis, project.c_str(), keep),
         "Unable to load extended rule set " + missing_eli + "\n"},
        {"build_eli project", build_eli(0, nullptr, missing.c_str(), keep), "Unable to open " + missing},
        {"build_eli set", build_eli(1, elis, nullptr, keep), "Unable to load extended rule set " + missing_eli + "\n"},
        {"set paths missing", build_li(2, nullptr, project.c_str(), keep), "Extended rule set paths missing\n"},
        {"tokenizer", build_from_config_li_with_callback(p.write("CLASSIFIER:A:cat\n", missing).c_str(), keep),
         "Unable to open tokenizer file " + missing + "\n"},
    };
    // Checked as a fatal assertion first, since the loop indexes the messages by case.
    ASSERT_EQ(messages().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); i++) {
        EXPECT_EQ(cases[i].result, nullptr) << cases[i].what;
        EXPECT_EQ(messages()[i], cases[i].message) << cases[i].what;
    }
}

TEST_F(LiBuild, ParamsTokenizerAndSentenceTokenizerThatCannotBeLoaded)
{
    Project p;
    qv_test::ErrorRecorder errors;
    // No header here: in the params form the tokenizer comes from the parameters.
    const std::string rules = p.dir.write("r.rules", "CLASSIFIER:A:cat\n");
    const std::string missing = p.dir.at("none");
    li_build_params params{};
    params.tokenizer = missing.c_str();
    EXPECT_EQ(build_from_config_li_params_r(rules.c_str(), &params, keep), nullptr);
    // With a tokenizer that loads, the second build gets past the first failure and reaches the
    // sentence tokenizer.
    params.tokenizer = p.tokenizer.c_str();
    params.sentence_tokenizer = missing.c_str();
    EXPECT_EQ(build_from_config_li_params_r(rules.c_str(), &params, keep), nullptr);
    ASSERT_EQ(messages().size(), 2u);
    EXPECT_EQ(messages()[0], "Unable to open tokenizer file " + missing + "\n");
    EXPECT_NE(messages()[1].find("Unable to open sentence_tokenizer file " + missing), std::string::npos);
}

TEST_F(LiBuild, WithoutRepositoryTheBuildFails)
{
    Project p;
    const std::string project = p.write("CLASSIFIER:A:cat\n");
    // The fixture has already made the repository, so it has to be removed by hand to get this
    // state.
    delete_li_repository();
    EXPECT_EQ(build_from_config_li_with_callback(project.c_str(), keep), nullptr);
    EXPECT_EQ(build_eli(0, nullptr, project.c_str(), keep), nullptr);
    ASSERT_EQ(messages().size(), 2u);
    EXPECT_EQ(messages()[0], "No li repository: create it with create_li_repository before building\n");
}

TEST_F(LiBuild, ConfigurationAloneGivesARuleSetWithoutRules)
{
    Project p;
    li *set = build_from_config_li_with_callback(p.write("").c_str(), keep);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->nb_levels, 0u);
    EXPECT_NE(get_tkzo_li(set), nullptr);
    rm_li(set, 0);
    // With no set and no path there is nothing to build from: the result is null, and the check
    // below shows that no message is sent.
    EXPECT_EQ(build_eli(0, nullptr, nullptr, keep), nullptr);   // neither a set nor a path
    EXPECT_TRUE(messages().empty());
}

// Field classifier lines become the field's classifier from memory: nothing is written
// beside the project.
TEST_F(LiBuild, FieldClassifiersWriteNoFileBesideTheProject)
{
    Project p;
    const std::string project = p.write("CLASSIFIER:TOPIC:_title:budget\nREGEX:YEAR:_body:[0-9]+\nCLASSIFIER:W:a\n");
    li *set = build_from_config_li_with_callback(project.c_str(), keep);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->nb_field_classifiers, 2u);
    EXPECT_EQ(set->nb_field_names, 2u);
    rm_li(set, 0);
    std::vector<std::string> files;
    if (DIR *d = opendir(p.dir.path().c_str())) {
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.')
                files.emplace_back(e->d_name);
        closedir(d);
    }
    // readdir promises no order, so the names are sorted before the comparison. If the directory
    // could not be opened the list stays empty and the comparison fails.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"p.rules", "rule_tokens.txt", "rules.tkzo"}));
}

// Rule texts are kept only by debug builds, which also number every rule.
TEST_F(LiBuild, DebugBuildsKeepTheRuleTexts)
{
    Project p;
    // C uses B and B uses A. Only the step from B to C adds a level, which gives the two levels
    // expected in each mode; the classifier entry A takes none.
    const std::string rules = "CLASSIFIER:A:cat\nCONCEPT:B:my A\nCONCEPT_RULE:C:(AND, \"_c{B}\", \"x\")\n";
    for (const char *mode : {"", "build-mode:debug\n", "build-mode:debug=deep\n"}) {
        // The mode line must stand in the header, before the empty line. Project::write closes the
        // header right after the tokenizer, so the file is written directly.
        const std::string project =
            p.dir.write("d.rules", "tokenizer:" + p.tokenizer + "\n" + mode + "\n" + rules);
        li *set = build_from_config_li_with_callback(project.c_str(), keep);
        ASSERT_NE(set, nullptr) << mode;
        if (*mode == '\0') {
            EXPECT_EQ(set->nb_rule_texts, 0u);
            EXPECT_EQ(set->rule_texts, nullptr);
        } else {
            EXPECT_GT(set->nb_rule_texts, 12u) << mode;   // the built-in ids, then one per rule
            EXPECT_NE(set->rule_texts, nullptr) << mode;
        }
        EXPECT_EQ(set->nb_levels, 2u) << mode;
        rm_li(set, 0);
    }
    EXPECT_TRUE(messages().empty());
}

// Matches the text with a fresh context, engine and result, so that the outputs of two sets can be
// compared as strings. The set must still be alive here, because releasing the engine takes it as
// an argument; callers release the set afterwards.
std::string lrt_of(li *set, const char *text)
{
    li_context *options = init_li_context();
    li_engine *engine = init_li_engine();
    li_result *result = init_li_result();
    d_string *out = init_d_string(64);
    EXPECT_EQ(match_li(result, text, set, options, engine), 1);
    to_lrt_string_li_result(out, result, "t", set);
    // Copied into a string before the buffer it points to is freed.
    std::string lrt = get_buff_d_string(out);
    free_d_string(out);
    rm_li_result(result, 0);
    rm_li_engine(engine, set, 0);
    rm_li_context(options, 0);
    return lrt;
}

// The parameter forms compile the same rules as the project form; the set the extended
// forms start from contributes its concepts.
TEST_F(LiBuild, ParameterFormsMatchLikeTheProjectForm)
{
    Project p;
    const char *text = "my cat and a dog";
    const std::string rules = "CLASSIFIER:ANIMAL:cat\nCONCEPT:PET:my ANIMAL\n";
    li *by_project = build_from_config_li_with_callback(p.write(rules).c_str(), keep);
    ASSERT_NE(by_project, nullptr);
    const std::string expected = lrt_of(by_project, text);
    // Makes sure the baseline holds a real match, so the equality below cannot pass on two empty
    // outputs. Offsets include both ends: "my cat" covers characters 0 to 5.
    EXPECT_NE(expected.find("t:PET:my cat:0-5"), std::string::npos) << expected;
    rm_li(by_project, 0);

    const std::string rule_file = p.dir.write("only.rules", rules);
    li_build_params params{};
    params.tokenizer = p.tokenizer.c_str();
    li *by_params = build_from_config_li_params_r(rule_file.c_str(), &params, keep);
    ASSERT_NE(by_params, nullptr);
    EXPECT_EQ(lrt_of(by_params, text), expected);
    rm_li(by_params, 0);

    const std::string dog_file = p.dir.write("dog.rules", "CLASSIFIER:ANIMAL:dog\n");
    eli *dogs = build_eli_with_params_r(0, nullptr, dog_file.c_str(), &params, keep);
    ASSERT_NE(dogs, nullptr);
    // The extended forms take sets by path, so the set goes through a file and the object in
    // memory can be released before the next build.
    const std::string dogs_path = p.dir.at("dogs.eli");
    ASSERT_EQ(save_eli(dogs_path.c_str(), dogs), 1);
    rm_eli(dogs, 0);
    const char *paths[] = {dogs_path.c_str()};
    li *on_set = build_from_config_li_params_and_elis_r(rule_file.c_str(), &params, 1, paths, keep);
    ASSERT_NE(on_set, nullptr);
    const std::string both = lrt_of(on_set, text);
    EXPECT_NE(both.find("t:PET:my cat:0-5"), std::string::npos) << both;
    // In "my cat and a dog" the word dog covers characters 13 to 15. Only the saved set knows it,
    // while PET comes from the rule file.
    EXPECT_NE(both.find(":dog:13-15"), std::string::npos) << both;
    rm_li(on_set, 0);
    EXPECT_TRUE(messages().empty());
}

// Extended sets chain: a set built from one project, then a rule set from that set alone.
TEST_F(LiBuild, RuleSetFromExtendedSetsAlone)
{
    Project p;
    eli *base = build_eli(0, nullptr, p.write("CLASSIFIER:ANIMAL:cat\n").c_str(), keep);
    ASSERT_NE(base, nullptr);
    const std::string path = p.dir.at("base.eli");
    ASSERT_EQ(save_eli(path.c_str(), base), 1);
    rm_eli(base, 0);
    const char *paths[] = {path.c_str()};
    // No project is given, so the classifier can only come from the saved set.
    li *set = build_li(1, paths, nullptr, keep);
    ASSERT_NE(set, nullptr);
    EXPECT_GE(set->nb_extension_classifiers, 1u);
    rm_li(set, 0);
    EXPECT_TRUE(messages().empty());
}

TEST(LiBuildTokenizer, CheckFromFile)
{
    Project p;
    // Every test is forced: the fixture passes the brace test but not the tagger's.
    EXPECT_EQ(check_tkzo_for_li_filename(p.tokenizer.c_str(), keep), 0);
    // A result of 0 also means a file that could not be opened, so the message is examined to show
    // that the tokenizer was loaded and then refused.
    ASSERT_FALSE(messages().empty());
    EXPECT_EQ(messages()[0].find("Unable to open"), std::string::npos);
    const std::string missing = p.dir.at("none.tkzo");
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(check_tkzo_for_li_filename(missing.c_str(), keep), 0);
    EXPECT_EQ(messages().back(), "Unable to open tokenizer file " + missing + "\n");
}

// The external classifier replaces the one before it (the replaced one is released: the
// leak checker sees it otherwise), and a shared set is left alone.
TEST(LiBuildExternalClassifier, AddReplaceAndRefuse)
{
    Project p;
    li_builder *names = init_li_builder();
    li *set = init_li();
    set->alphabet = names->alphabet;
    // The set and the builder both release the alphabet at the end, so the second holder has to be
    // counted.
    add_count_alph_o(names->alphabet);
    set->tokenizer = li_test::rule_language_tokenizer(p.dir);
    const std::string file = p.dir.write("c.conf",
                                         "# external entries\nCLASSIFIER:ANIMAL:cat\nREGEX:NUMBER:[0-9]+\n"
                                         "CASE_INSENSITIVE_MATCH:ANIMAL\nCLASSIFIER:_title:T:x\nother line\n");
    ASSERT_EQ(add_external_li_classifier_li(set, file.c_str()), 1);
    // Only tested against null: after the next call this pointer is stale, and comparing addresses
    // would prove nothing because the allocator may reuse the block.
    li_classifier *first = set->secondary_classifier;
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(add_external_li_classifier_li(set, file.c_str()), 1);
    EXPECT_NE(set->secondary_classifier, nullptr);

    qv_test::ErrorRecorder errors;
    const std::string missing = p.dir.at("none.conf");
    EXPECT_EQ(add_external_li_classifier_li(set, missing.c_str()), 0);
    EXPECT_TRUE(errors.any_contains("Unable to open " + missing));
    // Stands for a set with other holders. The call must then return 0 and leave the classifier
    // pointer as it was.
    set->count = 2;
    li_classifier *held = set->secondary_classifier;
    EXPECT_EQ(add_external_li_classifier_li(set, file.c_str()), 0);
    EXPECT_EQ(set->secondary_classifier, held);
    EXPECT_TRUE(errors.any_contains("The rule set is shared"));
    // Undone before rm_li below, so that the set is really released.
    set->count = 0;
    EXPECT_EQ(add_external_li_classifier_li(nullptr, file.c_str()), 0);
    rm_li(set, 0);
    rm_li_builder(names, 0);
}

}  // namespace
