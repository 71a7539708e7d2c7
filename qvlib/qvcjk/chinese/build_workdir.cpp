// build_workdir: the builders' working directory and the files in it.
#include "qvcjk/chinese/build_workdir.h"

#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/temp_files.h"

// Sets up, uses and releases a working directory whose name is kept in a string. Opening records
// whether the directory was made here, and closing deletes it only in that case.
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
    // A failed copy of the given name also ends here, not only a failed temporary directory.
    QV_RAISE(QV_ERR_ERROR, "can't open working directory");
    free_d_string(work->dir);
    work->dir = nullptr;
    return 0;
}

FILE *open_file_build_workdir(const build_workdir *work, const char *base, d_string *path, const char *mode)
{
    return qv_fopen_in(get_buff_d_string(work->dir), base, path, mode);
}

void close_build_workdir(build_workdir *work)
{
    if (work->dir == nullptr)
        return;
    // Removal needs the name, so it must come before the string is freed.
    if (work->owned != 0)
        qv_remove_tempdir(get_buff_d_string(work->dir));
    free_d_string(work->dir);
    work->dir = nullptr;
}
