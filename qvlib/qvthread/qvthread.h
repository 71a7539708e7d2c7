// qvthread: the threads of the whole system, over POSIX threads. The library's modules:
//   qvthread.h        started threads, sleeps and cancellation (this file)
//   qvlock.h          qvlock (plain mutex) and qvnlock (mutex with one condition)
//   qvrwlock.h        writer-preferring reader/writer lock with time-outs and conversions
//   qvpthread_lock.h  reader/writer lock that reports platform error numbers
//   thread_counter.h  counter of running threads that a controlling thread waits to empty
//   int_queue.h       blocking queue of integers from an accept loop to its workers
//   small_queues.h    iqueue, queue and hashlist: small thread-safe collections that never wait
//   file_rwlock.h     reader/writer lock between processes through a lock file
//   background_process.h  a command run without a shell on its own thread, waited for
#pragma once

#include <pthread.h>

#include <cstdint>

struct qvthread {
    pthread_t thread;   // the platform's identifier of the started thread
};

// A thread's body. Its result is never collected.
using qvthread_start = void *(*)(void *arg);

// Life cycle. The record belongs to the caller whatever becomes of the thread.
qvthread *create_qvthread(qvthread_start start, void *arg);           // detached; null (error raised) when not started
qvthread *create_joinable_qvthread(qvthread_start start, void *arg);  // joinable; null (error raised) when not started
int join_qvthread(qvthread *thread);         // waits for the thread to end; the platform's result, 0 on success
int kill_qvthread(qvthread *thread);         // requests cancellation and frees the record; the platform's result
// The waits of qvrwlock and qvpthread_lock are safe to cancel; other waits of this library
// (file_rwlock, queues) are not, and their threads must not be killed while in them.
void free_qvthread(qvthread *thread);        // frees the record only: the thread neither stops nor is detached
void init_qvthread();                        // nothing to set up

// The calling thread.
void sleep_qvthread(uint32_t ms);            // suspends for ms milliseconds
void yield_qvthread();                       // suspends for 100 ms (a sleep, not a scheduler yield)
void set_killable_qvthread(int flag);        // non-zero enables cancellation, 0 disables it
void testcancel_qvthread();                  // a cancellation point
