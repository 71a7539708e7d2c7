/*
 * Each POSIX name is a thin call into the C run time, which reports failure as -1 or null.
 */
#include "platform/windows/posix_names.h"

#include <climits>
#include <cstdlib>
#include <io.h>

int fdatasync(int descriptor)
{
    return _commit(descriptor);
}

int fchmod(int descriptor, mode_t mode)
{
    (void)mode;
    return _get_osfhandle(descriptor) == -1 ? -1 : 0;
}

char *realpath(const char *path, char *resolved)
{
    // With a null resolved, _fullpath allocates the result and the caller must free it.
    return _fullpath(resolved, path, PATH_MAX);
}

int lstat(const char *path, struct stat *status)
{
    return stat(path, status);
}
