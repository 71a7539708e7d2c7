// tool_files: how the identification tools open the files they read and write. Inputs must
// be regular files (a FIFO or a device named by a configuration would stall or never end a
// read); outputs are made inside a directory the caller names, without following a symbolic
// link in the file's place. Used by the modules of this library only.
#pragma once

#include <cstdint>
#include <cstdio>

// A read-only stream over the regular file at path (opened without blocking, so a FIFO is
// refused rather than waited on); null when it cannot be opened or is no regular file.
FILE *open_regular_file_qvcharlang(const char *path);
// A new or emptied file name inside the directory dir, written through the stream; null when
// dir is null or no directory, or name there is a symbolic link or cannot be made.
FILE *create_file_in_dir_qvcharlang(const char *dir, const char *name);
// The whole content of the regular file at path in a new NUL-terminated block (qv_free it),
// its size in *size; null when it cannot be opened, is no regular file or fails a read
// (*unreadable set to 1) or when memory ran out (*unreadable 0, reported by the allocator).
char *read_regular_file_qvcharlang(const char *path, uint64_t *size, int *unreadable);
