// Tests of url_ring: order across the wrap, full and empty rings, the refused empty URL, the
// text file round trip (a full ring included), too many lines, and the writer on a failing
// stream.
#include "qvcrawler/url_ring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"

namespace {

// Checks the URL ring as a bounded first-in, first-out queue and as a text file. The tests go
// through two helpers: one turns the ring's 1-or-other answer to a push into a bool, the other
// pops until the ring stops answering 1 and so leaves it empty. Each test builds its own ring with
// a tiny capacity, so a handful of one-letter URLs is enough to fill it. The file tests work in a
// scratch directory and compare exact bytes and error texts.
bool push(url_ring *ring, const std::string &url)
{
    return push_url_ring(ring, url.c_str(), url.size()) == 1;
}

std::vector<std::string> drain(url_ring *ring)
{
    std::vector<std::string> urls;
    d_string *url = init_d_string(16);
    // The one d_string is reused for every pop, so each URL is copied out before the next pop
    // overwrites it.
    while (pop_url_ring(url, ring) == 1)
        urls.emplace_back(url->buff, url->length);
    free_d_string(url);
    return urls;
}

TEST(UrlRing, KeepsArrivalOrderAcrossTheWrapAndRefusesWhenFull)
{
    url_ring *ring = init_url_ring(3);
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(push(ring, "a"));
    EXPECT_TRUE(push(ring, "b"));
    EXPECT_EQ(drain(ring).front(), "a");   // drains both
    // Two URLs have already gone through the three-place ring, so these three have to cross its
    // end to fit.
    for (const char *u : {"c", "d", "e"})
        EXPECT_TRUE(push(ring, u));
    EXPECT_EQ(is_full_url_ring(ring), 1);
    EXPECT_FALSE(push(ring, "f"));
    EXPECT_EQ(drain(ring), (std::vector<std::string>{"c", "d", "e"}));
    EXPECT_EQ(is_full_url_ring(ring), 0);
    free_url_ring(ring);
}

TEST(UrlRing, RefusesAnEmptyUrlAndAZeroCapacity)
{
    qv_test::ErrorRecorder errors;
    url_ring *ring = init_url_ring(2);
    EXPECT_EQ(push_url_ring(ring, "", 0), 0);
    EXPECT_EQ(errors.last(), "try to put an empty url to the queue\n");
    EXPECT_EQ(ring->count, 0u);
    free_url_ring(ring);
    EXPECT_EQ(init_url_ring(0), nullptr);
    // One error for the empty URL and one for the zero capacity.
    EXPECT_EQ(errors.count(), 2u);
}

TEST(UrlRing, AFullWrappedRingReadsBackWholeAndTheFileGoes)
{
    qv_test::ScratchDir dir;
    url_ring *ring = init_url_ring(4);
    // x, y, a and b fill the four places, so the ring is drained before c goes in; the next loop
    // adds d, e and f and brings the count back to four.
    for (const char *u : {"x", "y", "a", "b", "c"}) {
        if (is_full_url_ring(ring))
            drain(ring);
        push(ring, u);
    }
    for (const char *u : {"d", "e", "f"})
        push(ring, u);
    ASSERT_EQ(ring->count, 4u);
    const std::string path = dir.at("ring.txt");
    ASSERT_EQ(write_url_ring(ring, path.c_str()), 1);
    EXPECT_EQ(qv_test::bytes_of_file(path), "c\nd\ne\nf\n");

    url_ring *back = init_url_ring(4);
    ASSERT_EQ(read_url_ring(back, path.c_str()), 1);
    EXPECT_FALSE(qv_test::exists(path));
    EXPECT_EQ(back->count, 4u);
    // Four URLs in four places bring the write position round to 0 again, the same value as in an
    // empty ring, so only the count tells the two apart.
    EXPECT_EQ(back->write_position, 0u);
    EXPECT_EQ(drain(back), (std::vector<std::string>{"c", "d", "e", "f"}));
    free_url_ring(back);
    free_url_ring(ring);
}

TEST(UrlRing, BadFilesGiveTheirErrors)
{
    qv_test::ScratchDir dir;
    qv_test::ErrorRecorder errors;
    url_ring *ring = init_url_ring(2);
    EXPECT_EQ(read_url_ring(ring, dir.at("missing").c_str()), 0);
    EXPECT_EQ(errors.last(), "can't open backup file\n");
    // The parent directory does not exist, so the open fails; writer and reader share one error
    // text.
    EXPECT_EQ(write_url_ring(ring, dir.at("no/dir/ring").c_str()), 0);
    EXPECT_EQ(errors.last(), "can't open backup file\n");

    // Empty lines and CR LF ends are skipped; a third URL does not fit.
    const std::string path = dir.write("ring.txt", "\n\na\r\n\nb\nc\n");
    // With a capacity of two, a and b go in and c is refused, which makes the whole read answer 0
    // although the first two stay in the ring.
    EXPECT_EQ(read_url_ring(ring, path.c_str()), 0);
    EXPECT_EQ(errors.last(), "this buffer contains too many data\n");
    EXPECT_TRUE(qv_test::exists(path));   // kept: nothing of it is lost
    EXPECT_EQ(drain(ring), (std::vector<std::string>{"a", "b"}));
    free_url_ring(ring);
}

TEST(UrlRing, TheWriterSurvivesEveryFailingWrite)
{
    url_ring *ring = init_url_ring(5);
    for (const char *u : {"http://a/1", "http://b/2", "http://c/3"})
        push(ring, u);
    // The lambda writes the same ring on each call and nothing is pushed in between, so the writer
    // must leave the URLs in place for the returned bytes to be whole.
    const std::string whole = qv_test::run_write_failure_loop(
        [&](FILE *s) { return write_lines_url_ring(s, ring) == 1; });
    EXPECT_EQ(whole, "http://a/1\nhttp://b/2\nhttp://c/3\n");
    free_url_ring(ring);
}

}  // namespace
