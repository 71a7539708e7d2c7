// Tests of the known-URL set: about 50k generated URLs with repeats through flushes and
// resolutions, checked against a std::set (each queued once, none lost); the bit filter's
// golden bits and no false negatives; the flush after 10000 URLs; repeats in either list;
// the filter file round trip, cut or padded; list files over the limit; save and load; the
// merge and the filter writer on failing streams; a filter of 0 bits refused.
#include "qvcrawler/url_disk_cache.h"

#include <dirent.h>
#include <sys/stat.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "qvcrawler/nfrontier.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_string.h"

namespace {

// Splits on line feeds and drops empty lines, so "a\n\nb" gives a and b. A last line without its
// line feed still counts.
std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // Without a further line feed the piece runs to the end of the text; start then becomes
        // text.size() + 1, which ends the loop.
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Frontier and cache share one scratch directory, so a listing of it shows the files of both. The
// cache is handed the frontier on each add. A test calls make first to choose the filter size; one
// that does not leaves both pointers null up to TearDown.
class UrlDiskCacheTest : public testing::Test {
  protected:
    void make(uint32_t nb_bits, uint32_t n = 8, uint32_t c = 32)
    {
        frontier = init_nfrontier(dir.path().c_str(), n, c);
        // A fatal gtest assertion returns only from the function it stands in, so a failure here
        // ends make but not the test body that called it.
        ASSERT_NE(frontier, nullptr);
        cache = init_url_disk_cache(dir.path().c_str(), nb_bits);
        ASSERT_NE(cache, nullptr);
    }
    void TearDown() override
    {
        free_url_disk_cache(cache);
        free_nfrontier(frontier);
    }
    // Returns 1 when the URL is taken in, whether it was queued at once or put on the unknown
    // list, and 0 when one of the two lists holds it already. A result of 1 therefore does not
    // prove that the frontier grew.
    int add(const std::string &url) { return add_url_url_disk_cache(cache, url.c_str(), frontier, nullptr); }
    // Empties the frontier: it takes URLs until the answer is something other than
    // NFRONTIER_TAKEN. One d_string is reused for each URL, so the bytes are copied out before the
    // next call overwrites them.
    std::vector<std::string> take_all()
    {
        std::vector<std::string> urls;
        d_string *url = init_d_string(64);
        uint32_t due = 0;
        while (next_url_nfrontier(url, &due, frontier) == NFRONTIER_TAKEN)
            urls.emplace_back(url->buff, url->length);
        free_d_string(url);
        return urls;
    }
    std::string disk_text() const { return qv_test::bytes_of_file(dir.at("ndue_disk_cache.txt")); }

