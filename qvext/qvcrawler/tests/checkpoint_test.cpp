// Checkpoints, the restore at start-up and the crawler's state dump.
#include "qvcrawler/checkpoint.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "qvcrawler/content_hashes.h"
#include "qvcrawler/crawler.h"
#include "qvcrawler/crawler_log.h"
#include "qvcrawler/flatsite_store.h"
#include "qvcrawler/frontier_handle.h"
#include "qvcrawler/nfrontier.h"
#include "qvcrawler/quota_counter.h"
#include "qvcrawler/request_settings.h"
#include "qvcrawler/url_disk_cache.h"
#include "qvcrawler/url_filters.h"
#include "qvcrawler/url_hold.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/core/fso_file.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_string.h"
#include "zade/hash_string_io.h"

#include "file_text.h"
#include "frontier_files.h"

namespace {

using host_sequences = std::map<std::string, std::vector<std::string>>;

std::string host_of(const std::string &url)
{
    const size_t start = url.find("://") + 3;
    return url.substr(start, url.find('/', start) - start);
}

// What a writer puts on a stream, as bytes.
std::string written_by(const std::function<int(FILE *)> &write)
{
    char *data = nullptr;
    size_t size = 0;
    FILE *stream = open_memstream(&data, &size);
    EXPECT_NE(stream, nullptr);
    // A writer that answers something other than 1 fails the test, but its bytes are still
    // returned, since EXPECT does not leave the function.
    EXPECT_EQ(write(stream), 1);
    // open_memstream settles the buffer and its size on a flush or close, so the stream is closed
    // before the bytes are copied. The copy goes by length, which keeps NUL bytes inside the data,
    // and the malloc'ed buffer is freed here.
    p_fclose(stream);
    std::string bytes(data, size);
    free(data);
    return bytes;
}

// Writes the low byte first whatever the byte order of the machine: 8000 is 0x1F40 and becomes 40
// 1F 00 00. The shifts work on an unsigned copy, so negative values are well defined too.
std::string le32(int32_t value)
{
    std::string out(4, '\0');
    const uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; i++)
        out[i] = static_cast<char>((v >> (8 * i)) & 0xff);
    return out;
}

// A binary string record of text: byte count (length + 1), length, the bytes and a NUL.
std::string string_record(const std::string &text)
{
    // For "qvbot/1" this gives 8, 7, the 7 characters and the NUL, 16 bytes together. An empty
    // text still takes 9 bytes: 1, 0 and the NUL.
    return le32(static_cast<int32_t>(text.size() + 1)) + le32(static_cast<int32_t>(text.size())) + text +
           std::string(1, '\0');
}

