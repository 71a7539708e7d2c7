// The writer-preferring reader/writer lock: three counts under one qvnlock, every wait on
// its condition, every release waking all waiters to test again.
#include "qvthread/qvrwlock.h"

#include <algorithm>
#include <chrono>

#include "qvmemd/mem.h"

namespace {

// Holds the lock's qvnlock for one operation.
class NlockGuard {
public:
    explicit NlockGuard(qvnlock *n) : n_(n) { lock_qvnlock(n_); }
    ~NlockGuard() { unlock_qvnlock(n_); }
    NlockGuard(const NlockGuard &) = delete;
    NlockGuard &operator=(const NlockGuard &) = delete;

private:
    qvnlock *n_;
};

bool write_busy(const qvrwlock *rw)
{
    return rw->writers > 0 || rw->readers > 0;
}

void take_write_hold(qvrwlock *rw)
{
    rw->writers = 1;
    rw->write_holds++;
}

// A thread counted in waiting_writers for the length of one wait. Unless it takes the hold
// it takes itself out again, also when its wait is cancelled (the unwinding runs this),
// and wakes the others: it may have been the last thing holding readers back.
class WaitingWriter {
public:
    explicit WaitingWriter(qvrwlock *rw) : rw_(rw) { rw_->waiting_writers++; }
    ~WaitingWriter()
    {
        if (rw_ == nullptr)
            return;
        rw_->waiting_writers--;
        notify_all_qvnlock(rw_->nlock);
    }
    WaitingWriter(const WaitingWriter &) = delete;
    WaitingWriter &operator=(const WaitingWriter &) = delete;

    // Stops waiting with the write hold taken.
    void take_hold()
    {
        rw_->waiting_writers--;
        take_write_hold(rw_);
        rw_ = nullptr;
    }

private:
    qvrwlock *rw_;
};

using steady = std::chrono::steady_clock;

// One wait of a bounded form with what is left of its time; false once the time is up.
// A time-out of 0 never waits. A cancellation point, uninstrumented like
// wait_with_timeout_qvnlock.
__attribute__((no_sanitize("address"))) bool wait_until(qvrwlock *rw, steady::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - steady::now()).count();
    if (left <= 0)
        return false;
    wait_with_timeout_qvnlock(rw->nlock, static_cast<uint32_t>(std::min<int64_t>(left, UINT32_MAX)));
    return true;   // the caller tests again; the next call notices the end of the time
}

steady::time_point deadline_of(uint32_t ms)
{
    return steady::now() + std::chrono::milliseconds(ms);
}

// The single writer gives up when another writer holds, waits or has held since it began.
bool rival_writer(const qvrwlock *rw, uint32_t write_holds_at_start)
{
    return rw->writers > 0 || rw->waiting_writers > 1 || rw->write_holds != write_holds_at_start;
}

}  // namespace

qvrwlock *init_qvrwlock()
{
    qvrwlock *rw = static_cast<qvrwlock *>(qv_alloc0(sizeof(qvrwlock)));
    if (rw == nullptr)
        return nullptr;   // memory error already reported
    rw->nlock = init_qvnlock();
    if (rw->nlock == nullptr) {
        qv_free(rw);
        return nullptr;
    }
    return rw;
}

void free_qvrwlock(qvrwlock *rw)
{
    free_qvnlock(rw->nlock);
    qv_free(rw);
}

qvrwlock_counts get_counts_qvrwlock(qvrwlock *rw)
{
    NlockGuard guard(rw->nlock);
    return {rw->readers, rw->writers, rw->waiting_writers};
}

void lock_reader_qvrwlock(qvrwlock *rw)
{
    NlockGuard guard(rw->nlock);
    while (rw->writers > 0 || rw->waiting_writers > 0)
        wait_qvnlock(rw->nlock);
    rw->readers++;
}

void unlock_reader_qvrwlock(qvrwlock *rw)
{
    NlockGuard guard(rw->nlock);
    rw->readers--;
    notify_all_qvnlock(rw->nlock);
}

