// qvrwlock: the writer-preferring reader/writer lock of the query server and the crawler.
// A waiting writer holds back new readers. Holds are not tied to threads, and a read hold
// is not re-entrant (a second request waits behind any waiting writer). Time-outs are
// milliseconds and bound the whole attempt, however often the thread is woken meanwhile.
// Every wait may be cancelled (kill_qvthread): a cancelled waiter takes itself out of the
// counts and leaves the lock as it found it (a converting reader has given up its read hold).
#pragma once

#include <cstdint>

#include "qvthread/qvlock.h"

struct qvrwlock {
    qvnlock *nlock;             // guards the counts below; every wait is on its condition
    uint32_t readers;           // read holds
    uint32_t writers;           // 1 while a writer holds the lock
    uint32_t waiting_writers;   // threads waiting for the write hold, converting readers included
    uint32_t write_holds;       // write holds taken so far (wraps): a waiting single writer
                                // notices through it a writer that came and went meanwhile
};

// A consistent snapshot of the counts, for monitoring and tests.
struct qvrwlock_counts {
    uint32_t readers;
    uint32_t writers;
    uint32_t waiting_writers;
};

// Life cycle.
qvrwlock *init_qvrwlock();                  // new free lock; null (reported) when it could not be made
void free_qvrwlock(qvrwlock *rw);           // only for a lock nobody holds or awaits
qvrwlock_counts get_counts_qvrwlock(qvrwlock *rw);  // taken under the lock

// Unbounded holds.
void lock_reader_qvrwlock(qvrwlock *rw);    // waits while a writer holds or waits
void unlock_reader_qvrwlock(qvrwlock *rw);
void lock_writer_qvrwlock(qvrwlock *rw);    // waits while a writer or any reader holds
void unlock_writer_qvrwlock(qvrwlock *rw);
// The write hold unless another writer holds or waits: 0 at once then, or 0 when another
// writer arrives while this one waits for readers to leave (even one that has already left
// again, a converting reader included); 1 when the hold was taken.
int lock_single_writer_qvrwlock(qvrwlock *rw);
// Gives up the caller's read hold, then waits for the write hold. Two readers converting
// at once both succeed, one after the other.
void change_reader_into_writer_qvrwlock(qvrwlock *rw);
void change_writer_into_reader_qvrwlock(qvrwlock *rw);  // never waits

// Bounded holds: 1 when the hold was obtained, 0 when not. A time-out of 0 never waits.
int lock_reader_with_timeout_qvrwlock(qvrwlock *rw, uint32_t ms);
int lock_writer_with_timeout_qvrwlock(qvrwlock *rw, uint32_t ms);
int lock_single_writer_with_timeout_qvrwlock(qvrwlock *rw, uint32_t ms);
// Keeps the caller's read hold while it waits for the other readers to leave; on 0 the
// caller is still a reader. Two readers converting this way at once both time out.
int change_reader_into_writer_with_timeout_qvrwlock(qvrwlock *rw, uint32_t ms);
int change_writer_into_reader_with_timeout_qvrwlock(qvrwlock *rw, uint32_t ms);  // never waits; always 1

// Scoped holds: the lock is taken by the constructor and given back by the destructor.
struct read_hold_qvrwlock {
    qvrwlock *lock;
    explicit read_hold_qvrwlock(qvrwlock *l) : lock(l) { lock_reader_qvrwlock(lock); }
    ~read_hold_qvrwlock() { unlock_reader_qvrwlock(lock); }
    read_hold_qvrwlock(const read_hold_qvrwlock &) = delete;
    read_hold_qvrwlock &operator=(const read_hold_qvrwlock &) = delete;
};
struct write_hold_qvrwlock {
    qvrwlock *lock;
    explicit write_hold_qvrwlock(qvrwlock *l) : lock(l) { lock_writer_qvrwlock(lock); }
    ~write_hold_qvrwlock() { unlock_writer_qvrwlock(lock); }
    write_hold_qvrwlock(const write_hold_qvrwlock &) = delete;
    write_hold_qvrwlock &operator=(const write_hold_qvrwlock &) = delete;
};