// Gives each test its own scratch directory with a frontier and a store directory, and a list of
// the crawlers it made. A test plays a crash or a normal end by releasing one crawler and making
// another over the same directories; what the second one knows must then come from the files.
class Checkpoint : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(register_qvfs_kinds(), 1); }
    void SetUp() override
    {
        frontier_dir_ = root_.at("frontier");
        store_dir_ = root_.at("store");
        // The checkpoint directory is only named, not made. One test needs it missing, another
        // puts a symbolic link at this path, and elsewhere take_checkpoint_crawler creates it.
        checkpoint_dir_ = root_.at("checkpoint");
        ASSERT_EQ(mkdir(frontier_dir_.c_str(), 0700), 0);
        ASSERT_EQ(mkdir(store_dir_.c_str(), 0700), 0);
    }
    void TearDown() override
    {
        // Frees what a test did not release itself, also when a failed ASSERT ended it early.
        // TearDown runs before the members are destroyed, so the crawlers go while the scratch
        // directory still stands.
        for (crawler *c : made_)
            free_crawler(c);
    }
    // A crawler over the frontier directory with a flatsite store of two documents a file.
    // Small rings make the frontier spill to files.
    crawler *make_crawler(const std::string &frontier_dir, const std::string &store_dir)
    {
        crawler *c = init_crawler();
        EXPECT_NE(c, nullptr);
        nfrontier *f = init_nfrontier(frontier_dir.c_str(), 4, 4);
        EXPECT_NE(f, nullptr);
        // With no interval, URLs of one host can be taken back to back; take() accepts no answer
        // but "taken" and "empty".
        f->interval = 0;
        c->frontier = nfrontier_to_frontier_handle(frontier_dir.c_str(), f,
                                                   init_url_disk_cache(frontier_dir.c_str(), 1 << 16));
        c->store = init_flatsite_url_hold(store_dir.c_str(), nullptr);
        // With two documents a file, the fifth document lands in flatsite-3, which the first test
        // relies on.
        set_files_quota_flatsite_url_hold(c->store, 2);
        c->log = init_null_crawler_log();
        c->checkpoint_dir = strdup_d_string(checkpoint_dir_.c_str());
        EXPECT_TRUE(c->frontier != nullptr && c->store != nullptr && c->log != nullptr);
        // From here TearDown frees the crawler unless release() does it first.
        made_.push_back(c);
        return c;
    }
    void release(crawler *c)
    {
        // The pointer leaves the list before the crawler is freed, otherwise TearDown would free
        // it a second time.
        std::erase(made_, c);
        free_crawler(c);
    }
    static void add(crawler *c, const std::string &url)
    {
        // An answer of 1 does not mean that the URL was queued: a URL already known is also
        // answered with 1 and leaves the frontier's size as it was. Tests that care check
        // size_frontier_handle afterwards.
        ASSERT_EQ(add_frontier_handle(c->frontier, url.c_str(), nullptr), 1) << url;
    }
    static void store(crawler *c, const std::string &url)
    {
        // The content names the URL as plain text, without an anchor, so a restore that follows
        // the links of stored pages finds nothing to queue in it.
        const std::string content = "<html>page " + url + "</html>";
        ASSERT_EQ(store_document_url_hold(c->store, url.c_str(), "html", "t", 1700000000, content.c_str(),
                                          static_cast<int32_t>(content.size()), c->quota),
                  1);
    }
    // Takes up to n URLs (all when n is 0), each finished at once, per host in order.
    static host_sequences take(crawler *c, uint32_t n = 0)
    {
        // Grouping by host lets two crawls be compared by the order within each host, while the
        // way the hosts take turns does not matter.
        host_sequences out;
        d_string *url = init_d_string(64);
        uint32_t due = 0;
        for (uint32_t i = 0; n == 0 || i < n; i++) {
            const int answer = next_frontier_handle(c->frontier, url, &due);
            if (answer != FRONTIER_HANDLE_TAKEN) {
                // Running out of URLs is the one expected reason to stop early; another answer
                // fails the test but still ends the loop.
                EXPECT_EQ(answer, FRONTIER_HANDLE_EMPTY);
                break;
            }
            // Finishing the URL here leaves nothing in progress, so a later checkpoint has no page
            // of this loop to put back.
            end_url_frontier_handle(c->frontier, get_buff_d_string(url));
            out[host_of(get_buff_d_string(url))].push_back(get_buff_d_string(url));
        }
        free_d_string(url);
        return out;
    }
    // Every file below dir with its bytes.
    static std::map<std::string, std::string> files_of(const std::string &dir)
    {
        // Two equal maps mean that no file appeared, vanished or changed a byte, which is how the
        // tests show that a checkpoint was left alone.
        std::map<std::string, std::string> out;
        for (const std::string &name : qv_test::sorted_names_in(dir))
            out[name] = qv_crawler_test::file_text(dir + "/" + name);
        return out;
    }

    qv_test::ScratchDir root_;
    std::string frontier_dir_;
    std::string store_dir_;
    std::string checkpoint_dir_;
    std::vector<crawler *> made_;
};

