/*
 * Checks how crawl dates are read back from flatsite files, at three levels: load_url_date_map,
 * which turns a list of files into a map from URL to date, and the two record readers, one for URL
 * and date, one for type and content as well. Records come from a real flatsite store or are
 * written by hand. The content kTrap imitates record lines, so a reader that looks for end marks
 * inside a content of known length would fail.
 */
#include "qvcrawler/url_date_map.h"

#include <string>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "qvcrawler/flatsite_store.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_string.h"

namespace {

// Gives the date as text, or a marker that no date can equal when the URL is not in the map. The
// text is copied into date before the buffer is freed.
std::string date_of(const hash_string *map, const char *url)
{
    d_string *out = init_d_string(32);
    const uint32_t info = get_string_hash_string(out, url, map);
    std::string date = info == QV_NONE ? "<absent>" : get_buff_d_string(out);
    free_d_string(out);
    return date;
}

// A content that holds lines of a record of its own.
const std::string kTrap = "before\nFLATSITE_END\nFLATSITE_START\nDB_DOC_URL=http://127.0.0.9/fake\n"
                          "QV_CRAWLER_DATE=12345\nFLATSITE_END\nafter";

TEST(UrlDateMap, DatesComeFromTheRecordsOfEveryListedFile)
{
    qv_test::ScratchDir dir;
    ASSERT_EQ(mkdir(dir.at("a").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(dir.at("b").c_str(), 0700), 0);
    // Each directory gets a store of its own, so both write a file named flatsite-1 and the list
    // has to tell them apart by path.
    for (const char *sub : {"a", "b"}) {
        url_hold *store = init_flatsite_url_hold(dir.at(sub).c_str(), nullptr);
        ASSERT_NE(store, nullptr);
        const std::string base = std::string("http://127.0.0.1/") + sub;
        EXPECT_EQ(store_document_url_hold(store, (base + "1").c_str(), "html", nullptr, 1700000000, kTrap.data(),
                                          static_cast<int32_t>(kTrap.size()), nullptr),
                  1);
        // No document date: no crawl date either, so no entry.
        EXPECT_EQ(store_document_url_hold(store, (base + "2").c_str(), "html", nullptr, 0, "x", 1, nullptr), 1);
        free_url_hold(store);
    }
    // An older record without a length, read line by line; a zero and a non-number date.
    const std::string old = dir.write("old", "FLATSITE_START\nDB_DOC_URL=http://127.0.0.1/old\nQV_CRAWLER_DATE=777\n"
                                             "text\nFLATSITE_END\nFLATSITE_START\nDB_DOC_URL=http://127.0.0.1/zero\n"
                                             "QV_CRAWLER_DATE=0\nFLATSITE_END\nFLATSITE_START\n"
                                             "DB_DOC_URL=http://127.0.0.1/word\nQV_CRAWLER_DATE=soon\nFLATSITE_END\n");
    // The list also names a file that does not exist, has an empty line and ends one line with a
    // carriage return; none of these may stop the files after them from being read.
    const std::string list = dir.write("list", dir.at("a/flatsite-1") + "\n" + dir.at("missing") + "\n\n" +
                                                   dir.at("b/flatsite-1") + "\r\n" + old + "\n");
    hash_string *map = load_url_date_map(list.c_str());
    ASSERT_NE(map, nullptr);
    // Seven real records are listed, but only a1, b1 and old have a usable date.
    EXPECT_EQ(nb_elt_hash_string(map), 3u);
    for (const char *url : {"http://127.0.0.1/a1", "http://127.0.0.1/b1"}) {
        const std::string date = date_of(map, url);
        EXPECT_NE(date, "<absent>") << url;
        // Strictly greater, because 1700000000 is the document date given to the store: a map that
        // returned it in place of the crawl date would fail.
        EXPECT_GT(strtoull(date.c_str(), nullptr, 10), 1700000000ull) << url;
    }
    EXPECT_EQ(date_of(map, "http://127.0.0.1/old"), "777");
    // Absent for different reasons: a2 was stored without a date, fake exists only inside kTrap,
    // and the last two have a zero and a non-numeric date.
    for (const char *url : {"http://127.0.0.1/a2", "http://127.0.0.9/fake", "http://127.0.0.1/zero", "http://127.0.0.1/word"})
        EXPECT_EQ(date_of(map, url), "<absent>") << url;
    free_hash_string(map);

    // A missing list gives no map at all, whereas a missing file named in a list is passed over.
    EXPECT_EQ(load_url_date_map(dir.at("no-list").c_str()), nullptr);
}

TEST(UrlDateMap, TheRecordReaderStopsAtEveryCutOffRecord)
{
    const std::string whole = "junk\nFLATSITE_START\nDB_DOC_URL=http://127.0.0.1/\nQV_CRAWLER_DATE=9\nDB_DOC_LEN=4\n"
                              "a\nb\n\nFLATSITE_END\n";
    // The same strings serve every cut, so text left by a cut-off record must be replaced, not
    // added to, when a later record is read.
    d_string *url = init_d_string(16), *date = init_d_string(16), *line = init_d_string(16);
    for (size_t cut = 0; cut <= whole.size(); cut++) {
        SCOPED_TRACE(cut);
        FILE *in = qv_test::pipe_of(whole.substr(0, cut));
        ASSERT_NE(in, nullptr);
        const int read = read_flatsite_record_url_date(url, date, line, in);
        // Only the whole record (its end line may lack its line feed) is given.
        EXPECT_EQ(read, cut >= whole.size() - 1 ? 1 : 0);
        if (read == 1) {
            EXPECT_STREQ(get_buff_d_string(url), "http://127.0.0.1/");
            EXPECT_STREQ(get_buff_d_string(date), "9");
        }
        // A second read finds no further record, whether the first one succeeded or was cut off.
        EXPECT_EQ(read_flatsite_record_url_date(url, date, line, in), 0);
        fclose(in);
    }
    free_d_string(url);
    free_d_string(date);
    free_d_string(line);
}

TEST(UrlDateMap, TheWholeRecordReaderGivesTypeAndContentOfEachRecord)
{
    qv_test::ScratchDir dir;
    url_hold *store = init_flatsite_url_hold(dir.path().c_str(), nullptr);
    ASSERT_NE(store, nullptr);
    ASSERT_EQ(store_document_url_hold(store, "http://127.0.0.1/1", "html", nullptr, 1700000000, kTrap.data(),
                                      static_cast<int32_t>(kTrap.size()), nullptr),
              1);
    ASSERT_EQ(store_document_url_hold(store, "http://127.0.0.1/2", "xml", nullptr, 1700000001, "<rss/>", 6, nullptr), 1);
    free_url_hold(store);
    FILE *in = fopen(dir.at("flatsite-1").c_str(), "rb");
    ASSERT_NE(in, nullptr);
    d_string *url = init_d_string(16), *type = init_d_string(16), *content = init_d_string(16);
    d_string *line = init_d_string(16);
    // The date is not wanted here, so null is passed in its place.
    ASSERT_EQ(read_flatsite_record(url, nullptr, type, content, line, in), 1);
    EXPECT_STREQ(get_buff_d_string(url), "http://127.0.0.1/1");
    EXPECT_STREQ(get_buff_d_string(type), "html");
    // Compared up to last_c_d_string, so extra or lost bytes at the end show up. The false end
    // marks in kTrap must come back as content, and the next read must land on the second record.
    EXPECT_EQ(std::string(get_buff_d_string(content), last_c_d_string(content)), kTrap);
    ASSERT_EQ(read_flatsite_record(url, nullptr, type, content, line, in), 1);
    EXPECT_STREQ(get_buff_d_string(url), "http://127.0.0.1/2");
    EXPECT_STREQ(get_buff_d_string(type), "xml");
    EXPECT_EQ(std::string(get_buff_d_string(content), last_c_d_string(content)), "<rss/>");
    EXPECT_EQ(read_flatsite_record(url, nullptr, type, content, line, in), 0);
    fclose(in);
    free_d_string(url);
    free_d_string(type);
    free_d_string(content);
    free_d_string(line);
}

}  // namespace