    qv_test::ScratchDir dir;
    nfrontier *frontier = nullptr;
    url_disk_cache *cache = nullptr;
};

// Each of 50k URLs comes once or twice, shuffled; with a large filter few go the unknown way,
// with a tiny one nearly all do.
TEST_F(UrlDiskCacheTest, FiftyThousandUrlsAreEachQueuedOnceAndAllReachTheDiskFile)
{
    // With three bits for a URL, 50000 URLs set at most 150000 of the 4194304 bits, under 4
    // percent. In 1000 bits they set practically all, so the unknown list and its resolutions
    // carry the load.
    for (uint32_t bits : {uint32_t{1} << 22, uint32_t{1000}}) {
        SCOPED_TRACE(bits);
        qv_test::ScratchDir here;
        nfrontier *f = init_nfrontier(here.path().c_str(), 16, 256);
        url_disk_cache *c = init_url_disk_cache(here.path().c_str(), bits);
        ASSERT_NE(f, nullptr);
        ASSERT_NE(c, nullptr);
        // The filter size is the seed, so the generated URLs are the same on each run and a
        // failure can be repeated.
        std::mt19937 random(bits);
        std::set<std::string> reference;
        std::vector<std::string> stream;
        // The loop counts distinct URLs, not rounds: a URL drawn again by chance is skipped, and
        // the only repeats are those pushed on purpose. About half the URLs get one, so the stream
        // is some 75000 long.
        for (int k = 0; reference.size() < 50000; k++) {
            const std::string url = "http://h" + std::to_string(random() % 97) + ".test/" +
                                    std::to_string(random() % 1000000) + "/" + std::to_string(k % 13);
            if (reference.insert(url).second) {
                stream.push_back(url);
                if (random() % 2 == 0)
                    stream.push_back(url);
            }
        }
        // Without the shuffle a repeat would directly follow its first copy and usually be caught
        // in the same list. Spread out, repeats also arrive after the first copy has been flushed
        // to the disk file.
        std::shuffle(stream.begin(), stream.end(), random);
        std::vector<std::string> taken;
        d_string *url = init_d_string(64);
        uint32_t due = 0;
        for (size_t k = 0; k < stream.size(); k++) {
            add_url_url_disk_cache(c, stream[k].c_str(), f, nullptr);
            // Takes one URL for every seventh add, so the frontier is read while it is being
            // filled. A URL already taken from it must still be recognised when its repeat
            // arrives.
            if (k % 7 == 0 && next_url_nfrontier(url, &due, f) == NFRONTIER_TAKEN)
                taken.emplace_back(url->buff);
        }
        // Resolution comes before the last draining because it can queue URLs that the filter
        // wrongly took for known. The recent list is flushed afterwards, so that the disk file
        // holds the URLs of both lists when it is read below.
        resolve_unknown_url_list(c->unknown, c->disk, f, nullptr);
        while (next_url_nfrontier(url, &due, f) == NFRONTIER_TAKEN)
            taken.emplace_back(url->buff);
        flush_recent_url_list(c->recent, c->disk);
        free_d_string(url);

        // The size is compared as well as the set, because building a set from the taken URLs
        // would hide one that was queued twice.
        EXPECT_EQ(taken.size(), reference.size());
        EXPECT_EQ(std::set<std::string>(taken.begin(), taken.end()), reference);
        const std::vector<std::string> disk = lines_of(qv_test::bytes_of_file(here.at("ndue_disk_cache.txt")));
        EXPECT_EQ(disk, std::vector<std::string>(reference.begin(), reference.end()));   // sorted, once each
        EXPECT_EQ(c->disk->nb_urls, reference.size());
        // A Bloom filter may claim a URL it never saw but must not deny one it was given. A single
        // 0 here would mean that a known URL could be queued again.
        for (const std::string &u : reference)
            ASSERT_EQ(maybe_contains_disk_url_set(c->disk, u.c_str()), 1) << u;
        free_url_disk_cache(c);
        free_nfrontier(f);
    }
}

TEST_F(UrlDiskCacheTest, TheFilterSetsTheBitsOfItsThreeHashes)
{
    make(1000);
    add_bits_disk_url_set(cache->disk, "http://a/");
    // h1, h2, h3 = 1415306112, 3174631800, 1988917728: bits 112, 800 and 728 of 1000.
    std::vector<uint32_t> want(1000 / 16 + 1, 0);
    // Each 32-bit word carries 16 filter bits: the word is bit / 16 and the place in it is bit %
    // 16. Bit 112 is word 7, place 0; bit 800 is word 50, place 0; bit 728 is word 45, place 8.
    want[7] = 1;
    want[50] = 1;
    want[45] = 1u << 8;
    EXPECT_EQ(std::vector<uint32_t>(cache->disk->words, cache->disk->words + want.size()), want);
    EXPECT_EQ(maybe_contains_disk_url_set(cache->disk, "http://a/"), 1);
    cache->disk->nb_urls = 3;
    // The file image is the URL count followed by the words, each as four little-endian bytes: 4 +
    // 4 * 63 = 256 bytes for 1000 bits. The number of bits is not stored, so a reader must know it
    // beforehand.
    std::string golden = qv_test::le32(3);
    for (uint32_t w : want)
        golden += qv_test::le32(static_cast<int32_t>(w));
    EXPECT_EQ(qv_test::bytes_written_by([&](FILE *s) { write_disk_url_set(s, cache->disk); }), golden);
}

// A bit position is a hash modulo the number of bits, which has no meaning for 0. The test does
// not call make, whose assertion expects a cache to be built.
TEST_F(UrlDiskCacheTest, AZeroBitFilterIsRefused)
{
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(init_url_disk_cache(dir.path().c_str(), 0), nullptr);
    EXPECT_EQ(errors.last(), "the bit filter of the disk cache needs at least one bit\n");
}

TEST_F(UrlDiskCacheTest, RepeatsInEitherListChangeNothing)
{
    make(1 << 16);
    EXPECT_EQ(add("http://x/1"), 1);
    EXPECT_EQ(add("http://x/1"), 0);
    EXPECT_EQ(get_size_nfrontier(frontier), 1u);
    // A URL in the unknown list is not queued, and not listed twice.
    cache->disk->nb_urls = 1;
    // The bits are set by hand while no disk file exists, so the filter claims a URL that was
    // never stored. This false positive sends it to the unknown list, and the frontier stays at 1.
    add_bits_disk_url_set(cache->disk, "http://y/1");
    EXPECT_EQ(add("http://y/1"), 1);
    EXPECT_EQ(add("http://y/1"), 0);
    EXPECT_EQ(cache->unknown->nb_entries, 1u);
    EXPECT_EQ(get_size_nfrontier(frontier), 1u);
    EXPECT_EQ(qv_test::bytes_of_file(dir.at("ndue_cache.txt")), "");   // still buffered
    fflush(cache->recent->file);
    fflush(cache->unknown->file);
    EXPECT_EQ(qv_test::bytes_of_file(dir.at("ndue_cache.txt")), "http://x/1\n");
    EXPECT_EQ(qv_test::bytes_of_file(dir.at("ndue_unknown.txt")), "http://y/1\n");
    // Resolution with no disk file: the unknown URL is new.
    EXPECT_EQ(resolve_unknown_url_list(cache->unknown, cache->disk, frontier, nullptr), 1);
    EXPECT_EQ(get_size_nfrontier(frontier), 2u);
    EXPECT_EQ(disk_text(), "http://y/1\n");
    EXPECT_EQ(resolve_unknown_url_list(cache->unknown, cache->disk, frontier, nullptr), 1);   // empty, open
    // An emptied list whose file is still open resolves with success; after a reset there is no
    // open file and the same call returns 0.
    reset_url_disk_cache(cache);
    EXPECT_EQ(resolve_unknown_url_list(cache->unknown, cache->disk, frontier, nullptr), 0);   // no file
}

TEST_F(UrlDiskCacheTest, TenThousandNewUrlsFlushAndComeBackAsUnknownsThatAreDropped)
{
    make(1 << 20);
    std::vector<std::string> urls;
    // 7919 shares no factor with 10000, so the remainders run through 0 to 9999 once each in
    // scattered order. The URLs are thus distinct but unsorted, and the sorted disk file must come
    // from the flush.
    for (int k = 0; k < 10000; k++)
        urls.push_back("http://f.test/" + std::to_string((k * 7919) % 10000));
    // The add of the 10000th URL triggers the flush itself; the test makes no flush call. Up to
    // then the filter is empty, so each URL goes straight to the frontier and the recent list.
    for (const std::string &u : urls)
        ASSERT_EQ(add(u), 1);
    EXPECT_EQ(qv_test::bytes_of_file(dir.at("ndue_cache.txt")), "");
    std::vector<std::string> sorted = urls;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(lines_of(disk_text()), sorted);
    EXPECT_EQ(cache->disk->nb_urls, 10000u);
    EXPECT_EQ(cache->recent->nb_entries, 0u);
    // The frontier must be emptied here, as the check for size 0 after the second round would
    // otherwise count the URLs of the first.
    EXPECT_EQ(take_all().size(), 10000u);

    for (const std::string &u : urls)
        EXPECT_EQ(add(u), 1);   // every one to the unknown list, the last add resolving it
    EXPECT_EQ(cache->unknown->nb_entries, 0u);
    EXPECT_EQ(get_size_nfrontier(frontier), 0u);
    EXPECT_EQ(lines_of(disk_text()), sorted);
    EXPECT_EQ(cache->disk->nb_urls, 10000u);

    // The merge worked in the frontier directory under fixed names only.
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.path().c_str())) {
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        closedir(d);
    }
    // readdir promises no order, so the names are sorted before they are compared. The list is
    // exact: one extra temporary file left by a flush or resolution would fail the test.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"ndue_cache.txt", "ndue_cache.txt.sort", "ndue_disk_cache.txt",
                                               "ndue_unknown.txt", "ndue_unknown.txt.sort"}));
}

