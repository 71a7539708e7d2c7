// Laying a category directory out from its markup: sub-category lists with narrow and
// symbolic links, rule files with their ratios and the keyword list, test benches, and the
// identifiers, links and files that are refused or missing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "mcat_build_test_support.h"
#include "qvtcat/tdir/tdir_layout.h"
#include "qvtcat/tdir/tdir_paths.h"
#include "qvtest/qv_test_support.h"

namespace {

using mcat_test::read_whole_file;

// Tests on whole documents write markup into a scratch directory, run the layout calls on it and
// compare the files left behind with literal text. extract_subcats or create_subdir comes before
// the rule and bench builders wherever output is expected, because those write into topic
// directories that must already exist. The keyword list goes to the working directory instead, so
// tests that expect it hold an InDirectory. Several tests share this markup, and their expected
// texts depend on its odd spots: text after a Rules start tag, Keywords with no end tag, a blank
// bench line and a link without a slash.
const char kArtsMarkup[] =
    "<RDF>\n"
    "<Topic r:id=\"Top/Arts\">\n"
    "<Keywords>arts culture</Keywords>\n"
    "<Rules type=\"BOOLEAN\">(OR \"ignored\")\n"
    "(OR \"art\" \"culture\")\n"
    "</Rules>\n"
    "<narrow r:resource=\"Top/Arts/Music\"/>\n"
    "<narrow r:resource=\"Top/Arts/Dance_Shows\"/>\n"
    "<symbolic r:resource=\"Top/Shop/Music\"/>\n"
    "<narrow r:resource=\"NoSlash\"/>\n"
    "</Topic>\n"
    "\n"
    "<Topic r:id=\"Top/Arts/Music\">\n"
    "<Rules type=\"BOOLEAN\">\n"
    "(OR \"music\"\n"
    "\"song\")\n"
    "</Rules>\n"
    "<Ratio p=\"30\"/>\n"
    "<Testbench>\n"
    "http://example.org/music1\n"
    "\n"
    "http://example.org/music2\n"
    "</Testbench>\n"
    "</Topic>\n"
    "<Topic r:id=\"Top/Arts/Dance_Shows\">\n"
    "<Keywords>dance ballet\n"
    "<Rules type=\"KEYWORD\">\n"
    "dance\n"
    "</Rules>\n"
    "</Topic>\n"
    "<Topic r:id=\"Top/Arts/Visual_Arts\">\n"
    "</Topic>\n"
    "</RDF>\n";

// Runs in dir while it lives: the work files of the operations land there.
class InDirectory {
  public:
    // The descriptor is taken in the initializer, before the chdir in the body; opened later, "."
    // would already mean the new directory.
    explicit InDirectory(const std::string &dir) : previous_(open(".", O_RDONLY | O_DIRECTORY))
    {
        // EXPECT and not ASSERT: a fatal gtest assertion returns from the function, which a
        // constructor or destructor does not allow.
        EXPECT_EQ(chdir(dir.c_str()), 0);
    }
    ~InDirectory()
    {
        // Going back by descriptor needs no path. It has to come before the close, which ends the
        // descriptor's use.
        EXPECT_EQ(fchdir(previous_), 0);
        close(previous_);
    }
    // A copy would share the descriptor, and the second destructor would call fchdir and close on
    // a number already closed or reused.
    InDirectory(const InDirectory &) = delete;
    InDirectory &operator=(const InDirectory &) = delete;

