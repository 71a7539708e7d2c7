// The URL frontier (known-URL set plus per-host queues) at one million URLs, next to what a
// user would pick instead: a std::unordered_set<std::string> of seen URLs and a std::deque
// per host, all in memory. Both sides take the same stream (10% repeats) and hand out the
// same URLs (checked), in the same order per host except where a URL the bit filter took for
// possibly known waited for its resolution (the share of hosts in the same order is shown). Ours keeps at most two rings per queue and
// 10000 URLs per list in memory and spills the rest to disk; the peak resident size of each
// side, each run alone in a child process, shows the price of keeping it all in memory.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "qvcrawler/nfrontier.h"
#include "qvcrawler/url_disk_cache.h"
#include "qvstd/d_string.h"

namespace {

constexpr uint32_t kDistinct = 1000000;
constexpr uint32_t kStream = kDistinct + kDistinct / 10;   // the last tenth repeats earlier URLs
constexpr uint32_t kQueues = 256;
constexpr uint32_t kRing = 100;
// The filter's hashes end in 7, 3 and 5 zero bits: a size of a power of two would leave
// most bits unused, so the size is a prime near 2^26.
constexpr uint32_t kFilterBits = 67108859;

// URL k of the stream: 5000 hosts, paths spread by a multiplicative hash.
void url_at(uint32_t k, std::string &out)
{
    const uint32_t j = k < kDistinct ? k : (k * 7919u) % kDistinct;
    out = "http://host";
    out += std::to_string(j % 5000);
    out += ".example/";
    out += std::to_string((j * 2654435761u) >> 8);
    out += "/page";
    out += std::to_string(j);
    out += ".html";
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string host_of(const std::string &url)
{
    const size_t start = url.find("://") + 3;
    return url.substr(start, url.find('/', start) - start);
}

using per_host_order = std::unordered_map<std::string, std::vector<std::string>>;

struct Run {
    double add_seconds = 0;
    double take_seconds = 0;
    double merge_seconds = 0;   // one flush of 10000 new URLs into the full disk file
    uint64_t taken = 0;
    uint64_t possibly_known = 0;   // adds the bit filter sent to the unknown list
};

// Ours: adds through the known-URL set, then takes every URL; order per host into order
// when given.
Run run_ours(const std::string &dir, per_host_order *order)
{
    Run run;
    nfrontier *frontier = init_nfrontier(dir.c_str(), kQueues, kRing);
    url_disk_cache *cache = init_url_disk_cache(dir.c_str(), kFilterBits);
    std::string url;
    auto start = std::chrono::steady_clock::now();
    for (uint32_t k = 0; k < kStream; k++) {
        url_at(k, url);
        run.possibly_known += cache->disk->nb_urls > 0 && maybe_contains_disk_url_set(cache->disk, url.c_str()) ? 1 : 0;
        add_url_url_disk_cache(cache, url.c_str(), frontier, nullptr);
    }
    resolve_unknown_url_list(cache->unknown, cache->disk, frontier, nullptr);
    run.add_seconds = seconds_since(start);

    flush_recent_url_list(cache->recent, cache->disk);
    for (uint32_t k = 0; k < URL_LIST_LIMIT - 1; k++) {
        url = "http://merge.example/" + std::to_string(k);
        add_url_url_disk_cache(cache, url.c_str(), frontier, nullptr);
    }
    start = std::chrono::steady_clock::now();
    flush_recent_url_list(cache->recent, cache->disk);
    run.merge_seconds = seconds_since(start);

    d_string *taken = init_d_string(128);
    uint32_t due = 0;
    start = std::chrono::steady_clock::now();
    while (next_url_nfrontier(taken, &due, frontier) == NFRONTIER_TAKEN) {
        run.taken++;
        if (order != nullptr) {
            const std::string u(taken->buff, taken->length);
            (*order)[host_of(u)].push_back(u);
        }
    }
    run.take_seconds = seconds_since(start);
    free_d_string(taken);
    free_url_disk_cache(cache);
    free_nfrontier(frontier);
    return run;
}

Run run_in_memory(per_host_order *order)
{
    Run run;
    std::unordered_set<std::string> seen;
    std::unordered_map<std::string, std::deque<std::string>> queues;
    std::vector<std::string> hosts;
    std::string url;
    auto start = std::chrono::steady_clock::now();
    for (uint32_t k = 0; k < kStream; k++) {
        url_at(k, url);
        if (!seen.insert(url).second)
            continue;
        auto [it, fresh] = queues.try_emplace(host_of(url));
        if (fresh)
            hosts.push_back(it->first);
        it->second.push_back(url);
    }
    for (uint32_t k = 0; k < URL_LIST_LIMIT - 1; k++) {
        url = "http://merge.example/" + std::to_string(k);
        if (seen.insert(url).second) {
            auto [it, fresh] = queues.try_emplace("merge.example");
            if (fresh)
                hosts.push_back(it->first);
            it->second.push_back(url);
        }
    }
    run.add_seconds = seconds_since(start);
    start = std::chrono::steady_clock::now();
    for (bool any = true; any;) {
        any = false;
        for (const std::string &h : hosts) {
            std::deque<std::string> &q = queues[h];
            if (q.empty())
                continue;
            any = true;
            run.taken++;
            if (order != nullptr)
                (*order)[h].push_back(q.front());
            q.pop_front();
        }
    }
    run.take_seconds = seconds_since(start);
    return run;
}

std::string fresh_directory(const std::string &parent, const char *name)
{
    const std::string dir = parent + "/" + name;
    mkdir(dir.c_str(), 0700);
    return dir;
}

// Peak resident size of body run alone in a child process, in MiB; -1 when it failed.
template <class Body> double child_peak_mib(Body body)
{
    fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        body();
        _exit(0);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status))
        return -1;
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_FrontierVersusInMemorySetAndDeques(benchmark::State &state)
{
    char pattern[] = "/tmp/qvbench.XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        state.SkipWithError("no temporary directory");
        return;
    }
    const std::string dir = pattern;
    // First, while this process is small: its pages count in a child's resident size.
    // Each run of ours starts from an empty directory of its own.
    const double ours_peak = child_peak_mib([&] { run_ours(fresh_directory(dir, "peak"), nullptr); });
    const double memory_peak = child_peak_mib([&] { run_in_memory(nullptr); });
    Run ours, memory;
    bool same_urls = true;
    double hosts_in_order = 0;
    for (auto _ : state) {
        per_host_order ours_order, memory_order;
        ours = run_ours(fresh_directory(dir, "timed"), &ours_order);
        memory = run_in_memory(&memory_order);
        same_urls = ours.taken == memory.taken && ours_order.size() == memory_order.size();
        for (auto &[host, urls] : memory_order) {
            std::vector<std::string> &mine = ours_order[host];
            if (mine == urls) {
                hosts_in_order++;
                continue;
            }
            // A URL the filter took for known waits for the next resolution: later, never lost.
            std::sort(mine.begin(), mine.end());
            std::sort(urls.begin(), urls.end());
            same_urls = same_urls && mine == urls;
        }
        hosts_in_order /= static_cast<double>(memory_order.size());
    }
    if (!same_urls)
        state.SkipWithError("the two sides handed out different URLs");
    std::system(("rm -rf '" + dir + "'").c_str());

    state.counters["urls"] = static_cast<double>(ours.taken);
    state.counters["hosts_in_same_order"] = hosts_in_order;
    // The filter's hashes keep little more than the last bytes of a URL: with URLs sharing
    // their ending, nearly every add is taken for possibly known and waits for a merge.
    state.counters["share_possibly_known"] = static_cast<double>(ours.possibly_known) / kStream;
    state.counters["ours_adds_per_s"] = kStream / ours.add_seconds;
    state.counters["memory_adds_per_s"] = kStream / memory.add_seconds;
    state.counters["adds_ratio_ours_to_memory"] = memory.add_seconds / ours.add_seconds;
    state.counters["ours_takes_per_s"] = static_cast<double>(ours.taken) / ours.take_seconds;
    state.counters["memory_takes_per_s"] = static_cast<double>(memory.taken) / memory.take_seconds;
    state.counters["merge_ms_at_1M"] = ours.merge_seconds * 1000;
    state.counters["ours_peak_rss_mib"] = ours_peak;
    state.counters["memory_peak_rss_mib"] = memory_peak;
}
BENCHMARK(BM_FrontierVersusInMemorySetAndDeques)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