TEST_F(UrlDiskCacheTest, SaveThenLoadGivesTheSameListsAndFilter)
{
    make(5000);
    for (int k = 0; k < 30; k++)
        add("http://s/" + std::to_string(k));
    // After this flush URLs 0 to 29 are known to the filter. The second loop starts at 25, so 25
    // to 29 go to the unknown list and both lists are in play when the state is saved.
    flush_recent_url_list(cache->recent, cache->disk);
    for (int k = 25; k < 40; k++)
        add("http://s/" + std::to_string(k));
    ASSERT_EQ(save_url_disk_cache(cache, dir.path().c_str()), 1);

    // The second cache needs the same 5000 bits, since the filter file does not tell its size and
    // a file of another length is refused.
    url_disk_cache *back = init_url_disk_cache(dir.path().c_str(), 5000);
    ASSERT_EQ(load_url_disk_cache(back, dir.path().c_str()), 1);
    // Loading removes the filter file, so a second load from this directory would fail until the
    // next save.
    EXPECT_FALSE(qv_test::exists(dir.at("ndue_mhash.txt")));
    EXPECT_EQ(back->disk->nb_urls, 30u);
    EXPECT_EQ(0, memcmp(back->disk->words, cache->disk->words, sizeof(uint32_t) * (5000 / 16 + 1)));
    // The counts are compared with those of the saved cache, not with fixed numbers, because a
    // false positive may move one of the URLs 30 to 39 to the unknown list.
    EXPECT_EQ(back->recent->nb_entries, cache->recent->nb_entries);
    EXPECT_EQ(back->unknown->nb_entries, cache->unknown->nb_entries);
    for (int k = 25; k < 40; k++) {
        const std::string u = "http://s/" + std::to_string(k);
        // A 0 shows that the URL itself came back, which the equal counts above do not.
        EXPECT_EQ(add_url_url_disk_cache(back, u.c_str(), frontier, nullptr), 0) << u;   // listed already
    }
    EXPECT_EQ(add_url_url_disk_cache(back, "http://s/new", frontier, nullptr), 1);
    free_url_disk_cache(back);
}

