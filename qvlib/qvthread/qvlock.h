// qvlock and qvnlock: the plain mutex and the mutex with one condition variable that the
// queues, the locks between processes and the logging code are built on. Both use the
// platform's default attributes (not recursive); operations pass the platform's result on.
#pragma once

#include <pthread.h>

#include <cstdint>

struct qvlock {
    pthread_mutex_t mutex;   // default attributes
};

struct qvnlock {
    pthread_mutex_t mutex;   // guards whatever the waiters test
    pthread_cond_t cond;     // the one condition every waiter waits on
};

// qvlock. Results are the platform's (0 on success).
qvlock *init_qvlock();                 // new lock; null (reported) when it could not be made
int lock_qvlock(qvlock *l);
int unlock_qvlock(qvlock *l);
int rm_qvlock(qvlock *l);              // destroys the mutex and frees the record

// qvnlock life cycle.
qvnlock *init_qvnlock();               // new lock; null (reported) when it could not be made
void free_qvnlock(qvnlock *n);         // destroys the condition, then the mutex; frees the record

// qvnlock use. Results are the platform's (0 on success) unless stated.
int lock_qvnlock(qvnlock *n);
int unlock_qvnlock(qvnlock *n);
int wait_qvnlock(qvnlock *n);          // caller holds the mutex; released while waiting, held again on return
// As wait_qvnlock, bounded by ms milliseconds of wall-clock time: 1 when woken, 0 on
// time-out or any error. Like every condition wait it may wake without a notify.
int wait_with_timeout_qvnlock(qvnlock *n, uint32_t ms);
int notify_qvnlock(qvnlock *n);        // wakes one waiter
int notify_all_qvnlock(qvnlock *n);    // wakes every waiter
// 1 when the mutex is busy (held by anyone, the caller included), otherwise 0; it is
// left as it was found. Only a hint: the answer may be stale when it arrives.
int is_locked_qvnlock(qvnlock *n);
