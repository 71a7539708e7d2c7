// Pages and megabytes per second crawling a generated loopback site (2,000 HTML pages of
// 4-40 KB, 5-20 links each, robots.txt allowing all; HTTP/1.0, one answer per connection)
// with our spiders (one and four, storing flatsite files) next to wget --recursive (Debian
// wget: one connection, one page at a time) and httrack (Debian httrack: four connections,
// its rate limits lifted), all in the same run on the same site. Each side must fetch every
// page: the site counts the distinct pages it served to that side. MB are 10^6 bytes of
// page bodies. The ratio table gives the peer's time over ours, which is our pages per
// second over the peer's.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "loopback_site.h"
#include "qvcrawler/content_hashes.h"
#include "qvcrawler/crawler.h"
#include "qvcrawler/crawler_log.h"
#include "qvcrawler/flatsite_store.h"
#include "qvcrawler/frontier_handle.h"
#include "qvcrawler/nfrontier.h"
#include "qvcrawler/quota_counter.h"
#include "qvcrawler/request_settings.h"
#include "qvcrawler/robots_manager.h"
#include "qvcrawler/spider.h"
#include "qvcrawler/url_disk_cache.h"
#include "qvcrawler/url_filters.h"
#include "qvfs/algo/qvfs_kinds.h"

