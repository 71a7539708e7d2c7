#include "qvcrawler/flatsite_store.h"

#include <string>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "qvcrawler/crawler.h"
#include "qvcrawler/crawler_log.h"
#include "qvcrawler/quota_counter.h"
#include "qvhttp/headers_http.h"
#include "qvhttp/request.h"
#include "qvhttp/url.h"
#include "qvix/build/flatsite_coll.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"

namespace {

std::string file_text(const std::string &path)
{
    FILE *in = fopen(path.c_str(), "rb");
    std::string text;
    if (in == nullptr)
        return "<missing>";
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, in)) > 0)
        text.append(buffer, n);
    fclose(in);
    return text;
}

bool exists(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

class FlatsiteStoreTest : public ::testing::Test {
  protected:
    void TearDown() override { free_url_hold(store); }
    // Closes the store, so its last file is complete on disk.
    void close_store()
    {
        free_url_hold(store);
        store = nullptr;
    }
    url_hold *make(crawler_log *log = nullptr)
    {
        store = init_flatsite_url_hold(dir.path().c_str(), log);
        EXPECT_NE(store, nullptr);
        return store;
    }
    int put(const std::string &url, const std::string &content, const char *type = "html", int64_t date = 0,
            const char *title = nullptr, quota_counter *crawl_quota = nullptr)
    {
        return store_document_url_hold(store, url.c_str(), type, title, date, content.data(),
                                       static_cast<int32_t>(content.size()), crawl_quota);
    }
    std::string file(int n) const { return file_text(dir.at("flatsite-" + std::to_string(n))); }

    qv_test::ScratchDir dir;
    url_hold *store = nullptr;
};

TEST_F(FlatsiteStoreTest, TheIndexBuildersCollectionReadsTheRecordsBack)
{
    make();
    const int64_t date = 1700000000;   // 2023-11-14 UTC
    ASSERT_EQ(put("http://127.0.0.1/a", "<html>first</html>", "html", date, "Title A"), 1);
    ASSERT_EQ(put("http://127.0.0.1/b c\r\n", "plain\ntext", "txt"), 1);
    ASSERT_EQ(put("http://127.0.0.1/c", "raw bytes", ""), 1);
    EXPECT_EQ(get_stored_count_url_hold(store), 3);
    close_store();
    const std::string text = file(1);
    EXPECT_NE(text.find("DB_DOC_DATE=20231114\nQV_CRAWLER_DATE="), std::string::npos) << text;
    EXPECT_NE(text.find("DB_DOC_TITLE=Title A\nDB_DOC_TYPE=html\nDB_DOC_LEN=18\n<html>first</html>\nFLATSITE_END\n"),
              std::string::npos)
        << text;

    // A record without a date is exactly the builder's own crawler form.
    flatsite_record record;
    record.url = "http://127.0.0.1/c";
    record.content = "raw bytes";
    record.length = 9;
    record.with_length = 1;
    const std::string golden = qv_test::bytes_written_by([&](FILE *s) { EXPECT_EQ(write_record_flatsite(s, &record), 1); });
    ASSERT_GE(text.size(), golden.size());
    EXPECT_EQ(text.substr(text.size() - golden.size()), golden);

    FILE *in = fopen(dir.at("flatsite-1").c_str(), "rb");
    ASSERT_NE(in, nullptr);
    struct Want {
        const char *url;
        const char *type;
        std::string content;
    };
    const Want wants[] = {
        {"http://127.0.0.1/a", ".html", "DB_DOC_TITLE=Title A\n<html>first</html>\n"},
        {"http://127.0.0.1/b%20c%0D%0A", ".txt", "plain\ntext\n"},
        {"http://127.0.0.1/c", ".", "raw bytes\n"},
    };
    // Fresh strings per record: the reader leaves a longer earlier type's tail behind.
    d_string *url = nullptr, *content = nullptr, *type = nullptr;
    auto renew = [&] {
        free_d_string(url);
        free_d_string(content);
        free_d_string(type);
        url = init_d_string(64);
        content = init_d_string(64);
        type = init_d_string(16);
    };
    for (const Want &w : wants) {
        SCOPED_TRACE(w.url);
        renew();
        ASSERT_EQ(get_next_doc_flatsite(url, content, type, in, FLATSITE_START, FLATSITE_END, FLATSITE_URL, "",
                                        FLATSITE_TYPE, "", ""),
                  1);
        EXPECT_STREQ(get_buff_d_string(url), w.url);
        EXPECT_STREQ(get_buff_d_string(type), w.type);
        // The builder drops content lines that look like its URL line; the rest is the content.
        EXPECT_EQ(std::string(get_buff_d_string(content), last_c_d_string(content)), w.content);
    }
    EXPECT_EQ(get_next_doc_flatsite(url, content, type, in, FLATSITE_START, FLATSITE_END, FLATSITE_URL, "",
                                    FLATSITE_TYPE, "", ""),
              0);
    fclose(in);
    free_d_string(url);
    free_d_string(content);
    free_d_string(type);
}

TEST_F(FlatsiteStoreTest, ADocumentLimitOfOneGivesEachDocumentItsOwnBareFile)
{
    make();
    set_files_quota_flatsite_url_hold(store, 1);
    EXPECT_EQ(static_cast<flatsite_store *>(store->object)->bare_content, 1);
    ASSERT_EQ(put("http://127.0.0.1/1", "first"), 1);
    ASSERT_EQ(put("http://127.0.0.1/2", "second"), 1);
    set_files_quota_flatsite_url_hold(store, 2);
    EXPECT_EQ(static_cast<flatsite_store *>(store->object)->bare_content, 0);
    close_store();
    EXPECT_EQ(file(1), "first");
    EXPECT_EQ(file(2), "second");
    EXPECT_FALSE(exists(dir.at("flatsite-3")));
}

TEST_F(FlatsiteStoreTest, ADocumentLimitSkipsPagesThatRefresh)
{
    make();
    set_files_quota_flatsite_url_hold(store, 2);
    ASSERT_EQ(put("http://127.0.0.1/r", "<meta http-equiv=\"refresh\" content=\"0\">"), 1);
    ASSERT_EQ(put("http://127.0.0.1/a", "a"), 1);
    ASSERT_EQ(put("http://127.0.0.1/b", "b"), 1);
    ASSERT_EQ(put("http://127.0.0.1/c", "c"), 1);
    close_store();
    const std::string first = file(1);
    EXPECT_NE(first.find("DB_DOC_URL=http://127.0.0.1/r\n"), std::string::npos);
    EXPECT_NE(first.find("DB_DOC_URL=http://127.0.0.1/b\n"), std::string::npos);
    EXPECT_NE(file(2).find("DB_DOC_URL=http://127.0.0.1/c\n"), std::string::npos);
}

TEST_F(FlatsiteStoreTest, AMegabyteLimitClosesAFileOnceItsBytesReachTheLimit)
{
    make();
    set_mb_quota_flatsite_url_hold(store, 1);
    const std::string part(600 * 1024, 'x');
    const std::string big(1100 * 1024, 'y');
    ASSERT_EQ(put("http://127.0.0.1/1", part), 1);
    ASSERT_EQ(put("http://127.0.0.1/2", part), 1);   // the file now counts 1.2 MB
    ASSERT_EQ(put("http://127.0.0.1/3", big), 1);    // alone in the next file
    ASSERT_EQ(put("http://127.0.0.1/4", "z"), 1);
    close_store();
    EXPECT_NE(file(1).find("http://127.0.0.1/2"), std::string::npos);
    EXPECT_EQ(file(2).find("http://127.0.0.1/4"), std::string::npos);
    EXPECT_NE(file(3).find("http://127.0.0.1/4"), std::string::npos);
}

TEST_F(FlatsiteStoreTest, AnExistingFileIsNeverOverwritten)
{
    dir.write("flatsite-1", "keep me");
    make();
    set_files_quota_flatsite_url_hold(store, 1);
    ASSERT_EQ(put("http://127.0.0.1/1", "new"), 1);
    close_store();
    EXPECT_EQ(file(1), "keep me");
    EXPECT_EQ(file(2), "new");
}

TEST_F(FlatsiteStoreTest, AFileThatDoesNotOpenIsLoggedAndTheNextDocumentTriesAgain)
{
    crawler_log *log = init_file_crawler_log(dir.at("crawl.log").c_str(), 0);
    ASSERT_NE(log, nullptr);
    free_url_hold(store);
    store = init_flatsite_url_hold(dir.at("missing").c_str(), log);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(put("http://127.0.0.1/1", "x"), 0);
    EXPECT_EQ(get_stored_count_url_hold(store), 0);
    ASSERT_EQ(mkdir(dir.at("missing").c_str(), 0700), 0);
    EXPECT_EQ(put("http://127.0.0.1/2", "y"), 1);
    EXPECT_TRUE(exists(dir.at("missing/flatsite-2")));
    free_crawler_log(log);
    EXPECT_NE(file_text(dir.at("crawl.log"))
                  .find("#Fields: date time s-status s-comment\n"),
              std::string::npos);
    EXPECT_NE(file_text(dir.at("crawl.log"))
                  .find(" 500 Error opening document store file: '" + dir.at("missing/flatsite-1") + "'\n\n"),
              std::string::npos);

    // Without a log the failure is raised.
    qv_test::ErrorRecorder errors;
    url_hold *lost = init_flatsite_url_hold(dir.at("nowhere").c_str(), nullptr);
    EXPECT_EQ(store_document_url_hold(lost, "http://127.0.0.1/", "html", nullptr, 0, "x", 1, nullptr), 0);
    EXPECT_TRUE(errors.any_starts_with("Error opening document store file: '"));
    free_url_hold(lost);
}

TEST_F(FlatsiteStoreTest, TheCrawlQuotaStopsStoringAndCountsWhatWasStored)
{
    make();
    quota_counter *crawl = init_quota_counter();
    set_files_limit_quota_counter(crawl, 2);
    EXPECT_EQ(put("http://127.0.0.1/1", "one", "html", 0, nullptr, crawl), 1);
    EXPECT_EQ(put("http://127.0.0.1/2", "", "html", 0, nullptr, crawl), 0);   // no content: nothing kept
    EXPECT_EQ(put("http://127.0.0.1/3", "three", "html", 0, nullptr, crawl), 1);
    EXPECT_EQ(put("http://127.0.0.1/4", "four", "html", 0, nullptr, crawl), 0);
    EXPECT_EQ(get_files_count_quota_counter(crawl), 2);
    EXPECT_EQ(get_stored_count_url_hold(store), 2);
    free_quota_counter(crawl);
}

TEST_F(FlatsiteStoreTest, OtherKindsRefuseTheFlatsiteSettings)
{
    url_hold *null_store = init_null_url_hold();
    ASSERT_NE(null_store, nullptr);
    qv_test::ErrorRecorder errors;
    set_files_quota_flatsite_url_hold(null_store, 1);
    set_mb_quota_flatsite_url_hold(null_store, 1);
    ASSERT_EQ(errors.count(), 2u);
    EXPECT_EQ(errors.raised()[0].code, QV_ERR_WARNING);
    EXPECT_EQ(errors.last(), "Condition failed: hold->obj_type == T_FLATSITE_URL_HOLD_OBJ");
    EXPECT_EQ(get_directory_url_hold(null_store), nullptr);
    // The null store keeps nothing and counts nothing.
    quota_counter *crawl = init_quota_counter();
    set_files_limit_quota_counter(crawl, 5);
    EXPECT_EQ(store_document_url_hold(null_store, "http://127.0.0.1/", "html", nullptr, 0, "x", 1, crawl), 0);
    EXPECT_EQ(get_stored_count_url_hold(null_store), 0);
    EXPECT_EQ(get_files_count_quota_counter(crawl), 0);
    EXPECT_EQ(qv_test::bytes_written_by([&](FILE *s) { EXPECT_EQ(write_url_hold(null_store, s), 1); }),
              qv_test::le32(T_NULL_URL_HOLD_OBJ));
    free_quota_counter(crawl);
    free_url_hold(null_store);
}

TEST_F(FlatsiteStoreTest, DumpHoldsTheQuotaTheFileNumberAndTheDirectory)
{
    make();
    EXPECT_STREQ(get_directory_url_hold(store), dir.path().c_str());
    set_files_quota_flatsite_url_hold(store, 3);
    ASSERT_EQ(put("http://127.0.0.1/1", "x"), 1);
    using qv_test::le32;
    const std::string bytes = qv_test::run_write_failure_loop([&](FILE *s) { return write_url_hold(store, s) == 1; });
    const std::string head = le32(T_FLATSITE_URL_HOLD_OBJ) + le32(1) + le32(1) + le32(0) + le32(0) + le32(0) +
                             le32(0) + le32(1) + le32(1) + le32(3) + le32(1);
    ASSERT_GE(bytes.size(), head.size());
    EXPECT_EQ(bytes.substr(0, head.size()), head);
    EXPECT_NE(bytes.find(dir.path(), head.size()), std::string::npos);
}

TEST_F(FlatsiteStoreTest, AnExchangeRecordHoldsBothHeadersAndTheStatedBodyBytes)
{
    make();
    request_http *request = init_request_http();
    response_http *response = init_response_http();
    ASSERT_TRUE(request != nullptr && response != nullptr);
    ASSERT_EQ(parse_url_http(request->url, "http://127.0.0.1:8080/p"), 1);
    add_headers_http(request->headers, "Host", "127.0.0.1");
    add_headers_http(response->headers, "Content-Type", "text/html");
    // No Content-Length: nothing is written.
    strcpy_d_string(response->content, "hello body");
    EXPECT_EQ(store_exchange_url_hold(store, request, response), 0);
    // A stated length past the body is cut to the body.
    add_headers_http(response->headers, "Content-Length", "99");
    EXPECT_EQ(store_exchange_url_hold(store, request, response), 1);
    close_store();
    const std::string text = file(1);
    EXPECT_EQ(text.rfind("QVVER: 1.0\nQVURL: http://127.0.0.1:8080/p\nQVDATE: ", 0), 0u) << text;
    const std::string tail = "\n\nHost: 127.0.0.1\r\n\nContent-Type: text/html\r\nContent-Length: 99\r\n\nQVLEN: 99\n\nhello body\n\n";
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    free_request_http(request);
    free_response_http(response);
}

TEST(UrlHold, TypeNamesByNumber)
{
    const std::pair<int32_t, const char *> cases[] = {{0, "html"}, {1, "sgml"}, {2, "xml"}, {3, "txt"},
                                                      {4, "raw"},  {5, ""},     {-1, ""}};
    for (const auto &[type, name] : cases)
        EXPECT_STREQ(type_name_of(type), name) << type;
}

}  // namespace

