// File cookies from several threads at once: each thread writes and reads its own stream,
// all through the one process-wide registry, and every shared object still comes back once.
#include "qvstd/file_cookies.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>
#include <vector>

#include "qvstd/binio.h"

namespace {

// Writes `owners` records that all share one object, reads them back, and counts the
// records that came back holding the one object the first record made.
int round_trip(int owners)
{
    FILE *file = tmpfile();
    if (file == nullptr)
        return -1;
    int32_t shared_value = 7;
    for (int i = 0; i < owners; i++) {
        int32_t cookie;
        if (already_cooked_write_file_cookies(file, &shared_value, &cookie)) {
            write_cookie_file_cookies(file, cookie);
        } else {
            cookie = get_new_write_cookie_file_cookies(file, &shared_value);
            write_cookie_first_time_file_cookies(file, cookie);
            qv_write_int32_t(file, shared_value);
        }
    }
    release_file_file_cookies(file);
    rewind(file);
    int32_t made = 0;
    int same = 0;
    for (int i = 0; i < owners; i++) {
        int32_t first = 0;
        const int32_t cookie = read_cookie(file, &first);
        if (first != 0) {
            made = qv_read_int32_t(file);
            add_object_file_cookies(cookie, &made, file);
        }
        same += get_object_from_file_cookies(cookie, file) == &made;
    }
    p_fclose(file);
    return same;
}

}  // namespace

TEST(FileCookiesThreads, StreamsOfSeveralThreadsShareTheRegistry)
{
    constexpr int kThreads = 4;
    constexpr int kOwners = 50;
    std::vector<int> same(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&same, t] {
            for (int round = 0; round < 20 && same[t] >= 0; round++)
                same[t] = round_trip(kOwners);
        });
    for (std::thread &t : threads)
        t.join();
    for (int t = 0; t < kThreads; t++)
        EXPECT_EQ(same[t], kOwners) << "thread " << t;
    EXPECT_EQ(gf_cookies, nullptr);
}
