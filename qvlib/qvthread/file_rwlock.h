// file_rwlock: a reader/writer lock between processes through a lock file. Record locks
// order the processes; a qvrwlock per file orders the threads of one process, whose
// readers share one shared record lock. A process that registers the file for the first
// time waits while a writer of another process is pending. A pending writer holds a shared
// record lock on the last byte a file can have (the holds cover every byte before it), so
// the mark lasts as long as any writer is pending and dies with its process; the first
// byte of the file, the pending-writer flag, mirrors it ('1' while a writer is pending,
// '0' once none is). Only this module opens and closes lock files: closing any descriptor
// of a file drops every record lock the process has on it. No lock of the manager or of a
// file is kept while waiting on another process; a bounded form answers within its time-out
// (plus scheduling), however often it is woken meanwhile. These waits must not be cancelled.
#pragma once

#include <cstdint>

#include "qvstd/d_string.h"
#include "qvthread/qvlock.h"
#include "qvthread/qvrwlock.h"

// Record lock a process holds on a lock file (os_lock).
constexpr uint32_t FILE_RWLOCK_NONE = 0;
constexpr uint32_t FILE_RWLOCK_SHARED = 1;
constexpr uint32_t FILE_RWLOCK_EXCLUSIVE = 2;
constexpr uint64_t FILE_RWLOCK_POLL_INTERVAL = 10;   // ms between attempts on a record lock

// One registered lock file of this process.
struct file_rwlock {
    qvrwlock *rwlock;   // orders the threads of this process
    qvnlock *nlock;     // guards readers and os_lock
    int32_t readers;    // read holds of this process sharing the record lock
    uint32_t os_lock;   // FILE_RWLOCK_NONE, _SHARED or _EXCLUSIVE
    uint64_t slot;      // the entry's index in the manager
    d_string *path;     // absolute path of the lock file
    int32_t fd;         // open descriptor, -1 once closed
};

// Life cycle of the process-wide manager (one entry per lock file, found by absolute path).
// The acquisitions create the manager on first use when init_file_rwlock was not called.
void init_file_rwlock();                        // creates the manager; nothing when one exists
// Frees the manager. Only when no entry is registered: entries still registered stay open
// and must not be released afterwards.
void free_file_rwlock();
void set_poll_interval_file_rwlock(uint64_t ms);  // pause between attempts on a record lock

// Registers the caller as a user of the file's entry: the entry (borrowed), or null when
// the file cannot be opened (created 0600 when absent). Paths written with backslashes
// and with slashes name one entry. Waits while a writer of another process is pending
// when the file is registered for the first time in this process.
file_rwlock *get_lock_file_rwlock_manager(const char *path);

// Holds. Each returns the entry to give to the matching release, or null when the file
// cannot be opened or (bounded forms) the hold was not obtained within ms milliseconds.
// A bounded form makes at least one attempt, so a free lock is taken even with ms 0.
file_rwlock *acquire_file_read_lock(const char *path);
file_rwlock *acquire_file_read_lock_with_timeout(const char *path, uint32_t ms);
file_rwlock *acquire_file_write_lock(const char *path);
file_rwlock *acquire_file_write_lock_with_timeout(const char *path, uint32_t ms);
// Give a hold back, then the registration; the last registration closes the file.
void release_file_read_lock(file_rwlock *entry);
void release_file_write_lock(file_rwlock *entry);
void release_by_name_file_rwlock(const char *path);   // does nothing
