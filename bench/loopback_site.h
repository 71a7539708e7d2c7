// A generated static web site served over HTTP/1.0 on 127.0.0.1 (an ephemeral port) for the
// crawl benchmarks: n HTML pages of 4-40 KB, each linking 5-20 others by relative,
// root-relative and absolute links, every page reachable from "/", and a robots.txt that
// allows all. Each connection gets one answer with Content-Length and is then closed. The
// site counts the distinct pages and the bytes it served since the last reset, so every
// crawler shows it fetched the whole site. Waits are bounded; the threads are joined when
// the site is destroyed.
#pragma once

#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "qvskt/skt.h"

namespace qv_bench {

class loopback_site {
  public:
    static constexpr uint32_t kHeadLimit = 16384;          // a longer request head is dropped
    static constexpr uint32_t kAcceptSlice = 20000;        // microseconds between stop checks
    static constexpr uint32_t kPeerBudget = 5000000;       // microseconds a connection may take
    static constexpr uint32_t kDirectories = 20;

    loopback_site(uint32_t pages, uint32_t threads, uint32_t seed = 85) : hits_(pages)
    {
        skt_init();
        listener_ = skt_listen("127.0.0.1", 0);
        if (listener_ < 0)
            return;
        skt_set_backlog(listener_, 1024);
        skt_set_nonblocking(listener_, 1);
        port_ = skt_local_port(listener_);
        generate(pages, seed);
        for (uint32_t i = 0; i < threads; i++)
            workers_.emplace_back([this] { serve(); });
    }
    ~loopback_site()
    {
        stopping_ = true;
        for (std::thread &t : workers_)
            t.join();
        if (listener_ >= 0)
            skt_close(listener_);
    }
    loopback_site(const loopback_site &) = delete;
    loopback_site &operator=(const loopback_site &) = delete;

    bool ok() const { return listener_ >= 0 && port_ > 0; }
    int port() const { return port_; }
    std::string root_url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    uint32_t pages() const { return static_cast<uint32_t>(paths_.size()); }
    uint64_t site_bytes() const { return site_bytes_; }   // the bodies of all pages

    // Counts since the last reset.
    void reset()
    {
        for (std::atomic<uint32_t> &h : hits_)
            h.store(0, std::memory_order_relaxed);
        bytes_served_ = 0;
        requests_ = 0;
        unknown_ = 0;
    }
    uint32_t distinct_pages_served() const
    {
        uint32_t n = 0;
        for (const std::atomic<uint32_t> &h : hits_)
            n += h.load(std::memory_order_relaxed) != 0 ? 1 : 0;
        return n;
    }
    uint32_t repeated_fetches() const   // page fetches beyond the first of each page
    {
        uint32_t n = 0;
        for (const std::atomic<uint32_t> &h : hits_) {
            const uint32_t k = h.load(std::memory_order_relaxed);
            n += k > 1 ? k - 1 : 0;
        }
        return n;
    }
    uint64_t bytes_served() const { return bytes_served_; }   // page bodies only
    uint64_t requests() const { return requests_; }
    uint64_t unknown_requests() const { return unknown_; }    // answered 404

  private:
    static std::string page_path(uint32_t i)
    {
        return i == 0 ? "/" : "/d" + std::to_string(i % kDirectories) + "/p" + std::to_string(i) + ".html";
    }
    // A link from page `from` to page `to` in one of four forms, chosen by `form`.
    std::string link_text(uint32_t from, uint32_t to, uint32_t form) const
    {
        const std::string target = page_path(to);
        switch (form % 4) {
        case 0:
            return "http://127.0.0.1:" + std::to_string(port_) + target;
        case 1:
            return target;
        default:
            if (to == 0)
                return from == 0 ? "./" : "../";
            if (from == 0)
                return target.substr(1);
            if (from % kDirectories == to % kDirectories)
                return target.substr(target.rfind('/') + 1);
            return ".." + target;
        }
    }
    static std::string reply_of(std::string_view type, const std::string &body)
    {
        std::string reply = "HTTP/1.0 200 OK\r\nServer: qv-bench-site\r\nContent-Type: ";
        reply.append(type);
        reply += "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
        reply += body;
        return reply;
    }
    void generate(uint32_t n, uint32_t seed)
    {
        static const char *const kWords[] = {"crawl", "index", "search", "page", "link", "text", "query",
                                             "server", "store", "frontier", "spider", "robots", "engine",
                                             "token", "word", "document", "site", "fetch", "host", "answer"};
        std::mt19937 random(seed);
        const std::string_view filler_words = " lorem ipsum dolor sit amet consectetur adipiscing elit";
        for (uint32_t i = 0; i < n; i++) {
            const size_t size = 4096 + random() % (36 * 1024 + 1);
            const uint32_t nb_links = 5 + random() % 16;
            std::string body = "<!DOCTYPE html>\n<html><head><title>Page " + std::to_string(i) +
                               "</title></head>\n<body>\n<h1>Page " + std::to_string(i) + "</h1>\n<p>";
            for (int w = 0; w < 40; w++) {
                body += kWords[random() % 20];
                body += ' ';
            }
            body += "</p>\n<ul>\n";
            for (uint32_t k = 0; k < nb_links; k++) {
                // The first link keeps every page reachable along the numbers.
                const uint32_t to = k == 0 ? (i + 1) % n : static_cast<uint32_t>(random() % n);
                body += "<li><a href=\"" + link_text(i, to, random()) + "\">Page " + std::to_string(to) +
                        "</a></li>\n";
            }
            body += "</ul>\n<p>";
            const std::string_view end = "</p>\n</body></html>\n";
            while (body.size() + end.size() < size) {
                body += kWords[random() % 20];
                body.append(filler_words.substr(0, 1 + random() % filler_words.size()));
                body += ' ';
            }
            body += end;
            site_bytes_ += body.size();
            bodies_.push_back(body.size());
            replies_.push_back(reply_of("text/html", body));
            index_[page_path(i)] = i;
            paths_.push_back(page_path(i));
        }
        robots_reply_ = reply_of("text/plain", "User-agent: *\nDisallow:\n");
        missing_reply_ = "HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: 0\r\n\r\n";
    }

