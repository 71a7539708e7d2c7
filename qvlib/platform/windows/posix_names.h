// Windows flavour only, given to every file of it with -include (see the top CMakeLists.txt):
// the few POSIX calls that portable modules make and the Windows C run time offers under
// other names or not at all, so that those modules compile unchanged. Functions whose
// Windows behaviour is a design of its own are not here: they have Win32 forms under the
// library's own names (qv_mmap, qv_tempfile, qv_getcwd ...).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

// Writes the file's data to the disk (_commit): 0, or -1 with errno set.
int fdatasync(int descriptor);
// Windows keeps no POSIX permission bits beyond read-only, and the files this is called for
// were just written by the process: 0 for an open descriptor (nothing changes), else -1.
int fchmod(int descriptor, mode_t mode);
// The absolute form of path (_fullpath) into resolved (PATH_MAX bytes); null on failure.
// The C run time follows no links while doing so.
char *realpath(const char *path, char *resolved);
// The C run time sees no symbolic links: the status of the path itself.
int lstat(const char *path, struct stat *status);
