// dir_beneath: directories reached from a root directory without following any symbolic link
// on the way, for servers that open, create, rename and remove files in a tree others may
// write into (the builder and query servers under their index root). openat2 with
// RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS where the kernel has it, otherwise a walk from the
// root, each component opened with O_NOFOLLOW relative to the one before. The descriptor pins
// the directory: a link or a rename in the tree afterwards cannot move what is reached
// through it. It does not look at the files in the directory: open them with O_NOFOLLOW.
#pragma once

#include <cstdint>

// Room for the text pinned_path_of_dir writes.
constexpr uint64_t QV_PINNED_PATH_SIZE = 32;

// Opens the directory at relative ("a/b"; empty or null: root itself) below the directory
// descriptor root: a new descriptor (read-only, close-on-exec), or -1 with errno set: ELOOP
// when a component is a symbolic link, ENOTDIR when one is not a directory, ENOENT when one
// is missing, EINVAL for an absolute path or an empty, "." or ".." component. With create,
// missing components are made (mode) and *made (may be null) receives how many of the last
// components this call made.
int open_dir_beneath(int root, const char *relative, int create, uint32_t mode, int32_t *made);
// With 0, the walk serves every call even where the kernel has openat2 (for tests of it);
// 1 lets openat2 serve again.
void use_openat2_dir_beneath(int on);
// Removes the last n components of relative below root, deepest first, each only when empty:
// undoes what open_dir_beneath made. 1 when all of them went, 0 otherwise.
int remove_made_dirs_beneath(int root, const char *relative, int32_t n);
// A path naming the directory of fd without walking its path again ("/proc/self/fd/<fd>"),
// for calls that take paths, into out (QV_PINNED_PATH_SIZE bytes): 1, or 0 when the process
// has no such view (no /proc) and the caller must use the directory's own path.
int pinned_path_of_dir(int fd, char *out);
// fsync of the directory: its entries (new names, renames, removals) reach the disk. 1 or 0.
int sync_dir(int fd);
// 1 when name in the directory fd is a symbolic link (not followed), else 0.
int is_link_at(int fd, const char *name);