TEST_F(UrlDiskCacheTest, BadFilterFilesGiveErrorsAndSetEveryBit)
{
    make(100);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(load_disk_url_set(cache->disk, dir.path().c_str()), 0);
    EXPECT_EQ(errors.last(), "The ndue_mhash.txt can't be open to read!\n");
    EXPECT_EQ(save_disk_url_set(cache->disk, dir.at("none").c_str()), 0);
    EXPECT_EQ(errors.last(), "The ndue_mhash.txt can't be open to write!\n");

    add_bits_disk_url_set(cache->disk, "http://k/");
    cache->disk->nb_urls = 9;
    const std::string whole = qv_test::bytes_written_by([&](FILE *s) { write_disk_url_set(s, cache->disk); });
    ASSERT_EQ(whole.size(), 4u + 4u * (100 / 16 + 1));
    disk_url_set *d = cache->disk;
    // The image is 4 + 4 * 7 = 32 bytes. Cuts 0 to 31 are too short, 32 is the whole file and 33
    // stands for one byte too many.
    for (size_t cut = 0; cut <= whole.size() + 1; cut++) {
        SCOPED_TRACE(cut);
        // Cleared before each read, so that the bits found afterwards come from this read and not
        // from the round before.
        memset(d->words, 0, sizeof(uint32_t) * (100 / 16 + 1));
        const std::string bytes = cut <= whole.size() ? whole.substr(0, cut) : whole + "x";
        FILE *s = qv_test::stream_of(bytes);
        const int read = read_disk_url_set(d, s);
        fclose(s);
        if (cut == whole.size()) {
            EXPECT_EQ(read, 1);
            EXPECT_EQ(d->nb_urls, 9u);
            EXPECT_EQ(maybe_contains_disk_url_set(d, "http://k/"), 1);
            EXPECT_EQ(maybe_contains_disk_url_set(d, "http://other/"), 0);
        } else {
            EXPECT_EQ(read, 0);
            // The count comes first in the file. Once four bytes are there it is read as 9, even
            // though the rest is then refused.
            EXPECT_EQ(d->nb_urls, cut < 4 ? 0u : 9u);
            // With each of the 16 used bits set in each word, a lookup answers "maybe known". URLs
            // then take the slower way through the unknown list, where the disk file decides, and
            // none is queued again because the filter was lost.
            EXPECT_EQ(maybe_contains_disk_url_set(d, "http://other/"), 1);   // nothing passes for new
            for (uint32_t w = 0; w < 100 / 16 + 1; w++)
                EXPECT_EQ(d->words[w], 0xFFFFu);
        }
    }
    // Bits 16 to 31 of a stored word are never taken in.
    std::string high = qv_test::le32(1);
    for (uint32_t w = 0; w < 100 / 16 + 1; w++)
        high += qv_test::le32(static_cast<int32_t>(0xFFFF0000u));
    FILE *s = qv_test::stream_of(high);
    EXPECT_EQ(read_disk_url_set(d, s), 1);
    fclose(s);
    EXPECT_EQ(d->words[0], 0u);
}

