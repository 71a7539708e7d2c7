// A whole small crawl for the spider tests: a crawler with every object the spiders use,
// a store kind that records what it is given, a file log and status and link files read
// back as text, and a no-op sleep so no test waits on the clock.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "qvcrawler/content_hashes.h"
#include "qvcrawler/crawler.h"
#include "qvcrawler/crawler_log.h"
#include "qvcrawler/frontier_handle.h"
#include "qvcrawler/nfrontier.h"
#include "qvcrawler/quota_counter.h"
#include "qvcrawler/request_settings.h"
#include "qvcrawler/robots_manager.h"
#include "qvcrawler/spider.h"
#include "qvcrawler/url_disk_cache.h"
#include "qvcrawler/url_filters.h"
#include "qvcrawler/url_hold.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvmemd/mem.h"
#include "qvtest/qv_test_support.h"
#include "zade/hash_string.h"
#include "scripted_peer.h"

namespace crawler_test {

struct stored_document {
    std::string url;
    std::string type;
    std::string content;
    int64_t date;
};

struct recording_store {
    std::vector<stored_document> documents;
};

inline int store_recording(url_hold *store, const char *url, const char *type_name, const char *, int64_t date,
                           const char *content, int32_t length)
{
    static_cast<recording_store *>(store->object)
        ->documents.push_back({url, type_name, std::string(content, static_cast<size_t>(length)), date});
    return 1;
}

inline const url_hold_slots kRecordingSlots = {.free = nullptr, .store_document = store_recording};

// Counts the spiders' waits; stops the crawl after a given number when asked to.
struct sleep_counter {
    std::atomic<uint64_t> calls{0};
    std::atomic<uint64_t> stop_after{0};   // 0: never
    std::atomic<uint32_t> longest{0};      // the longest wait asked, in ms
    crawler *owner = nullptr;
};
inline sleep_counter *g_sleeps = nullptr;

inline void counting_sleep(uint32_t ms)
{
    if (g_sleeps == nullptr)
        return;
    uint32_t seen = g_sleeps->longest.load();
    while (ms > seen && !g_sleeps->longest.compare_exchange_weak(seen, ms)) {
    }
    const uint64_t n = ++g_sleeps->calls;
    if (g_sleeps->stop_after != 0 && n >= g_sleeps->stop_after && g_sleeps->owner != nullptr)
        set_stop_crawler(g_sleeps->owner, 1);
}

inline std::string http_page(const std::string &type, const std::string &body, const std::string &extra = "")
{
    return "HTTP/1.0 200 OK\r\nContent-Type: " + type + "\r\n" + extra + "Content-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

inline std::string http_status(int code)
{
    return "HTTP/1.0 " + std::to_string(code) + " Status\r\nContent-Length: 0\r\n\r\n";
}

// A site on one loopback host, served by routes in any order, robots.txt 404 unless routed.
inline std::unique_ptr<scripted_peer> make_site(const std::string &host,
                                                std::vector<std::pair<std::string, std::string>> routes)
{
    return std::make_unique<scripted_peer>(host, std::vector<peer_script>{peer_script().route(std::move(routes),
                                                                                              http_status(404))},
                                           true);
}

// Every request target the peer received, in connection order.
inline std::vector<std::string> targets_of(const scripted_peer &peer)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < peer.connections(); i++) {
        const std::string r = peer.received(i);
        const size_t a = r.find(' ');
        const size_t b = a == std::string::npos ? a : r.find(' ', a + 1);
        if (b != std::string::npos)
            out.push_back(r.substr(a + 1, b - a - 1));
    }
    return out;
}

inline std::string read_text_file(const std::string &path)
{
    std::string text;
    FILE *in = fopen(path.c_str(), "rb");
    if (in == nullptr)
        return text;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, in)) > 0)
        text.append(chunk, n);
    fclose(in);
    return text;
}

class SpiderCrawl : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_EQ(register_qvfs_kinds(), 1); }
    void SetUp() override
    {
        c_ = init_crawler();
        ASSERT_NE(c_, nullptr);
        nfrontier *f = init_nfrontier(dir_.path().c_str(), 8, 16);
        ASSERT_NE(f, nullptr);
        f->interval = 0;
        c_->frontier = nfrontier_to_frontier_handle(dir_.path().c_str(), f, init_url_disk_cache(dir_.path().c_str(), 1 << 16));
        c_->log = init_file_crawler_log(dir_.at("crawl.log").c_str(), 0);
        c_->store = init_url_hold(12345, &store_, &kRecordingSlots);
        ASSERT_TRUE(c_->frontier && c_->filters && c_->robots && c_->seen && c_->quota && c_->log && c_->settings &&
                    c_->store);
        set_user_agent_robots_manager(c_->robots, "qvbot");
        set_retries_request_settings(c_->settings, 0);
        set_wait_request_settings(c_->settings, 0);
        c_->status_file = fopen(dir_.at("status.txt").c_str(), "a+");
        c_->idle_sleep_ms = 1;
        sleeps_.owner = c_;
        g_sleeps = &sleeps_;
        c_->sleep = counting_sleep;
    }
    void TearDown() override
    {
        g_sleeps = nullptr;
        free_crawler(c_);   // with everything installed in it
    }
    void seed(const std::string &url) { ASSERT_EQ(add_frontier_handle(c_->frontier, url.c_str(), nullptr), 1); }
    // Runs n spiders to the end of the crawl; the crawl log's text afterwards.
    std::string crawl(uint32_t n = 1)
    {
        EXPECT_EQ(run_spiders_crawler(c_, n), n);
        flush_crawler_log(c_->log);
        if (c_->status_file != nullptr)
            fflush(c_->status_file);
        return read_text_file(dir_.at("crawl.log"));
    }
    std::vector<std::string> stored_urls() const
    {
        std::vector<std::string> urls;
        for (const stored_document &d : store_.documents)
            urls.push_back(d.url);
        return urls;
    }
    // Seed page limits for one host, as the crawler's set-up makes them.
    void limit_host(const std::string &host, uint32_t limit)
    {
        c_->nb_seeds = 1;
        c_->seed_page_limits = static_cast<uint32_t *>(qv_alloc0(sizeof(uint32_t)));
        c_->seed_page_counts = static_cast<uint32_t *>(qv_alloc0(sizeof(uint32_t)));
        c_->seed_page_limits[0] = limit;
        c_->seed_hosts = init_hash_string(8, 0);
        add_elt_hash_string(c_->seed_hosts, host.c_str(), 0);
    }

    qv_test::ScratchDir dir_;
    crawler *c_ = nullptr;
    recording_store store_;
    sleep_counter sleeps_;
};

}  // namespace crawler_test
