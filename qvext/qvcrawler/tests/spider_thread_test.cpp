// Spiders crawling one site together: one robots.txt fetch, every page once, a clean end.
#include "qvcrawler/spider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "spider_test_support.h"

namespace {

using crawler_test::http_page;
using crawler_test::make_site;
using crawler_test::SpiderCrawl;
using crawler_test::targets_of;

TEST_F(SpiderCrawl, TwoSpidersOnOneUnknownSiteFetchItsRobotsFileOnce)
{
    std::vector<std::pair<std::string, std::string>> routes = {
        {"/robots.txt", http_page("text/plain", "User-agent: *\nDisallow: /no\n")}};
    std::string home;
    for (int i = 0; i < 6; i++) {
        home += "<a href=\"/p" + std::to_string(i) + "\">p</a>";
        routes.push_back({"/p" + std::to_string(i), http_page("text/html", "page " + std::to_string(i))});
    }
    home += "<a href=\"/no/x\">x</a>";
    routes.push_back({"/", http_page("text/html", home)});
    auto site = make_site("127.0.0.7", routes);
    ASSERT_TRUE(site->ok());
    // Two seeds on the same new site, so both spiders need its rules at once.
    seed(site->url("/"));
    seed(site->url("/p0"));
    crawl(2);
    const std::vector<std::string> t = targets_of(*site);
    EXPECT_EQ(std::count(t.begin(), t.end(), "/robots.txt"), 1);
    EXPECT_EQ(std::count(t.begin(), t.end(), "/no/x"), 0);
    std::set<std::string> stored;
    for (const auto &d : store_.documents)
        stored.insert(d.url);
    EXPECT_EQ(stored.size(), 7u);
    EXPECT_EQ(store_.documents.size(), 7u);
    EXPECT_EQ(busy_count_frontier_handle(c_->frontier), 0);
}

// A chain of pages keeps one URL in flight while the other spiders find the frontier
// empty: none of them may take that for the end while the page's link is on its way.
TEST_F(SpiderCrawl, IdleSpidersDoNotEndACrawlWhoseLastPageIsStillBeingRead)
{
    constexpr int kPages = 12;
    std::vector<std::pair<std::string, std::string>> routes;
    for (int i = 0; i < kPages; i++) {
        const std::string next = i + 1 < kPages ? "<a href=\"/c" + std::to_string(i + 1) + "\">n</a>" : "";
        routes.push_back({"/c" + std::to_string(i), http_page("text/html", next + " chain " + std::to_string(i))});
    }
    auto site = make_site("127.0.0.6", routes);
    ASSERT_TRUE(site->ok());
    seed(site->url("/c0"));
    crawl(4);
    EXPECT_EQ(store_.documents.size(), static_cast<size_t>(kPages));
    EXPECT_EQ(busy_count_frontier_handle(c_->frontier), 0);
    EXPECT_EQ(get_stop_crawler(c_), 1);
}

}  // namespace
