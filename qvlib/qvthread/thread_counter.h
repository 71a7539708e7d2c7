// thread_counter: counts the worker threads a controlling thread has started. Workers
// register while the counter is open; the controller closes it, workers count themselves
// down, and the controller polls until the count reaches zero.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvthread/qvlock.h"

struct thread_counter {
    uint32_t count;     // threads registered and not yet counted down
    qvlock *lock;       // guards every field; owned
    uint32_t closed;    // 1 once the controlling thread has closed the counter
    uint32_t timeout;   // polls, 1 ms apart, of lock_wait_until_timeout_thread_counter
};

// The process-wide stream that start_log_thread_counter opens.
extern FILE *thread_counter_file;

// Life cycle.
thread_counter *init_thread_counter(uint32_t timeout);  // open, count 0; null (reported) when it could not be made
void rm_thread_counter(thread_counter *c);              // frees the lock and the record

// Counting.
int add_thread_counter(thread_counter *c);       // open: count + 1 and 1; closed: 0 and no change
int decrease_thread_counter(thread_counter *c);  // closed: count - 1 (never below 0) and 1; open: 0 and no change
void lock_thread_counter(thread_counter *c);     // closes the counter
void unlock_thread_counter(thread_counter *c);   // opens it again
void lock_wait_thread_counter(thread_counter *c);  // closes, then polls every 10 ms until the count is 0
// Closes, then polls up to timeout times, 1 ms apart: 1 as soon as the count is 0, 0 when
// the polls run out (at once for a timeout of 0).
int lock_wait_until_timeout_thread_counter(thread_counter *c);

// Logging.
// Creates or truncates path as thread_counter_file ("wb") and returns it; when it cannot,
// prints "Unable to open %s in start_log_thread_counter\n" and ends the process with status 1.
FILE *start_log_thread_counter(const char *path);
void log_thcounter();                            // does nothing