// Of 15 URLs, 3 are taken before the checkpoint, so 12 must be waiting after the restore. What the
// first crawler does after the checkpoint changes the frontier's files on disk, and the restore
// has to undo that while keeping the documents stored meanwhile.
TEST_F(Checkpoint, ARestoredCrawlerContinuesWithTheSameFrontierAndKeepsEveryStoredDocument)
{
    // The store shares the frontier directory: the restore must leave its files alone.
    crawler *first = make_crawler(frontier_dir_, frontier_dir_);
    for (int i = 0; i < 10; i++)
        add(first, "http://a.example/p" + std::to_string(i));
    for (int i = 0; i < 5; i++)
        add(first, "http://b.example/q" + std::to_string(i));
    const host_sequences before = take(first, 3);
    // Three documents fill flatsite-1 and half of flatsite-2. The later d4 completes flatsite-2,
    // so d5 must open flatsite-3 after the restore.
    for (const char *url : {"http://a.example/d1", "http://a.example/d2", "http://a.example/d3"})
        store(first, url);
    ASSERT_EQ(take_checkpoint_crawler(first, checkpoint_dir_.c_str()), 1);
    ASSERT_EQ(take_checkpoint_crawler(first, checkpoint_dir_.c_str()), 1);   // a second one replaces the first

    // The first crawler's own continuation is the reference for the second. Reading it out also
    // empties the live frontier, so the restore cannot succeed by just using the files as they lie
    // there.
    const host_sequences expected = take(first);
    // After the checkpoint: new URLs spill to files and a document is stored.
    for (int i = 0; i < 10; i++)
        add(first, "http://c.example/new" + std::to_string(i));
    store(first, "http://a.example/d4");
    release(first);

    crawler *second = make_crawler(frontier_dir_, frontier_dir_);
    ASSERT_EQ(restore_crawler_checkpoint(second), 1);
    EXPECT_EQ(size_frontier_handle(second->frontier), 12u);
    EXPECT_EQ(take(second), expected);

    // The known set is the checkpoint's: URLs taken before it stay known, later ones are new.
    for (const auto &[host, urls] : before)
        for (const std::string &url : urls)
            add(second, url);
    // p9 was still queued at the checkpoint and was handed out by take(second), so it is known and
    // adds nothing. new0 was added after the checkpoint, so the restored crawler has not seen it
    // and the size goes from 0 to 1.
    add(second, "http://a.example/p9");
    EXPECT_EQ(size_frontier_handle(second->frontier), 0u);
    add(second, "http://c.example/new0");
    EXPECT_EQ(size_frontier_handle(second->frontier), 1u);

    // Every document survives and the next goes into the next file.
    store(second, "http://a.example/d5");
    release(second);   // closes the store's file
    const std::string one = qv_crawler_test::file_text(frontier_dir_ + "/flatsite-1");
    const std::string two = qv_crawler_test::file_text(frontier_dir_ + "/flatsite-2");
    const std::string three = qv_crawler_test::file_text(frontier_dir_ + "/flatsite-3");
    // These pairs follow from two documents a file. A restore that began a new file or overwrote
    // the last one would move d4 or lose d3.
    EXPECT_NE(one.find("http://a.example/d1"), std::string::npos);
    EXPECT_NE(one.find("http://a.example/d2"), std::string::npos);
    EXPECT_NE(two.find("http://a.example/d3"), std::string::npos);
    EXPECT_NE(two.find("http://a.example/d4"), std::string::npos);
    EXPECT_NE(three.find("http://a.example/d5"), std::string::npos);
}

// How often each URL was stored in the flatsite files below dir.
std::map<std::string, int> stored_counts(const std::string &dir)
{
    std::map<std::string, int> out;
    for (const std::string &name : qv_test::sorted_names_in(dir)) {
        // rfind with position 0 tests for a prefix. Files with other names in the directory are
        // passed over.
        if (name.rfind("flatsite-", 0) != 0)
            continue;
        const std::string text = qv_crawler_test::file_text(dir + "/" + name);
        for (size_t at = text.find("DB_DOC_URL="); at != std::string::npos; at = text.find("DB_DOC_URL=", at + 1)) {
            // 11 is the length of "DB_DOC_URL=", and the URL runs from there to the end of the
            // line. Occurrences are counted, not just noted, so a page stored twice shows up as 2.
            const size_t from = at + 11;
            out[text.substr(from, text.find('\n', from) - from)]++;
        }
    }
    return out;
}

// At the checkpoint p0 is done, p1 and p2 are in progress and p3 to p7 are queued. Before the
// crash p1 and p3 are stored as well. The second crawler must therefore fetch p2 and p4 to p7,
// five pages, and must notice from the store that p1 and p3 are done although the checkpoint still
// lists them.
TEST_F(Checkpoint, PagesInProgressAtACheckpointAreStoredOnceAfterACrashAndRestore)
{
    crawler *first = make_crawler(frontier_dir_, store_dir_);
    std::vector<std::string> all;
    for (int i = 0; i < 8; i++) {
        all.push_back("http://a.example/p" + std::to_string(i));
        add(first, all.back());
    }
    d_string *url = init_d_string(64);
    uint32_t due = 0;
    // One spider finishes p0; two others hold p1 and p2 when the checkpoint is taken.
    ASSERT_EQ(next_frontier_handle(first->frontier, url, &due), FRONTIER_HANDLE_TAKEN);
    store(first, get_buff_d_string(url));
    end_url_frontier_handle(first->frontier, get_buff_d_string(url));
    std::vector<std::string> held;
    for (int i = 0; i < 2; i++) {
        ASSERT_EQ(next_frontier_handle(first->frontier, url, &due), FRONTIER_HANDLE_TAKEN);
        held.push_back(get_buff_d_string(url));
    }
    // The two held URLs have left the queue but are not finished, so the checkpoint has to record
    // them apart from the queued ones.
    ASSERT_EQ(take_checkpoint_crawler(first, checkpoint_dir_.c_str()), 1);
    // Before the crash one held page and one queued page get stored; the other held page
    // never does.
    store(first, held[0]);
    end_url_frontier_handle(first->frontier, held[0].c_str());
    ASSERT_EQ(next_frontier_handle(first->frontier, url, &due), FRONTIER_HANDLE_TAKEN);
    store(first, get_buff_d_string(url));
    end_url_frontier_handle(first->frontier, get_buff_d_string(url));
    release(first);   // the crash: the store's files stay as written

    crawler *second = make_crawler(frontier_dir_, store_dir_);
    ASSERT_EQ(restore_crawler_checkpoint(second), 1);
    std::vector<std::string> fetched_again;
    while (next_frontier_handle(second->frontier, url, &due) == FRONTIER_HANDLE_TAKEN) {
        fetched_again.push_back(get_buff_d_string(url));
        store(second, get_buff_d_string(url));
        end_url_frontier_handle(second->frontier, get_buff_d_string(url));
    }
    free_d_string(url);
    // p2 was taken but not stored. If the checkpoint saved nothing but the queue, this page would
    // be lost.
    EXPECT_NE(std::find(fetched_again.begin(), fetched_again.end(), held[1]), fetched_again.end());
    // URLs in progress at the checkpoint come back as waiting ones. If they were restored as busy,
    // nobody would ever finish them and this count would stay above 0.
    EXPECT_EQ(busy_count_frontier_handle(second->frontier), 0);
    release(second);

    std::map<std::string, int> expected;
    for (const std::string &u : all)
        expected[u] = 1;
    // One map covers both errors: a lost page would be missing and a page fetched again would
    // count 2.
    EXPECT_EQ(stored_counts(store_dir_), expected);
}

