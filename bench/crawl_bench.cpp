// A whole crawl over loopback: a small static HTTP/1.0 site of N generated pages, each
// linking to the next ones, is crawled by our spiders, by wget --recursive and by httrack
// (Debian packages; a tool that is not installed is reported and left out; httrack's run
// is capped at 120 s by its own -E option). Each run must
// fetch every page once; pages/s and MB/s are printed with the ratios to ours.
// Usage: crawl_bench [pages (2000)] [page bytes (4096)] [spiders (4)]
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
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
#include "qvskt/skt.h"

extern char **environ;

namespace {

namespace fs = std::filesystem;

// The site: "/" and "/p<i>.html" for i < pages; page i links to pages 2i+1 and 2i+2 and
// to "/" (already known), so every page is reached once through a binary tree.
class StaticSite {
  public:
    StaticSite(int pages, int page_bytes, int workers) : pages_(pages)
    {
        for (int i = -1; i < pages; i++)
            bodies_.push_back(page_body(i, page_bytes));
        listener_ = skt_listen("127.0.0.1", 0);
        port_ = skt_local_port(listener_);
        for (int w = 0; w < workers; w++)
            threads_.emplace_back([this] { serve(); });
    }
    ~StaticSite()
    {
        stop_ = true;
        for (std::thread &t : threads_)
            t.join();
        skt_close(listener_);
    }
    bool ok() const { return listener_ >= 0 && port_ > 0; }
    std::string root() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    void reset_counts()
    {
        pages_served_ = 0;
        bytes_served_ = 0;
    }
    uint64_t pages_served() const { return pages_served_; }
    uint64_t bytes_served() const { return bytes_served_; }

  private:
    std::string page_body(int i, int bytes)
    {
        std::string body = "<html><head><title>page " + std::to_string(i) + "</title></head><body>\n";
        const int first = i < 0 ? 0 : 2 * i + 1;
        for (int child = first; child <= first + 1 && child < pages_; child++)
            body += "<a href=\"/p" + std::to_string(child) + ".html\">page " + std::to_string(child) + "</a>\n";
        body += "<a href=\"/\">home</a>\n<p>";
        // Words that differ per page, so no two pages share their text.
        while (static_cast<int>(body.size()) < bytes)
            body += "word" + std::to_string(i) + "x" + std::to_string(body.size()) + " ";
        return body + "</p></body></html>\n";
    }

    std::string reply_for(const std::string &target)
    {
        int index = -2;
        if (target == "/" || target == "/index.html")
            index = -1;
        else if (target.rfind("/p", 0) == 0 && target.size() > 7 && target.compare(target.size() - 5, 5, ".html") == 0)
            index = atoi(target.c_str() + 2);
        if (index < -1 || index >= pages_)
            return "HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: 0\r\n\r\n";
        const std::string &body = bodies_[static_cast<size_t>(index + 1)];
        pages_served_++;
        bytes_served_ += body.size();
        return "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\n\r\n" + body;
    }

    void serve()
    {
        while (!stop_) {
            const int s = skt_accept_with_timeout(listener_, 100000);
            if (s < 0)
                continue;
            std::string request;
            char chunk[2048];
            while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
                pollfd p = {s, POLLIN, 0};
                if (poll(&p, 1, 5000) <= 0)
                    break;
                const ssize_t n = recv(s, chunk, sizeof chunk, 0);
                if (n <= 0)
                    break;
                request.append(chunk, static_cast<size_t>(n));
            }
            const size_t a = request.find(' ');
            const size_t b = a == std::string::npos ? a : request.find(' ', a + 1);
            if (b != std::string::npos) {
                const std::string reply = reply_for(request.substr(a + 1, b - a - 1));
                size_t sent = 0;
                while (sent < reply.size()) {
                    const ssize_t w = send(s, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
                    if (w <= 0)
                        break;
                    sent += static_cast<size_t>(w);
                }
            }
            shutdown(s, SHUT_WR);
            skt_close(s);
        }
    }

