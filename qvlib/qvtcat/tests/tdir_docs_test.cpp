// Document lists of a category directory: documents categorised into result lines, ten kept
// per topic, merged with the old list on update, malformed result lines and unsafe category
// names refused, the printed file list, and the work files gone afterwards.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mcat_build_test_support.h"
#include "mcatobj_match_fixture.h"
#include "qvtcat/mcatobj/mcatobj_file.h"
#include "qvtcat/tdir/tdir_docs.h"
#include "qvtest/qv_test_support.h"

namespace {

using mcat_test::read_whole_file;

// The lines "prefix00" to "prefix(n-1)" with "\n" each.
std::string numbered(const std::string &prefix, int n, int from = 0)
{
    std::string lines;
    char number[16];
    for (int i = from; i < from + n; i++) {
        // Two digits with a leading zero make text order equal number order up to 99: "d09" sorts
        // before "d10", where "d9" would not.
        std::snprintf(number, sizeof number, "%02d", i);
        lines += prefix + number + "\n";
    }
    return lines;
}

// Each document in docs must end in "\n". Without it find gives npos, end + 1 wraps to 0 and the
// loop starts again from the beginning.
std::string result_lines(const std::string &category, const std::string &docs)
{
    std::string lines;
    for (size_t at = 0; at < docs.size();) {
        const size_t end = docs.find('\n', at);
        lines += category + "<FILENAME>" + docs.substr(at, end - at) + "</FILENAME>\n";
        at = end + 1;
    }
    return lines;
}

// A root "R" inside a scratch directory, so that a test can also put things beside the root. The
// order of the members matters: root is initialised from dir.
struct Directory {
    qv_test::ScratchDir dir;
    std::string root = dir.at("R");
    Directory()
    {
        // Parents come before children, as mkdir makes one level at a time.
        for (const char *d : {"R", "R/Top", "R/Top/Arts", "R/Top/Film"})
            EXPECT_EQ(mkdir(dir.at(d).c_str(), 0700), 0);
    }
    // Writes the lines to a file first because the function under test reads a stream. The file
    // "sorted" lies beside the root, not in it, and is written anew on each call.
    int analyse(const std::string &sorted, int update)
    {
        FILE *in = std::fopen(dir.write("sorted", sorted).c_str(), "rb");
        const int rc = analyze_categ_result(root.c_str(), in, update);
        std::fclose(in);
        return rc;
    }
    std::string docs(const std::string &topic) { return read_whole_file(root + "/" + topic + "/docs.txt"); }
};

// Reverse of numbered: the descending order of a sorted result.
std::string descending(const std::string &prefix, int n, int from = 0)
{
    // Counts down from from + n - 1, so descending("d", 10, 15) gives d24 to d15.
    std::string lines;
    char number[16];
    for (int i = from + n - 1; i >= from; i--) {
        std::snprintf(number, sizeof number, "%02d", i);
        lines += prefix + number + "\n";
    }
    return lines;
}

TEST(TdirDocs, TenDocumentsAreKeptPerCategory)
{
    Directory d;
    // The 25 lines d24 to d00 arrive in descending order and the first ten stay, d24 to d15. The
    // empty line between the two categories is passed over and does not count as malformed.
    ASSERT_EQ(d.analyse(result_lines("Top/Arts", descending("d", 25)) + "\n" + result_lines("Top/Film", "f1\n"), 0), 1);
    EXPECT_EQ(d.docs("Top/Arts"), descending("d", 10, 15));
    EXPECT_EQ(d.docs("Top/Film"), "f1\n");
    // Replaced on the next run.
    ASSERT_EQ(d.analyse(result_lines("Top/Film", "f2\n"), 0), 1);
    EXPECT_EQ(d.docs("Top/Film"), "f2\n");
}

TEST(TdirDocs, UpdateMergesTenNewWithTenOldAndKeepsTheFirstTen)
{
    Directory d;
    d.dir.write("R/Top/Arts/docs.txt", numbered("a", 15));
    // New documents b00..b09 and old a00..a09: the descending sort puts the b lines first.
    ASSERT_EQ(d.analyse(result_lines("Top/Arts", descending("b", 12)), 1), 1);
    // The twelve new lines b11 to b00 are cut to ten, b11 to b02. Merged with the old a lines they
    // sort first in descending order and fill all ten places, so no a line is left.
    EXPECT_EQ(d.docs("Top/Arts"), descending("b", 10, 2));
    // Old lines that sort after the new ones win their place; repeats are kept once.
    d.dir.write("R/Top/Film/docs.txt", "z1\nf1\n");
    // Old z1, f1 and new f1, c1 merge to z1, f1, c1: z1 comes first although it is old, and f1,
    // found in both lists, appears once.
    ASSERT_EQ(d.analyse(result_lines("Top/Film", "f1\nc1\n"), 1), 1);
    EXPECT_EQ(d.docs("Top/Film"), "z1\nf1\nc1\n");
    // Without an old list the new one is taken as it stands.
    ASSERT_EQ(mkdir(d.dir.at("R/Top/New").c_str(), 0700), 0);
    ASSERT_EQ(d.analyse(result_lines("Top/New", "n2\nn1\n"), 1), 1);
    EXPECT_EQ(d.docs("Top/New"), "n2\nn1\n");
}

TEST(TdirDocs, AListThatCannotBeWrittenLeavesTheOldOne)
{
    Directory d;
    d.dir.write("R/Top/Arts/docs.txt", "old\n");
    // A directory that already has the name of the new list blocks the creation of a file there,
    // which forces the failure without touching docs.txt itself.
    ASSERT_EQ(mkdir(d.dir.at("R/Top/Arts/.docs.txt.new").c_str(), 0700), 0);   // the new list cannot be made
    // The result is 0 because one category failed, yet the category after it is still written: a
    // failed write is remembered and does not end the run.
    EXPECT_EQ(d.analyse(result_lines("Top/Arts", "new\n") + result_lines("Top/Film", "f\n"), 0), 0);
    EXPECT_EQ(d.docs("Top/Arts"), "old\n");
    EXPECT_EQ(d.docs("Top/Film"), "f\n");
}

TEST(TdirDocs, AMalformedLineStopsAfterTheCategoriesBeforeIt)
{
    Directory d;
    qv_test::ErrorRecorder errors;
    // The middle line lacks its "</FILENAME>". Unlike a failed write, this ends the reading, so
    // the well-formed f2 line after it is not used either.
    EXPECT_EQ(d.analyse(result_lines("Top/Arts", "a1\n") + "Top/Film<FILENAME>f1\n" + result_lines("Top/Film", "f2\n"),
                        0),
              0);
    EXPECT_EQ(d.docs("Top/Arts"), "a1\n");
    // Neither f1 nor f2 may have led to a list, so the file must not exist at all.
    EXPECT_NE(access((d.root + "/Top/Film/docs.txt").c_str(), F_OK), 0);
    ASSERT_EQ(errors.raised().size(), 1u);
    EXPECT_EQ(errors.raised()[0].code, 0u);
    EXPECT_NE(errors.raised()[0].text.find("Invalid format in sorted categorization file."), std::string::npos);
}

TEST(TdirDocs, CategoriesOutsideTheRootAreRefused)
{
    Directory d;
    ASSERT_EQ(mkdir(d.dir.at("out").c_str(), 0700), 0);
    // The link target counts from the root, so "link" leads to the real directory "out" beside it.
    // Because that directory exists, the refusal cannot come from a missing target.
    ASSERT_EQ(symlink("../out", (d.root + "/link").c_str()), 0);
    qv_test::ErrorRecorder errors;
    // Seven categories, of which Top/Arts alone is acceptable. "Top/./Arts" would lead to the same
    // directory but is refused for its form; Top/Missing has a good form but no directory.
    EXPECT_EQ(d.analyse(result_lines("../out", "x\n") + result_lines("Top/Arts", "a\n") + result_lines("/tmp", "x\n") +
                            result_lines("link", "x\n") + result_lines("Top/Missing", "x\n") +
                            result_lines("Top\\Arts", "x\n") + result_lines("Top/./Arts", "x\n"),
                        0),
              0);
    EXPECT_EQ(d.docs("Top/Arts"), "a\n");
    EXPECT_NE(access(d.dir.at("out/docs.txt").c_str(), F_OK), 0);
    // Seven categories less the good one give six errors, one for each refused line, and the good
    // one in second place is still handled.
    EXPECT_EQ(errors.raised().size(), 6u);
}

// A categoriser of two topics and one name that is no path, saved where the lists read it.
struct Categoriser {
    mcat_test::MatchRules rules{{"(OR,\"guitar\")", "(OR,\"cinema\")", "(OR,\"evil\")"},
                                "guitar,0\ncinema,1\nevil,2\n"};
    qv_test::ScratchDir files;
    std::string path = files.at("cat.mco");
    // The members above are ready when this body runs, since they are initialised in the order of
    // their declaration. The object can be freed after saving because the tests pass on the path
    // of the file.
    Categoriser()
    {
        EXPECT_EQ(init_mcat(), 1);
        mcatobj *obj = mcatobj_test::categoriser_of(rules, {"Top/Arts", "Top/Film", "../evil"}, {1, 2, 3});
        EXPECT_EQ(save_mcatobj(path.c_str(), obj), 1);
        rm_mcatobj(obj, 0);
    }
    // Documents "<name>.xml" with the given words; the list of their paths.
    std::string documents(const std::vector<std::pair<std::string, std::string>> &docs,
                          const std::string &list_name = "list")
    {
        std::string list;
        for (const auto &[name, words] : docs)
            list += files.write(name + ".xml", "<doc><text>" + words + "</text></doc>") + "\n";
        // A second call in the same fixture needs its own list_name, or it would overwrite the
        // first list.
        return files.write(list_name, list);
    }
};

// The count includes "." and "..", so an empty directory gives 2. A directory that cannot be
// opened gives 0, which keeps the two cases apart.
size_t entries_in(const std::string &dir)
{
    DIR *d = opendir(dir.c_str());
    size_t n = 0;
    while (d != nullptr && readdir(d) != nullptr)
        n++;
    if (d != nullptr)
        closedir(d);
    return n;
}

TEST(TdirDocs, DocumentsAreCategorisedIntoTheirTopics)
{
    Categoriser c;
    std::vector<std::pair<std::string, std::string>> docs;
    // Starting at 10 keeps the numbers at two digits, g10 to g34, so that the paths sort as the
    // numbers do.
    for (int i = 0; i < 25; i++)
        docs.push_back({"g" + std::to_string(10 + i), "guitar"});
    docs.push_back({"both", "guitar cinema"});
    docs.push_back({"none", "nothing"});
    docs.push_back({"bad", "evil"});
    const std::string list = c.documents(docs);
    c.files.write("broken.xml", "<doc><text>guitar</doc>");
    FILE *with_broken = std::fopen(list.c_str(), "ab");
    // Three more lines join the list: a document with a missing end tag, one that was never
    // written, and an empty line. They must not stop the others from being categorised.
    std::fprintf(with_broken, "%s\n%s\n\n", c.files.at("broken.xml").c_str(), c.files.at("absent.xml").c_str());
    std::fclose(with_broken);

    // The result lines of one document, and the printed list.
    const std::string one = c.documents({{"one", "cinema guitar"}}, "one_list");
    FILE *in = std::fopen(one.c_str(), "rb");
    FILE *out = std::fopen(c.files.at("result").c_str(), "wb");
    ASSERT_EQ(categorize_docs(out, c.path.c_str(), in), 1);
    std::fclose(in);
    std::fclose(out);
    const std::string doc = c.files.at("one.xml");
    const std::string lines = read_whole_file(c.files.at("result"));
    EXPECT_NE(lines.find("Top/Arts<FILENAME>" + doc + "</FILENAME>\n"), std::string::npos);
    EXPECT_NE(lines.find("Top/Film<FILENAME>" + doc + "</FILENAME>\n"), std::string::npos);
    FILE *console = std::fopen(c.files.at("console").c_str(), "wb");
    ASSERT_EQ(build_categorized_filelist(console, c.path.c_str(), one.c_str()), 1);
    std::fclose(console);
    const std::string printed = read_whole_file(c.files.at("console"));
    EXPECT_NE(printed.find(doc + " ==> Top/Arts\n"), std::string::npos);
    // The exact size rules out further lines. sizeof counts the closing zero, hence the - 1, and
    // one length serves both lines because "Top/Arts" and "Top/Film" are equally long.
    EXPECT_EQ(printed.size(), 2 * (doc.size() + sizeof " ==> Top/Arts\n" - 1));

    Directory d;
    const std::string tmp = d.dir.at("tmp");
    ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
    // Work files go to a directory of the test's own, where leftovers can be counted; the variable
    // has to be set before the lists are built.
    qv_test::EnvGuard env("TMPDIR", tmp.c_str());
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(build_doc_list_files(d.root.c_str(), c.path.c_str(), list.c_str(), 0), 0);   // "../evil" refused
    // One error for the refused topic name and no more: the broken and the absent document raise
    // none here.
    ASSERT_EQ(errors.raised().size(), 1u);
    EXPECT_NE(errors.raised()[0].text.find("../evil: unsafe category path"), std::string::npos);
    // The ten documents that sort last, in descending order: "both" is not among them.
    std::string arts;
    for (int i = 34; i > 24; i--)
        arts += c.files.at("g" + std::to_string(i) + ".xml") + "\n";
    EXPECT_EQ(d.docs("Top/Arts"), arts);
    // "both" falls out of the ten for Top/Arts but stays here, because the limit applies to each
    // topic separately.
    EXPECT_EQ(d.docs("Top/Film"), c.files.at("both.xml") + "\n");
    EXPECT_EQ(entries_in(tmp), 2u);   // the work directory is gone
    // A categoriser file that does not exist gives 0 as well.
    EXPECT_EQ(build_doc_list_files(d.root.c_str(), c.files.at("none.mco").c_str(), list.c_str(), 0), 0);
}

TEST(TdirDocs, CategorisedLinesReportEveryRefusedWrite)
{
    Categoriser c;
    const std::string list = c.documents({{"a", "guitar"}, {"b", "cinema guitar"}});
    // The lambda opens the list afresh on each call, since the previous call has read its stream
    // to the end. It hands back whether the function reported success, so a refused write has to
    // come out as something other than 1.
    const std::string whole = qv_test::run_write_failure_loop([&](FILE *out) {
        FILE *in = std::fopen(list.c_str(), "rb");
        const bool ok = categorize_docs(out, c.path.c_str(), in) == 1;
        std::fclose(in);
        return ok;
    });
    EXPECT_NE(whole.find("Top/Film<FILENAME>"), std::string::npos);
    const std::string printed = qv_test::run_write_failure_loop(
        [&](FILE *console) { return build_categorized_filelist(console, c.path.c_str(), list.c_str()) == 1; });
    EXPECT_NE(printed.find(" ==> Top/Film\n"), std::string::npos);
}

}  // namespace