// Pages stored after the checkpoint are not fetched again, so links found on them would be lost
// with the queue unless the restore reads the stored content. It must resolve relative links, pass
// over pages already stored, read feeds as well as HTML, and not take a content line for the end
// of a record.
TEST_F(Checkpoint, LinksOfPagesStoredAfterACheckpointAreFollowedAfterACrashAndRestore)
{
    const std::string held = "http://a.example/held";
    const std::string queued = "http://a.example/queued";
    const std::string beyond_held = "http://a.example/beyond-held";
    const std::string beyond_queued = "http://b.example/beyond-queued";
    const std::string feed_target = "http://a.example/from-feed";
    crawler *first = make_crawler(frontier_dir_, store_dir_);
    add(first, held);
    add(first, queued);
    d_string *url = init_d_string(64);
    uint32_t due = 0;
    ASSERT_EQ(next_frontier_handle(first->frontier, url, &due), FRONTIER_HANDLE_TAKEN);
    // The frontier hands out URLs of one host in the order they were added, so held is in progress
    // and queued is still waiting when the checkpoint is taken.
    ASSERT_EQ(get_buff_d_string(url), held);
    ASSERT_EQ(take_checkpoint_crawler(first, checkpoint_dir_.c_str()), 1);
    // After the checkpoint both pages are stored and their links queued; the crash takes
    // the queue with it. The content holds a line that looks like a record's end.
    const std::pair<std::string, std::string> pages[] = {
        {held, "<html>\nFLATSITE_END\n<a href=\"/beyond-held\">x</a><a href=\"" + queued + "\">q</a></html>"},
        {queued, "<html><a href=\"" + beyond_queued + "\">y</a><a href=\"" + held + "\">h</a></html>"},
    };
    // The link to beyond-held stands behind the FLATSITE_END line, so a reader that stops at that
    // line would miss it. The two pages also link to each other; those links must not bring them
    // back.
    for (const auto &[page, content] : pages) {
        ASSERT_EQ(store_document_url_hold(first->store, page.c_str(), "html", "t", 1700000000, content.c_str(),
                                          static_cast<int32_t>(content.size()), first->quota),
                  1);
    }
    const std::string feed = "<rss><channel><item><link>" + feed_target + "</link></item></channel></rss>";
    ASSERT_EQ(store_document_url_hold(first->store, "http://a.example/feed", "xml", "t", 1700000000, feed.c_str(),
                                      static_cast<int32_t>(feed.size()), first->quota),
              1);
    // The first crawler queues these two as a spider would after reading the pages. The feed's
    // target is left out, so it can reach the second crawler through the feed's stored content
    // alone.
    add(first, beyond_held);
    add(first, beyond_queued);
    release(first);

    crawler *second = make_crawler(frontier_dir_, store_dir_);
    ASSERT_EQ(restore_crawler_checkpoint(second), 1);
    std::vector<std::string> fetched_again;
    while (next_frontier_handle(second->frontier, url, &due) == FRONTIER_HANDLE_TAKEN) {
        fetched_again.push_back(get_buff_d_string(url));
        // The content stored here has no links, so the crawl ends after the three recovered URLs.
        store(second, get_buff_d_string(url));
        end_url_frontier_handle(second->frontier, get_buff_d_string(url));
    }
    free_d_string(url);
    release(second);
    std::sort(fetched_again.begin(), fetched_again.end());
    // The list is sorted because the order of fetching across hosts is not at issue. held, queued
    // and the feed must not be in it, as they are already stored.
    EXPECT_EQ(fetched_again, (std::vector<std::string>{beyond_held, feed_target, beyond_queued}));
    const std::map<std::string, int> expected{{held, 1},          {queued, 1},        {"http://a.example/feed", 1},
                                              {beyond_held, 1},   {beyond_queued, 1}, {feed_target, 1}};
    EXPECT_EQ(stored_counts(store_dir_), expected);
}

