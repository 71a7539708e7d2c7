// Wall-clock time, sleeping and waiting for a signal.
#include "qvstd/os_time.h"

#include <csignal>
#include <ctime>
#include <sys/time.h>

#include <gtest/gtest.h>

namespace {

// Arms a timer whose SIGALRM interrupts the test's wait (no restart), and puts the previous
// disposition back at the end. It fires again every period: on a loaded machine the first
// signal may come before the wait has begun, and only a later one can end it.
class AlarmGuard {
  public:
    explicit AlarmGuard(long microseconds)
    {
        struct sigaction action {};
        action.sa_handler = [](int) {};
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;   // no SA_RESTART: the wait must see the signal
        sigaction(SIGALRM, &action, &previous_);
        itimerval timer{};
        timer.it_value.tv_sec = microseconds / 1000000;
        timer.it_value.tv_usec = microseconds % 1000000;
        timer.it_interval = timer.it_value;
        setitimer(ITIMER_REAL, &timer, nullptr);
    }
    ~AlarmGuard()
    {
        itimerval off{};
        setitimer(ITIMER_REAL, &off, nullptr);
        sigaction(SIGALRM, &previous_, nullptr);
    }
    AlarmGuard(const AlarmGuard &) = delete;
    AlarmGuard &operator=(const AlarmGuard &) = delete;

  private:
    struct sigaction previous_ {};
};

} // namespace

TEST(OsTime, CurrentTimeIsSecondsSinceTheEpoch)
{
    const time_t before = time(nullptr);
    const double now = qv_get_current_time();
    const time_t after = time(nullptr);
    EXPECT_GE(now, static_cast<double>(before));
    // time() reads the coarse clock, which may still show the last second for up to a tick
    // after the fine clock has passed into the next one.
    EXPECT_LT(now, static_cast<double>(after) + 2.0);
}

TEST(OsTime, ShortSleepsSucceed)
{
    EXPECT_EQ(qv_usleep(0), 0);
    EXPECT_EQ(qv_usleep(1000), 0);
}

TEST(OsTime, SignalEndsSleepEarlyWithMinusOne)
{
    AlarmGuard alarm(20000);
    // 60 s would stall the run if the signal were ignored or the sleep resumed.
    EXPECT_EQ(qv_usleep(60000000), -1);
}

TEST(OsTime, PauseReturnsOnSignal)
{
    AlarmGuard alarm(20000);
    EXPECT_EQ(qv_pause(), -1);
}
