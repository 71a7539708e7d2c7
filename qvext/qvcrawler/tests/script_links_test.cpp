/*
 * Feeds small HTML pages to the script-link scan and compares the addresses it yields, order
 * included, with expected lists. The page tests go through one helper that makes a fresh scan
 * context and link list per page, so nothing carries over between cases. External scripts come
 * from a map behind the fetch hook, which also logs what was asked for. Two more tests call the
 * link-like string check and the skeleton builder directly.
 */
#include "qvcrawler/script_links.h"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvcrawler/link_extract.h"
#include "qvstd/d_string.h"

namespace {

using Links = std::vector<std::string>;

const char kPage[] = "http://h.com/a/b.html";

// Stands for the spider's fetcher: answers the scripts it holds and records each request.
struct ScriptSite {
    std::map<std::string, std::string> scripts;
    std::vector<std::string> asked;
};

int fetch_from_site(void *data, const char *url, d_string *reply)
{
    auto *site = static_cast<ScriptSite *>(data);
    // Recorded before the lookup, so a request for a script the site lacks still shows up in
    // asked.
    site->asked.push_back(url);
    auto found = site->scripts.find(url);
    // A miss returns 0 and leaves reply untouched; the links of the other scripts on the page must
    // still come out.
    if (found == site->scripts.end())
        return 0;
    return memcpy_d_string(reply, found->second.data(), found->second.size());
}

// With site null no hook is installed. The links are copied into strings, so the result outlives
// the list freed here.
Links script_links_of(const std::string &page, ScriptSite *site = nullptr)
{
    link_scan_context *context = init_link_scan_context();
    link_list *list = init_link_list();
    if (site != nullptr)
        set_fetch_hook_link_scan_context(context, fetch_from_site, site);
    int any = extract_script_links(kPage, page.data(), page.size(), context, list);
    Links out;
    for (uint32_t i = 0; i < list->count; i++)
        out.push_back(get_link_link_list(list, i));
    // The return value is a flag and not a count: a page with two links must still give 1.
    EXPECT_EQ(any, out.empty() ? 0 : 1);
    free_link_list(list);
    free_link_scan_context(context);
    return out;
}

struct ScriptCase {
    const char *name;
    const char *page;
    Links want;
};

const ScriptCase kScripts[] = {
    {"inline strings", "<script>var a = 'c/d.html'; var b = \"x\"; var c = \"up/\";</script>",
     {"http://h.com/a/c/d.html", "http://h.com/a/up/"}},
    {"capital script tags", "<SCRIPT>go(\"p.php?x=1\")</SCRIPT>", {"http://h.com/a/p.php?x=1"}},
    {"strings with blanks or odd starts", "<script>a('no link.html'); b('/abs.html'); c('.htm')</script>", {}},
    {"a full address in a string is cut at its //",
     "<script>\nvar a = \"http://x.org/a.html\";\n</script>", {"http://x.org/a.html"}},
    {"comment markers inside strings", "<script>var a = 'k/*'; var b = 'lost.html'; x = '*/'; var c = 'kept.html';</script>",
     {"http://h.com/a/kept.html"}},
    {"line comments", "<script>// 'gone.html'\nvar k = 'here.html';</script>", {"http://h.com/a/here.html"}},
    {"meta refresh", "<META http-equiv=\"Refresh\" content=\"0; URL=next.html\">", {"http://h.com/a/next.html"}},
    {"meta refresh quoted inside", "<meta  http-equiv=\"refresh\" content=\"5;url='/n.html'\">", {"http://h.com/n.html"}},
    {"meta other", "<meta name=\"x\" content=\"url=y.html\"><meta http-equiv=\"expires\" content=\"url=z.html\">", {}},
    {"event handler", "<div onClick=\"go('Menu/Page.HTM')\">x</div>", {"http://h.com/a/menu/page.htm"}},
    {"javascript href", "<a href=\"javascript:open('W/x.html', 'w')\">", {"http://h.com/a/w/x.html"}},
    {"handler not closed inside its tag", "<div onclick=\"go('a.html')>x</div>\"", {}},
    {"absolute addresses in tags", "<p data-x=\"HTTPS://Q.org/a#b\"><object data=http://o.org/m.swf>",
     {"HTTPS://Q.org/a", "http://o.org/m.swf"}},
    {"tags of the html pass are dropped", "<img src=\"http://i.org/p.png\"><a href=\"http://a.org/\">",
     {"http://a.org/"}},
    {"comments are dropped", "<!-- <p x=\"http://c.org/\"> --><p>", {}},
    {"self-closed script", "<script src=x.js />var a = 'y.html';</script>", {}},
    {"script without end", "<script>var a = 'y.html';", {"http://h.com/a/y.html"}},
    {"tag without end", "<p x=\"http://c.org/\"", {}},
};

TEST(ScriptLinksTest, LinksOfScriptsRefreshesHandlersAndTags)
{
    for (const ScriptCase &c : kScripts) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(script_links_of(c.page), c.want);
    }
}

TEST(ScriptLinksTest, ExternalScriptsComeThroughTheHook)
{
    ScriptSite site;
    site.scripts["http://h.com/js/lib.js"] = "var y = 'z/q.htm';\nvar x = \"http://abs.org/p\";";
    const std::string page = "<script src=\"../js/lib.js\"></script><script SRC=missing.js></script>";
    // The absolute address comes first although it stands second in the script. The relative one
    // resolves against the page (/a/z/q.htm) and not against the script's own /js/ directory.
    EXPECT_EQ(script_links_of(page, &site), (Links{"http://abs.org/p", "http://h.com/a/z/q.htm"}));
    EXPECT_EQ(site.asked, (Links{"http://h.com/js/lib.js", "http://h.com/a/missing.js"}));
}

TEST(ScriptLinksTest, WithoutAHookExternalScriptsAreLeftOut)
{
    EXPECT_EQ(script_links_of("<script src=\"lib.js\"></script><p>"), Links{});
}

TEST(ScriptLinksTest, LinkLikeStrings)
{
    struct Case {
        const char *s;
        int want;
    };
    const Case cases[] = {
        {"a.htm", 1},  {"x/", 1},      {"p.cgi", 1},     {"a.asp", 1},  {"a.jsp", 1},    {"a.php", 1},
        {"a.xhtml", 1}, {"a.pl", 1},   {"9http://x", 1}, {"http://", 0}, {"https://", 0}, {"/a.html", 0},
        {"a.txt", 0},  {"", 0},        {"_x/", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.s);
        EXPECT_EQ(is_link_like_string(c.s, strlen(c.s)), c.want);
    }
}

TEST(ScriptLinksTest, TheSkeletonKeepsScriptsAndTagsOnly)
{
    link_scan_context *context = init_link_scan_context();
    const std::string page = "text<b>bold</b><img src=x><!-- c --><script>s<i></script>after<p x=1>";
    build_tag_skeleton(context, page.data(), page.size());
    // Text outside tags, the img tag, the comment and the closing b tag go. The script body stays
    // verbatim, so its <i> is kept as text of the script.
    EXPECT_STREQ(get_buff_d_string(context->text), "<b><script>s<i></script><p x=1>");
    free_link_scan_context(context);
}

}  // namespace
