// bounded_read: the poll and read loop over a child's output.
#include "qvstd/bounded_read.h"

#include <cerrno>
#include <climits>

#include <poll.h>
#include <time.h>
#include <unistd.h>

// Waits with poll for input or a stop signal, then passes on one chunk per turn. The deadline is
// checked first on each turn and a stop wins over waiting data, so a steady writer cannot hold the
// loop past either.
int64_t monotonic_ms()
{
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

bounded_read_end bounded_read(int fd, int stop_fd, uint64_t max_bytes, int64_t deadline,
                              const std::function<bool(const char *, size_t)> &sink)
{
    char chunk[65536];
    uint64_t total = 0;
    for (;;) {
        // Worked out afresh each turn, so interrupted calls and earlier chunks do not extend the
        // deadline.
        const int64_t left = deadline == INT64_MAX ? INT_MAX : deadline - monotonic_ms();
        if (left <= 0)
            return bounded_read_end::late;
        pollfd watched[2] = {{fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
        const int ready = poll(watched, stop_fd >= 0 ? 2 : 1, static_cast<int>(left < INT_MAX ? left : INT_MAX));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return bounded_read_end::failed;
        if (ready == 0)
            return bounded_read_end::late;
        if (stop_fd >= 0 && watched[1].revents != 0)
            return bounded_read_end::stopped;
        // A closed pipe also wakes poll, and read then gives what is left and finally 0.
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return bounded_read_end::failed;
        if (n == 0)
            return bounded_read_end::whole;
        total += static_cast<uint64_t>(n);
        // Exactly max_bytes is still allowed.
        if (total > max_bytes)
            return bounded_read_end::too_long;
        if (!sink(chunk, static_cast<size_t>(n)))
            return bounded_read_end::failed;
    }
}