TEST_F(Checkpoint, AFinishedPageIsNotPutBackByTheNextCheckpoint)
{
    crawler *first = make_crawler(frontier_dir_, store_dir_);
    add(first, "http://a.example/only");
    // This checkpoint saves the queue's ring; the next finds the queue empty.
    ASSERT_EQ(take_checkpoint_crawler(first, checkpoint_dir_.c_str()), 1);
    d_string *url = init_d_string(64);
    uint32_t due = 0;
    ASSERT_EQ(next_frontier_handle(first->frontier, url, &due), FRONTIER_HANDLE_TAKEN);
    end_url_frontier_handle(first->frontier, get_buff_d_string(url));
    free_d_string(url);
    // This checkpoint has to replace the first one entirely. If the saved ring of the first stayed
    // behind, the restored frontier would hold one URL instead of none.
    ASSERT_EQ(take_checkpoint_crawler(first, checkpoint_dir_.c_str()), 1);
    release(first);

    crawler *second = make_crawler(frontier_dir_, store_dir_);
    ASSERT_EQ(restore_crawler_checkpoint(second), 1);
    EXPECT_EQ(size_frontier_handle(second->frontier), 0u);
}

TEST_F(Checkpoint, ARestoreTakesOnlyCleanUrlsFromADamagedListOfUrlsInProgress)
{
    crawler *first = make_crawler(frontier_dir_, store_dir_);
    ASSERT_EQ(take_checkpoint_crawler(first, checkpoint_dir_.c_str()), 1);
    release(first);
    // One line each for text that is no URL, a good URL, a blank inside, a carriage return, an
    // empty line and a NUL inside; the last line has no newline. The length 26 is needed because a
    // plain C string would end at the NUL: 17 characters up to the slash, "nul", the NUL, "tail"
    // and the newline.
    const std::string damaged = std::string("junk\nhttp://a.example/ok\nhttp://a.example/with blank\n") +
                                "http://a.example/cr\r\n\n" + std::string("http://a.example/nul\0tail\n", 26) +
                                "http://a.example/cut";
    FILE *out = fopen((checkpoint_dir_ + "/nfrontier.taken").c_str(), "w");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(fwrite(damaged.data(), 1, damaged.size(), out), damaged.size());
    ASSERT_EQ(fclose(out), 0);

    crawler *second = make_crawler(frontier_dir_, store_dir_);
    ASSERT_EQ(restore_crawler_checkpoint(second), 1);
    std::vector<std::string> urls;
    for (const auto &[host, list] : take(second))
        urls.insert(urls.end(), list.begin(), list.end());
    std::sort(urls.begin(), urls.end());
    // The last URL is accepted although its newline is missing; the damaged lines are dropped one
    // by one without failing the restore.
    EXPECT_EQ(urls, (std::vector<std::string>{"http://a.example/cut", "http://a.example/ok"}));
}

TEST_F(Checkpoint, AFailedCopyLeavesThePreviousCheckpointWhole)
{
    crawler *c = make_crawler(frontier_dir_, store_dir_);
    for (int i = 0; i < 6; i++)
        add(c, "http://a.example/" + std::to_string(i));
    ASSERT_EQ(take_checkpoint_crawler(c, checkpoint_dir_.c_str()), 1);
    const std::map<std::string, std::string> previous = files_of(checkpoint_dir_);
    // Comparing two empty maps would prove nothing, so the first checkpoint must have written
    // something.
    ASSERT_FALSE(previous.empty());

    for (int i = 0; i < 6; i++)
        add(c, "http://b.example/" + std::to_string(i));
    // A file the copy cannot write whole, as on a full disk.
    ASSERT_TRUE(root_.write("frontier/big.bin", std::string(256 * 1024, 'x')).size() > 0);
    {
        qv_test::ErrorRecorder errors;
        // The limit of 64 KB is below the 256 KB of big.bin, so the copy fails part way. Both
        // helpers end with the block, and the checks after it run without the limit.
        qv_test::FileSizeLimit limit(64 * 1024);
        EXPECT_EQ(take_checkpoint_crawler(c, checkpoint_dir_.c_str()), 0);
        EXPECT_TRUE(errors.any_contains("cannot be copied")) << errors.last();
    }
    EXPECT_EQ(files_of(checkpoint_dir_), previous);
    // No half-made copy is left beside it.
    EXPECT_EQ(qv_test::sorted_names_in(root_.path()), (std::vector<std::string>{"checkpoint", "frontier", "store"}));

    // A frontier that cannot save itself takes no checkpoint either.
    {
        qv_test::ErrorRecorder errors;
        // With 8 bytes as the limit, the frontier's own save fails before there is anything to
        // copy. No particular message is required here, just the refusal and an untouched previous
        // checkpoint.
        qv_test::FileSizeLimit limit(8);
        EXPECT_EQ(take_checkpoint_crawler(c, checkpoint_dir_.c_str()), 0);
    }
    EXPECT_EQ(files_of(checkpoint_dir_), previous);
    EXPECT_EQ(qv_test::sorted_names_in(root_.path()), (std::vector<std::string>{"checkpoint", "frontier", "store"}));
}