namespace {

constexpr uint32_t kPages = 2000;
constexpr uint32_t kServerThreads = 8;
constexpr int kToolSeconds = 300;   // a peer still running then is killed and fails

qv_bench::loopback_site &site()
{
    static qv_bench::loopback_site instance(kPages, kServerThreads);
    return instance;
}

// The full path of an executable found on PATH, or empty.
std::string find_tool(const char *name)
{
    const char *path = getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        const size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (end > start && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

// A private directory under the temporary directory, removed with everything in it.
class scratch_dir {
  public:
    scratch_dir()
    {
        const char *tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qvcrawl.XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr)
            path_ = pattern;
    }
    ~scratch_dir()
    {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    const std::string &path() const { return path_; }

  private:
    std::string path_;
};

// Runs a program with its standard streams on /dev/null: its exit status, or -1 when it
// could not start, was ended by a signal or ran past the time limit (it is then killed).
int run_tool(const std::vector<std::string> &words, int seconds)
{
    std::vector<char *> argv;
    for (const std::string &w : words)
        argv.push_back(const_cast<char *>(w.c_str()));
    argv.push_back(nullptr);
    fflush(nullptr);
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        const int null = open("/dev/null", O_RDWR);
        if (null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0)
            _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    // A descriptor that turns readable when the child ends bounds the wait; without one
    // (an older kernel) the child is asked after every 10 ms up to the same limit.
    const int handle = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    bool ended = false;
    if (handle >= 0) {
        pollfd ready{handle, POLLIN, 0};
        int n;
        do
            n = poll(&ready, 1, seconds * 1000);
        while (n < 0 && errno == EINTR);
        close(handle);
        ended = n != 0;
    } else {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!ended && std::chrono::steady_clock::now() < deadline) {
            const pid_t done = waitpid(child, &status, WNOHANG);
            if (done == child)
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            ended = done < 0;
            if (!ended)
                poll(nullptr, 0, 10);
        }
    }
    if (!ended)
        kill(child, SIGKILL);
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The figures of one crawl; an error unless the side fetched every page of the site.
void report_crawl(benchmark::State &state, const char *side, double seconds)
{
    const qv_bench::loopback_site &s = site();
    const uint32_t pages = s.distinct_pages_served();
    state.counters["pages"] = pages;
    state.counters["pages_per_s"] = pages / seconds;
    state.counters["MB_per_s"] = static_cast<double>(s.bytes_served()) / 1e6 / seconds;
    state.counters["refetched"] = s.repeated_fetches();
    state.counters["requests"] = static_cast<double>(s.requests());
    if (pages != s.pages()) {
        const std::string message = std::string(side) + " fetched " + std::to_string(pages) + " of " +
                                    std::to_string(s.pages()) + " pages";
        state.SkipWithError(message.c_str());
    }
}

// One crawl of the site by a peer program; words get the URL and the output directory
// through the placeholders "@url" and "@dir".
void crawl_with_tool(benchmark::State &state, const char *side, const std::string &program,
                     std::vector<std::string> words)
{
    scratch_dir out;
    if (out.path().empty()) {
        state.SkipWithError("no temporary directory");
        return;
    }
    for (std::string &w : words) {
        if (w == "@url")
            w = site().root_url();
        else if (w == "@dir")
            w = out.path();
    }
    words.insert(words.begin(), program);
    double seconds = 0;
    int status = 0;
    for (auto _ : state) {
        site().reset();
        const auto start = std::chrono::steady_clock::now();
        status = run_tool(words, kToolSeconds);
        seconds = seconds_since(start);
    }
    state.counters["exit_status"] = status;
    if (status < 0) {
        state.SkipWithError((std::string(side) + " did not finish").c_str());
        return;
    }
    report_crawl(state, side, seconds);
}

// Bytes of the files below a directory (the stored documents).
double directory_bytes(const std::string &dir)
{
    std::error_code error;
    double total = 0;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(dir, error))
        if (entry.is_regular_file(error))
            total += static_cast<double>(entry.file_size(error));
    return total;
}

// A crawl set up by hand from the engine's modules: frontier and stored documents in a
// fresh directory, no politeness interval (one host, as wget and httrack do not wait
// either), no retries or waits between requests, the null log, ending when the frontier is
// empty and no spider is busy.
void crawl_with_spiders(benchmark::State &state, uint32_t spiders)
{
    scratch_dir work;
    const std::string frontier_dir = work.path() + "/frontier", store_dir = work.path() + "/store";
    std::error_code error;
    if (work.path().empty() || !std::filesystem::create_directory(frontier_dir, error) ||
        !std::filesystem::create_directory(store_dir, error)) {
        state.SkipWithError("no temporary directory");
        return;
    }
    crawler *c = init_crawler();
    nfrontier *f = c != nullptr ? init_nfrontier(frontier_dir.c_str(), 64, 256) : nullptr;
    if (f == nullptr) {
        free_crawler(c);
        state.SkipWithError("no crawler");
        return;
    }
    f->interval = 0;
    c->frontier =
        nfrontier_to_frontier_handle(frontier_dir.c_str(), f, init_url_disk_cache(frontier_dir.c_str(), 1 << 20));
    c->log = init_null_crawler_log();
    c->store = c->log != nullptr ? init_flatsite_url_hold(store_dir.c_str(), c->log) : nullptr;
    c->forever = 0;
    c->idle_sleep_ms = 1;
    uint32_t started = 0;
    double seconds = 0;
    if (c->frontier && c->filters && c->robots && c->seen && c->quota && c->log && c->settings && c->store &&
        set_user_agent_robots_manager(c->robots, "qvbot") == 1) {
        set_retries_request_settings(c->settings, 0);
        set_wait_request_settings(c->settings, 0);
        for (auto _ : state) {
            site().reset();
            const auto start = std::chrono::steady_clock::now();
            if (add_frontier_handle(c->frontier, site().root_url().c_str(), nullptr) == 1)
                started = run_spiders_crawler(c, spiders);
            seconds = seconds_since(start);
        }
    }
    free_crawler(c);   // with everything installed in it; the store's last file is closed here
    if (started != spiders) {
        state.SkipWithError("the spiders did not run");
        return;
    }
    state.counters["stored_MB"] = directory_bytes(store_dir) / 1e6;
    report_crawl(state, "ours", seconds);
}

void BM_spiders_1(benchmark::State &state)
{
    crawl_with_spiders(state, 1);
}
void BM_spiders_4(benchmark::State &state)
{
    crawl_with_spiders(state, 4);
}

void BM_wget(benchmark::State &state)
{
    crawl_with_tool(state, "wget", find_tool("wget"),
                    {"--recursive", "--level=inf", "--no-parent", "-q", "-P", "@dir", "@url"});
}

// httrack keeps to the site by default (-a, -D) and runs four connections (-c4); -%! lifts its
// built-in limits so that -%c0 (no cap on connections per second) and -A do not throttle a
// loopback crawl; -C0 -I0 leave out its cache and index, -%v0 -q -Q keep it quiet and asking
// nothing; the depth is unbounded as wget's. With one connection (-c1) its engine polls with
// 10-100 ms naps between transfers, a few pages a second whatever the server: not run here.
void BM_httrack_4(benchmark::State &state)
{
    crawl_with_tool(state, "httrack", find_tool("httrack"),
                    {"@url", "-O", "@dir", "-q", "-Q", "-%v0", "-%!", "-c4", "-%c0", "-A1000000000", "-C0", "-I0",
                     "-r99999", "-R0", "-T10"});
}

BENCHMARK(BM_spiders_1)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_spiders_4)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_wget)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_httrack_4)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
    // The names the runs report under, with their fixed iteration count and real time.
    const char *kOne = "BM_spiders_1/iterations:1/real_time", *kFour = "BM_spiders_4/iterations:1/real_time";
    const char *kWget = "BM_wget/iterations:1/real_time", *kHttrack = "BM_httrack_4/iterations:1/real_time";
    for (const char *tool : {"wget", "httrack"}) {
        if (find_tool(tool).empty()) {
            printf("crawl_bench: %s is not installed (Debian package %s); nothing to compare with.\n", tool, tool);
            return 0;
        }
    }
    if (!site().ok()) {
        fprintf(stderr, "crawl_bench: the loopback site could not listen on 127.0.0.1\n");
        return 1;
    }
    printf("Site: %u pages, %.1f MB of page bodies, at %s\n", site().pages(),
           static_cast<double>(site().site_bytes()) / 1e6, site().root_url().c_str());
    if (register_qvfs_kinds() != 1) {
        fprintf(stderr, "crawl_bench: the file kinds could not be registered\n");
        return 1;
    }
    return qv_bench::run_with_ratios(argc, argv, "Peer's time over ours (our pages per second over the peer's)",
                                     {{"one spider / wget (one connection each)", kOne, kWget},
                                      {"four spiders / httrack -c4", kFour, kHttrack},
                                      {"four spiders / wget", kFour, kWget}});
}
