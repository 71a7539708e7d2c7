// build_workdir: the builders' working directory and the files in it.
#include "qvcjk/chinese/build_workdir.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/temp_files.h"

int open_build_workdir(build_workdir *work, const char *given)
{
    work->owned = 0;
    work->dir = init_d_string(256);
    if (work->dir == nullptr)
        return 0;
    if (given != nullptr && given[0] != 0) {
        if (strcpy_d_string(work->dir, given) != 0)
            return 1;
    } else if (*qv_tempdir_in(nullptr, work->dir) != 0) {
        work->owned = 1;
        return 1;
    }
    QV_RAISE(QV_ERR_ERROR, "can't open working directory");
    free_d_string(work->dir);
    work->dir = nullptr;
    return 0;
}

FILE *open_file_build_workdir(const build_workdir *work, const char *base, d_string *path, const char *mode)
{
    d_string *name = path != nullptr ? path : init_d_string(256);
    if (name == nullptr)
        return nullptr;
    FILE *file = nullptr;
    if (strcpy_d_string(name, get_buff_d_string(work->dir)) != 0 && strcat_d_string(name, "/") != 0 &&
        strcat_d_string(name, base) != 0) {
        const bool reading = mode[0] == 'r';
        int flags = O_NOFOLLOW | O_CLOEXEC;
        if (reading)
            flags |= O_RDONLY;
        else
            flags |= (strchr(mode, '+') != nullptr ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
        const int fd = open(get_buff_d_string(name), flags, 0600);
        if (fd >= 0) {
            file = fdopen(fd, mode);
            if (file == nullptr)
                close(fd);
        }
    }
    if (path == nullptr)
        free_d_string(name);
    return file;
}

void close_build_workdir(build_workdir *work)
{
    if (work->dir == nullptr)
        return;
    if (work->owned != 0)
        qv_remove_tempdir(get_buff_d_string(work->dir));
    free_d_string(work->dir);
    work->dir = nullptr;
}
