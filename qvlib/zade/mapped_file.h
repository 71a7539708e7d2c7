// The file services shared by the mapped stores and the B+ tree: open a store's file, map it
// whole (shared, read-write) and grow it by unmapping, extending and mapping again. Stored
// places are byte offsets, so a remap that moves the mapping loses nothing.
#pragma once

#include <cstdint>

// Opens or creates path read-write with mode 0600, emptied first when truncate is non-zero.
// The descriptor and the file's length, or -1 when the file cannot be opened or is not a
// regular file (nothing is left open then).
int open_mapped_file(const char *path, int truncate, uint64_t *length);

// The whole file mapped shared and read-write; null after raising "can't mmap file\n"
// (a length of 0 cannot be mapped either).
void *map_mapped_file(int fd, uint64_t length);

// Unmaps map (old_length bytes), sets the file's length to new_length and maps it again.
// The new mapping, or null after raising (the old mapping is then gone).
void *remap_mapped_file(int fd, void *map, uint64_t old_length, uint64_t new_length);

// Unmaps (when mapped) and closes (when open).
void close_mapped_file(int fd, void *map, uint64_t length);

// A heap copy of the text, or null when memory runs out; freed with qv_free.
char *copy_text_mapped_file(const char *text);
