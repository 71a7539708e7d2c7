// Links of feeds: <link> texts inside <item> elements only.
#include "qvcrawler/feed_links.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Collects the links handed to the callback. With stop_after at -1 the callback never asks to
// stop; otherwise it stops once that many links are held.
std::vector<std::string> links_of(const std::string &feed, int stop_after = -1)
{
    struct Collect {
        std::vector<std::string> links;
        int stop_after;
    } collect{{}, stop_after};
    const int64_t n = extract_feed_links(
        feed.data(), feed.size(),
        [](void *data, const char *link, uint64_t length) {
            auto *c = static_cast<Collect *>(data);
            // The text is taken by its length, so nothing here depends on a terminator after it.
            c->links.emplace_back(link, length);
            // 1 goes on and 0 stops. The link is stored before the test, so stop_after = 1 still
            // yields one link.
            return c->stop_after < 0 || static_cast<int>(c->links.size()) < c->stop_after ? 1 : 0;
        },
        &collect);
    // The return value counts the links delivered, including the one at which the callback
    // stopped.
    EXPECT_EQ(n, static_cast<int64_t>(collect.links.size()));
    return collect.links;
}

TEST(FeedLinks, TakesTheLinkOfEachItem)
{
    const std::string feed =
        "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>T</title>"
        "<link>http://feed.example/</link>"
        "<item><title>One</title><link>http://feed.example/1</link></item>"
        "<item><link>\n   http://feed.example/2  \n</link><guid>x</guid></item>"
        "<item><link><![CDATA[http://feed.example/3?a=1&b=2]]></link></item>"
        "<item><title>no link</title><link/><link>  </link></item>"
        "</channel></rss>";
    // The channel's own link is outside any item and is left out. White space around the second
    // link is trimmed, the CDATA text keeps its bare ampersand, and the empty and blank links are
    // dropped.
    EXPECT_EQ(links_of(feed), (std::vector<std::string>{"http://feed.example/1", "http://feed.example/2",
                                                        "http://feed.example/3?a=1&b=2"}));
}

TEST(FeedLinks, NamesCompareExactly)
{
    const std::string feed =
        "<rss><channel><Item><link>http://a/</link></Item><item><LINK>http://b/</LINK>"
        "<x:link xmlns:x=\"u\">http://c/</x:link><link>http://d/</link></item></channel></rss>";
    // Item, LINK and the prefixed x:link each differ from the plain lower-case names, so just the
    // last link counts.
    EXPECT_EQ(links_of(feed), (std::vector<std::string>{"http://d/"}));
}

TEST(FeedLinks, BrokenFeedsGiveWhatWasReadAndNothingIsFetched)
{
    // The second link is cut off before its end tag, so it is not reported, while the one
    // completed earlier is kept.
    EXPECT_EQ(links_of("<rss><item><link>http://a/</link></item><item><link>http://b/"),
              (std::vector<std::string>{"http://a/"}));
    EXPECT_TRUE(links_of("not xml at all").empty());
    EXPECT_TRUE(links_of("").empty());
    // An external entity is neither fetched nor expanded.
    const std::string xxe =
        "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
        "<rss><item><link>http://a/&e;</link></item></rss>";
    const std::vector<std::string> links = links_of(xxe);
    ASSERT_EQ(links.size(), 1u);
    // The link itself is still delivered; what must be absent is text from the file the entity
    // names.
    EXPECT_EQ(links[0].find("root"), std::string::npos);
}

TEST(FeedLinks, TheCallbackStopsTheReadingAndLongLinksAreDropped)
{
    // The third link is 9 characters of address plus FEED_LINKS_MAX_LINK more, so it is 9 over the
    // limit.
    const std::string feed = "<rss><item><link>http://a/</link></item><item><link>http://b/</link></item>"
                             "<item><link>http://c/" + std::string(FEED_LINKS_MAX_LINK, 'x') + "</link></item></rss>";
    EXPECT_EQ(links_of(feed, 1), (std::vector<std::string>{"http://a/"}));
    EXPECT_EQ(links_of(feed), (std::vector<std::string>{"http://a/", "http://b/"}));
}

}  // namespace
