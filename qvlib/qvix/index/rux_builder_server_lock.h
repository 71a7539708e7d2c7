// The two locks that keep builder servers and query servers apart on one index P:
// the lock directory <P>.lockdir serialises whole builder-server commands (creating a
// directory succeeds for exactly one creator, in any process), and the lock file <P>.lock
// is a file_rwlock that query servers hold shared while they load and search P and builder
// servers hold exclusively while they swap P's files. The handle of either hold is the
// file_rwlock entry; null means the lock was not taken.
#pragma once

#include <cstdint>

#include "qvstd/d_string.h"
#include "qvthread/file_rwlock.h"

// The lock-file name of prefix, from QV_LOCK_DIR as read the first time in this process:
// D/P.lock when set to D (the prefix appended unchanged), else P.lock for an absolute
// prefix (leading '/' or a ':' anywhere), else ./P.lock. 1, or 0 when the string could not grow.
int get_rux_lock_filename(d_string *out, const char *prefix);
// The same rule with the lock directory given (null: unset), for callers that must not
// depend on the process environment.
int make_rux_lock_filename(d_string *out, const char *prefix, const char *lock_dir);

// Holds on the lock file name; a negative wait_ms waits without limit, any other value at
// most that many milliseconds (0 still makes one attempt).
file_rwlock *read_lock_rux_builder_server_lock(const char *name, int32_t wait_ms);
file_rwlock *write_lock_rux_builder_server_lock(const char *name, int32_t wait_ms);
void unlock_read_lock_rux_builder_server_lock(file_rwlock *lock);    // null passes
void unlock_write_lock_rux_builder_server_lock(file_rwlock *lock);   // null passes

// Creates the directory path (mode 0700, no parents), waiting while another creator holds
// it: 0 once this caller created it. Any failure other than an existing directory (missing
// parent, no permission) would never clear by waiting: it is raised and -1 returned at once.
// The directory holds its holder's pid and host in the file "owner", locked while held: a
// directory whose holder on this host has died (killed, crashed) is removed and taken.
int lock_dir_rux_builder_server_lock(const char *path);
// Removes the (empty) lock directory: 0, or -1 when it could not be removed.
int unlock_dir_rux_builder_server_lock(const char *path);