TEST_F(UrlDiskCacheTest, ListFilesOverTheLimitAreRefused)
{
    make(100);
    std::string many;
    // The bound is inclusive, which gives 10001 URLs, one over the limit. Each is followed by an
    // empty line, and those must not count as entries.
    for (int k = 0; k <= 10000; k++)
        many += "http://l/" + std::to_string(k) + "\n\n";
    dir.write("ndue_cache.txt", many);
    dir.write("ndue_unknown.txt", many);
    qv_test::ErrorRecorder errors;
    EXPECT_EQ(load_recent_url_list(cache->recent), 0);
    EXPECT_EQ(errors.last(), "too many cache urls in the file");
    EXPECT_EQ(load_unknown_url_list(cache->unknown), 0);
    EXPECT_EQ(errors.last(), "there are too many unknowns in the file\n");
    // Loading fails at the 10001st URL but keeps the 10000 before it, so a return of 0 does not
    // mean an empty list.
    EXPECT_EQ(cache->recent->nb_entries, 10000u);
    // A missing file leaves the list empty.
    url_disk_cache *other = init_url_disk_cache(dir.at("empty").c_str(), 100);
    EXPECT_EQ(load_recent_url_list(other->recent), 1);
    EXPECT_EQ(other->recent->nb_entries, 0u);
    EXPECT_EQ(other->recent->file, nullptr);
    free_url_disk_cache(other);
}

// One merge: two inputs, the expected output and the URLs expected to be reported as new. In each
// row of the table both inputs are in ascending order of unsigned bytes.
struct MergeCase {
    const char *list;
    const char *disk;
    const char *want;
    const char *taken;   // lines of want that came from the list, "|"-separated
};

// In the fourth row a and d stand only in the list and are reported; b stands in both, so it is
// written once and not reported; c comes from the disk side alone. Empty lines are dropped from
// either input.
const MergeCase kMerges[] = {
    {"", "", "", ""},
    {"a\nc\n", "", "a\nc\n", "a|c"},
    {"", "b\n", "b\n", ""},
    {"a\nb\nd\n", "b\nc\n", "a\nb\nc\nd\n", "a|d"},
    {"\n\nb\n\n", "\na\n\nb\n", "a\nb\n", ""},
    {"z\n", "a\nb\n", "a\nb\nz\n", "z"},
    {"\xc3\xa9\n", "z\n", "z\n\xc3\xa9\n", "\xc3\xa9"},   // unsigned bytes: 0xC3 after 'z'
};

