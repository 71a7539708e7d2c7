// A crawler built from a configuration entry: seed page limits, a feed entry, where the
// frontier works and what it removes there, the directory errors, the logged entry, and a
// whole crawl of a small loopback site into a flatsite store.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <thread>

#include "qvcrawler/crawler.h"
#include "qvcrawler/crawler_conf.h"
#include "qvcrawler/crawler_log.h"
#include "qvcrawler/frontier_handle.h"
#include "qvcrawler/quota_counter.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_string.h"
#include "file_text.h"
#include "spider_test_support.h"

namespace {

using qv_crawler_test::file_text;

void yield_sleep(uint32_t)
{
    std::this_thread::yield();
}

bool exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

size_t count_of(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        n++;
    return n;
}

class CrawlerCreate : public ::testing::Test {
  protected:
    void TearDown() override
    {
        free_crawler(c_);
        free_crawler_config(conf_);
        if (err_ != nullptr)
            fclose(err_);
    }
    // The entry of a crawlers file whose crawler element holds body, with a small disk
    // cache and frontier unless body names its own.
    crawler *create(const std::string &attributes, const std::string &body)
    {
        const std::string text = "<?xml version=\"1.0\"?>\n<crawlers><crawler name=\"t\" " + attributes +
                                 "><due disk_cache_size=\"4096\"/>"
                                 "<frontier nb_queues=\"4\" queue_buffer_size=\"16\"/>" +
                                 body + "</crawler></crawlers>\n";
        conf_ = read_crawler_config_libxml_text(text.data(), text.size(), "t");
        EXPECT_NE(conf_, nullptr) << text;
        if (conf_ == nullptr)
            return nullptr;
        err_ = fopen(dir_.at("err.txt").c_str(), "w+");
        c_ = create_crawler(conf_, nullptr, err_);
        return c_;
    }
    std::string err_text()
    {
        fflush(err_);
        return file_text(dir_.at("err.txt"));
    }
    std::string store_dir()
    {
        const std::string d = dir_.at("store");
        mkdir(d.c_str(), 0700);
        return d;
    }
    std::string frontier_dir() const
    {
        return get_buff_d_string(static_cast<nfrontier_handle_state *>(c_->frontier->frontier)->directory);
    }

