// The writer-preferring reader/writer lock: three counts under one qvnlock, every wait on
// its condition, every release waking all waiters to test again.
#include "qvthread/qvrwlock.h"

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

// A waiting writer that gives up may have been the last thing holding readers back:
// wake them, or they would sleep on until some unrelated release.
void withdraw_waiting_writer(qvrwlock *rw)
{
    rw->waiting_writers--;
    notify_all_qvnlock(rw->nlock);
}

// One bounded wait as the bounded forms take it: 0 at once for a time-out of 0.
bool wait_bounded(qvrwlock *rw, uint32_t ms)
{
    return ms != 0 && wait_with_timeout_qvnlock(rw->nlock, ms) == 1;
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
    rw->waiting_writers++;
    while (write_busy(rw))
        wait_qvnlock(rw->nlock);
    rw->waiting_writers--;
    rw->writers = 1;
}

void unlock_writer_qvrwlock(qvrwlock *rw)
{
    NlockGuard guard(rw->nlock);
    rw->writers--;
    notify_all_qvnlock(rw->nlock);
}

// The single writer waits only for readers: any other writer, holding or arriving, wins.
int lock_single_writer_qvrwlock(qvrwlock *rw)
{
    NlockGuard guard(rw->nlock);
    if (rw->writers > 0 || rw->waiting_writers > 0)
        return 0;
    if (rw->readers == 0) {
        rw->writers = 1;
        return 1;
    }
    rw->waiting_writers = 1;
    for (;;) {
        wait_qvnlock(rw->nlock);
        if (rw->writers > 0 || rw->waiting_writers > 1) {
            withdraw_waiting_writer(rw);
            return 0;
        }
        if (rw->readers == 0) {
            rw->waiting_writers--;
            rw->writers = 1;
            return 1;
        }
    }
}

void change_reader_into_writer_qvrwlock(qvrwlock *rw)
{
    NlockGuard guard(rw->nlock);
    rw->waiting_writers++;
    rw->readers--;
    // One reader fewer may be all that a bounded conversion elsewhere is waiting for.
    notify_all_qvnlock(rw->nlock);
    while (write_busy(rw))
        wait_qvnlock(rw->nlock);
    rw->waiting_writers--;
    rw->writers = 1;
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
    NlockGuard guard(rw->nlock);
    while (rw->writers > 0 || rw->waiting_writers > 0) {
        if (!wait_bounded(rw, ms))
            return 0;
    }
    rw->readers++;
    return 1;
}

int lock_writer_with_timeout_qvrwlock(qvrwlock *rw, uint32_t ms)
{
    NlockGuard guard(rw->nlock);
    rw->waiting_writers++;
    while (write_busy(rw)) {
        if (!wait_bounded(rw, ms)) {
            withdraw_waiting_writer(rw);
            return 0;
        }
    }
    rw->waiting_writers--;
    rw->writers = 1;
    return 1;
}

int lock_single_writer_with_timeout_qvrwlock(qvrwlock *rw, uint32_t ms)
{
    NlockGuard guard(rw->nlock);
    if (rw->writers > 0 || rw->waiting_writers > 0)
        return 0;
    if (rw->readers == 0) {
        rw->writers = 1;
        return 1;
    }
    if (ms == 0)
        return 0;
    rw->waiting_writers = 1;
    for (;;) {
        // A time-out gives up just as the arrival of another writer does.
        if (wait_with_timeout_qvnlock(rw->nlock, ms) == 0 || rw->writers > 0 || rw->waiting_writers > 1) {
            withdraw_waiting_writer(rw);
            return 0;
        }
        if (rw->readers == 0) {
            rw->waiting_writers--;
            rw->writers = 1;
            return 1;
        }
    }
}

// The caller stays a reader while it waits, so that a failed attempt leaves it as it was.
int change_reader_into_writer_with_timeout_qvrwlock(qvrwlock *rw, uint32_t ms)
{
    NlockGuard guard(rw->nlock);
    rw->waiting_writers++;
    while (rw->writers > 0 || rw->readers > 1) {
        if (!wait_bounded(rw, ms)) {
            withdraw_waiting_writer(rw);
            return 0;
        }
    }
    rw->readers--;
    rw->waiting_writers--;
    rw->writers = 1;
    return 1;
}

int change_writer_into_reader_with_timeout_qvrwlock(qvrwlock *rw, uint32_t)
{
    change_writer_into_reader_qvrwlock(rw);
    return 1;
}