TEST_F(UrlDiskCacheTest, TheMergeWritesTheUnionOnceAndTellsWhatWasNew)
{
    for (const MergeCase &m : kMerges) {
        SCOPED_TRACE(std::string(m.list) + "+" + m.disk);
        FILE *list = qv_test::stream_of(std::string(m.list));
        FILE *disk = qv_test::stream_of(std::string(m.disk));
        d_strings *taken = init_d_strings(4);
        const std::string out = qv_test::bytes_written_by([&](FILE *s) { EXPECT_EQ(merge_url_files(list, disk, s, taken), 1); });
        EXPECT_EQ(out, m.want);
        // Joining with "|" lets one comparison check the number, the text and the order of the new
        // URLs.
        std::string joined;
        for (uint32_t k = 0; k < get_nb_strings_d_strings(taken); k++)
            joined += (k > 0 ? "|" : "") + std::string(get_at_d_strings(nullptr, taken, k));
        EXPECT_EQ(joined, m.taken);
        rm_d_strings(taken, 0);
        fclose(list);
        fclose(disk);
    }
}

TEST_F(UrlDiskCacheTest, TheWritersSurviveEveryFailingWrite)
{
    make(2000);
    for (int k = 0; k < 50; k++)
        add_bits_disk_url_set(cache->disk, ("http://b/" + std::to_string(k)).c_str());
    // The image written here is 4 + 4 * 126 = 508 bytes, for 2000 / 16 + 1 = 126 words.
    qv_test::run_write_failure_loop([&](FILE *s) { return write_disk_url_set(s, cache->disk) == 1; });
    const std::string list = "http://a/1\nhttp://a/3\n", disk = "http://a/2\nhttp://a/4\n";
    const std::string whole = qv_test::run_write_failure_loop([&](FILE *s) {
        // Both inputs are opened anew in each run, because a merge reads them forward and a later
        // run would otherwise start where the last one stopped. The null argument shows that the
        // report of new URLs is optional.
        FILE *l = qv_test::stream_of(list), *d = qv_test::stream_of(disk);
        const bool ok = merge_url_files(l, d, s, nullptr) == 1;
        fclose(l);
        fclose(d);
        return ok;
    });
    EXPECT_EQ(whole, "http://a/1\nhttp://a/2\nhttp://a/3\nhttp://a/4\n");
    qv_test::run_save_failure_loop([&](const std::string &path) {
        // save_disk_url_set takes a directory and picks the file name in it, so the path given by
        // the loop is turned into a directory first.
        const std::string d = path + ".d";
        mkdir(d.c_str(), 0700);
        const bool ok = save_disk_url_set(cache->disk, d.c_str()) == 1;
        return ok;
    }, 64);
}

TEST_F(UrlDiskCacheTest, AFailedMergeKeepsTheListAndTheDiskFile)
{
    make(1 << 16);
    for (int k = 0; k < 5; k++)
        add("http://m/" + std::to_string(k));
    flush_recent_url_list(cache->recent, cache->disk);
    const std::string before = disk_text();
    add("http://m/new");
    qv_test::ErrorRecorder errors;
    {
        qv_test::FileSizeLimit cap(8);
        flush_recent_url_list(cache->recent, cache->disk);
    }
    EXPECT_TRUE(errors.any_starts_with("can't merge "));
    EXPECT_EQ(disk_text(), before);
    EXPECT_EQ(cache->disk->nb_urls, 5u);
    // The URL stays in the list when the merge fails. If the list were emptied first, the URL
    // would be in neither place and could be queued again later.
    EXPECT_EQ(cache->recent->nb_entries, 1u);
    EXPECT_EQ(add("http://m/new"), 0);   // still listed
    flush_recent_url_list(cache->recent, cache->disk);
    EXPECT_EQ(cache->disk->nb_urls, 6u);
    EXPECT_NE(disk_text().find("http://m/new\n"), std::string::npos);
}

