// Pages and megabytes per second crawling a generated loopback site (2,000 HTML pages of
// 4-40 KB, 5-20 links each, robots.txt allowing all; HTTP/1.0, one answer per connection)
// with wget --recursive (Debian wget: one connection, one page at a time) and httrack
// (Debian httrack: four connections, its rate limits lifted), all in the same run on
// the same site. Each side must fetch every page: the site counts the distinct pages it
// served to that side. MB are 10^6 bytes of page bodies. The ratio table gives the peer's
// time over ours, which is our pages per second over the peer's.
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
    // A descriptor that turns readable when the child ends bounds the wait.
    const int handle = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    if (handle >= 0) {
        pollfd ready{handle, POLLIN, 0};
        int n;
        do
            n = poll(&ready, 1, seconds * 1000);
        while (n < 0 && errno == EINTR);
        close(handle);
        if (n == 0)
            kill(child, SIGKILL);
    }
    int status = 0;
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

BENCHMARK(BM_wget)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_httrack_4)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv)
{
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
    printf("Site: %u pages, %.1f MB of page bodies, at %s\n", site().pages(), static_cast<double>(site().site_bytes()) / 1e6,
           site().root_url().c_str());
    return qv_bench::run_with_ratios(argc, argv, "Peer's time over ours (our pages per second over the peer's)",
                                     {});
}