TEST_F(Checkpoint, ADirectoryOverlappingTheFrontierOrTheStoreIsRefused)
{
    crawler *c = make_crawler(frontier_dir_, store_dir_);
    add(c, "http://a.example/");
    ASSERT_EQ(symlink(frontier_dir_.c_str(), root_.at("link").c_str()), 0);
    // store/sub exists while frontier/checkpoint does not: a path inside a crawl directory must be
    // refused in both cases.
    ASSERT_EQ(mkdir(root_.at("store/sub").c_str(), 0700), 0);
    // The paths name the same or nested directories in ways a plain text comparison would miss: a
    // trailing slash, a way through "..", a symbolic link, a parent. The sibling shares the parent
    // directory alone and must pass, so the check may not be too broad.
    const struct {
        const char *name;
        std::string directory;
        bool refused;
    } cases[] = {
        {"the frontier itself", frontier_dir_, true},
        {"the frontier with a slash", frontier_dir_ + "/", true},
        {"inside the frontier", frontier_dir_ + "/checkpoint", true},
        {"containing both", root_.path(), true},
        {"the frontier by another way", store_dir_ + "/../frontier", true},
        {"a link to the frontier", root_.at("link"), true},
        {"the store", store_dir_, true},
        {"inside the store", store_dir_ + "/sub", true},
        {"a sibling", checkpoint_dir_, false},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        // A new recorder for each case keeps the message of one from satisfying the next.
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(take_checkpoint_crawler(c, test.directory.c_str()), test.refused ? 0 : 1);
        EXPECT_EQ(errors.any_contains("overlaps"), test.refused) << errors.last();
    }
    // A missing or empty path overlaps with nothing, so the answer is 0.
    EXPECT_EQ(directories_overlap(nullptr, frontier_dir_.c_str()), 0);
    EXPECT_EQ(directories_overlap("", frontier_dir_.c_str()), 0);

    // A file where the directory should be is refused too.
    root_.write("plain", "x");
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(take_checkpoint_crawler(c, root_.at("plain").c_str()), 0);
    EXPECT_TRUE(errors.any_contains("is not a directory")) << errors.last();
}