  private:
    // Owned by this object: the directory that was current at construction, closed once in the
    // destructor.
    int previous_;
};

// A failed stat gives false, so a missing path and a plain file look the same to callers. stat
// follows links, so a link to a directory counts as one.
bool is_dir(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(TdirLayout, MarkupLinesGiveTheirTopicIdentifiers)
{
    std::string id;
    // This variant finds the tag after leading blanks and the identifier after another attribute.
    EXPECT_EQ(topic_id_in_line_tdir("  <Topic other=\"x\" r:id=\"Top/Arts\">", &id), 1);
    EXPECT_EQ(id, "Top/Arts");
    EXPECT_EQ(topic_id_in_line_tdir("<Topic r:id=\"Top/Arts", &id), 1);   // the line ends it
    EXPECT_EQ(id, "Top/Arts");
    EXPECT_EQ(topic_id_in_line_tdir("<Topic>", &id), 0);
    // With no value after r:id there is nothing to take, so the result is 0 just as for a tag
    // without the attribute.
    EXPECT_EQ(topic_id_in_line_tdir("<Topic r:id", &id), 0);
    EXPECT_EQ(topic_id_at_line_start_tdir("<Topic r:id=\"Top/Arts\">", &id), 1);
    EXPECT_EQ(id, "Top/Arts");
    // The line-start variant is stricter: one blank before the tag, or a second blank inside it,
    // is enough for 0.
    EXPECT_EQ(topic_id_at_line_start_tdir(" <Topic r:id=\"Top/Arts\">", &id), 0);
    EXPECT_EQ(topic_id_at_line_start_tdir("<Topic  r:id=\"Top/Arts\">", &id), 0);
}

TEST(TdirLayout, SubcatsListNarrowAndSymbolicLinks)
{
    qv_test::ScratchDir root;
    const std::string markup = root.write("arts.rdf", kArtsMarkup);
    ASSERT_EQ(extract_subcats(root.path().c_str(), markup.c_str()), 1);
    // The last component becomes the label, a symbolic link gets "@" after it, and source order is
    // kept. NoSlash has no parent part to split off and gives no line.
    EXPECT_EQ(read_whole_file(root.at("Top/Arts/subcats.txt")),
              "TOPIC:Top/Arts\nMusic:Top/Arts/Music\nDance_Shows:Top/Arts/Dance_Shows\nMusic@:Top/Shop/Music\n");
    // A topic without links still gets its file, holding the TOPIC line alone.
    EXPECT_EQ(read_whole_file(root.at("Top/Arts/Visual_Arts/subcats.txt")), "TOPIC:Top/Arts/Visual_Arts\n");
    EXPECT_TRUE(is_dir(root.at("Top/Arts/Dance_Shows")));
    EXPECT_FALSE(is_dir(root.at("Top/Shop")));   // a link target is not laid out

    // A second run replaces the lists.
    const std::string shorter = root.write("short.rdf", "<Topic r:id=\"Top/Arts\">\n</Topic>\n");
    ASSERT_EQ(extract_subcats(root.path().c_str(), shorter.c_str()), 1);
    EXPECT_EQ(read_whole_file(root.at("Top/Arts/subcats.txt")), "TOPIC:Top/Arts\n");
}

TEST(TdirLayout, UnsafeIdentifiersAndMissingFilesAreRefusedWithTheirMessages)
{
    qv_test::ScratchDir root;
    qv_test::ScratchDir outside;
    // One identifier for each kind of refusal: a parent step, an absolute path, a backslash, an
    // empty component and a control character.
    for (const char *id : {"Top/../../escaped", "/tmp/escaped", "Top\\Arts", "Top//Arts", "Top/\x01"}) {
        SCOPED_TRACE(id);
        // The second topic is well formed, so if its directory is missing afterwards, the refusal
        // of the first one ended the run.
        const std::string markup = root.write("bad.rdf", std::string("<Topic r:id=\"") + id +
                                                            "\">\n</Topic>\n<Topic r:id=\"Top/Later\">\n</Topic>\n");
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(extract_subcats(root.path().c_str(), markup.c_str()), 0);
        EXPECT_EQ(errors.last(), root.path() + "/" + id + ": can't create directory\n");
        EXPECT_FALSE(is_dir(root.at("Top/Later")));   // the walk stopped there
    }
    struct stat st {};
    // This is where the first identifier would land: from root, "Top/.." is root again and the
    // next ".." is its parent.
    EXPECT_NE(stat((root.path() + "/../escaped").c_str(), &st), 0);

    // A symbolic link on the way is not followed.
    ASSERT_EQ(mkdir(root.at("Top").c_str(), 0700), 0);
    // The mkdir just before this returns 0 only if Top did not exist, which also shows that the
    // refused identifiers left no partial directories behind.
    ASSERT_EQ(symlink(outside.path().c_str(), root.at("Top/Arts").c_str()), 0);
    const std::string markup = root.write("arts.rdf", kArtsMarkup);
    {
        qv_test::ErrorRecorder errors;
        // Top/Arts is the first topic in the markup, so the walk meets the link at once and
        // nothing may appear in its target.
        EXPECT_EQ(extract_subcats(root.path().c_str(), markup.c_str()), 0);
        EXPECT_EQ(errors.last(), root.path() + "/Top/Arts: can't create directory\n");
        EXPECT_NE(stat(outside.at("subcats.txt").c_str(), &st), 0);
    }
    // A missing markup, and a directory given as markup (it opens but reads nothing), are
    // refused rather than taken as empty.
    for (const std::string &markup_path : {root.at("missing.rdf"), root.at("Top")}) {
        SCOPED_TRACE(markup_path);
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(extract_subcats(root.path().c_str(), markup_path.c_str()), 0);
        EXPECT_EQ(errors.last(), "Unable to open " + markup_path + ".\n");
        // The two builders take the markup first and the root second, the reverse of
        // extract_subcats. Both are plain strings, so a swapped pair would still compile.
        EXPECT_EQ(build_rule_files(markup_path.c_str(), root.path().c_str()), 0);
        EXPECT_EQ(errors.last(), "Unable to open " + markup_path + ".\n");
        EXPECT_EQ(build_testbench_files(markup_path.c_str(), root.path().c_str()), 0);
        EXPECT_EQ(errors.last(), "Unable to open " + markup_path + ".\n");
    }
}

TEST(TdirLayout, RuleFilesTakeTheRuleLinesAndTheirRatio)
{
    qv_test::ScratchDir root;
    const std::string markup = root.write("arts.rdf", kArtsMarkup);
    ASSERT_EQ(extract_subcats(root.path().c_str(), markup.c_str()), 1);
    // Declared after root, so it is destroyed first and the process leaves the scratch directory
    // before that object goes.
    InDirectory here(root.path());
    ASSERT_EQ(build_rule_files(markup.c_str(), root.path().c_str()), 1);
    // BOOLEAN gives 100; the start line's own content is not taken.
    EXPECT_EQ(read_whole_file(root.at("Top/Arts/rule.txt")),
              "CATEGORY:Top/Arts\nRatio:100\n(OR \"art\" \"culture\")\nENDCATEGORY\n");
    // A ratio line after the rule wins.
    EXPECT_EQ(read_whole_file(root.at("Top/Arts/Music/rule.txt")),
              "CATEGORY:Top/Arts/Music\nRatio:30\n(OR \"music\"\n\"song\")\nENDCATEGORY\n");
    // A KEYWORD rule gives 10 where BOOLEAN gives 100. The unclosed Keywords line before it does
    // not swallow the rule.
    EXPECT_EQ(read_whole_file(root.at("Top/Arts/Dance_Shows/rule.txt")),
              "CATEGORY:Top/Arts/Dance_Shows\nRatio:10\ndance\nENDCATEGORY\n");
    // A topic with no Rules element still gets a file, with ratio 10 and no rule lines.
    EXPECT_EQ(read_whole_file(root.at("Top/Arts/Visual_Arts/rule.txt")),
              "CATEGORY:Top/Arts/Visual_Arts\nRatio:10\nENDCATEGORY\n");
    // Keywords without their end tag end with the line.
    EXPECT_EQ(read_whole_file(root.at(TDIR_KEYWORDS_FILE)),
              "Top/Arts -- arts culture\nTop/Arts/Dance_Shows -- dance ballet\n");
}

TEST(TdirLayout, RuleFilesOfMissingTopicsAreSkippedAndUnclosedRulesEndWithTheirTopic)
{
    qv_test::ScratchDir root;
    // Only Top, Top/Arts and Top/Arts/Music are made, which leaves Top/Gone without a directory.
    ASSERT_EQ(create_subdir(root.path().c_str(), "Top/Arts/Music"), 1);
    const std::string markup = root.write("arts.rdf",
                                          "<Topic r:id=\"Top/Arts\">\n"
                                          "<Rules type=\"BOOLEAN\">\n"
                                          "\"art\"\n"
                                          "</Topic>\n"
                                          "<Topic r:id=\"Top/Gone\">\n"
                                          "<Rules type=\"BOOLEAN\">\n"
                                          "\"gone\"\n"
                                          "</Rules>\n"
                                          "</Topic>\n"
                                          "<Topic r:id=\"Top/Arts/Music\">\n"
                                          "\"stray\"\n"
                                          "</Topic>\n");
    InDirectory here(root.path());
    qv_test::ErrorRecorder errors;
    // The result is 0 because of Top/Gone, yet the topic after it is still written below: a
    // missing directory skips one topic here, while extract_subcats stops at a refused one.
    EXPECT_EQ(build_rule_files(markup.c_str(), root.path().c_str()), 0);
    EXPECT_EQ(errors.last(), "Unable to open " + root.path() + "/Top/Gone/rule.txt.\n");
    // The "</Topic>" line inside the open element is still the topic's end.
    EXPECT_EQ(read_whole_file(root.at("Top/Arts/rule.txt")), "CATEGORY:Top/Arts\nRatio:100\n\"art\"\nENDCATEGORY\n");
    // The "stray" line stands outside a Rules element, so it is not taken.
    EXPECT_EQ(read_whole_file(root.at("Top/Arts/Music/rule.txt")), "CATEGORY:Top/Arts/Music\nRatio:10\nENDCATEGORY\n");

    // The keyword list is not written through a link planted under its name.
    qv_test::ScratchDir outside;
    const std::string target = outside.write("target", "kept");
    // This unlink can succeed only because the run above made the list, even though its markup has
    // no Keywords element. The relative name works while here is alive.
    ASSERT_EQ(unlink(TDIR_KEYWORDS_FILE), 0);
    ASSERT_EQ(symlink(target.c_str(), TDIR_KEYWORDS_FILE), 0);
    // Top/Gone alone would already give 0, so the result proves little; the last message and the
    // untouched target show that the link was refused.
    EXPECT_EQ(build_rule_files(markup.c_str(), root.path().c_str()), 0);
    EXPECT_EQ(errors.last(), std::string("Unable to open ") + TDIR_KEYWORDS_FILE + ".\n");
    EXPECT_EQ(read_whole_file(target), "kept");
}

TEST(TdirLayout, TestBenchesHoldTheirNonEmptyLines)
{
    qv_test::ScratchDir root;
    const std::string markup = root.write("arts.rdf", kArtsMarkup);
    ASSERT_EQ(extract_subcats(root.path().c_str(), markup.c_str()), 1);
    ASSERT_EQ(build_testbench_files(markup.c_str(), root.path().c_str()), 1);
    EXPECT_EQ(read_whole_file(root.at("Top/Arts/Music/testbench.txt")),
              "http://example.org/music1\nhttp://example.org/music2\n");
    struct stat st {};
    // No Testbench element means no file at all, unlike rule.txt, which is written for topics
    // without a rule.
    EXPECT_NE(stat(root.at("Top/Arts/testbench.txt").c_str(), &st), 0);

    // A bench whose topic directory is missing is skipped with a message.
    const std::string other = root.write("other.rdf",
                                         "<Testbench>\nbefore any topic\n</Testbench>\n"
                                         "<Topic r:id=\"Top/Gone\">\n<Testbench>\nx\n</Testbench>\n</Topic>\n");
    qv_test::ErrorRecorder errors;
    // Lines of the first bench belong to no topic and have no directory to go to; the message
    // checked is the one for Top/Gone.
    EXPECT_EQ(build_testbench_files(other.c_str(), root.path().c_str()), 0);
    EXPECT_EQ(errors.last(), "Unable to open " + root.path() + "/Top/Gone/testbench.txt.\n");
}

TEST(TdirLayout, AFullDiskIsReportedAndNotTakenForSuccess)
{
    qv_test::ScratchDir root;
    const std::string markup = root.write("arts.rdf", kArtsMarkup);
    ASSERT_EQ(extract_subcats(root.path().c_str(), markup.c_str()), 1);
    InDirectory here(root.path());
    qv_test::ErrorRecorder errors;
    {
        // Read as bytes, 20 is too small for each file checked below: rule.txt of Top/Arts has 18
        // after its first line and 28 after its Ratio line, and the first bench line alone has 26.
        qv_test::FileSizeLimit limit(20);
        EXPECT_EQ(build_rule_files(markup.c_str(), root.path().c_str()), 0);
        EXPECT_EQ(build_testbench_files(markup.c_str(), root.path().c_str()), 0);
        EXPECT_EQ(extract_subcats(root.path().c_str(), markup.c_str()), 0);
    }
    // Several calls have failed by now, so the recorder is searched instead of asking for its last
    // message.
    EXPECT_TRUE(errors.any_starts_with("Unable to write " + root.path() + "/Top/Arts/rule.txt.\n"));
    EXPECT_TRUE(errors.any_starts_with("Unable to write " + root.path() + "/Top/Arts/Music/testbench.txt.\n"));
    EXPECT_TRUE(errors.any_starts_with("Unable to write " + root.path() + "/Top/Arts/subcats.txt.\n"));
}

}  // namespace
