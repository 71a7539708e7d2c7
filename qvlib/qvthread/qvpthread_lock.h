// qvpthread_lock: a second writer-preferring reader/writer lock, made of a mutex, two
// conditions and counters. Unlike qvrwlock it reports platform error numbers, wakes one
// writer (or all readers when no writer waits) and has no time-outs.
#pragma once

#include <pthread.h>

#include <cstdint>

struct qvpthread_lock {
    pthread_mutex_t mutex;      // guards the counts below
    pthread_cond_t readers;     // readers wait here
    pthread_cond_t writers;     // writers wait here
    int32_t waiting_readers;
    int32_t waiting_writers;
    int32_t rw_refcount;        // 0 free, n > 0 held by n readers, -1 held by one writer
};

// Life cycle.
qvpthread_lock *init_qvpthread_lock();       // new free lock; null (reported) when it could not be made
int qvpthread_lock_init(qvpthread_lock *l);  // sets up l; 0, or the error number with nothing left set up
// -1 with no change while the lock is held or awaited; otherwise destroys it and gives 0.
int qvpthread_lock_rm(qvpthread_lock *l);
// qvpthread_lock_rm, then frees the record; while the lock is held or awaited the record
// is kept (it is still in use) and the result is -1.
int free_qvpthread_lock(qvpthread_lock *l);

// Holds. Results are error numbers, 0 on success. The waits may be cancelled
// (kill_qvthread): a cancelled waiter leaves the lock usable, its counts as they were. Releasing a free lock prints
// "PTHREAD_RW_ERROR: rw_refcount = %d\n" on standard error and changes nothing.
int qvpthread_lock_rdlock(qvpthread_lock *l);
int qvpthread_lock_wrlock(qvpthread_lock *l);
int qvpthread_lock_unlock(qvpthread_lock *l);    // releases a read hold or the write hold