    qv_test::ScratchDir dir_;
    crawler_config *conf_ = nullptr;
    crawler *c_ = nullptr;
    FILE *err_ = nullptr;
};

TEST_F(CrawlerCreate, SeedPageLimitsFollowMaxGuestPages)
{
    ASSERT_NE(create("nb-spiders=\"3\" admin-port=\"8100\"",
                     "<seed-urls><url name=\"http://one.test/\"/>"
                     "<url name=\"http://two.test:81/x\" max-guest-pages=\"0\"/>"
                     "<url name=\"https://three.test/\" max-guest-pages=\"-2\"/>"
                     "<url name=\"http://four.test\" max-guest-pages=\"5\"/></seed-urls>"
                     "<store name=\"" + store_dir() + "\"/>"),
              nullptr);
    EXPECT_EQ(c_->nb_spiders, 3u);
    EXPECT_EQ(c_->admin_port, 8100u);
    ASSERT_EQ(c_->nb_seeds, 4u);
    // Without the attribute one document; "0" or negative: no limit, so the host is not listed.
    EXPECT_EQ(c_->seed_page_limits[0], 0u);
    EXPECT_EQ(c_->seed_page_limits[1], CRAWLER_NO_PAGE_LIMIT);
    EXPECT_EQ(c_->seed_page_limits[2], CRAWLER_NO_PAGE_LIMIT);
    EXPECT_EQ(c_->seed_page_limits[3], 4u);
    EXPECT_EQ(get_info_hash_string("one.test", c_->seed_hosts), 0u);
    EXPECT_EQ(get_info_hash_string("two.test:81", c_->seed_hosts), QV_NONE);
    EXPECT_EQ(get_info_hash_string("three.test", c_->seed_hosts), QV_NONE);
    EXPECT_EQ(get_info_hash_string("four.test", c_->seed_hosts), 3u);
    EXPECT_EQ(size_frontier_handle(c_->frontier), 4u);
    EXPECT_EQ(c_->link_extraction_disabled, 0);
    EXPECT_EQ(err_text(), "No log - creating /dev/null log instead\n");
}

TEST_F(CrawlerCreate, AFeedEntryStoresPagesWithoutLinksAndWithoutPageLimits)
{
    ASSERT_NE(create("type=\"rss\"", "<seed-urls><url name=\"http://one.test/\"/>"
                                     "<url name=\"http://two.test/\" max-guest-pages=\"3\"/></seed-urls>"
                                     "<store name=\"" + store_dir() + "\"/>"),
              nullptr);
    EXPECT_EQ(c_->link_extraction_disabled, 1);
    EXPECT_EQ(c_->seed_page_limits[0], CRAWLER_NO_PAGE_LIMIT);
    EXPECT_EQ(c_->seed_page_limits[1], CRAWLER_NO_PAGE_LIMIT);
}

TEST_F(CrawlerCreate, TheFrontierWorksBesideTheStoreByDefault)
{
    const std::string store = store_dir();
    ASSERT_NE(create("", "<store name=\"" + store + "\"/>"), nullptr);
    EXPECT_EQ(frontier_dir(), store + ".frontier");
    EXPECT_TRUE(exists(store + ".frontier"));
}

TEST_F(CrawlerCreate, AFrontierSharingTheStoreDirectoryRemovesOnlyItsOwnFiles)
{
    const std::string store = store_dir();
    dir_.write("store/flatsite-1", "DB_DOC_URL=http://one.test/\n");
    dir_.write("store/notes.txt", "kept");
    dir_.write("store/nfrontier.0.head.txt", "http://old.test/\n");
    dir_.write("store/ndue_cache.txt", "http://old.test/\n");
    ASSERT_NE(create("", "<store name=\"" + store + "\" temp_data_path=\"" + store + "/\"/>"), nullptr);
    EXPECT_EQ(frontier_dir(), store + "/");
    EXPECT_TRUE(exists(store + "/flatsite-1"));
    EXPECT_TRUE(exists(store + "/notes.txt"));
    EXPECT_FALSE(exists(store + "/nfrontier.0.head.txt"));
    EXPECT_EQ(file_text(store + "/ndue_cache.txt"), "");   // made afresh by the new frontier
}

TEST_F(CrawlerCreate, InvalidDirectoriesAreErrors)
{
    struct row {
        std::string body;
        std::string error;
        std::string attributes = "";
    };
    const std::string store = store_dir();
    const std::string cp = dir_.at("cp");
    ASSERT_EQ(mkdir(cp.c_str(), 0700), 0);
    const row rows[] = {
        {"<store name=\"" + store + "\"/>", "The number of spiders configured is not valid.\n", "nb-spiders=\"-1\""},
        {"<store name=\"" + store + "\"/>", "The admin thread sleep time configured is not valid.\n",
         "admin-thread-sleep-time=\"-5\""},
        {"<store name=\"" + store + "\"/><checkpoint dir=\"" + cp + "\" interval=\"-1\"/>",
         "The checkpoint interval configured is not valid.\n"},
        {"<store name=\"" + store + "\" temp_data_path=\"" + dir_.at("none") + "\"/>",
         "The temp directory for temporary data  is not valid .\n"},
        {"", "The temp directory for temporary data  is not valid .\n"},
        {"<store name=\"" + store + "\"/><checkpoint dir=\"" + dir_.at("none") + "\" interval=\"5\"/>",
         "The directory configured for checkpoint is not valid.\n"},
    };
    for (const row &r : rows) {
        qv_test::ErrorRecorder errors;
        EXPECT_EQ(create(r.attributes, r.body), nullptr) << r.body;
        EXPECT_EQ(errors.last(), r.error) << r.body;
        free_crawler_config(conf_);
        conf_ = nullptr;
        fclose(err_);
        err_ = nullptr;
    }
}

TEST_F(CrawlerCreate, ACheckpointIntervalWithoutDirectorySchedulesNothing)
{
    const std::string store = store_dir();
    ASSERT_NE(create("", "<store name=\"" + store + "\"/><checkpoint interval=\"5\"/>"), nullptr);
    EXPECT_EQ(c_->next_checkpoint_time, 0u);
    EXPECT_EQ(c_->checkpoint_dir, nullptr);
    free_crawler(c_);
    free_crawler_config(conf_);
    fclose(err_);
    ASSERT_EQ(mkdir(dir_.at("cp").c_str(), 0700), 0);
    ASSERT_NE(create("", "<store name=\"" + store + "\"/><checkpoint dir=\"" + dir_.at("cp") + "\" interval=\"5\"/>"),
              nullptr);
    EXPECT_EQ(c_->checkpoint_interval, 5);
    EXPECT_GE(c_->next_checkpoint_time, static_cast<uint32_t>(time(nullptr)));
}

TEST_F(CrawlerCreate, TheLoggedEntryMasksCookieValues)
{
    const std::string log = dir_.at("crawl.log");
    ASSERT_NE(create("", "<store name=\"" + store_dir() + "\"/><log name=\"" + log + "\"/>"
                         "<cookies><cookie domain=\"one.test\" name=\"sid\" data=\"s3cret-value\"/></cookies>"
                         "<user-agent name=\"qvbot/3\"/><quota files=\"7\"/>"),
              nullptr);
    flush_crawler_log(c_->log);
    const std::string text = file_text(log);
    EXPECT_NE(text.find("x-config-file"), std::string::npos) << text;
    EXPECT_NE(text.find("sid"), std::string::npos) << text;
    EXPECT_EQ(text.find("s3cret-value"), std::string::npos) << text;
    EXPECT_EQ(err_text(), "");
    EXPECT_EQ(std::string(get_buff_d_string(c_->user_agent)), "qvbot/3");
    EXPECT_EQ(get_files_limit_quota_counter(c_->quota), 7);
    EXPECT_EQ(get_cookie_count_request_settings(c_->settings), 1u);
}

TEST_F(CrawlerCreate, WithoutAStoreTheNullStoreIsUsedAndBrokenFiltersAreCounted)
{
    const std::string log = dir_.at("crawl.log");
    const std::string work = store_dir();
    ASSERT_NE(create("", "<store temp_data_path=\"" + work + "\"/><log name=\"" + log + "\"/>"
                         "<restricted-regexes><regex expr=\"http://one[.]test/.*\"/><regex expr=\"(\"/>"
                         "<regex expr=\"[\"/></restricted-regexes>"),
              nullptr);
    EXPECT_EQ(c_->store->obj_type, T_NULL_URL_HOLD_OBJ);
    EXPECT_EQ(frontier_dir(), work);
    EXPECT_EQ(c_->status_file, nullptr);   // no status path and no console given
    flush_crawler_log(c_->log);
    const std::string text = file_text(log);
    EXPECT_NE(text.find("No store - creating /dev/null store instead\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Couldn't create 2 restricted regex filters\n"), std::string::npos) << text;
}

TEST_F(CrawlerCreate, ASmallSiteIsCrawledToTheEndWithEveryPageStoredOnce)
{
    using crawler_test::http_page;
    auto site = crawler_test::make_site(
        "127.0.0.4", {{"/", http_page("text/html", "<a href=\"/a\">a</a> <a href=\"/b\">b</a>")},
                      {"/a", http_page("text/html", "<a href=\"/b\">b</a> <a href=\"/\">home</a>")},
                      {"/b", http_page("text/html", "<a href=\"/a\">a</a> page b")}});
    ASSERT_TRUE(site->ok());
    const std::string store = store_dir();
    const std::string log = dir_.at("crawl.log");
    ASSERT_NE(create("nb-spiders=\"2\" admin-thread-sleep-time=\"1\"",
                     "<seed-urls><url name=\"" + site->url("/") + "\" max-guest-pages=\"0\"/></seed-urls>"
                     "<store name=\"" + store + "\" status_file_path=\"" + dir_.at("status.txt") + "\"/>"
                     "<log name=\"" + log + "\"/>"
                     "<frontier sleep_interval=\"0\" nb_queues=\"4\" queue_buffer_size=\"16\"/>"
                     "<due disk_cache_size=\"4096\"/><retries num=\"0\" wait=\"0\"/><user-agent name=\"qvbot\"/>"),
              nullptr);
    c_->sleep = yield_sleep;
    EXPECT_EQ(run_crawler(c_), 2u);
    EXPECT_EQ(get_stop_crawler(c_), 1);
    free_crawler(c_);   // closes the store's file
    c_ = nullptr;
    const std::string stored = file_text(store + "/flatsite-1");
    for (const char *path : {"/", "/a", "/b"})
        EXPECT_EQ(count_of(stored, "DB_DOC_URL=" + site->url(path) + "\n"), 1u) << path << "\n" << stored;
    EXPECT_FALSE(exists(store + "/nfrontier.0.head.txt"));
    const std::string text = file_text(log);
    EXPECT_NE(text.find("Crawler main loop ended"), std::string::npos) << text;
    const std::string status = file_text(dir_.at("status.txt"));
    EXPECT_EQ(count_of(status, site->url("/a") + " 200 ("), 1u) << status;
}

}  // namespace
