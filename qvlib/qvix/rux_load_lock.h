// The read lock a query server holds on a builder server's lock file while a request uses the
// index files that builder server rewrites. Locks belong to the open file, not the process,
// so two workers of one server never drop each other's lock, and a builder server's write
// lock excludes them.
#pragma once

#include <cstdint>
#include <string>

struct rux_builder_server_lock {
    int descriptor;
};

// Where lock files live; empty (the default): beside the index, P.lock. Set before threads start.
void set_lock_directory_rux_builder_server_lock(const char *directory);
// The lock file of prefix: "<directory>/<prefix with '/' as '_'>.lock", or P.lock.
void get_rux_lock_filename(std::string *out, const char *prefix);
// The read lock of the file (created 0600 when missing), waiting at most wait_ms
// milliseconds (negative: without limit); null when it is not had in time or cannot be opened.
rux_builder_server_lock *read_lock_rux_builder_server_lock(const char *name, int32_t wait_ms);
// The write lock, as a builder server takes it while it rewrites the files (never waits).
rux_builder_server_lock *write_lock_rux_builder_server_lock(const char *name);
void unlock_read_lock_rux_builder_server_lock(rux_builder_server_lock *lock);   // null passes
