// Zone objects and calendar times hold no process-wide state: threads that each load their
// own zones and pools and convert at the same time get the answers a single thread gets.
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qvstd/d_string.h"
#include "qvzp/qv_time.h"
#include "qvzp/qv_timezone.h"

namespace {

const char *const kZones[] = {"Europe/Paris", "America/New_York", "Australia/Sydney", "CET-1CEST,M3.5.0,M10.5.0/3",
                              "", nullptr, "XYZ3", "Asia/Kolkata"};

// Every conversion a thread makes, folded into one number.
int64_t work(const char *zone_name)
{
    int64_t sum = 0;
    qv_timezone *zone = init_qv_timezone(zone_name);
    qv_time_engine *engine = init_qv_time_engine();
    d_string *out = init_d_string(64);
    for (int64_t instant = -2000000000; instant < 4000000000; instant += 7777777) {
        struct tm tm {};
        localtime_qv_timezone(zone, &instant, &tm);
        tm.tm_isdst = -1;
        sum += mktime_qv_timezone(zone, &tm) + tm.tm_hour;
        qv_time *time = get_time_qv_time_engine(engine, instant, zone_name);
        add_elements_qv_time(time, 0, 1, 1, 1, 0, 0);
        sum += get_seconds_since_the_epoch_qv_time(time) + static_cast<int64_t>(strlen(strftime_qv_time(time, "%c", out)));
        release_time_qv_time_engine(engine, time);
    }
    free_d_string(out);
    free_qv_time_engine(engine);
    free_qv_timezone(zone);
    return sum;
}

TEST(QvTimeThreads, ThreadsConvertWithTheirOwnZonesAtOnce)
{
    std::vector<int64_t> alone;
    for (const char *zone : kZones)
        alone.push_back(work(zone));
    std::vector<int64_t> together(std::size(kZones));
    std::vector<std::thread> threads;
    for (size_t i = 0; i < std::size(kZones); i++)
        threads.emplace_back([&together, i] { together[i] = work(kZones[i]); });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(together, alone);
}

}  // namespace
