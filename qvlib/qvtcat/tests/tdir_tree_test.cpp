// Category directory trees: both markup generations, multi-line elements and their line
// breaks, defaults and escaped identifiers, the files written beside the tree, the plain
// block conversion, and categorisers built and written from a tree.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "lgcat_test_support.h"
#include "mcat_build_test_support.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvtcat/mcatobj/mcatobj.h"
#include "qvtcat/mcatobj/mcatobj_file.h"
#include "qvtcat/tdir/tdir_tree.h"
#include "qvtcat/tests/language_pkg_test_support.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_string.h"

namespace {

using mcat_test::read_whole_file;

// Identifiers sit in the r:id attribute here. The topics differ on purpose: one with every element
// filled in, one whose rule starts on the line after its tag, one without a rule, one with a rule
// between tags on their own lines, and one that is never closed.
const char kFirstGeneration[] =
    "<RDF>\n"
    "<Topic r:id=\"Top/Arts:Music\">\n"
    "<Ratio p=\"25\"/>\n"
    "<CategoryBias>2.5</CategoryBias>\n"
    "<RelevancyBias>0.5</RelevancyBias>\n"
    "<Rules type=\"boolean\">\"guitar\"</Rules>\n"
    "<Thesaurus>guitar,bass</Thesaurus>\n"
    "<Query>music\n"
    "songs</Query>\n"
    "<narrow r:resource=\"Top/Arts:Music:Jazz\"/>\n"
    "</Topic>\n"
    "\n"
    "<Topic r:id=\"Top/Arts:Film\">\n"
    "<Rules>\n"
    "\"cinema\"</Rules>\n"
    "</Topic>\n"
    "<Topic r:id=\"Top/Empty\">\n"
    "<Thesaurus>none</Thesaurus>\n"
    "<Query>q</Query>\n"
    "</Topic>\n"
    "<Topic r:id=\"Top/Multi\">\n"
    "<Rules>\n"
    "\"first\"\n"
    "\"second\"\n"
    "</Rules>\n"
    "</Topic>\n"
    "<Topic r:id=\"Top/Unclosed\">\n"
    "<Rules>\"lost\"</Rules>\n";

// Here StringID names the topic and the r:id attribute does not count. Both topics carry the same
// identifier, the first has two Rules elements, and one Ratio stands before any topic. In C++
// source "\\n" is a backslash followed by the letter n, so the paragraph pattern contains no real
// line break.
const char kSecondGeneration[] =
    "<CorvaneDirectoryStructureV2>\n"
    "<ParagraphFPAT>\\n\\n</ParagraphFPAT>\n"
    "<DefaultField>body</DefaultField>\n"
    "<ConceptsFile>/x/concepts</ConceptsFile>\n"
    "<CaseSensitiveConcepts/>\n"
    "<UseClassifier/>\n"
    "<DefaultCategoryBias>3</DefaultCategoryBias>\n"
    "<Ratio p=\"99\"/>\n"
    "<Topic r:id=\"ignored\">\n"
    "<StringID>Top/Arts:Music</StringID>\n"
    "<ratio p=\"7\"/>\n"
    "<Rules>\"a\"</Rules>\n"
    "<Rules>\"b\"</Rules>\n"
    "</Topic>\n"
    "<Topic>\n"
    "<StringID>Top/Arts:Music</StringID>\n"
    "<Rules>\"c\"\n"
    "\"d\"</Rules>\n"
    "</Topic>\n";

// The table holds untyped pointers, so the cast relies on each entry being a tdir_cat. Callers
// assert nb_cats before they index, and the entry is valid only while the tree lives.
const tdir_cat *cat_at(const tdir_tree *tree, uint32_t i)
{
    return static_cast<const tdir_cat *>(get_at_dp_tab(tree->cats, i));
}

// Copying into a std::string makes the comparisons go by content rather than by pointer.
std::string text(const d_string *s) { return get_buff_d_string(s); }

// Ties the tree to the scope of a test, so it is released even when a failed ASSERT returns early.
// Do not copy it: both copies would release the same tree.
struct TreePtr {
    tdir_tree *tree = init_tdir_tree();
    ~TreePtr() { rm_tdir_tree(tree); }
};

// Builds write their parse log into the current directory: run them in the scratch one.
class TreeFiles : public ::testing::Test {
  protected:
    // Must stay declared before dir, which is a reference into it; members are initialised in
    // declaration order.
    mcat_test::BuildWorkspace workspace;
    const qv_test::ScratchDir &dir = workspace.dir;
    std::string previous_dir;
    std::string semantic_path;

