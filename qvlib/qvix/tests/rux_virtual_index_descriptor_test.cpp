// The .vid file: exact lines written, read back, cached per process, and the full-segment cache.
#include <sys/stat.h>
#include <utime.h>

#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "qvix/index/rux_virtual_index_descriptor.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"

namespace {

// Opened in binary so that line ends compare byte for byte with the expected text. A file that
// cannot be opened gives an empty string, so a missing file shows up as a mismatch in the caller's
// comparison.
std::string file_bytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The two pointers mark the start and the end of the text, the end being exclusive. The result is
// a copy, so it stays valid when the descriptor parses another segment into the same d_string.
std::string text_of(const d_string *s) { return std::string(get_buff_d_string(s), last_c_d_string(s)); }

// The registry of .vid records belongs to the whole process, so each test makes a new one and
// drops it afterwards. TearDown runs before the members are destroyed, so the scratch directory
// still exists while the registry is freed. Tests free their own descriptors before that.
class RuxVid : public testing::Test {
  protected:
    void SetUp() override { static_init_rux_virtual_index_descriptor(); }
    void TearDown() override { static_free_rux_virtual_index_descriptor(); }
    qv_test::ScratchDir dir;
};

TEST_F(RuxVid, AppendsExactLinesAndReadsThemBack)
{
    const std::string prefix = dir.at("sub/dir/news");   // directories on the way are made
    rux_virtual_index_descriptor *d = init_rux_virtual_index_descriptor(prefix.c_str(), nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->file->nb_segments, 0);
    EXPECT_EQ(rux_vid_parse(d, 0), 1);   // a missing file has no segments
    // The last argument is the segment number, and it shapes the stored path: number 0 gives
    // /srv/ix/index, number 1 gives /srv/ix_1/index.
    ASSERT_EQ(rux_vid_append(d, "host-a", 8001, 8101, "/srv/ix", 0), 0);
    EXPECT_EQ(text_of(d->host), "host-a");
    ASSERT_EQ(rux_vid_append(d, "host-b", 8002, 8102, "/srv/ix", 1), 0);
    EXPECT_EQ(text_of(d->host), "host-b");   // the new last segment is parsed
    EXPECT_EQ(text_of(d->path), "/srv/ix_1/index");
    EXPECT_EQ(d->builder_port, 8002);
    EXPECT_EQ(d->query_port, 8102);
    EXPECT_EQ(file_bytes(prefix + ".vid"),
              "# .vid 1.0\nsegment,host-a,8001,8101,/srv/ix/index,\nsegment,host-b,8002,8102,/srv/ix_1/index,\n");
    EXPECT_EQ(rux_vid_contains(d, "host-a", 8001, 8101, "/srv/ix", 0), 1);
    // The number takes part in the comparison through the path: 2 would stand for /srv/ix_2/index,
    // which no line holds, though host and ports match the first segment.
    EXPECT_EQ(rux_vid_contains(d, "host-a", 8001, 8101, "/srv/ix", 2), 0);
    EXPECT_EQ(rux_vid_contains(d, "host-c", 8001, 8101, "/srv/ix", 0), 0);
    free_rux_virtual_index_descriptor(d);

    // Another process (a fresh registry) reads the same segments.
    static_free_rux_virtual_index_descriptor();
    static_init_rux_virtual_index_descriptor();
    d = init_rux_virtual_index_descriptor(prefix.c_str(), nullptr);
    ASSERT_NE(d, nullptr);
    // The count comes from the file alone here, and the leading # line is not counted as a
    // segment.
    EXPECT_EQ(d->file->nb_segments, 2);
    ASSERT_EQ(rux_vid_parse(d, 0), 0);
    EXPECT_EQ(text_of(d->host), "host-a");
    EXPECT_EQ(text_of(d->path), "/srv/ix/index");
    EXPECT_EQ(d->builder_port, 8001);
    EXPECT_EQ(d->query_port, 8101);
    // Positions start at 0, so 2 is one past the last segment and the parse reports 1.
    EXPECT_EQ(rux_vid_parse(d, 2), 1);
    free_rux_virtual_index_descriptor(d);
}

// A file changed by another writer is read again; an unchanged one is served from the record.
TEST_F(RuxVid, ReloadsWhenTheFileChanges)
{
    const std::string prefix = dir.at("news");
    dir.write("news.vid", "segment,a,1,2,/p,\n");
    rux_virtual_index_descriptor *d = init_rux_virtual_index_descriptor(prefix.c_str(), nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->file->nb_segments, 1);
    // Freeing the descriptor leaves its record in the registry, so the second init below meets a
    // known prefix and has to notice by itself that the file is different.
    free_rux_virtual_index_descriptor(d);
    // This write can fall within the same clock tick as the first one, and then the modification
    // time would not tell the two files apart. The time is therefore set by hand before the prefix
    // is opened again.
    dir.write("news.vid", "segment,a,1,2,/p,\nsegment,b,3,4,/q,\n");
    utimbuf times{1000, 1000};   // a modification time surely unlike the first
    ASSERT_EQ(utime((prefix + ".vid").c_str(), &times), 0);
    d = init_rux_virtual_index_descriptor(prefix.c_str(), nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->file->nb_segments, 2);
    ASSERT_EQ(rux_vid_parse(d, 1), 0);
    EXPECT_EQ(text_of(d->host), "b");
    free_rux_virtual_index_descriptor(d);
}

// The suffix is what the prefix has beyond the virtual index prefix, separator included:
// root/vbs/news under root/vbs gives /news. It is empty when the two are equal, when the prefix
// lies elsewhere, or when no virtual index prefix is given.
TEST_F(RuxVid, SuffixSeparatesVirtualIndexesOnTheBackEnds)
{
    struct Case {
        const char *vid_prefix;
        const char *prefix;
        const char *suffix;
    };
    const std::string root = dir.path();
    const std::string v = root + "/vbs";
    const std::string news = v + "/news";
    // Backslashes here meet forward slashes in the virtual index prefix. The two count as equal
    // when compared, yet the suffix keeps the character it was written with.
    const std::string back = root + "\\vbs\\world";
    const std::string other = root + "/other/news";
    for (const Case &c : {Case{v.c_str(), news.c_str(), "/news"}, Case{v.c_str(), v.c_str(), ""},
                          Case{v.c_str(), back.c_str(), "\\world"}, Case{v.c_str(), other.c_str(), ""},
                          Case{nullptr, news.c_str(), ""}}) {
        rux_virtual_index_descriptor *d = init_rux_virtual_index_descriptor(c.prefix, c.vid_prefix);
        ASSERT_NE(d, nullptr) << c.prefix;
        EXPECT_EQ(text_of(d->file->suffix), c.suffix) << c.prefix;
        free_rux_virtual_index_descriptor(d);
        // The news prefix comes up twice, first with a virtual index prefix and last without one.
        // With the record kept, the last case would be answered with the suffix of the first. The
        // new registry made in the final round also serves the append after the loop.
        static_free_rux_virtual_index_descriptor();   // records are kept per prefix
        static_init_rux_virtual_index_descriptor();
    }
    rux_virtual_index_descriptor *d = init_rux_virtual_index_descriptor(news.c_str(), v.c_str());
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(rux_vid_append(d, "h", 1, 2, "/srv/ix", 3), 0);
    // Built from base, suffix, number and file name in that order: /srv/ix, then /news, then _3,
    // then /index.
    EXPECT_EQ(text_of(d->path), "/srv/ix/news_3/index");
    free_rux_virtual_index_descriptor(d);
}

// Here k counts segments from 0. When host is null the remaining expected values are not looked
// at.
struct ParseCase {
    const char *text;
    int32_t k;
    const char *host;   // null: unreadable
    int32_t builder_port;
    int32_t query_port;
    const char *path;
};

// The parser works on text in memory, so this suite needs neither the registry nor a scratch
// directory.
class RuxVidParse : public testing::TestWithParam<ParseCase> {};

TEST_P(RuxVidParse, ReadsTheKthSegment)
{
    const ParseCase &c = GetParam();
    d_string *host = init_d_string(2);
    d_string *path = init_d_string(2);
    // No case expects -1, so a port the parser left unwritten cannot pass for a parsed one.
    int32_t builder = -1;
    int32_t query = -1;
    const std::string text(c.text);
    const int ok = rux_vid_parse_text(text.data(), text.size(), c.k, host, &builder, &query, path);
    // For a refused text only the return value is pinned down; what the outputs then hold is left
    // open.
    if (c.host == nullptr) {
        EXPECT_EQ(ok, 0);
    } else {
        ASSERT_EQ(ok, 1);
        EXPECT_EQ(text_of(host), c.host);
        EXPECT_EQ(builder, c.builder_port);
        EXPECT_EQ(query, c.query_port);
        EXPECT_EQ(text_of(path), c.path);
    }
    free_d_string(host);
    free_d_string(path);
}

// The path may end at a comma, a line end or the end of the text. A port must fit 32 bits:
// 99999999999 is above 2147483647, so the segment is refused instead of giving a wrapped number.
INSTANTIATE_TEST_SUITE_P(
    Cases, RuxVidParse,
    testing::Values(
        // blanks around the fields, no trailing comma: the blank before a comma stays in the host
        ParseCase{"segment, host-a , 8001 , 8101 , /srv/ix/a/index", 0, "host-a ", 8001, 8101, "/srv/ix/a/index"},
        ParseCase{"# .vid 1.0\nsegment,a,1,2,/p,\nsegment,b,3,4,/q,\n", 1, "b", 3, 4, "/q"},
        ParseCase{"junk segment,a,1,2,/p\n", 0, "a", 1, 2, "/p"},   // found anywhere in the text
        ParseCase{"segment,a,1,2,/p,\n", 1, nullptr, 0, 0, nullptr},
        ParseCase{"segment,a,1,2,/p,\n", -1, nullptr, 0, 0, nullptr},
        ParseCase{"segment,a,1,2,\n", 0, nullptr, 0, 0, nullptr},          // no path
        ParseCase{"segment,,1,2,/p\n", 0, nullptr, 0, 0, nullptr},         // no host
        ParseCase{"segment,a,x,2,/p\n", 0, nullptr, 0, 0, nullptr},        // port not a number
        ParseCase{"segment,a,1", 0, nullptr, 0, 0, nullptr},               // cut short
        ParseCase{"segment,a,99999999999,2,/p\n", 0, nullptr, 0, 0, nullptr},
        ParseCase{"segment,", 0, nullptr, 0, 0, nullptr}));

TEST_F(RuxVid, RotationVisitsEverySegmentInTurn)
{
    rux_vid_file *file = init_rux_vid_file();
    ASSERT_NE(file, nullptr);
    // Rotation looks at the count alone, so no segment has to be parsed or even exist in a file.
    file->nb_segments = 3;
    std::string order;
    for (int i = 0; i < 6; i++)
        order += std::to_string(rux_vid_file_get_next_segment(file));
    // The first call gives 1, not 0: with three segments the positions run 1, 2, 0 and then start
    // over.
    EXPECT_EQ(order, "120120");
    // Set so that the clear below has a non-zero flag to reset.
    file->complete = 1;
    clear_rux_vid_file(file);
    EXPECT_EQ(file->nb_segments + file->rotation + file->complete + file->mtime, 0);
    EXPECT_EQ(rux_vid_file_get_next_segment(file), 0);   // no segments: always position 0
    free_rux_vid_file(file);
    free_rux_vid_file(nullptr);
}

TEST_F(RuxVid, FullMarksAreClearedOnTime)
{
    const std::string prefix = dir.at("news");
    dir.write("news.vid", "segment,a,1,2,/p,\nsegment,b,3,4,/q,\n");
    rux_virtual_index_descriptor *d = init_rux_virtual_index_descriptor(prefix.c_str(), nullptr);
    ASSERT_NE(d, nullptr);
    static_rux_virtual_index_descriptor_cache_interval(60);
    const int64_t t = 5000;
    // Times are passed in, so the test never waits. Clearing at 5000 with an interval of 60 makes
    // the next clearing due at 5060.
    rux_vid_cache_clear_now_at(t);
    ASSERT_EQ(rux_vid_parse(d, 0), 0);
    // The mark goes to the segment parsed last, here 0, which is why the parse calls around the
    // queries matter.
    rux_vid_cache_set_full(d);
    EXPECT_EQ(rux_vid_cache_get_full_at(d, t + 30), 1);
    ASSERT_EQ(rux_vid_parse(d, 1), 0);
    EXPECT_EQ(rux_vid_cache_get_full_at(d, t + 30), 0);   // only the segment marked
    ASSERT_EQ(rux_vid_parse(d, 0), 0);
    // 5061 is past 5060, so the query itself drops the marks before answering and moves the next
    // due time to 5061 + 60 = 5121.
    EXPECT_EQ(rux_vid_cache_get_full_at(d, t + 61), 0);
    EXPECT_EQ(rux_vid_cache_get_full_at(d, t + 62), 0);   // the mark is gone
    rux_vid_cache_set_full(d);
    rux_vid_cache_clear_timer_at(t + 100);                // not yet due (next is t+121)
    EXPECT_EQ(rux_vid_cache_get_full_at(d, t + 100), 1);
    // 5122 is past 5121, so this time the timer call does the clearing.
    rux_vid_cache_clear_timer_at(t + 122);
    EXPECT_EQ(rux_vid_cache_get_full_at(d, t + 122), 0);

    // Without an interval marks stay until cleared by hand.
    static_rux_virtual_index_descriptor_cache_interval(0);
    rux_vid_cache_set_full(d);
    rux_vid_cache_clear_timer_at(t + 100000);
    EXPECT_EQ(rux_vid_cache_get_full_at(d, t + 100000), 1);
    rux_vid_cache_clear_now(d);
    EXPECT_EQ(rux_vid_cache_get_full_at(d, t + 100000), 0);
    free_rux_virtual_index_descriptor(d);
}

// One registry serves many prefixes in turn: a freed descriptor lets go of the registry, so a
// new prefix can still be registered, and an exclusive holder appends without waiting on itself.
TEST_F(RuxVid, ManyPrefixesShareOneRegistry)
{
    // The name a comes twice, so a.vid ends with two segments while the others get one.
    for (const char *name : {"a", "b", "a", "c"}) {
        SCOPED_TRACE(name);
        const std::string prefix = dir.at(name);
        rux_virtual_index_descriptor *d = init_rux_virtual_index_descriptor(prefix.c_str(), nullptr);
        ASSERT_NE(d, nullptr);
        lock_exclusive_rux_virtual_index_descriptor(d);
        // The count is read while the exclusive lock is held, so the number given to the new
        // segment cannot be taken by another writer between reading and appending.
        EXPECT_EQ(rux_vid_append(d, "h", 1, 2, "/p", d->file->nb_segments), 0);
        unlock_exclusive_rux_virtual_index_descriptor(d);
        lock_exclusive_rux_virtual_index_descriptor(d);   // freed while exclusive
        free_rux_virtual_index_descriptor(d);
    }
    rux_virtual_index_descriptor *d = init_rux_virtual_index_descriptor(dir.at("a").c_str(), nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->file->nb_segments, 2);
    free_rux_virtual_index_descriptor(d);
}

// A file that cannot be opened for appending: 1, an error, and nothing recorded.
TEST_F(RuxVid, AppendThatCannotWriteFails)
{
    const std::string prefix = dir.at("news");
    // Opening a directory for writing fails for every user, whereas a file without write
    // permission would still open for root.
    ASSERT_EQ(mkdir((prefix + ".vid").c_str(), 0700), 0);   // a directory where the file goes
    rux_virtual_index_descriptor *d = init_rux_virtual_index_descriptor(prefix.c_str(), nullptr);
    // The init succeeds even so; the failure only appears at the append.
    ASSERT_NE(d, nullptr);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(rux_vid_append(d, "h", 1, 2, "/p", 0), 1);
    EXPECT_TRUE(errors.any_starts_with("cannot append to " + prefix + ".vid"));
    EXPECT_EQ(d->file->nb_segments, 0);
    free_rux_virtual_index_descriptor(d);
}

}  // namespace
