// The Windows form of qvstd's temporary files and directories. qv_tempfile lets the system
// choose and create the name (GetTempFileName); the others follow the POSIX form's
// contract. Every descriptor is binary and not inherited by children.
#include <windows.h>

#include <dirent.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "qvmemd/mem.h"
#include "qvstd/pup_exception.h"
#include "qvstd/temp_files.h"

static const char kTempPrefix[] = "qvlib";   // the system takes its first three characters
constexpr int kFreshNameTries = 100;

int qv_tempfile(d_string *name, FILE **stream, int *descriptor)
{
    char directory[MAX_PATH + 1];
    char path[MAX_PATH + 1];
    const DWORD length = GetTempPathA(sizeof directory, directory);
    if (length == 0 || length > MAX_PATH || GetTempFileNameA(directory, kTempPrefix, 0, path) == 0)
        return -1;
    FILE *opened = fopen(path, "wbN");   // N: not inherited
    if (opened == nullptr || (name != nullptr && strcpy_d_string(name, path) == 0)) {
        // Nothing was handed out: leave no file behind.
        if (opened != nullptr)
            fclose(opened);
        DeleteFileA(path);
        return -1;
    }
    if (stream != nullptr)
        *stream = opened;
    if (descriptor != nullptr)
        *descriptor = _fileno(opened);
    if (stream == nullptr && descriptor == nullptr)
        fclose(opened);   // the empty file stays
    return 0;
}

// The environment's temporary directory (GetTempPath, its final separator dropped).
static bool temp_directory(char (&directory)[MAX_PATH + 1])
{
    const DWORD length = GetTempPathA(sizeof directory, directory);
    if (length == 0 || length > MAX_PATH)
        return false;
    if (directory[length - 1] == '\\' || directory[length - 1] == '/')
        directory[length - 1] = 0;
    return true;
}

const char *qv_tempdir_in(const char *parent, d_string *name)
{
    if (QV_FAILED(name != nullptr))
        return nullptr;
    strcpy_d_string(name, "");
    char directory[MAX_PATH + 1];
    if (parent == nullptr || parent[0] == 0) {
        if (!temp_directory(directory))
            return get_buff_d_string(name);
        parent = directory;
    }
    // Always a directory this call made: a name made in advance by someone else is never taken.
    std::random_device random;   // the system's generator (rand_s)
    for (int attempt = 0; attempt < kFreshNameTries; attempt++) {
        char tail[48];
        snprintf(tail, sizeof tail, "%d.%06x", _getpid(), static_cast<unsigned>(random() & 0xFFFFFF));
        char *path = qv_join_temp_path(parent, tail);
        if (path == nullptr)
            return get_buff_d_string(name);
        const bool made = CreateDirectoryA(path, nullptr) != 0;
        const bool taken = !made && GetLastError() == ERROR_ALREADY_EXISTS;
        if (made && strcpy_d_string(name, path) == 0)
            RemoveDirectoryA(path);
        qv_free(path);
        if (!taken)
            break;
    }
    return get_buff_d_string(name);
}

int qv_remove_temp_entry(DIR *, const char *dir, const char *entry)
{
    char *full = qv_join_temp_path(dir, entry);
    const int result = full != nullptr && DeleteFileA(full) != 0 ? 0 : -1;
    qv_free(full);
    return result;
}

int qv_open_temp_file(const char *path, int flags, int)
{
    // The C run time follows no links: nothing to refuse.
    return _open(path, flags | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
}