// A checkpoint saves both halves and copies the directory; a restore resets both, copies the
// checkpoint back into the emptied directory and loads both: the crawl then goes on as from
// the checkpoint, each URL once.
TEST_F(UrlDiskCacheTest, ARestoredCheckpointGoesOnAsFromTheCheckpoint)
{
    namespace fs = std::filesystem;
    make(1 << 18, 4, 3);
    // 12000 URLs pass the limit of 10000, so the checkpoint covers a disk file and a filled filter
    // as well as the lists.
    for (int k = 0; k < 12000; k++)
        add("http://c" + std::to_string(k % 5) + "/" + std::to_string(k));
    take_all();
    for (int k = 12000; k < 12040; k++)
        add("http://c" + std::to_string(k % 5) + "/" + std::to_string(k));
    // Past the first flush the filter takes nearly every URL for possibly known: settle them.
    resolve_unknown_url_list(cache->unknown, cache->disk, frontier, nullptr);
    ASSERT_EQ(save_nfrontier(frontier), 1);
    ASSERT_EQ(save_url_disk_cache(cache, dir.path().c_str()), 1);
    const fs::path checkpoint = fs::path(dir.path()) / "checkpoint";
    fs::create_directory(checkpoint);
    // The copy is made before the crawl goes on, as later calls change these files. The checkpoint
    // lies inside the directory it copies, and the test for regular files keeps it out of its own
    // copy and of the removal below.
    for (const auto &entry : fs::directory_iterator(dir.path()))
        if (entry.is_regular_file())
            fs::copy_file(entry.path(), checkpoint / entry.path().filename());
    const std::vector<std::string> expected = take_all();   // what the checkpoint still held
    for (int k = 0; k < 100; k++)
        add("http://later/" + std::to_string(k));

    // The reset comes before the files are exchanged, so that the cache lets go of its open list
    // files and cannot write old text into the restored ones.
    reset_url_disk_cache(cache);
    reset_nfrontier(frontier);
    for (const auto &entry : fs::directory_iterator(dir.path()))
        if (entry.is_regular_file())
            fs::remove(entry.path());
    for (const auto &entry : fs::directory_iterator(checkpoint))
        fs::copy_file(entry.path(), fs::path(dir.path()) / entry.path().filename());
    ASSERT_EQ(load_nfrontier(frontier), 1);
    ASSERT_EQ(load_url_disk_cache(cache, dir.path().c_str()), 1);

    std::vector<std::string> again = take_all();
    std::vector<std::string> want = expected;
    // Only the set of URLs is promised after a restore, not their order, so both sides are sorted.
    std::sort(again.begin(), again.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(again, want);
    // The step of 97 picks 125 URLs, from 0 to 12028, and so reaches both the first 12000 and the
    // 40 added just before the checkpoint.
    for (int k = 0; k < 12040; k += 97)
        add("http://c" + std::to_string(k % 5) + "/" + std::to_string(k));
    resolve_unknown_url_list(cache->unknown, cache->disk, frontier, nullptr);
    EXPECT_EQ(get_size_nfrontier(frontier), 0u);   // all known already
    // This URL was added after the checkpoint, so the restored state must have forgotten it.
    EXPECT_EQ(add("http://later/1"), 1);
}

// A disk file that exists but cannot be read is never replaced by the list alone.
TEST_F(UrlDiskCacheTest, AnUnreadableDiskFileIsKept)
{
    make(1 << 16);
    for (int k = 0; k < 3; k++)
        add("http://u/" + std::to_string(k));
    flush_recent_url_list(cache->recent, cache->disk);
    // Gives the flush something to merge. If an unreadable disk file were treated as a missing
    // one, the result would hold this URL alone and lose the three before it.
    add("http://u/new");
    const std::string disk = dir.at("ndue_disk_cache.txt"), before = disk_text();
    // The ordinary user may work in the directory and read the list, not the disk file.
    chmod(dir.path().c_str(), 0777);
    chmod(dir.at("ndue_cache.txt").c_str(), 0666);
    chmod(dir.at("ndue_cache.txt.sort").c_str(), 0666);
    // Mode 0 makes opening the file fail for an ordinary user. Root is not held back by mode bits,
    // hence the change of user below.
    chmod(disk.c_str(), 0);
    const int status = qv_test::status_as_ordinary_user([&] {
        qv_test::ErrorRecorder errors;
        flush_recent_url_list(cache->recent, cache->disk);
        return errors.any_starts_with("can't merge ") ? 0 : 1;
    });
    // Readable again before the skip and before disk_text reads the file for the comparison.
    chmod(disk.c_str(), 0600);
    if (status == -1)
        GTEST_SKIP() << "no ordinary user to run as";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(disk_text(), before);
}

}  // namespace
