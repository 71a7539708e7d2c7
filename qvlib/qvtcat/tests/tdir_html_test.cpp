// Browse pages: the page's lines in order, its tables balanced, sub-categories shown as
// links, the sub-sub-category list and its cut, escaping of names, locations and documents,
// percent-encoded links, missing directories and files, and a page stream that fails.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mcat_build_test_support.h"
#include "qvstd/d2_strings.h"
#include "qvtcat/tdir/tdir_html.h"
#include "qvtcat/tdir/tdir_layout.h"
#include "qvtcat/tdir/tdir_paths.h"
#include "qvtest/qv_test_support.h"

namespace {

using mcat_test::read_whole_file;

// Top/Arts gets three sub-categories: two narrow ones and the symbolic link to Top/Shop/Music,
// shown as "Music@" beside the real Music. Visual_Arts has a topic of its own but is not listed
// under Top/Arts, and Jazz is listed without having a topic.
const char kArtsMarkup[] =
    "<RDF>\n"
    "<Topic r:id=\"Top/Arts\">\n"
    "<narrow r:resource=\"Top/Arts/Music\"/>\n"
    "<narrow r:resource=\"Top/Arts/Dance_Shows\"/>\n"
    "<symbolic r:resource=\"Top/Shop/Music\"/>\n"
    "</Topic>\n"
    "<Topic r:id=\"Top/Arts/Music\">\n"
    "<narrow r:resource=\"Top/Arts/Music/Jazz\"/>\n"
    "</Topic>\n"
    "<Topic r:id=\"Top/Arts/Dance_Shows\">\n"
    "</Topic>\n"
    "<Topic r:id=\"Top/Arts/Visual_Arts\">\n"
    "</Topic>\n"
    "</RDF>\n";

// Empty when every element that must close does, in order, and no "<" or "&" stands bare in
// the text; else what went wrong. Paragraphs and line breaks need no end tag.
std::string html_balance_fault(const std::string &page)
{
    // A stack of the elements still open: an end tag must match the name on top. For "<b><i></b>"
    // the answer is "</b> closes i".
    std::vector<std::string> open;
    for (size_t i = 0; i < page.size(); i++) {
        if (page[i] == '&') {
            const size_t end = page.find(';', i);
            // The ";" may stand at most six characters after the "&". In "&quot;" it stands five
            // after; a plain "&" in running text finds none that near, or none at all.
            if (end == std::string::npos || end - i > 6)
                return "bare & at " + std::to_string(i);
            continue;
        }
        if (page[i] != '<')
            continue;
        const size_t end = page.find('>', i);
        if (end == std::string::npos)
            return "unclosed tag at " + std::to_string(i);
        // page[i + 1] is within the text, because a ">" was found behind i.
        const bool closing = page[i + 1] == '/';
        size_t k = i + (closing ? 2 : 1);
        std::string name;
        // The name ends at the first character that is no letter, so attributes are left out:
        // "<font size=..." counts as "font".
        while (k < end && std::isalpha(static_cast<unsigned char>(page[k])))
            name += page[k++];
        if (name.empty())
            return "bare < at " + std::to_string(i);
        // Jumps to the ">" so that a "<" or "&" within the tag, as in a link, is not taken for
        // text.
        i = end;
        if (name == "p" || name == "br")
            continue;
        if (!closing) {
            open.push_back(name);
        } else if (open.empty() || open.back() != name) {
            return "</" + name + "> closes " + (open.empty() ? std::string("nothing") : open.back());
        } else {
            open.pop_back();
        }
    }
    return open.empty() ? std::string() : "<" + open.back() + "> left open";
}

// The search goes on one character after a hit, so overlapping hits count too. "<tr>" does not
// match within "</tr>", which allows both to be counted separately.
size_t count_of(const std::string &text, const std::string &part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        n++;
    return n;
}

class TdirHtml : public testing::Test {
  protected:
    void SetUp() override
    {
        markup_ = root_.write("arts.rdf", kArtsMarkup);
        // Creates the topic directories with their subcats.txt, on which the page functions rely.
        // No index.html is made here, so a page found later comes from the test itself.
        ASSERT_EQ(extract_subcats(root_.path().c_str(), markup_.c_str()), 1);
    }
    qv_test::ScratchDir root_;
    std::string markup_;
};

TEST_F(TdirHtml, EveryTopicGetsABalancedPageWithItsSubCategoriesAsLinks)
{
    root_.write("Top/Arts/docs.txt", "/docs/a.xml\n\n/docs/b.xml\n");
    ASSERT_EQ(build_all_html(root_.path().c_str(), markup_.c_str()), 1);
    const std::string page = read_whole_file(root_.at("Top/Arts/index.html"));
    // rfind with position 0 can match at the start alone, so this compares the beginning of the
    // page. The ">" between the parts of a location stands unescaped, which the balance check
    // allows.
    EXPECT_EQ(page.rfind("<html>\n<title>Arts  Top>Arts</title>\n<b>Category : Arts</b><p>\n"
                         "<b>Location : Top>Arts</b><p>\n<p>\n<b>Sub-Categories</b><p>\n",
                         0),
              0u)
        << page;
    EXPECT_EQ(html_balance_fault(page), "") << page;
    EXPECT_NE(page.find("<a href=Music/index.html>Music</a>"), std::string::npos);
    EXPECT_NE(page.find("<a href=Dance_Shows/index.html>Dance Shows</a>"), std::string::npos);
    // The "@" belongs to the shown name and is encoded as %40 in the link.
    EXPECT_NE(page.find("<a href=Music%40/index.html>Music@</a>"), std::string::npos);
    // Two to a row: three sub-categories make two rows in the inner table.
    EXPECT_EQ(count_of(page, "<tr>"), 3u);
    EXPECT_EQ(count_of(page, "</tr>"), 3u);
    // The empty line between the two documents in docs.txt yields no paragraph.
    const std::string tail = "</table>\n</td>\n</tr>\n</table>\n<p>\n<p><b>List of Documents</b></p>\n"
                             "<p>Document: /docs/a.xml</p>\n<p>Document: /docs/b.xml</p>\n<p>\n</html>\n";
    ASSERT_GE(page.size(), tail.size());
    EXPECT_EQ(page.substr(page.size() - tail.size()), tail);

    // A leaf: no sub-categories, no documents, still balanced.
    const std::string leaf = read_whole_file(root_.at("Top/Arts/Visual_Arts/index.html"));
    EXPECT_NE(leaf.find("<title>Visual Arts  Top>Arts>Visual Arts</title>\n"), std::string::npos);
    EXPECT_EQ(html_balance_fault(leaf), "") << leaf;
    EXPECT_EQ(html_balance_fault(read_whole_file(root_.at("Top/Arts/Music/index.html"))), "");
}

TEST_F(TdirHtml, SubSubCategoriesAreListedAndCutAtTheirCount)
{
    root_.write("Top/Arts/Music/subcats.txt",
                "TOPIC:Top/Arts/Music\nAAAAAAAAAAAAAAA:x\nBBBBBBBBBBBBBBB:x\nCCCCCCCCCCCCCCC:x\nDDD:x\n");
    // The empty line after the header is skipped. Underscores turn into spaces in the shown name,
    // while the link keeps them because it has to match the directory.
    root_.write("Top/Arts/Dance_Shows/subcats.txt", "TOPIC:Top/Arts/Dance_Shows\n\nBallet_Shows:x\nTap:x\n");
    const std::string dir = root_.at("Top/Arts");
    ASSERT_EQ(update_branch_html(dir.c_str(), 1), 1);
    const std::string page = read_whole_file(root_.at("Top/Arts/index.html"));
    // The third name is cut to eight letters with "..." behind it, but its link keeps the full
    // name. The list ends there, so DDD is dropped altogether.
    EXPECT_NE(page.find("<font size=\"-2\">\n"
                        "<a href=Music/AAAAAAAAAAAAAAA/index.html>AAAAAAAAAAAAAAA</a>, "
                        "<a href=Music/BBBBBBBBBBBBBBB/index.html>BBBBBBBBBBBBBBB</a>, "
                        "<a href=Music/CCCCCCCCCCCCCCC/index.html>CCCCCCCC...</a>\n</font>\n"
                        "</font>\n</font>\n</td>\n"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("<a href=Dance_Shows/Ballet_Shows/index.html>Ballet Shows</a>, "
                        "<a href=Dance_Shows/Tap/index.html>Tap</a>\n</font>\n"),
              std::string::npos)
        << page;
    // No list for a sub-category without one (Music@ has no directory of its own).
    EXPECT_NE(page.find("<font size=\"-2\">\n\n</font>\n"), std::string::npos);
    EXPECT_EQ(html_balance_fault(page), "") << page;
    EXPECT_EQ(page.find("DDD"), std::string::npos);
}

TEST_F(TdirHtml, NamesLocationsAndDocumentsAreEscapedAndLinksEncoded)
{
    // This name combines "&", "<" and ">" with an underscore, so escaping, link encoding and the
    // change to spaces are all tested on one string.
    const std::string odd = "R&B_<Live>";
    // Replaces the list made in SetUp. The names ".." and Jazz "x" stand in the list alone,
    // without directories, and still have to appear on the page.
    root_.write("Top/Arts/subcats.txt", "TOPIC:Top/Arts\n" + odd + ":Top/Arts/" + odd + "\n..:x\nJazz \"x\":y\n");
    root_.write("Top/Arts/docs.txt", "/docs/a<b>&c.xml\n");
    ASSERT_EQ(create_subdir(root_.path().c_str(), ("Top/Arts/" + odd).c_str()), 1);
    root_.write("Top/Arts/" + odd + "/subcats.txt", "TOPIC:Top/Arts/" + odd + "\nSoul&Funk:z\n");
    const std::string dir = root_.at("Top/Arts/" + odd);
    ASSERT_EQ(update_branch_html(dir.c_str(), 0), 1);
    const std::string own = read_whole_file(dir + "/index.html");
    // Within a name ">" becomes "&gt;", while the separators of the location remain bare, so the
    // two can be told apart.
    EXPECT_NE(own.find("<title>R&amp;B &lt;Live&gt;  Top>Arts>R&amp;B &lt;Live&gt;</title>"), std::string::npos)
        << own;
    EXPECT_NE(own.find("<a href=Soul%26Funk/index.html>Soul&amp;Funk</a>"), std::string::npos) << own;

    ASSERT_EQ(update_branch_html(root_.at("Top/Arts").c_str(), 1), 1);
    const std::string page = read_whole_file(root_.at("Top/Arts/index.html"));
    EXPECT_EQ(html_balance_fault(page), "") << page;
    EXPECT_NE(page.find("<a href=R%26B_%3CLive%3E/index.html>R&amp;B &lt;Live&gt;</a>"), std::string::npos) << page;
    // Both parts of the path are encoded separately: the "/" between them stays a slash, and the
    // "&" in each becomes %26.
    EXPECT_NE(page.find("<a href=R%26B_%3CLive%3E/Soul%26Funk/index.html>Soul&amp;Funk</a>"), std::string::npos);
    // The dots are encoded in the link but left as they are in the shown name.
    EXPECT_NE(page.find("<a href=%2E%2E/index.html>..</a>"), std::string::npos);
    EXPECT_NE(page.find("<a href=Jazz%20%22x%22/index.html>Jazz &quot;x&quot;</a>"), std::string::npos);
    EXPECT_NE(page.find("<p>Document: /docs/a&lt;b&gt;&amp;c.xml</p>"), std::string::npos);
}

TEST_F(TdirHtml, GetSubSubCatsReadsTheSubCategoryList)
{
    // The two lists run in parallel: the entry at one index in links belongs to the name at the
    // same index in names.
    dd_string *names = init_dd_string(4);
    dd_string *links = init_dd_string(4);
    const std::string dir = root_.at("Top/Arts");
    EXPECT_EQ(get_sub_sub_cats(names, links, dir.c_str(), "Music"), 1);
    EXPECT_STREQ(get_at_dd_string(names, 0), "Jazz");
    // The link is relative to the page of the parent category, so it begins with the
    // sub-category's name.
    EXPECT_STREQ(get_at_dd_string(links, 0), "Music/Jazz/index.html");
    // All of these give 0 for different reasons: Dance_Shows has a directory but an empty list,
    // "Music@" and "missing" have no directory, and "..", "" and "Music/.." are no plain
    // sub-category names.
    for (const char *name : {"Dance_Shows", "Music@", "..", "", "Music/..", "missing"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(get_sub_sub_cats(names, links, dir.c_str(), name), 0);
    }
    EXPECT_EQ(get_sub_sub_cats(names, links, root_.at("missing").c_str(), "Music"), 0);
    EXPECT_EQ(get_sub_sub_cats(nullptr, links, dir.c_str(), "Music"), 0);
    rm_dd_string(names, 0);
    rm_dd_string(links, 0);
}

TEST_F(TdirHtml, MissingDirectoriesAndListsAreReportedWithoutAPage)
{
    qv_test::ErrorRecorder errors;
    const std::string missing = root_.at("Top/Missing");
    EXPECT_EQ(update_branch_html(missing.c_str(), 0), 0);
    EXPECT_EQ(errors.last(), missing + ": directory not found");

    // The directory stays and its list goes, so the failure now comes from opening subcats.txt,
    // with a message of its own. The check below makes sure that no page was begun.
    ASSERT_EQ(unlink(root_.at("Top/Arts/Visual_Arts/subcats.txt").c_str()), 0);
    EXPECT_EQ(update_branch_html(root_.at("Top/Arts/Visual_Arts").c_str(), 0), 0);
    EXPECT_EQ(errors.last(), "Unable to open " + root_.path() + "/Top/Arts/Visual_Arts/subcats.txt.\n");
    struct stat st {};
    EXPECT_NE(stat(root_.at("Top/Arts/Visual_Arts/index.html").c_str(), &st), 0);

    // The other topics still get their pages; unsafe identifiers are never looked up.
    const std::string more = root_.write("more.rdf", std::string(kArtsMarkup) +
                                                         "<Topic r:id=\"Top/Gone\">\n</Topic>\n"
                                                         "<Topic r:id=\"../Top\">\n</Topic>\n");
    // Top/Gone was never extracted and has no directory. The result is 0 for the whole run, but
    // the pages of the other topics are written.
    EXPECT_EQ(build_all_html(root_.path().c_str(), more.c_str()), 0);
    EXPECT_TRUE(errors.any_starts_with(root_.path() + "/Top/Gone: directory not found"));
    EXPECT_TRUE(errors.any_starts_with(root_.path() + "/../Top: directory not found"));
    EXPECT_EQ(stat(root_.at("Top/Arts/index.html").c_str(), &st), 0);
    EXPECT_EQ(build_all_html(root_.path().c_str(), root_.at("none.rdf").c_str()), 0);
    EXPECT_EQ(errors.last(), "Unable to open " + root_.at("none.rdf") + ".\n");
}

TEST_F(TdirHtml, APageStreamThatRefusesWritesIsReported)
{
    root_.write("Top/Arts/docs.txt", "/docs/a.xml\n");
    // The page function takes an open directory and a stream instead of paths, so a stream that
    // fails can be passed in. The handle stays open for all the calls in the loop.
    const tdir_dir_fd dir(open_topic_dir_at_tdir(root_.path().c_str(), "Top/Arts", 0));
    ASSERT_TRUE(dir.valid());
    const std::string whole = qv_test::run_write_failure_loop(
        [&](FILE *page) { return write_branch_html(page, dir.get(), "Top/Arts", 1) == 1; });
    ASSERT_EQ(update_branch_html(root_.at("Top/Arts").c_str(), 1), 1);
    // Writing to the stream and updating by path, both with 1 as last argument, must give the same
    // bytes.
    EXPECT_EQ(whole, read_whole_file(root_.at("Top/Arts/index.html")));
}

}  // namespace