    // The current directory belongs to the whole process, so it is recorded before the change for
    // TearDown to restore. ASSERT stops the set-up at the first failure, before a test could write
    // its files elsewhere.
    void SetUp() override
    {
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        previous_dir = here;
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        semantic_path = dir.write("case.txt", "CASE_STANDARD\n\n");
    }
    // Runs before the fixture's members are destroyed, so the process has left the scratch
    // directory by the time workspace goes away.
    void TearDown() override { EXPECT_EQ(chdir(previous_dir.c_str()), 0); }

    // Builds with a tokenizer and a semantic file but no language package, context or thesaurus,
    // which are the three null arguments after the tree path. The caller releases the result with
    // rm_mcatobj; a failed build gives null.
    mcatobj *build(const std::string &tree_path)
    {
        return make_mcatobj_from_xml(tree_path.c_str(), nullptr, nullptr, nullptr, workspace.tokenizer_path.c_str(),
                                     semantic_path.c_str(), nullptr, nullptr, 0, 0, nullptr, nullptr);
    }
};

TEST(TdirTree, FirstGenerationTopicsDefaultsAndElements)
{
    qv_test::ScratchDir dir;
    TreePtr t;
    // The parser returns 1 on success. The temporary path string lives until the end of the full
    // expression, so its c_str() stays valid throughout the call.
    ASSERT_EQ(parse_xml_tdir_tree(t.tree, dir.write("tree.xml", kFirstGeneration).c_str()), 1);
    // The unclosed last topic is not part of the tree.
    ASSERT_EQ(t.tree->nb_cats, 4u);
    struct expected {
        const char *id;
        int32_t ratio;
        float category_bias, relevancy_bias;
        const char *rule, *thesaurus, *query;
    };
    // A topic that leaves its numbers out gets ratio 10, category bias 0 and relevancy bias 1.
    // Line breaks depend on the end tag: in Top/Arts:Film it follows the text on the same line and
    // the leading break is kept, while in Top/Multi it has its own line and the breaks next to
    // both tags are dropped. Each colon in an identifier becomes __QV_COLON__, because the files
    // derived from the tree use the colon as their separator.
    const expected cases[] = {
        {"Top/Arts__QV_COLON__Music", 25, 2.5f, 0.5f, "\"guitar\"", "guitar,bass", "music\nsongs"},
        {"Top/Arts__QV_COLON__Film", 10, 0.0f, 1.0f, "\n\"cinema\"", "", ""},
        {"Top/Empty", 10, 0.0f, 1.0f, "", "none", "q"},
        {"Top/Multi", 10, 0.0f, 1.0f, "\"first\"\n\"second\"", "", ""},
    };
    for (uint32_t i = 0; i < 4; i++) {
        SCOPED_TRACE(cases[i].id);
        const tdir_cat *cat = cat_at(t.tree, i);
        EXPECT_EQ(text(cat->id), cases[i].id);
        EXPECT_EQ(cat->ratio, cases[i].ratio);
        EXPECT_FLOAT_EQ(cat->category_bias, cases[i].category_bias);
        EXPECT_FLOAT_EQ(cat->relevancy_bias, cases[i].relevancy_bias);
        EXPECT_EQ(text(cat->rule), cases[i].rule);
        EXPECT_EQ(text(cat->thesaurus), cases[i].thesaurus);
        EXPECT_EQ(text(cat->query), cases[i].query);
        // The hash maps the escaped identifier to the topic's position in cats, so a lookup with
        // the raw colon form would not use the stored key.
        EXPECT_EQ(get_info_hash_string(cases[i].id, t.tree->ids), i);
    }
    // Tree-wide elements that the input leaves out read as an empty string and 0, not as a null
    // string.
    EXPECT_EQ(text(t.tree->default_field), "");
    EXPECT_EQ(t.tree->default_category_bias, 0);
}

TEST(TdirTree, SecondGenerationIdentifiersAndTreeElements)
{
    qv_test::ScratchDir dir;
    TreePtr t;
    ASSERT_EQ(parse_xml_tdir_tree(t.tree, dir.write("tree.xml", kSecondGeneration).c_str()), 1);
    // Topics with equal identifiers are both kept in cats; only the hash has to choose between
    // them.
    ASSERT_EQ(t.tree->nb_cats, 2u);
    EXPECT_EQ(text(cat_at(t.tree, 0)->id), "Top/Arts__QV_COLON__Music");
    EXPECT_EQ(cat_at(t.tree, 0)->ratio, 7);        // the ratio outside any topic is ignored
    EXPECT_EQ(text(cat_at(t.tree, 0)->rule), "\"b\"");   // a second start tag replaces
    EXPECT_EQ(text(cat_at(t.tree, 1)->rule), "\"c\"\n\"d\"");
    // A repeated identifier names its last topic.
    EXPECT_EQ(get_info_hash_string("Top/Arts__QV_COLON__Music", t.tree->ids), 1u);
    // The two-character escapes come through as written: the parser does not turn them into line
    // breaks.
    EXPECT_EQ(text(t.tree->paragraph_patterns), "\\n\\n");
    EXPECT_EQ(text(t.tree->default_field), "body");
    EXPECT_EQ(text(t.tree->concepts_file), "/x/concepts");
    EXPECT_EQ(t.tree->default_category_bias, 3);
    EXPECT_EQ(t.tree->case_sensitive_concepts, 1);
    EXPECT_EQ(t.tree->use_classifier, 1);
}

// Covers elements that lack their closing tag, quote or bracket. Such a value stops at the end of
// its line, so the default field is "title" and the ratio is 12, and the next line is parsed as
// usual. A bare "<Rules" still opens a rule, whose text then begins with the line break.
TEST(TdirTree, LooseElementsEndAtTheLineEnd)
{
    qv_test::ScratchDir dir;
    TreePtr t;
    const std::string tree = "<DefaultField>title\n"
                             "<Topic r:id=\"Top/A:B:C\n"
                             "<Ratio p=\"12\n"
                             "<Rules\n"
                             "\"x\"</Rules>\n"
                             "</Topic>\n";
    ASSERT_EQ(parse_xml_tdir_tree(t.tree, dir.write("tree.xml", tree).c_str()), 1);
    ASSERT_EQ(t.tree->nb_cats, 1u);
    EXPECT_EQ(text(t.tree->default_field), "title");
    EXPECT_EQ(text(cat_at(t.tree, 0)->id), "Top/A__QV_COLON__B__QV_COLON__C");
    EXPECT_EQ(cat_at(t.tree, 0)->ratio, 12);
    EXPECT_EQ(text(cat_at(t.tree, 0)->rule), "\n\"x\"");
}

TEST(TdirTree, MissingFileIsReported)
{
    qv_test::ErrorRecorder errors;
    TreePtr t;
    EXPECT_EQ(parse_xml_tdir_tree(t.tree, "/nonexistent/tree.xml"), 0);
    ASSERT_EQ(errors.count(), 1u);
    EXPECT_EQ(errors.last(), "/nonexistent/tree.xml: cannot open file\n");

    // A path that opens but cannot be read is no empty tree.
    qv_test::ScratchDir dir;
    // On Linux a directory can be opened for reading and only the read itself fails. The parser
    // has to notice that and give the same message as for a missing file.
    EXPECT_EQ(parse_xml_tdir_tree(t.tree, dir.path().c_str()), 0);
    ASSERT_EQ(errors.count(), 2u);
    EXPECT_EQ(errors.last(), dir.path() + ": cannot open file\n");
}

// Keywords match in any case. Numbers go only to blocks that have a body line: NoBody has none and
// uses up no number, so Last becomes 2. An empty first body line still counts, which gives
// "1:Empty:", and later body lines such as "y" are dropped. The last block is written although
// nothing ends it.
TEST(TdirTree, PlainConversionTakesEachFirstBodyLine)
{
    qv_test::ScratchDir dir;
    const std::string blocks = dir.write("blocks",
                                         "stray line\n"
                                         "CATEGORY:A__QV_COLON__B\nRatio:5\n\"x\"\n\"y\"\nENDCATEGORY\n"
                                         "category:Empty\nRATIO:3\n\nmore\nendcategory\n"
                                         "Category:NoBody\nEndcategory\n"
                                         "Category:Last\nratio:1\n(OR,\"p\",\"q\")\n");
    const std::string out = dir.at("config");
    write_to_rule_file(out.c_str(), blocks.c_str());
    EXPECT_EQ(read_whole_file(out), "0:A__QV_COLON__B:\"x\"\n1:Empty:\n2:Last:(OR,\"p\",\"q\")\n");
    // With no source to read, the output file is not even created.
    write_to_rule_file(dir.at("other").c_str(), dir.at("absent").c_str());
    EXPECT_FALSE(qv_test::exists(dir.at("other")));
}

TEST_F(TreeFiles, FilesBesideTheTree)
{
    const std::string tree = dir.write("tree.xml", kFirstGeneration);
    mcatobj *obj = build(tree);
    rm_mcatobj(obj, 0);
    // Top/Empty has no rule and so gets no block. The rule of Top/Arts:Film keeps its leading line
    // break, which leaves an empty line after its ratio.
    EXPECT_EQ(read_whole_file(tree + ".tmpdir1"),
              "CATEGORY:Top/Arts__QV_COLON__Music\nRatio:25\n\"guitar\"\nENDCATEGORY\n"
              "CATEGORY:Top/Arts__QV_COLON__Film\nRatio:10\n\n\"cinema\"\nENDCATEGORY\n"
              "CATEGORY:Top/Multi\nRatio:10\n\"first\"\n\"second\"\nENDCATEGORY\n");
    // This file skips the topic without a rule as well. Each topic line holds the category bias
    // and then the relevancy bias, both with six decimals.
    EXPECT_EQ(read_whole_file(tree + ".tmpdir2.wt"),
              "0\nTop/Arts__QV_COLON__Music:2.500000:0.500000\nTop/Arts__QV_COLON__Film:0.000000:1.000000\n"
              "Top/Multi:0.000000:1.000000\n");
    // Selection here goes by thesaurus, not by rule, so Top/Empty appears while the film topic
    // does not.
    EXPECT_EQ(read_whole_file(tree + ".thsrs"), "Top/Arts__QV_COLON__Music:guitar,bass\nTop/Empty:none\n");
    EXPECT_EQ(read_whole_file(tree + ".query"), "Top/Arts__QV_COLON__Music:music\nsongs\nTop/Empty:q\n");
    // The plain conversion of .tmpdir1, so the numbers count its blocks and not the tree's topics:
    // Top/Multi is entry 3 in cats but 2 here. Only the first body line survives, which leaves the
    // film rule empty and drops "second".
    EXPECT_EQ(read_whole_file(tree + ".tmpdir2"),
              "0:Top/Arts__QV_COLON__Music:\"guitar\"\n1:Top/Arts__QV_COLON__Film:\n2:Top/Multi:\"first\"\n");
}

// Each rule fits on one line, so the conversion that keeps only the first body line loses nothing.
const char kBuildable[] = "<Topic r:id=\"Top/Arts:Music\">\n"
                          "<Rules>\"guitar\"</Rules>\n"
                          "</Topic>\n"
                          "<Topic r:id=\"Top/Science\">\n"
                          "<Rules>(OR,\"physics\",\"chemistry\")</Rules>\n"
                          "</Topic>\n";

TEST_F(TreeFiles, BuildsAndWritesTheCategoriser)
{
    const std::string tree = dir.write("tree.xml", kBuildable);
    mcatobj *obj = build(tree);
    ASSERT_NE(obj, nullptr);
    ASSERT_EQ(get_nb_cats_mcatobj(obj), 2u);
    // The escaped colon is turned back in the finished object: the stored name is the one from the
    // markup.
    EXPECT_STREQ(obj->names + obj->name_offsets[0], "Top/Arts:Music");
    rm_mcatobj(obj, 0);

    const std::string saved = dir.at("saved");
    FILE *out = fopen(saved.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    // Takes the same inputs as build() after the stream, and makes its own object from the tree,
    // so the one released above plays no part. The stream stays with the caller, who closes it.
    EXPECT_EQ(make_rule_from_xml(out, tree.c_str(), nullptr, nullptr, nullptr, workspace.tokenizer_path.c_str(),
                                 semantic_path.c_str(), nullptr, nullptr, 0, 0, nullptr, nullptr),
              1);
    // Buffered bytes may reach the file only on closing, so the result of fclose is part of the
    // check.
    ASSERT_EQ(fclose(out), 0);
    FILE *in = fopen(saved.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    int32_t version = 0;
    // The type and version come first in the file and are read before read_mcatobj continues on
    // the same stream.
    EXPECT_EQ(read_file_type(in, &version), 34389);
    EXPECT_EQ(version, 1);
    mcatobj *back = read_mcatobj(in);
    fclose(in);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(get_nb_cats_mcatobj(back), 2u);
    rm_mcatobj(back, 0);
}

TEST_F(TreeFiles, WrittenCategoriserReportsRefusedWrites)
{
    const std::string tree = dir.write("tree.xml", kBuildable);
    const std::string whole = qv_test::run_write_failure_loop(
        [&](FILE *file) {
            // Success needs both a return of 1 and a clean flush, because a refused write may stay
            // hidden in the stream's buffer until then.
            return make_rule_from_xml(file, tree.c_str(), nullptr, nullptr, nullptr,
                                      workspace.tokenizer_path.c_str(), semantic_path.c_str(), nullptr, nullptr, 0,
                                      0, nullptr, nullptr) == 1 &&
                   fflush(file) == 0;
        },
        24);
    EXPECT_GT(whole.size(), 8u);
}

TEST_F(TreeFiles, UnreadableTreeWritesNothing)
{
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(build(dir.at("absent.xml")), nullptr);
    const std::string saved = dir.at("saved");
    FILE *out = fopen(saved.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(make_rule_from_xml(out, dir.at("absent.xml").c_str(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, 0, 0, nullptr, nullptr),
              0);
    // ftell also counts bytes that are still buffered, so 0 shows that no header was written
    // before the tree failed to load.
    EXPECT_EQ(ftell(out), 0);
    fclose(out);
    EXPECT_FALSE(qv_test::exists(dir.at("absent.xml.tmpdir1")));
    ASSERT_FALSE(errors.raised().empty());
    EXPECT_EQ(errors.last(), dir.at("absent.xml") + ": cannot open file\n");
}

TEST_F(TreeFiles, OutputThatCannotBeCreatedStopsTheBuild)
{
    qv_test::ErrorRecorder errors;
    const std::string tree = dir.write("tree.xml", kBuildable);
    // A directory in the place of the .thsrs file makes opening it for writing fail whatever
    // rights the user has, which permission bits would not do for root.
    ASSERT_EQ(mkdir((tree + ".thsrs").c_str(), 0700), 0);
    EXPECT_EQ(build(tree), nullptr);
    ASSERT_FALSE(errors.raised().empty());
    EXPECT_EQ(errors.last(), "Unable to open " + tree + ".thsrs for writing.\n");
    // The numbered configuration must not exist, which shows that the build stopped instead of
    // carrying on without the thesaurus file.
    EXPECT_FALSE(qv_test::exists(tree + ".tmpdir2"));
}

TEST_F(TreeFiles, LinguisticResourcesThatCannotBeLoadedStopTheBuild)
{
    qv_test::ErrorRecorder errors;
    const std::string tree = dir.write("tree.xml", kBuildable);
    // These are relative names, looked up in the scratch directory, and the test writes no such
    // files.
    EXPECT_EQ(make_mcatobj_from_xml(tree.c_str(), "pkg", "ctx", "ths", nullptr, nullptr, nullptr, nullptr, 0, 0,
                                    nullptr, nullptr),
              nullptr);
    EXPECT_EQ(errors.last(), "Unable to open stemming data.\n");
}

TEST_F(TreeFiles, LinguisticPathsExpandTheBlockTerms)
{
    // A real package expands the tags its options name for its language.
    const std::string pkg = language_pkg_test::write_package(dir, "pkg.bin", "guitar:guitar/N,guitars/N\n"),
                      context = dir.write("context.txt", "en: N\n"),
                      thesaurus = lgcat_test::write_thesaurus_file(dir, "th.bin", {{"physics", "physic,science"}});
    ASSERT_FALSE(thesaurus.empty());
    // The first rule is a bare word and the second uses quoted terms; the checks on the
    // configuration rest on that difference.
    const std::string tree = dir.write("tree.xml", "<Topic r:id=\"Top/Arts:Music\">\n"
                                                   "<Rules>guitar</Rules>\n"
                                                   "</Topic>\n"
                                                   "<Topic r:id=\"Top/Science\">\n"
                                                   "<Rules>(OR,\"physics\",\"chemistry\")</Rules>\n"
                                                   "</Topic>\n");
    mcatobj *obj = make_mcatobj_from_xml(tree.c_str(), pkg.c_str(), context.c_str(), thesaurus.c_str(),
                                         workspace.tokenizer_path.c_str(), semantic_path.c_str(), nullptr, nullptr, 0,
                                         1, nullptr, nullptr);
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(get_nb_cats_mcatobj(obj), 2u);
    rm_mcatobj(obj, 0);
    const std::string config = qv_test::bytes_of_file(tree + ".tmpdir2");
    // The leading colon and the closing line break pin the whole rule field. The bare guitar grows
    // into both forms listed by the package, while quoted physics stays as written even though the
    // thesaurus has an entry for it.
    EXPECT_NE(config.find(":(OR,\"guitar\",\"guitars\")\n"), std::string::npos) << config;
    EXPECT_NE(config.find(":(OR,\"physics\",\"chemistry\")\n"), std::string::npos) << config;
}

}  // namespace