void lock_writer_qvrwlock(qvrwlock *rw)
{
    NlockGuard guard(rw->nlock);
    WaitingWriter waiting(rw);
    while (write_busy(rw))
        wait_qvnlock(rw->nlock);
    waiting.take_hold();
}

void unlock_writer_qvrwlock(qvrwlock *rw)
{
    NlockGuard guard(rw->nlock);
    rw->writers--;
    notify_all_qvnlock(rw->nlock);
}

// The single writer waits only for readers: any other writer, holding, arriving or one
// that came and went (write_holds moved), wins.
int lock_single_writer_qvrwlock(qvrwlock *rw)
{
    NlockGuard guard(rw->nlock);
    if (rw->writers > 0 || rw->waiting_writers > 0)
        return 0;
    if (rw->readers == 0) {
        take_write_hold(rw);
        return 1;
    }
    const uint32_t write_holds = rw->write_holds;
    WaitingWriter waiting(rw);
    for (;;) {
        wait_qvnlock(rw->nlock);
        if (rival_writer(rw, write_holds))
            return 0;
        if (rw->readers == 0) {
            waiting.take_hold();
            return 1;
        }
    }
}

void change_reader_into_writer_qvrwlock(qvrwlock *rw)
{
    NlockGuard guard(rw->nlock);
    WaitingWriter waiting(rw);
    rw->readers--;
    // One reader fewer may be all that a bounded conversion elsewhere is waiting for.
    notify_all_qvnlock(rw->nlock);
    while (write_busy(rw))
        wait_qvnlock(rw->nlock);
    waiting.take_hold();
}

void change_writer_into_reader_qvrwlock(qvrwlock *rw)
{
    NlockGuard guard(rw->nlock);
    rw->writers--;
    rw->readers++;
    notify_all_qvnlock(rw->nlock);
}

int lock_reader_with_timeout_qvrwlock(qvrwlock *rw, uint32_t ms)
{
    const steady::time_point deadline = deadline_of(ms);
    NlockGuard guard(rw->nlock);
    while (rw->writers > 0 || rw->waiting_writers > 0) {
        if (!wait_until(rw, deadline))
            return 0;
    }
    rw->readers++;
    return 1;
}

int lock_writer_with_timeout_qvrwlock(qvrwlock *rw, uint32_t ms)
{
    const steady::time_point deadline = deadline_of(ms);
    NlockGuard guard(rw->nlock);
    WaitingWriter waiting(rw);
    while (write_busy(rw)) {
        if (!wait_until(rw, deadline))
            return 0;
    }
    waiting.take_hold();
    return 1;
}

int lock_single_writer_with_timeout_qvrwlock(qvrwlock *rw, uint32_t ms)
{
    const steady::time_point deadline = deadline_of(ms);
    NlockGuard guard(rw->nlock);
    if (rw->writers > 0 || rw->waiting_writers > 0)
        return 0;
    if (rw->readers == 0) {
        take_write_hold(rw);
        return 1;
    }
    const uint32_t write_holds = rw->write_holds;
    WaitingWriter waiting(rw);
    for (;;) {
        // A time-out gives up just as the arrival of another writer does.
        if (!wait_until(rw, deadline) || rival_writer(rw, write_holds))
            return 0;
        if (rw->readers == 0) {
            waiting.take_hold();
            return 1;
        }
    }
}

// The caller stays a reader while it waits, so that a failed attempt leaves it as it was.
int change_reader_into_writer_with_timeout_qvrwlock(qvrwlock *rw, uint32_t ms)
{
    const steady::time_point deadline = deadline_of(ms);
    NlockGuard guard(rw->nlock);
    WaitingWriter waiting(rw);
    while (rw->writers > 0 || rw->readers > 1) {
        if (!wait_until(rw, deadline))
            return 0;
    }
    rw->readers--;
    waiting.take_hold();
    return 1;
}

int change_writer_into_reader_with_timeout_qvrwlock(qvrwlock *rw, uint32_t)
{
    change_writer_into_reader_qvrwlock(rw);
    return 1;
}