    void serve()
    {
        while (!stopping_.load(std::memory_order_relaxed)) {
            uint32_t slice = kAcceptSlice;
            if (skt_wait(listener_, POLLIN, &slice) != 1)
                continue;
            int error = 0;
            // Every worker wakes; those that lose the client get -1 at once.
            const int client = skt_accept_waiting_client(listener_, nullptr, nullptr, &error);
            if (client < 0)
                continue;
            answer(client);
            skt_close(client);
        }
    }
    // One request, one answer, then the close.
    void answer(int client)
    {
        uint32_t budget = kPeerBudget;
        char head[kHeadLimit];
        size_t got = 0;
        std::string_view text;
        for (;;) {
            if (got == sizeof head || skt_wait(client, POLLIN, &budget) != 1)
                return;
            const ssize_t n = recv(client, head + got, sizeof head - got, MSG_DONTWAIT);
            if (n == 0)
                return;
            if (n < 0) {
                if (errno == EAGAIN || errno == EINTR)
                    continue;
                return;
            }
            got += static_cast<size_t>(n);
            text = std::string_view(head, got);
            if (text.find("\r\n\r\n") != std::string_view::npos || text.find("\n\n") != std::string_view::npos)
                break;
        }
        requests_++;
        const size_t a = text.find(' ');
        const size_t b = a == std::string_view::npos ? a : text.find_first_of(" \r\n", a + 1);
        const std::string target(b == std::string_view::npos ? std::string_view() : text.substr(a + 1, b - a - 1));
        const std::string *reply = &missing_reply_;
        if (target == "/robots.txt") {
            reply = &robots_reply_;
        } else if (auto at = index_.find(target); at != index_.end()) {
            reply = &replies_[at->second];
            hits_[at->second].fetch_add(1, std::memory_order_relaxed);
            bytes_served_ += bodies_[at->second];
        } else {
            unknown_++;
        }
        if (!send_all(client, *reply, &budget))
            return;
        // The end of the answer, then whatever the client sent beyond its head, so the close
        // sends no reset; no wait for the client's own close, which a client keeping its
        // connections may put off.
        skt_shutdown(client, SHUT_WR);
        char drain[4096];
        for (size_t drained = 0; drained < kHeadLimit;) {
            const ssize_t n = recv(client, drain, sizeof drain, MSG_DONTWAIT);
            if (n <= 0)
                break;
            drained += static_cast<size_t>(n);
        }
    }
    static bool send_all(int client, const std::string &bytes, uint32_t *budget)
    {
        size_t sent = 0;
        while (sent < bytes.size()) {
            if (skt_wait(client, POLLOUT, budget) != 1)
                return false;
            const ssize_t n = send(client, bytes.data() + sent, bytes.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EAGAIN || errno == EINTR)
                    continue;
                return false;
            }
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    std::vector<std::atomic<uint32_t>> hits_;   // fetches per page since the reset
    std::vector<std::string> paths_;
    std::vector<size_t> bodies_;                // body size per page
    std::vector<std::string> replies_;          // whole answer per page
    std::unordered_map<std::string, uint32_t> index_;   // path -> page (read-only once serving)
    std::string robots_reply_, missing_reply_;
    uint64_t site_bytes_ = 0;
    std::atomic<uint64_t> bytes_served_{0}, requests_{0}, unknown_{0};
    int listener_ = -1;
    int port_ = -1;
    std::atomic<bool> stopping_{false};
    std::vector<std::thread> workers_;
};

}  // namespace qv_bench
