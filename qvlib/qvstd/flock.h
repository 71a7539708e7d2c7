// Whole-file advisory record locks between processes. A process never conflicts with its
// own locks, and closing any descriptor of the file drops all of that process's locks on it
// (the platform's rules). The process-wide reader/writer lock through a lock file stands on these.
#pragma once

#include <cstdio>

// Lock modes: the low four bits are 1 for shared, anything else for exclusive; adding
// QV_LOCK_NOWAIT fails at once instead of waiting.
constexpr int QV_LOCK_SHARED = 1;
constexpr int QV_LOCK_EXCLUSIVE = 2;
constexpr int QV_LOCK_NOWAIT = 16;
constexpr int QV_LOCK_SHARED_NOWAIT = 17;
constexpr int QV_LOCK_EXCLUSIVE_NOWAIT = 18;

// 0 when the lock is held, -1 otherwise (raises "No locks available\n" only when the system
// has none left). Interrupted waits are resumed.
int qv_lock_fd(int descriptor, int mode);
int qv_lock_file(FILE *stream, int mode);      // qv_lock_fd on the stream's descriptor
int qv_unlock_fd(int descriptor);              // 0 or -1
int qv_unlock_file(FILE *stream);              // 0 or -1
