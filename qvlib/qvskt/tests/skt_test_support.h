// Helpers of the socket tests: a connected pair of stream sockets, one end under test and
// the other played by the test (it writes bytes, stalls by writing nothing, or closes), and
// a loopback TCP pair made without a second thread (the kernel completes the connection
// from the listen queue), and a child process with a deadline for what the test process
// must not do to itself, such as running out of descriptors.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "qvskt/skt.h"

namespace skt_test {

// A time-out that only a stalled peer reaches: a few milliseconds, in microseconds.
constexpr uint32_t kStall = 3000;

class SocketPair {
  public:
    SocketPair()
    {
        int ends[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        mine_ = ends[0];
        peer_ = ends[1];
    }
    ~SocketPair()
    {
        if (mine_ >= 0)
            close(mine_);
        close_peer();
    }
    SocketPair(const SocketPair &) = delete;
    SocketPair &operator=(const SocketPair &) = delete;

    int mine() const { return mine_; }
    int peer() const { return peer_; }
    // The peer sends the bytes (they must fit the socket buffer).
    void feed(const std::string &bytes)
    {
        ASSERT_EQ(write(peer_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void close_peer()
    {
        if (peer_ >= 0)
            close(peer_);
        peer_ = -1;
    }
    // The peer sends the bytes and closes: the reader sees them, then the end.
    void feed_and_close(const std::string &bytes)
    {
        feed(bytes);
        close_peer();
    }
    // Everything the peer has received so far, without waiting for more.
    std::string received_by_peer()
    {
        std::string bytes;
        char chunk[4096];
        ssize_t n;
        while ((n = recv(peer_, chunk, sizeof chunk, MSG_DONTWAIT)) > 0)
            bytes.append(chunk, static_cast<size_t>(n));
        return bytes;
    }

  private:
    int mine_ = -1;
    int peer_ = -1;
};

// A listening loopback socket and one client connected to it, accepted: all three closed at the end.
class LoopbackPair {
  public:
    LoopbackPair()
    {
        listener_ = skt_open(nullptr, 0);
        EXPECT_GE(listener_, 0);
        client_ = skt_open_with_timeout("127.0.0.1", skt_local_port(listener_), 1000000);
        EXPECT_GE(client_, 0);
        server_ = skt_accept_with_timeout(listener_, 1000000);
        EXPECT_GE(server_, 0);
    }
    ~LoopbackPair()
    {
        for (int s : {client_, server_, listener_})
            if (s >= 0)
                close(s);
    }
    LoopbackPair(const LoopbackPair &) = delete;
    LoopbackPair &operator=(const LoopbackPair &) = delete;

    int listener() const { return listener_; }
    int client() const { return client_; }
    int server() const { return server_; }

  private:
    int listener_ = -1;
    int client_ = -1;
    int server_ = -1;
};

// Runs body() in a child process: its result (0..125) is the child's exit status and the
// answer. -1 when the child could not be made, ended otherwise, or still ran after
// deadline_ms (then it is killed): a loop that spins instead of resting shows as that.
inline int run_in_child(const std::function<int()> &body, int deadline_ms)
{
    int ends[2];
    if (pipe(ends) != 0)
        return -1;
    const pid_t child = fork();
    if (child < 0) {
        close(ends[0]);
        close(ends[1]);
        return -1;
    }
    if (child == 0) {
        close(ends[0]);
        _exit(body());   // the write end closes with the child
    }
    close(ends[1]);
    pollfd watched{ends[0], POLLIN, 0};
    int ready;
    do
        ready = poll(&watched, 1, deadline_ms);
    while (ready < 0 && errno == EINTR);
    close(ends[0]);
    if (ready != 1)
        kill(child, SIGKILL);
    int status = 0;
    if (waitpid(child, &status, 0) != child || ready != 1 || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// In a child of its own only: lowers the soft limit on descriptors to the lowest free one,
// so the next descriptor any call asks for fails with EMFILE; with spare 1, the one after
// (one more descriptor can be had). The limit before, to restore with setrlimit.
inline rlimit exhaust_descriptors(int spare = 0)
{
    rlimit saved{};
    getrlimit(RLIMIT_NOFILE, &saved);
    const int lowest_free = open("/dev/null", O_RDONLY);   // every descriptor below it is taken
    if (lowest_free >= 0) {
        close(lowest_free);
        rlimit lowered = saved;
        lowered.rlim_cur = static_cast<rlim_t>(lowest_free + spare);
        setrlimit(RLIMIT_NOFILE, &lowered);
    }
    return saved;
}

inline std::string bytes_of(std::initializer_list<unsigned char> list)
{
    return std::string(list.begin(), list.end());
}

}  // namespace skt_test
