/*
 * Checks extract_swf_links on small movies built in memory: which addresses come out, and when the
 * answer is -1 because the content is no movie. The swf_links helper runs one extraction; most
 * tests feed it kTags, a run of tags whose four expected addresses stand in kWant, wrapped as a
 * plain or compressed movie. Others truncate, corrupt or mislabel such movies, and the last one
 * goes through extract_links instead.
 */
#include "qvcrawler/swf_links.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvcrawler/link_extract.h"
#include "qvcrawler/tests/swf_movie_maker.h"

namespace {

using Links = std::vector<std::string>;

using namespace swf_movie_maker;

// Makes a fresh context and list for each call, so nothing carries over between movies. The links
// are copied into found before the list that holds them is freed.
int swf_links(const char *url, const std::string &content, Links *found = nullptr)
{
    swf_scan_context *context = init_swf_scan_context();
    link_list *list = init_link_list();
    int n = extract_swf_links(url, content.data(), content.size(), context, list);
    if (found != nullptr) {
        found->clear();
        for (uint32_t i = 0; i < list->count; i++)
            found->push_back(get_link_link_list(list, i));
    }
    free_link_list(list);
    free_swf_scan_context(context);
    return n;
}

// The long second address pushes its action block past 62 bytes, so tag() writes the long form.
// The bare one-letter host in tag 26 gives no link. Tag 77 gives two from one text: a quote ends
// the first, and the second loses its fragment.
const std::string kTags = do_action("http://a.org/x\\y.html") + tag(1, "") + tag(9, "abc") +
                          do_action("http://b.org/long/" + std::string(60, 'p') + ".html") +
                          tag(26, "short http://s") + tag(77, "xx http://c.org/q\"z http://d.org/#f", true);
const Links kWant = {"http://a.org/x/y.html", "http://b.org/long/" + std::string(60, 'p') + ".html",
                     "http://c.org/q", "http://d.org/"};

TEST(SwfLinksTest, PlainAndCompressedMoviesGiveTheAddressesOfTheirTags)
{
    Links found;
    EXPECT_EQ(swf_links("http://h.com/m.swf", plain_movie(kTags), &found), 4);
    EXPECT_EQ(found, kWant);
    EXPECT_EQ(swf_links("http://h.com/M.SWF", compressed_movie(kTags), &found), 4);
    EXPECT_EQ(found, kWant);
}

TEST(SwfLinksTest, AProjectorHoldsItsMovieUpToEightBytesBeforeTheEnd)
{
    std::string exe = std::string(100, 'M') + compressed_movie(kTags) + std::string(8, 'T');
    Links found;
    EXPECT_EQ(swf_links("http://h.com/run.exe", exe, &found), 4);
    EXPECT_EQ(found, kWant);
    std::string plain = std::string(100, 'M') + plain_movie(kTags) + std::string(8, 'T');
    EXPECT_EQ(swf_links("http://h.com/run.EXE", plain, &found), 4);
    EXPECT_EQ(swf_links("http://h.com/run.exe", std::string(100, 'M'), &found), -1);
    EXPECT_EQ(swf_links("http://h.com/run.exe", "CWS123456789abcd", &found), -1);   // 16 bytes: none
}

TEST(SwfLinksTest, OtherContentsAreNoMovies)
{
    // A .swf name needs the signature at the very first byte, unlike an .exe, where the movie may
    // start later.
    EXPECT_EQ(swf_links("http://h.com/m.swf", "GIF89a" + plain_movie(kTags)), -1);
    EXPECT_EQ(swf_links("http://h.com/m.html", plain_movie(kTags)), -1);
    EXPECT_EQ(swf_links("http://h.com/m", plain_movie(kTags)), -1);
    EXPECT_EQ(swf_links("http://h.com/m.swf", "FWS\6abc"), -1);   // 7 bytes
    EXPECT_EQ(swf_links("http://h.com/m.swf", "FWS\6abcd"), 0);   // a header and nothing after it
}

TEST(SwfLinksTest, TruncatedMoviesGiveFewerLinksNeverAFault)
{
    for (const std::string &movie : {plain_movie(kTags), compressed_movie(kTags)}) {
        for (size_t cut = 0; cut <= movie.size(); cut++) {
            int n = swf_links("http://h.com/m.swf", movie.substr(0, cut));
            EXPECT_LE(n, 4);
            EXPECT_GE(n, -1);
        }
    }
}

TEST(SwfLinksTest, CorruptMoviesGiveFewerLinksNeverAFault)
{
    for (const std::string &movie : {plain_movie(kTags), compressed_movie(kTags)}) {
        // Starts at 3 to keep the signature whole. The limit is 5, not 4, so a flipped byte may
        // bring one extra link.
        for (size_t at = 3; at < movie.size(); at++)
            for (unsigned char flip : {0x01, 0x80, 0xFF}) {
                std::string bad = movie;
                bad[at] = static_cast<char>(bad[at] ^ flip);
                int n = swf_links("http://h.com/m.swf", bad);
                EXPECT_LE(n, 5);
                EXPECT_GE(n, -1);
            }
    }
}

TEST(SwfLinksTest, LengthsClaimedByTheMovieAreCapped)
{
    // A tag claiming 4 GB and a header claiming 4 GB of inflated movie.
    std::string tags = tag(12, "") ;
    std::string huge;
    // Length bits of 63 announce a 32-bit length, here far past the end of the data; the address
    // behind it must not be counted.
    put_u16(huge, 12 << 6 | 63);
    put_u32(huge, 0xFFFFFFFFu);
    huge += "http://never.org/ ...";
    EXPECT_EQ(swf_links("http://h.com/m.swf", plain_movie(do_action("http://a.org/first.html") + huge)), 1);
    std::string c = compressed_movie(kTags);
    c[4] = c[5] = c[6] = c[7] = static_cast<char>(0xFF);
    EXPECT_EQ(swf_links("http://h.com/m.swf", c), 4);
    c[4] = 12;   // a claimed total shorter than the movie cuts it
    // The total includes the 8-byte header, so 12 leaves 4 bytes of body, but the first tag comes
    // after 13: a 9-byte rectangle, the frame rate and the frame count.
    c[5] = c[6] = c[7] = 0;
    EXPECT_EQ(swf_links("http://h.com/m.swf", c), 0);
}

TEST(SwfLinksTest, MovieLinksJoinThePageLinks)
{
    link_extract_context *context = init_link_extract_context();
    link_list *list = init_link_list();
    set_script_links_link_extract_context(context, 1);
    std::string movie = plain_movie(kTags);
    EXPECT_EQ(extract_links("http://h.com/m.swf", movie.data(), movie.size(), context, list), 4u);
    free_link_list(list);
    free_link_extract_context(context);
}

}  // namespace
