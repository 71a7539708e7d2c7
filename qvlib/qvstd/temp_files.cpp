// The temporary files every platform makes the same way.
#include "qvstd/temp_files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "qvmemd/mem.h"
#include "qvstd/pup_exception.h"

const char *qv_tempfile_prefix(const char *prefix, d_string *name)
{
    if (QV_FAILED(prefix != nullptr) || QV_FAILED(name != nullptr))
        return nullptr;
    strcpy_d_string(name, "");
    const size_t total = strlen(prefix) + 7;
    auto *path = static_cast<char *>(qv_alloc(total));
    if (path == nullptr)
        return get_buff_d_string(name);
    snprintf(path, total, "%sXXXXXX", prefix);
    const int file = mkstemp(path);
    if (file >= 0) {
        close(file);
        if (strcpy_d_string(name, path) == 0)
            unlink(path);   // the caller cannot learn the name: do not leave the file
    }
    qv_free(path);
    return get_buff_d_string(name);
}

const char *qv_tempdir(d_string *name)
{
    return qv_tempdir_in(nullptr, name);
}
