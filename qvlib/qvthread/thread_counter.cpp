// The counter of running threads. The controlling thread polls rather than waits on a
// condition, so workers only ever take the counter's plain lock.
#include "qvthread/thread_counter.h"

#include <cstdlib>

#include "qvmemd/mem.h"
#include "qvstd/qv_fatal.h"
#include "qvthread/qvthread.h"

// Counts running threads behind one lock, with a closed flag that decides which way the count may
// move: up while open, down while closed. The controlling thread closes the counter first and then
// polls, so the number it waits on can no longer grow. Apart from that, the code keeps one
// process-wide log stream, set when the log is started.
FILE *thread_counter_file = nullptr;

namespace {

// Holds the counter's lock for a scope, so the early returns below release it too. A copy would
// unlock twice, hence the deleted copies.
class CounterGuard {
public:
    explicit CounterGuard(thread_counter *c) : lock_(c->lock) { lock_qvlock(lock_); }
    ~CounterGuard() { unlock_qvlock(lock_); }
    CounterGuard(const CounterGuard &) = delete;
    CounterGuard &operator=(const CounterGuard &) = delete;

private:
    qvlock *lock_;
};

uint32_t get_count(thread_counter *c)
{
    CounterGuard guard(c);
    return c->count;
}

}  // namespace

// The zeroed record already means count 0 and open, so only the lock and the timeout are set.
thread_counter *init_thread_counter(uint32_t timeout)
{
    thread_counter *c = static_cast<thread_counter *>(qv_alloc0(sizeof(thread_counter)));
    if (c == nullptr)
        return nullptr;   // memory error already reported
    c->lock = init_qvlock();
    if (c->lock == nullptr) {
        qv_free(c);
        return nullptr;
    }
    c->timeout = timeout;
    return c;
}

// No thread may still use the counter here: join the workers first, as a count of 0 does not prove
// that they have left the lock.
void rm_thread_counter(thread_counter *c)
{
    rm_qvlock(c->lock);
    qv_free(c);
}

// The flag is tested and the count raised under one hold of the lock, so no add can slip in after
// lock_thread_counter has returned.
int add_thread_counter(thread_counter *c)
{
    CounterGuard guard(c);
    if (c->closed != 0)
        return 0;
    c->count++;
    return 1;
}

int decrease_thread_counter(thread_counter *c)
{
    CounterGuard guard(c);
    if (c->closed == 0)
        return 0;
    if (c->count > 0)
        c->count--;
    return 1;
}

void lock_thread_counter(thread_counter *c)
{
    CounterGuard guard(c);
    c->closed = 1;
}

void unlock_thread_counter(thread_counter *c)
{
    CounterGuard guard(c);
    c->closed = 0;
}

void lock_wait_thread_counter(thread_counter *c)
{
    lock_thread_counter(c);
    while (get_count(c) != 0)
        sleep_qvthread(10);
}

// On 0 the counter stays closed, and threads may still be registered.
int lock_wait_until_timeout_thread_counter(thread_counter *c)
{
    lock_thread_counter(c);
    for (uint32_t poll = 0; poll < c->timeout; poll++) {
        if (get_count(c) == 0)
            return 1;
        sleep_qvthread(1);
    }
    return 0;
}

FILE *start_log_thread_counter(const char *path)
{
    thread_counter_file = fopen(path, "wb");
    if (thread_counter_file == nullptr) {
        qv_fatal("Unable to open %s in start_log_thread_counter\n", path);
    }
    return thread_counter_file;
}

void log_thcounter() {}
