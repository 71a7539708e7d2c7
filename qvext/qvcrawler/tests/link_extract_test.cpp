/*
 * Checks which links are drawn from an HTML page, in what order and form, and what happens on
 * broken markup or refused memory. The fixture owns one context and one list; extract() runs a
 * page through them and copies the list out, so tables of pages can be compared with plain vectors
 * of strings. Since a test sends page after page through the same pair, it also shows that nothing
 * leaks from one page into the next. The attribute reader is tested apart from the fixture, with
 * its own string and pool.
 */
#include "qvcrawler/link_extract.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"
#include "zade/dt_engine.h"

namespace {

using Links = std::vector<std::string>;

// Copies the links into strings of their own, so a result stays valid after the next extract_links
// call refills the same list.
Links links_of(const link_list *list)
{
    Links out;
    for (uint32_t i = 0; i < list->count; i++)
        out.push_back(get_link_link_list(list, i));
    return out;
}

class LinkExtractTest : public testing::Test {
  protected:
    void SetUp() override
    {
        context_ = init_link_extract_context();
        list_ = init_link_list();
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use both
        // pointers unchecked.
        ASSERT_NE(context_, nullptr);
        ASSERT_NE(list_, nullptr);
    }
    void TearDown() override
    {
        free_link_list(list_);
        free_link_extract_context(context_);
    }
    Links extract(const std::string &page, const char *url = "http://h.com/a/b/c.html")
    {
        extract_links(url, page.data(), page.size(), context_, list_);
        return links_of(list_);
    }
    link_extract_context *context_ = nullptr;
    link_list *list_ = nullptr;
};

struct PageCase {
    const char *page;
    Links want;
};

const PageCase kPages[] = {
    {"<A HREF=\"../x.html\">x</A>", {"http://h.com/a/x.html"}},
    {"<a href=\"/../x\">", {}},
    {"<base href=\"http://o.org/d/\"><a href=\"e.html\">", {"http://o.org/d/", "http://o.org/d/e.html"}},
    {"<a href=\"e.html\"><base href=\"http://o.org/d/\"><a href=\"f.html\">",
     {"http://h.com/a/b/e.html", "http://o.org/d/", "http://h.com/a/b/f.html"}},
    {"<a href=\"a.html?x=1&amp;y=2\">", {"http://h.com/a/b/a.html?x=1&y=2"}},
    {"<a href=\"&#65;&#66;\">", {"http://h.com/a/b/AB"}},
    {"<img src=\"mailto:a@b.org\">", {}},
    {"<a href='HTTP://WWW.X.ORG/Up/Case.html'>", {"http://www.x.org/Up/Case.html"}},
    {"<a href=x.html><a href=x.html><a href=\"./x.html\">", {"http://h.com/a/b/x.html"}},
    {"<!-- <a href=\"c.html\"> -- \n><a href=d.html>", {"http://h.com/a/b/d.html"}},
    {"<!DOCTYPE html><a href=d.html>", {"http://h.com/a/b/d.html"}},
    {"<script>var a='<a href=\"s.html\">';</SCRIPT><a href=t.html>", {"http://h.com/a/b/t.html"}},
    {"<script>a</script ></script><a href=t.html>", {"http://h.com/a/b/t.html"}},
    {"<style>\n a { } </style><a href=t.html>", {"http://h.com/a/b/t.html"}},
    {"<frameset><frame src=f.html><iframe src=i.html><area href=r.html><embed src=e.swf>"
     "<link href=s.css><img src=p.png>",
     {"http://h.com/a/b/f.html", "http://h.com/a/b/i.html", "http://h.com/a/b/r.html", "http://h.com/a/b/e.swf",
      "http://h.com/a/b/s.css", "http://h.com/a/b/p.png"}},
    {"<a name=x><abbr href=y.html><a\nhref=n.html>", {"http://h.com/a/b/n.html"}},
    {"<a href=\"1.html\" href=\"2.html\">", {"http://h.com/a/b/1.html"}},
    {"<a href=\"  y.html  \">", {"http://h.com/a/b/y.html"}},
    {"<a href=\"\"><a href=\"#top\"><a href=\"x.html", {}},
    {"<a href=\"x&#10;y.html\">", {"http://h.com/a/b/x%0Ay.html"}},
    {"<a href=x.html", {}},
    {"< a href=sp.html>", {"http://h.com/a/b/sp.html"}},
};

TEST_F(LinkExtractTest, PagesGiveTheirLinksOnceEach)
{
    for (const PageCase &c : kPages) {
        SCOPED_TRACE(c.page);
        EXPECT_EQ(extract(c.page), c.want);
    }
}

struct MalformedCase {
    const char *page;
    const char *warning;
};

// In each row x.html stands behind an opening that is not properly closed and must not be found,
// while k.html before it is kept. The third row has an end tag with no ">" of its own before the
// next tag begins, which does not count as an end.
const MalformedCase kMalformed[] = {
    {"<a href=k.html><!-- <a href=x.html>",
     "file http://h.com/a/b/c.html doesn't have valid html format!(skip <!-- comments to  end of file)\n"},
    {"<a href=k.html><script>var x; <a href=x.html>",
     "file http://h.com/a/b/c.html doesn't have valid html format!(skip <script> to  end of file)\n"},
    {"<a href=k.html><style>x </style <a href=x.html>",
     "file http://h.com/a/b/c.html doesn't have valid html format!(skip <style> to  end of file)\n"},
};

TEST_F(LinkExtractTest, MalformedPagesWarnAndKeepTheLinksFoundSoFar)
{
    for (const MalformedCase &c : kMalformed) {
        SCOPED_TRACE(c.page);
        // Made anew for each row, so the count of one message below belongs to that row alone.
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(extract(c.page), Links{"http://h.com/a/b/k.html"});
        ASSERT_EQ(errors.count(), 1u);
        EXPECT_EQ(errors.raised()[0].code, QV_ERR_WARNING);
        EXPECT_EQ(errors.last(), c.warning);
    }
}

TEST_F(LinkExtractTest, TheTakenSetAndBaseAreEmptiedForEveryPage)
{
    // The order of these three calls is the test. The second page yields the same address as the
    // first, so a taken set left over would swallow it; the third would resolve under o.org if the
    // base had stayed. The parentheses round the two-link list keep the macro from splitting it at
    // its comma.
    EXPECT_EQ(extract("<base href=\"http://o.org/d/\"><a href=x.html>"), (Links{"http://o.org/d/", "http://o.org/d/x.html"}));
    EXPECT_EQ(extract("<a href=x.html>", "http://o.org/d/p.html"), Links{"http://o.org/d/x.html"});
    EXPECT_EQ(extract("<a href=x.html>"), Links{"http://h.com/a/b/x.html"});
}

TEST_F(LinkExtractTest, PageBytesPastANulAreStillScanned)
{
    // The length must be given: each tag is 15 bytes and the NUL makes 31, whereas the plain
    // constructor would stop at the NUL.
    std::string page("<a href=a.html>\0<a href=b.html>", 31);
    EXPECT_EQ(extract(page), (Links{"http://h.com/a/b/a.html", "http://h.com/a/b/b.html"}));
}

TEST_F(LinkExtractTest, ScriptLinksJoinWhenTheFlagIsOn)
{
    const std::string page = "<a href=x.html><script>var p = 'next/page.html';</script>";
    // Run first with the flag untouched, to show that script links are off in a new context.
    EXPECT_EQ(extract(page), Links{"http://h.com/a/b/x.html"});
    set_script_links_link_extract_context(context_, 1);
    EXPECT_EQ(extract(page), (Links{"http://h.com/a/b/x.html", "http://h.com/a/b/next/page.html"}));
}

TEST(LinkAttributeTest, ValuesEndAtTheirQuoteOrAtABlank)
{
    dt_engine *pool = init_dt_engine();
    d_string *link = init_d_string(8);
    // The text begins right after the attribute name, and next is the index where scanning goes
    // on. In the first case the opening quote is at 3, the value fills 4 to 11 and the closing
    // quote is at 12, so next is 13. An unquoted value stops on its end character without passing
    // it: 7 is the ">" itself.
    struct Case {
        std::string text;
        const char *want;
        size_t next;
    };
    const Case cases[] = {
        {" = \"a b.html\" x", "http://h.org/d/a%20b.html", 13},
        {"='q.html'>", "http://h.org/d/q.html", 9},
        {"=u.html>", "http://h.org/d/u.html", 7},
        {"=u.html\tz", "http://h.org/d/u.html", 7},
        {"=\"open", "", 6},
        {"=", "", 1},
        {"=\"\"", "", 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // The same string serves all cases without being cleared here, so the empty results that
        // follow "u.html" also prove that a call drops the old link.
        EXPECT_EQ(read_link_attribute(link, c.text.data(), c.text.size(), "http://h.org/d/p.html", pool), c.next);
        EXPECT_STREQ(get_buff_d_string(link), c.want);
    }
    // Here the value has no opening quote but ends at one. With the last argument true, that quote
    // and the ">" stay out of the link.
    const std::string refresh = "=next.html\">";
    read_link_attribute_value(link, refresh.data(), refresh.size(), "http://h.org/d/p.html", pool, true);
    EXPECT_STREQ(get_buff_d_string(link), "http://h.org/d/next.html");
    free_d_string(link);
    rm_dt_engine(pool, 0);
}

}  // namespace

namespace {

TEST_F(LinkExtractTest, ARefusedAllocationGivesFewerLinksNeverAFault)
{
    set_script_links_link_extract_context(context_, 1);
    std::string page;
    // Each round adds one href and one script address, all different, so nothing is dropped as a
    // repeat: 30 * 2 = 60 links.
    for (int i = 0; i < 30; i++)
        page += "<a href=\"p" + std::to_string(i) + ".html\"><script>var u = 'q" + std::to_string(i) + ".htm';</script>";
    const uint32_t all = extract_links("http://h.com/a.html", page.data(), page.size(), context_, list_);
    ASSERT_EQ(all, 60u);
    // One check demands the full count, the other lets links be missing but none be added. The
    // context and list are the same throughout, so a run cut short must leave them fit for the
    // next.
    qv_test::run_refusing_each_allocation(
        [&] { return extract_links("http://h.com/a.html", page.data(), page.size(), context_, list_); },
        [&](uint32_t n) { EXPECT_EQ(n, all); }, [&](uint32_t n) { EXPECT_LE(n, all); }, 400);
}

}  // namespace
