// Wall-clock time as a floating-point number of seconds, sleeping, and waiting for a signal.
#pragma once

#include <cstdint>

// Seconds since the epoch, microseconds as the fraction. Aborts the process when the clock
// cannot be read.
double qv_get_current_time();
// Sleeps that many microseconds: 0, or -1 when a signal ended the sleep early (not resumed).
int qv_usleep(uint32_t microseconds);
// Waits until a signal arrives; the platform's pause result (-1).
int qv_pause();