    int pages_;
    std::vector<std::string> bodies_;
    int listener_ = -1;
    int port_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> pages_served_{0};
    std::atomic<uint64_t> bytes_served_{0};
    std::vector<std::thread> threads_;
};

struct run_result {
    bool ran = false;
    double seconds = 0;
    uint64_t pages = 0;
    uint64_t bytes = 0;
};

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

run_result crawl_ours(StaticSite &site, const fs::path &work, uint32_t spiders)
{
    run_result r;
    crawler *c = init_crawler();
    nfrontier *f = init_nfrontier(work.c_str(), 64, 256);
    if (c == nullptr || f == nullptr)
        return r;
    f->interval = 0;   // one host: no politeness wait, as wget and httrack do not wait either
    c->frontier = nfrontier_to_frontier_handle(work.c_str(), f, init_url_disk_cache(work.c_str(), 1 << 20));
    c->log = init_null_crawler_log();
    c->store = init_null_url_hold();
    c->idle_sleep_ms = 1;
    c->frontier_sleep_mode = 1;
    set_retries_request_settings(c->settings, 0);
    set_wait_request_settings(c->settings, 0);
    set_user_agent_robots_manager(c->robots, "qvbot");
    add_frontier_handle(c->frontier, site.root().c_str(), nullptr);
    site.reset_counts();
    const auto start = std::chrono::steady_clock::now();
    r.ran = run_spiders_crawler(c, spiders) == spiders;
    r.seconds = seconds_since(start);
    r.pages = site.pages_served();
    r.bytes = site.bytes_served();
    free_crawler(c);   // with everything installed in it
    return r;
}

bool installed(const char *tool)
{
    for (const char *dir : {"/usr/bin/", "/bin/", "/usr/local/bin/"})
        if (access((std::string(dir) + tool).c_str(), X_OK) == 0)
            return true;
    return false;
}

// Runs the program with its arguments (no shell), output to /dev/null; its exit status.
int run_program(const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

run_result crawl_tool(StaticSite &site, const char *tool, const std::vector<std::string> &args)
{
    run_result r;
    if (!installed(tool)) {
        printf("%-8s not installed (Debian package %s): left out\n", tool, tool);
        return r;
    }
    site.reset_counts();
    const auto start = std::chrono::steady_clock::now();
    const int status = run_program(args);
    r.seconds = seconds_since(start);
    r.pages = site.pages_served();
    r.bytes = site.bytes_served();
    r.ran = status >= 0;
    if (status != 0)
        printf("%-8s exited with status %d\n", tool, status);
    return r;
}

void print_result(const char *name, const run_result &r, const run_result &ours, uint64_t want)
{
    if (!r.ran)
        return;
    const double pages_s = r.seconds > 0 ? r.pages / r.seconds : 0;
    const double mb_s = r.seconds > 0 ? r.bytes / r.seconds / 1e6 : 0;
    const double our_pages_s = ours.seconds > 0 ? ours.pages / ours.seconds : 0;
    printf("%-8s %6llu pages %s in %7.3f s: %9.1f pages/s %8.2f MB/s", name, static_cast<unsigned long long>(r.pages),
           r.pages == want ? "(all)   " : "(MISSED)", r.seconds, pages_s, mb_s);
    if (&r != &ours && pages_s > 0)
        printf("  ours/this %.2f", our_pages_s / pages_s);
    printf("\n");
}

}  // namespace

int main(int argc, char **argv)
{
    const int pages = argc > 1 ? atoi(argv[1]) : 2000;
    const int page_bytes = argc > 2 ? atoi(argv[2]) : 4096;
    const uint32_t spiders = argc > 3 ? static_cast<uint32_t>(atoi(argv[3])) : 4;
    if (pages < 1 || page_bytes < 1 || spiders < 1) {
        fprintf(stderr, "usage: crawl_bench [pages] [page bytes] [spiders]\n");
        return 2;
    }
    setvbuf(stdout, nullptr, _IOLBF, 0);
    register_qvfs_kinds();
    char pattern[] = "/tmp/crawl_bench.XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        fprintf(stderr, "crawl_bench: no temporary directory\n");
        return 1;
    }
    const fs::path work = pattern;
    StaticSite site(pages, page_bytes, 8);
    if (!site.ok()) {
        fprintf(stderr, "crawl_bench: cannot listen on 127.0.0.1\n");
        return 1;
    }
    const uint64_t want = static_cast<uint64_t>(pages) + 1;   // "/" and every page
    printf("site: %d pages of about %d bytes on %s\n", pages, page_bytes, site.root().c_str());

    fs::create_directories(work / "ours");
    const run_result ours = crawl_ours(site, work / "ours", spiders);
    if (!ours.ran)
        printf("ours     the spiders could not be started\n");
    print_result("ours", ours, ours, want);
    fs::create_directories(work / "wget");
    const run_result wget = crawl_tool(site, "wget",
                                       {"wget", "--recursive", "--level=inf", "-q", "--no-host-directories",
                                        "--directory-prefix=" + (work / "wget").string(), site.root()});
    print_result("wget", wget, ours, want);
    fs::create_directories(work / "httrack");
    const run_result httrack = crawl_tool(site, "httrack",
                                          {"httrack", site.root(), "-O", (work / "httrack").string(), "-q", "-Q",
                                           "-r9999", "-s0", "-c8", "-%c1000", "-A1000000000", "-%!", "-%h", "-%N0", "-%P0", "-I0", "-E120"});
    print_result("httrack", httrack, ours, want);
    std::error_code ignored;
    fs::remove_all(work, ignored);
    return 0;
}
