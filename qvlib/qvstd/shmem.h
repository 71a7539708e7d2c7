// System V shared-memory segments that hold memory images of loaded resources, so that
// several server processes use one copy. Segments are private to the user that creates them.
// No lock is taken: ordering the process that fills a segment and those that attach it by
// the same key is the callers' business.
#pragma once

#include <cstdint>

// A new segment for the key (none may exist yet), owner-only, attached read-write and zeroed:
// its address, or null after raising "Cannot create shared memory segment\n".
void *qv_create_shmem(int key, uint64_t size);
// The existing segment of the key, attached read-write: its address, or null after raising
// "Cannot access shared memory segment\n" (no segment, one another user made, owns or may
// write, or smaller than size).
void *qv_get_shmem(int key, uint64_t size);
// The same, attached read-only: for loaders that rebuild their headers outside the segment.
const void *qv_get_shmem_read_only(int key, uint64_t size);
// Detaches the segment at address (made by qv_create_shmem for the key) and removes it.
void qv_remove_shmem(int key, void *address);
// Detaches a segment attached by one of the calls above: 0, or -1 when address is not one.
int qv_detach_shmem(const void *address);
