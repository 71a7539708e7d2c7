/*
 * Runs the same forty pages through link extraction once alone and then in four threads at once,
 * and compares the results. links_of_pages builds a context and a list, uses them for its pages
 * and frees them, so the threads share just the page texts, which they read. The single run comes
 * first because its result is the yardstick for the others.
 */
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qvcrawler/link_extract.h"

namespace {

std::vector<std::string> links_of_pages(const std::vector<std::string> &pages)
{
    link_extract_context *context = init_link_extract_context();
    link_list *list = init_link_list();
    set_script_links_link_extract_context(context, 1);
    std::vector<std::string> out;
    for (const std::string &page : pages) {
        extract_links("http://h.org/a/b.html", page.data(), page.size(), context, list);
        for (uint32_t i = 0; i < list->count; i++)
            out.push_back(get_link_link_list(list, i));
    }
    free_link_list(list);
    free_link_extract_context(context);
    return out;
}

// Each spider has its own context and list: spiders scanning at once find what one finds alone.
TEST(LinkExtractThreadTest, SpidersWithTheirOwnContextsDoNotMeet)
{
    std::vector<std::string> pages;
    for (int i = 0; i < 40; i++)
        pages.push_back("<a href=\"p" + std::to_string(i) + ".html\"><img src=../i.png><script>var u = 'q" +
                        std::to_string(i) + ".htm';</script><p x=\"http://o.org/" + std::to_string(i) + "\">");
    const std::vector<std::string> alone = links_of_pages(pages);
    // Four links a page: the href, the image, the script address and the one in the x attribute.
    // The image is the same address everywhere but counts again on each page, giving 40 * 4 = 160.
    ASSERT_EQ(alone.size(), 160u);
    std::vector<std::vector<std::string>> found(4);
    std::vector<std::thread> spiders;
    // found has its final size before the first thread starts, so the references stay valid and
    // each thread writes a slot of its own.
    for (auto &f : found)
        spiders.emplace_back([&f, &pages] { f = links_of_pages(pages); });
    for (std::thread &t : spiders)
        t.join();
    for (const auto &f : found)
        EXPECT_EQ(f, alone);
}

}  // namespace