namespace {

TEST_F(FlatsiteStoreTest, ARecountContinuesAfterTheHighestNumberEvenPastAGap)
{
    dir.write("flatsite-1", "one");
    dir.write("flatsite-5", "five");
    dir.write("flatsite-x", "not a store file");
    dir.write("other", "x");
    ASSERT_EQ(mkdir(dir.at("sub").c_str(), 0700), 0);
    dir.write("sub/flatsite-9", "below");
    make();
    ASSERT_EQ(recount_files_url_hold(store), 1);
    EXPECT_EQ(static_cast<flatsite_store *>(store->object)->file_number, 5);
    ASSERT_EQ(put("http://127.0.0.1/1", "new"), 1);
    close_store();
    EXPECT_EQ(file(5), "five");
    EXPECT_NE(file(6).find("DB_DOC_URL=http://127.0.0.1/1\n"), std::string::npos);
}

TEST_F(FlatsiteStoreTest, ClearingRemovesEveryFileBelowTheDirectory)
{
    dir.write("flatsite-1", "one");
    ASSERT_EQ(mkdir(dir.at("sub").c_str(), 0700), 0);
    dir.write("sub/x", "x");
    crawler *c = init_crawler();
    ASSERT_NE(c, nullptr);
    c->store = make();
    store = nullptr;   // the crawler frees it
    EXPECT_EQ(clear_flatsite_store(c), 1);
    EXPECT_FALSE(exists(dir.at("flatsite-1")));
    EXPECT_FALSE(exists(dir.at("sub/x")));
    free_crawler(c);

    // A directory that is not one is an error; other kinds have nothing to clear.
    c = init_crawler();
    c->store = init_flatsite_url_hold(dir.at("flatsite-none").c_str(), nullptr);
    {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(clear_flatsite_store(c), 0);
        ASSERT_EQ(errors.count(), 1u);
        EXPECT_EQ(errors.raised()[0].code, QV_ERR_ERROR);
        EXPECT_EQ(errors.last(), "The store directory for flatsite is not a valid directory. \n");
    }
    free_url_hold(c->store);
    c->store = init_null_url_hold();
    EXPECT_EQ(clear_flatsite_store(c), 1);
    EXPECT_EQ(recount_files_url_hold(c->store), 1);
    free_crawler(c);
}

}  // namespace

namespace {

TEST_F(FlatsiteStoreTest, ADocumentTheDiskRefusesIsNotReportedStored)
{
    make();
    ASSERT_EQ(put("http://127.0.0.1/1", "fits"), 1);
    {
        qv_test::FileSizeLimit cap(80);
        EXPECT_EQ(put("http://127.0.0.1/2", std::string(200, 'x')), 0);
    }
    EXPECT_EQ(get_stored_count_url_hold(store), 1);
}

}  // namespace