TEST_F(Checkpoint, ACheckpointThroughALinkFillsTheLinkedDirectoryAndKeepsTheLink)
{
    crawler *c = make_crawler(frontier_dir_, store_dir_);
    add(c, "http://a.example/");
    ASSERT_EQ(mkdir(root_.at("elsewhere").c_str(), 0700), 0);
    ASSERT_EQ(symlink(root_.at("elsewhere").c_str(), checkpoint_dir_.c_str()), 0);
    // The first run fills an empty directory and the second replaces an existing checkpoint; the
    // link has to outlast both.
    ASSERT_EQ(take_checkpoint_crawler(c, checkpoint_dir_.c_str()), 1);
    ASSERT_EQ(take_checkpoint_crawler(c, checkpoint_dir_.c_str()), 1);
    struct stat status {};
    // lstat looks at the link itself; stat would follow it and report the directory.
    ASSERT_EQ(lstat(checkpoint_dir_.c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_FALSE(qv_test::sorted_names_in(root_.at("elsewhere")).empty());

    qv_test::ErrorRecorder errors;   // a directory whose parent is missing
    // A missing checkpoint directory is created, but its missing parent is not.
    EXPECT_EQ(take_checkpoint_crawler(c, root_.at("missing/checkpoint").c_str()), 0);
    EXPECT_TRUE(errors.any_contains("is not a directory")) << errors.last();
}

TEST_F(Checkpoint, CopyDirectoryFilesCopiesEveryFileBelowWithItsRelativePath)
{
    root_.write("frontier/a.txt", "one");
    ASSERT_EQ(mkdir(root_.at("frontier/deep").c_str(), 0700), 0);
    root_.write("frontier/deep/b.txt", "two");
    // The target must exist, while copy/deep is left for the copy to make.
    ASSERT_EQ(mkdir(root_.at("copy").c_str(), 0700), 0);
    EXPECT_EQ(copy_directory_files(frontier_dir_.c_str(), root_.at("copy").c_str()), 1);
    EXPECT_EQ(qv_crawler_test::file_text(root_.at("copy/a.txt")), "one");
    EXPECT_EQ(qv_crawler_test::file_text(root_.at("copy/deep/b.txt")), "two");
    // A source given with a trailing slash names the same files.
    ASSERT_EQ(mkdir(root_.at("copy2").c_str(), 0700), 0);
    // The relative path is what remains of a file's path behind the source directory, so an extra
    // slash must not shift it by a character.
    EXPECT_EQ(copy_directory_files((frontier_dir_ + "/").c_str(), root_.at("copy2").c_str()), 1);
    EXPECT_EQ(qv_crawler_test::file_text(root_.at("copy2/deep/b.txt")), "two");
}

TEST_F(Checkpoint, ARestoreNeedsACheckpointDirectory)
{
    crawler *c = make_crawler(frontier_dir_, store_dir_);
    {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(restore_crawler_checkpoint(c), 0);   // none taken yet
        EXPECT_TRUE(errors.any_contains("is not a directory")) << errors.last();
    }
    free_d_string(c->checkpoint_dir);
    // The field is cleared after the free so that the crawler does not keep a pointer to freed
    // memory when TearDown frees it.
    c->checkpoint_dir = nullptr;
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(restore_crawler_checkpoint(c), 0);
    EXPECT_TRUE(errors.any_contains("No checkpoint directory")) << errors.last();
}

TEST_F(Checkpoint, ARestoreContinuesInTheFirstLinkFileThatIsNotFull)
{
    crawler *c = make_crawler(frontier_dir_, store_dir_);
    ASSERT_EQ(take_checkpoint_crawler(c, checkpoint_dir_.c_str()), 1);
    const std::string base = root_.at("links");
    FILE *full = fopen((base + ".1").c_str(), "wb");
    ASSERT_NE(full, nullptr);
    ASSERT_EQ(ftruncate(fileno(full), 3LL * 1024 * 1024 * 1024), 0);   // sparse: 3 GB of nothing
    fclose(full);
    // links.1 counts as full and links.2 holds 10 bytes, so the restore must open number 2 and
    // append to it instead of truncating it.
    root_.write("links.2", "0123456789");
    c->link_file_base = strdup_d_string(base.c_str());

    ASSERT_EQ(restore_crawler_checkpoint(c), 1);
    ASSERT_NE(c->link_file, nullptr);
    EXPECT_EQ(std::string(get_buff_d_string(c->link_file_name)), base + ".2");
    EXPECT_EQ(c->link_file_number, 2u);
    fputs("more", c->link_file);
    // The crawler's stream stays open and buffered, so it is flushed before the file is read by
    // its path.
    fflush(c->link_file);
    EXPECT_EQ(qv_crawler_test::file_text(base + ".2"), "0123456789more");
}

TEST_F(Checkpoint, ALinkFileThatDoesNotOpenEndsLinkWritingWithAMessage)
{
    crawler *c = make_crawler(frontier_dir_, store_dir_);
    ASSERT_EQ(take_checkpoint_crawler(c, checkpoint_dir_.c_str()), 1);
    const std::string base = root_.at("missing/links");
    c->link_file_base = strdup_d_string(base.c_str());
    char *text = nullptr;
    size_t size = 0;
    c->error_console = open_memstream(&text, &size);
    // The restore still succeeds: losing the link file costs the links but not the crawl.
    ASSERT_EQ(restore_crawler_checkpoint(c), 1);
    // Closing the stream settles text and size; the field is then cleared so that the crawler
    // holds no closed stream.
    fclose(c->error_console);
    c->error_console = nullptr;
    EXPECT_EQ(std::string(text, size),
              "The link file " + base + ".1 cann't be opened to write. The links will not be stored.\n");
    free(text);
    EXPECT_EQ(c->link_file, nullptr);
    // A cleared base, not just a missing file, marks that link writing is over.
    EXPECT_EQ(c->link_file_base, nullptr);
}

// ------------------------------------------------------------------ the state dump

TEST_F(Checkpoint, TheDumpWritesEveryPartInOrder)
{
    crawler *c = make_crawler(frontier_dir_, store_dir_);
    free_url_hold(c->store);
    c->store = nullptr;
    add(c, "http://a.example/1");
    add(c, "http://a.example/2");
    ASSERT_EQ(set_user_agent_crawler(c, "qvbot/1"), 1);
    c->checkpoint_interval = 60;
    hash_string *dates = init_hash_string(8, 1);
    add_string_elt_hash_string(dates, "http://a.example/old", "20240101");

    // The expected bytes are put together part by part in dump order. Parts with a format of their
    // own come from their own writers, so this test fixes the order and the framing between them,
    // not their inner layout.
    const std::string common =
        le32(4) + le32(1) + le32(T_NFRONTIER_HANDLE) + le32(static_cast<int32_t>(frontier_dir_.size())) +
        frontier_dir_ + le32(2) +                                       // frontier
        le32(1) + le32(0) + le32(0) +                                   // no filters
        le32(T_NULL_URL_HOLD_OBJ) +                                     // no store
        le32(1) + written_by([&](FILE *s) { return write_hash_string(s, c->seen->keys); }) +
        le32(T_NULL_CRAWLER_LOG) +                                      // the null log
        written_by([&](FILE *s) { return write_quota_counter(c->quota, s); }) +
        written_by([&](FILE *s) { return write_request_settings(c->settings, s); }) +
        string_record("qvbot/1") + le32(8000) + le32(1) + le32(0) + le32(10000);
    const std::string tail = le32(60) + string_record(checkpoint_dir_) + le32(1);

    // Without a date map the dump has a 0 in its place; with one it has a 1 followed by the map.
    // The parts before and after are the same in both runs.
    EXPECT_EQ(written_by([&](FILE *s) { return dump_crawler(c, s); }), common + le32(0) + tail);
    c->url_date_map = dates;
    EXPECT_EQ(written_by([&](FILE *s) { return dump_crawler(c, s); }),
              common + le32(1) + written_by([&](FILE *s) { return write_hash_string(s, dates); }) + tail);
    // The test owns the map, so it is taken back before the free; otherwise the crawler would be
    // left with a dangling pointer.
    c->url_date_map = nullptr;
    free_hash_string(dates);
}

TEST_F(Checkpoint, TheDumpWritesEachFilterAutomatonAfterItsCount)
{
    crawler *c = make_crawler(frontier_dir_, store_dir_);
    ASSERT_EQ(add_excluded_url_filters(c->filters, "http://x\\.example/.*"), 1);
    const std::string dump = written_by([&](FILE *s) { return dump_crawler(c, s); });
    const std::string frontier = written_by([&](FILE *s) { return dump_frontier_handle(c->frontier, s); });
    // Compared with the dump without filters, which has 1, 0, 0 here, the excluded pattern turns
    // the third number into 1 and puts its automaton behind it.
    const std::string filters =
        le32(1) + le32(0) + le32(1) + written_by([&](FILE *s) { return write_fso_stream(s, c->filters->excluded.automaton); });
    // The filters start behind the 4 leading bytes and the frontier's part, whose length is taken
    // from dumping the frontier alone.
    EXPECT_EQ(dump.substr(4 + frontier.size(), filters.size()), filters);
}

TEST_F(Checkpoint, TheDumpNeverCarriesCookieValuesOrCredentials)
{
    crawler *c = make_crawler(frontier_dir_, store_dir_);
    ASSERT_EQ(add_cookie_request_settings(c->settings, "a.example", "/", "session", "s3cret-cookie"), 1);
    ASSERT_EQ(add_credential_request_settings(c->settings, "a.example", "user", "pw-secret"), 1);
    const std::string dump = written_by([&](FILE *s) { return dump_crawler(c, s); });
    // Finding the cookie's name shows that the cookies were dumped at all, which gives the missing
    // value its meaning.
    EXPECT_NE(dump.find("session"), std::string::npos);
    EXPECT_EQ(dump.find("s3cret-cookie"), std::string::npos);
    EXPECT_EQ(dump.find("dXNrnoraex9jAWKgCEJ="), std::string::npos);   // base64 of user:pw-secret
}

TEST_F(Checkpoint, TheDumpSurvivesEveryFailingWrite)
{
    crawler *c = make_crawler(frontier_dir_, store_dir_);
    add(c, "http://a.example/1");
    ASSERT_EQ(add_restricted_url_filters(c->filters, "http://a\\.example/.*"), 1);
    ASSERT_EQ(add_cookie_request_settings(c->settings, "a.example", "/", "session", "v"), 1);
    // The null log is freed before its pointer is overwritten. A file log, a filter, a cookie and
    // a user agent give the dump more parts in which a write can fail.
    free_crawler_log(c->log);
    c->log = init_file_crawler_log(root_.at("crawl.log").c_str(), 1);
    ASSERT_NE(c->log, nullptr);
    ASSERT_EQ(set_user_agent_crawler(c, "qvbot/1"), 1);
    qv_test::run_write_failure_loop([&](FILE *s) { return dump_crawler(c, s) == 1; });
}

}  // namespace
