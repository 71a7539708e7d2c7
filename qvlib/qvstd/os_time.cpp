// Wall-clock time, sleeping and waiting for a signal.
#include "qvstd/os_time.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/time.h>
#include <unistd.h>

#include "qvstd/qv_fatal.h"

double qv_get_current_time()
{
    timeval now{};
    if (gettimeofday(&now, nullptr) != 0) {
        // No caller can carry on without a clock: every time-out would be wrong.
        qv_fatal_how(QV_FATAL_ABORT, "gettimeofday(): %s\n", strerror(errno));
    }
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_usec) / 1e6;
}

int qv_usleep(uint32_t microseconds)
{
    timespec wait{};
    wait.tv_sec = static_cast<time_t>(microseconds / 1000000U);
    wait.tv_nsec = static_cast<long>(microseconds % 1000000U) * 1000L;
    return nanosleep(&wait, nullptr) == 0 ? 0 : -1;
}
