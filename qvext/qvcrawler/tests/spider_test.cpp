// The spider loop over tiny loopback sites: what it stores, logs, skips and follows.
#include "qvcrawler/spider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "qvcrawler/link_extract.h"
#include "qvthread/qvthread.h"
#include "spider_test_support.h"

namespace {

using crawler_test::http_page;
using crawler_test::http_status;
using crawler_test::make_site;
using crawler_test::read_text_file;
using crawler_test::SpiderCrawl;
using crawler_test::targets_of;

bool contains(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// Compares whole targets, so "/a" does not match a request for "/a?x=1".
bool has_target(const crawler_test::scripted_peer &peer, const std::string &target)
{
    const std::vector<std::string> t = targets_of(peer);
    return std::find(t.begin(), t.end(), target) != t.end();
}

TEST(SpiderRecords, DocumentTypesComeFromTheFirstWordFound)
{
    struct Case {
        const char *type;
        int32_t want;
    };
    // Case is ignored, and a missing or empty type gets 4 like any unlisted one. TEXT/XML gives 0
    // where application/xml gives 2, and application/xhtml+xml gives 0 although it also contains
    // xml.
    static const Case cases[] = {
        {nullptr, 4},           {"text/html", 0},          {"text/plain", 0},     {"TEXT/XML", 0},
        {"application/xml", 2}, {"application/rss+xml", 2}, {"application/pdf", 4}, {"application/xhtml+xml", 0},
        {"", 4},                {"image/png", 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type == nullptr ? "none" : c.type);
        EXPECT_EQ(document_type_spider(c.type), c.want);
    }
}

TEST(SpiderRecords, LinkRecordAndStatusLineAreExact)
{
    qv_test::ScratchDir dir;
    const std::string path = dir.at("links");
    FILE *out = fopen(path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    link_list *links = init_link_list();
    add_link_link_list(links, "http://a.example/1", 18);
    add_link_link_list(links, "http://a.example/2", 18);
    EXPECT_EQ(write_link_record_spider(out, "http://a.example/", links), 1);
    // The emptied list checks that a page without links still gets a record, with a count of 0 and
    // no address lines.
    clear_link_list(links);
    EXPECT_EQ(write_link_record_spider(out, "http://b.example/", links), 1);
    EXPECT_EQ(write_status_line_spider(out, "http://a.example/", 404, 1700000000), 1);
    // Closing flushes the buffered output, which has to happen before the file is read back.
    fclose(out);
    free_link_list(links);
    // A link record is an empty line, the page's address, the number of links and then one address
    // per line; a status line has no empty line before it.
    EXPECT_EQ(read_text_file(path), "\nhttp://a.example/\n2\nhttp://a.example/1\nhttp://a.example/2\n"
                                    "\nhttp://b.example/\n0\n"
                                    "http://a.example/ 404 (1700000000)\n");
}

TEST(SpiderRecords, TheRecordWritersSurviveEveryFailingWrite)
{
    link_list *links = init_link_list();
    add_link_link_list(links, "http://a.example/1", 18);
    add_link_link_list(links, "http://a.example/2", 18);
    // The lambda counts only a return of 1 as success, so a writer reporting anything else is
    // taken as having failed.
    const std::string record = qv_test::run_write_failure_loop(
        [&](FILE *s) { return write_link_record_spider(s, "http://a.example/", links) == 1; });
    EXPECT_EQ(record, "\nhttp://a.example/\n2\nhttp://a.example/1\nhttp://a.example/2\n");
    free_link_list(links);
    const std::string line = qv_test::run_write_failure_loop(
        [&](FILE *s) { return write_status_line_spider(s, "http://a.example/", 200, 1700000001) == 1; });
    EXPECT_EQ(line, "http://a.example/ 200 (1700000001)\n");
}

TEST_F(SpiderCrawl, TheSameContentUnderASecondUrlIsNotStored)
{
    // /a and /b differ in their tags and in a comment but share the words, so the repeat has to be
    // found from the text and not from the raw bytes.
    auto site = make_site("127.0.0.1", {
        {"/", http_page("text/html", "<a href=\"/a\">a</a> <a href=\"/b\">b</a>")},
        {"/a", http_page("text/html", "<p>same words</p>")},
        {"/b", http_page("text/html", "<div>same <!-- x -->words</div>")},
    });
    ASSERT_TRUE(site->ok());
    seed(site->url("/"));
    const std::string log = crawl();
    // The home page and /a. The log checks below rely on /a being handled before /b, the order of
    // their links on the page.
    EXPECT_EQ(store_.documents.size(), 2u);
    EXPECT_TRUE(contains(log, site->url("/b") + "  Seen this content before")) << log;
    EXPECT_TRUE(contains(log, site->url("/a") + "  Grabbed page (HTTP CODE 200)"));
    EXPECT_TRUE(contains(log, "Extract 2 URLs from " + site->url("/")));
    EXPECT_TRUE(contains(log, "No. 0 : " + site->url("/a")));
    EXPECT_TRUE(contains(log, "No. 1 : " + site->url("/b")));
    // The URL dropped as a repeat must be released like a stored one, leaving none counted as
    // busy.
    EXPECT_EQ(busy_count_frontier_handle(c_->frontier), 0);
    EXPECT_EQ(get_stop_crawler(c_), 1);
}

TEST_F(SpiderCrawl, PlainTextIsScannedAndPdfIsStoredRaw)
{
    // The PDF body carries an anchor on purpose: following it would show up as a request for
    // /never.
    auto site = make_site("127.0.0.1", {
        {"/", http_page("text/plain", "see <a href=\"/doc.pdf\">doc</a>")},
        {"/doc.pdf", http_page("application/pdf", "%PDF <a href=\"/never\">x</a>")},
    });
    ASSERT_TRUE(site->ok());
    seed(site->url("/"));
    crawl();
    ASSERT_EQ(store_.documents.size(), 2u);
    // Plain text is stored under the same type as HTML, and its anchor is followed.
    EXPECT_EQ(store_.documents[0].type, "html");
    EXPECT_EQ(store_.documents[1].url, site->url("/doc.pdf"));
    EXPECT_EQ(store_.documents[1].type, "raw");
    EXPECT_FALSE(has_target(*site, "/never"));
}

TEST_F(SpiderCrawl, ACrawlWhoseLastUrlsAreRejectedEnds)
{
    const char *excluded[] = {".*/skip.*"};
    ASSERT_EQ(add_regex_list_url_filters(excluded, 1, c_->filters, 1), 1u);
    // Both seeds match the exclusion, so they are turned down before anything is fetched and no
    // server has to listen on port 1.
    seed("http://127.0.0.1:1/skip1");
    seed("http://127.0.0.1:1/skip2");
    const std::string log = crawl(2);
    EXPECT_TRUE(contains(log, "http://127.0.0.1:1/skip1  is forbidden by the url filter"));
    EXPECT_TRUE(contains(log, "http://127.0.0.1:1/skip2  is forbidden by the url filter"));
    // The filter's rejection path must give its URL back too, even when no other URL is left to
    // finish after it.
    EXPECT_EQ(busy_count_frontier_handle(c_->frontier), 0);
    EXPECT_EQ(get_stop_crawler(c_), 1);
    EXPECT_TRUE(contains(log, "Crawler thread 1 started"));
    EXPECT_TRUE(contains(log, "Crawler thread 2 finished"));
}

TEST_F(SpiderCrawl, ForeverModeKeepsPollingUntilStopped)
{
    c_->forever = 1;
    // Nothing is seeded, so the spider can only poll. This setting bounds the run, and the count
    // checked below is a minimum.
    sleeps_.stop_after = 50;
    crawl(1);
    EXPECT_GE(sleeps_.calls.load(), 50u);
    EXPECT_EQ(get_stop_crawler(c_), 1);
}

// A frontier whose clock runs 1000 s ahead hands out URLs due later than the real time.
uint32_t ahead_clock(void *)
{
    return static_cast<uint32_t>(time(nullptr)) + 1000;
}

TEST_F(SpiderCrawl, ASpiderWaitsForAUrlsDueTimeUnlessTheSleepModeSaysNot)
{
    for (uint32_t mode : {0u, 1u}) {
        SCOPED_TRACE(mode);
        auto *state = static_cast<nfrontier_handle_state *>(c_->frontier->frontier);
        set_clock_nfrontier(state->frontier, ahead_clock, nullptr);
        // Each queue's due time moves along with the clock, so whichever queue takes the seed is
        // due about 1000 s ahead of real time.
        for (uint32_t i = 0; i < state->frontier->nb_queues; i++)
            state->frontier->next_times[i] = ahead_clock(nullptr);
        c_->frontier_sleep_mode = mode;
        // Both rounds share one crawler: the stop flag left by the first and its longest sleep
        // would otherwise spill into the second.
        set_stop_crawler(c_, 0);
        sleeps_.longest = 0;
        // Each round gets an address of its own, later0 and later1, so the second does not depend
        // on how a repeated URL is treated.
        seed("http://127.0.0.1:1/later" + std::to_string(mode));
        crawl();
        // The wait is 1000 s, or 1000000 ms; the bound leaves 2 s for clocks that count whole
        // seconds and for the time the test itself takes.
        if (mode == 0)
            EXPECT_GE(sleeps_.longest.load(), 998000u);
        else
            EXPECT_LT(sleeps_.longest.load(), 1000u);
    }
}

// A due time further ahead than one wait can hold (about 49 days in ms) is still waited
// for in full, not cut to the remainder of an overflow.
uint32_t far_clock(void *)
{
    // 5000000 s is 5000000000 ms, above the 4294967295 that 32 bits hold; wrapped around, it would
    // shrink to 705032704 ms, about eight days.
    return static_cast<uint32_t>(time(nullptr)) + 5000000;
}

TEST_F(SpiderCrawl, ADueTimeBeyondOneWaitIsWaitedForInFull)
{
    auto *state = static_cast<nfrontier_handle_state *>(c_->frontier->frontier);
    set_clock_nfrontier(state->frontier, far_clock, nullptr);
    for (uint32_t i = 0; i < state->frontier->nb_queues; i++)
        state->frontier->next_times[i] = far_clock(nullptr);
    seed("http://127.0.0.1:1/far");
    crawl();
    // The total is checked because the wait has to be split into several sleeps. The bounds allow
    // 2 s less and 1 s more than 5000000000 ms.
    EXPECT_GE(sleeps_.total_ms.load(), 4999998000ull);
    EXPECT_LT(sleeps_.total_ms.load(), 5000001000ull);
}

TEST_F(SpiderCrawl, APausedSpiderWaitsUntilResumedOrStopped)
{
    // Paused before the crawl starts, so the spider must not take the seed at all; five sleeps
    // then end the run.
    set_pause_crawler(c_, 1);
    sleeps_.stop_after = 5;
    seed("http://127.0.0.1:1/never");
    const std::string log = crawl(1);
    EXPECT_FALSE(contains(log, "/never"));
    EXPECT_EQ(busy_count_frontier_handle(c_->frontier), 0);
}

TEST_F(SpiderCrawl, AGuestLimitOfZeroStoresTheFirstPageOnly)
{
    auto site = make_site("127.0.0.2", {
        {"/", http_page("text/html", "<a href=\"/next\">n</a> first")},
        {"/second", http_page("text/html", "second")},
    });
    ASSERT_TRUE(site->ok());
    // The limit is keyed by host and port together, as they stand in the URL.
    limit_host(site->host() + ":" + std::to_string(site->port()), 0);
    seed(site->url("/"));
    // Seeded directly, so its refusal comes from the quota and not from the home page's links
    // being ignored.
    seed(site->url("/second"));
    const std::string log = crawl();
    // A limit of 0 still lets one page in; the second is refused before any request is sent.
    EXPECT_EQ(stored_urls(), std::vector<std::string>{site->url("/")});
    EXPECT_TRUE(contains(log, site->url("/second") + "  guest pages quota exceeds")) << log;
    EXPECT_FALSE(has_target(*site, "/second"));
    EXPECT_FALSE(has_target(*site, "/next"));   // a full host's links are not followed
}

TEST_F(SpiderCrawl, WithoutRobotsHonourNoRobotsFileIsAsked)
{
    set_honor_robots_manager(c_->robots, 0);
    // The robots file forbids everything, so honouring it would leave nothing stored.
    auto site = make_site("127.0.0.3", {
        {"/robots.txt", http_page("text/plain", "User-agent: *\nDisallow: /\n")},
        {"/", http_page("text/html", "home")},
    });
    ASSERT_TRUE(site->ok());
    seed(site->url("/"));
    crawl();
    // Comparing the whole request list also proves that the robots file was never asked for.
    EXPECT_EQ(targets_of(*site), std::vector<std::string>{"/"});
    EXPECT_EQ(store_.documents.size(), 1u);
}

TEST_F(SpiderCrawl, ADisallowedUrlIsLoggedAndNotFetched)
{
    auto site = make_site("127.0.0.3", {
        {"/robots.txt", http_page("text/plain", "User-agent: *\nDisallow: /private\n")},
        {"/", http_page("text/html", "<a href=\"/private/p\">p</a><a href=\"/open\">o</a>")},
        {"/open", http_page("text/html", "open")},
    });
    ASSERT_TRUE(site->ok());
    seed(site->url("/"));
    const std::string log = crawl();
    EXPECT_TRUE(contains(log, site->url("/private/p") + "  is forbidden by the robots.txt")) << log;
    EXPECT_FALSE(has_target(*site, "/private/p"));
    EXPECT_TRUE(has_target(*site, "/open"));
    const std::vector<std::string> t = targets_of(*site);
    // Three URLs of this host are checked against the rules, yet the file is fetched once.
    EXPECT_EQ(std::count(t.begin(), t.end(), "/robots.txt"), 1);
}

TEST_F(SpiderCrawl, FeedItemLinksAreFollowed)
{
    // This site has no pages and only records requests. It must exist before the feed text is
    // built, because its port is known only once it listens.
    auto site = make_site("127.0.0.4", {});
    ASSERT_TRUE(site->ok());
    const std::string feed = "<?xml version=\"1.0\"?><rss><channel><link>" + site->url("/channel") +
                             "</link><item><title>x</title><link>" + site->url("/story") + "</link></item></channel></rss>";
    // The feed sits on another host, so every request the first site sees comes from a link taken
    // out of the feed.
    auto feeds = make_site("127.0.0.5", {{"/feed", http_page("application/rss+xml", feed)}});
    ASSERT_TRUE(feeds->ok());
    seed(feeds->url("/feed"));
    crawl();
    ASSERT_FALSE(store_.documents.empty());
    EXPECT_EQ(store_.documents[0].type, "xml");
    EXPECT_TRUE(has_target(*site, "/story"));
    // The channel's own link is not followed, only the one inside the item.
    EXPECT_FALSE(has_target(*site, "/channel"));
}

TEST_F(SpiderCrawl, FailedFetchesAreLoggedAndGetAStatusLine)
{
    auto site = make_site("127.0.0.6", {{"/", http_page("text/html", "<a href=\"/gone\">g</a>")}});
    ASSERT_TRUE(site->ok());
    const std::string link_base = dir_.at("links.1");
    c_->link_file = fopen(link_base.c_str(), "a+");
    seed(site->url("/"));
    const std::string log = crawl();
    EXPECT_TRUE(contains(log, site->url("/gone") + "  Didn't download (HTTP CODE 404)")) << log;
    const std::string status = read_text_file(dir_.at("status.txt"));
    // The whole file must match: one line for the stored page, then one for the failed fetch. The
    // times vary, so only their digits are required.
    const std::regex lines("(.+) 200 \\([0-9]+\\)\n(.+) 404 \\([0-9]+\\)\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(status, m, lines)) << status;
    EXPECT_EQ(m[1].str(), site->url("/"));
    EXPECT_EQ(m[2].str(), site->url("/gone"));
    // The crawler still holds the file open, so buffered records have to be pushed out before the
    // path is read.
    fflush(c_->link_file);
    // Only the home page has a record; the failed fetch adds none.
    EXPECT_EQ(read_text_file(link_base), "\n" + site->url("/") + "\n1\n" + site->url("/gone") + "\n");
}

// A link's blank or control byte would split a line of the link file or the log: both get
// the encoded form the frontier queues.
TEST_F(SpiderCrawl, ControlBytesInLinksAreEncodedInTheLinkFileAndLog)
{
    // The literal is split after \x01 because a hex escape takes in every hex digit that follows,
    // and the c would become part of it.
    auto site = make_site("127.0.0.7", {{"/", http_page("text/html", "<a href=\"/a b\x01" "c\">x</a>")}});
    ASSERT_TRUE(site->ok());
    const std::string link_base = dir_.at("links.2");
    c_->link_file = fopen(link_base.c_str(), "a+");
    seed(site->url("/"));
    const std::string log = crawl();
    fflush(c_->link_file);
    EXPECT_EQ(read_text_file(link_base), "\n" + site->url("/") + "\n1\n" + site->url("/a%20b%01c") + "\n");
    EXPECT_TRUE(contains(log, "No. 0 : " + site->url("/a%20b%01c"))) << log;
    // The request carries the same encoded form as the file and the log, so the three can be
    // matched as text.
    EXPECT_TRUE(has_target(*site, "/a%20b%01c"));
}

// External scripts read for their links pass the same filters and robots rules as pages.
TEST_F(SpiderCrawl, ExternalScriptsPassTheFiltersAndRobotsRules)
{
    // Turns on the reading of external scripts, which the requests checked below depend on.
    c_->script_links = 1;
    const char *excluded[] = {".*/blocked\\.js"};
    ASSERT_EQ(add_regex_list_url_filters(excluded, 1, c_->filters, 1), 1u);
    auto site = make_site("127.0.0.8", {
        {"/robots.txt", http_page("text/plain", "User-agent: *\nDisallow: /private/\n")},
        {"/", http_page("text/html", "<script src=\"/ok.js\"></script><script src=\"/blocked.js\"></script>"
                                     "<script src=\"/private/hidden.js\"></script>")},
        {"/ok.js", http_page("application/javascript", "var x = 1;")},
    });
    ASSERT_TRUE(site->ok());
    seed(site->url("/"));
    crawl();
    // The control case: without it, the two checks that follow would also pass if no script were
    // requested at all.
    EXPECT_TRUE(has_target(*site, "/ok.js"));
    EXPECT_FALSE(has_target(*site, "/blocked.js"));
    EXPECT_FALSE(has_target(*site, "/private/hidden.js"));
}

TEST_F(SpiderCrawl, AFailedThreadStartStopsTheCrawlAndJoinsTheStartedSpiders)
{
    qv_test::ErrorRecorder errors;
    static int made = 0;
    // The static lets the lambda count calls without a capture, and this reset keeps a repeated
    // run of the test from starting at the old count.
    made = 0;
    auto second_fails = [](void *(*start)(void *), void *arg) -> qvthread * {
        // The first call starts a real thread and the second fails, which the message reports as
        // spider 1, counting from 0.
        return made++ == 0 ? create_joinable_qvthread(start, arg) : nullptr;
    };
    qvthread *threads[3] = {nullptr, nullptr, nullptr};
    c_->forever = 1;   // the started spider would poll for ever without the stop
    // The result is 0 although one spider did start, because that one is stopped and joined again.
    EXPECT_EQ(start_spiders_crawler(c_, 3, threads, second_fails), 0u);
    EXPECT_EQ(get_stop_crawler(c_), 1);
    // The slot of the joined thread is cleared, so the caller has no handle left to join a second
    // time.
    EXPECT_EQ(threads[0], nullptr);
    EXPECT_EQ(errors.last(), "Couldn't start spider thread 1");
}

}  // namespace
