// The Windows form of qvstd's temporary files and directories. qv_tempfile lets the system
// choose and create the name (GetTempFileName); the others follow the POSIX form's
// contract with the C run time's exclusive creation. Every descriptor is binary and not
// inherited by children.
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
    if (opened == nullptr)
        return -1;
    if (name != nullptr)
        strcpy_d_string(name, path);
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

// A new buffer (qv_free) holding directory + '/' + tail; null when the memory handler returned.
static char *join_path(const char *directory, const char *tail)
{
    const size_t length = strlen(directory);
    const bool separator = length > 0 && (directory[length - 1] == '/' || directory[length - 1] == '\\');
    const size_t total = length + 1 + strlen(tail) + 1;
    auto *path = static_cast<char *>(qv_alloc(total));
    if (path != nullptr)
        snprintf(path, total, "%s%s%s", directory, separator ? "" : "/", tail);
    return path;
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
        char *path = join_path(parent, tail);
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

FILE *qv_fopen_new_in(const char *dir, const char *base, d_string *path, int update)
{
    if (QV_FAILED(dir != nullptr) || QV_FAILED(base != nullptr))
        return nullptr;
    char *full = join_path(dir, base);
    if (full == nullptr)
        return nullptr;
    const int file = _open(full, _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT | (update != 0 ? _O_RDWR : _O_WRONLY),
                           _S_IREAD | _S_IWRITE);
    FILE *stream = file >= 0 ? _fdopen(file, update != 0 ? "w+b" : "wb") : nullptr;
    if (file >= 0 && (stream == nullptr || (path != nullptr && strcpy_d_string(path, full) == 0))) {
        // The caller could not use or name it: leave nothing behind.
        if (stream != nullptr)
            fclose(stream);
        else
            _close(file);
        _unlink(full);
        stream = nullptr;
    }
    qv_free(full);
    return stream;
}

FILE *qv_fopen_in(const char *dir, const char *base, d_string *path, const char *mode)
{
    if (QV_FAILED(dir != nullptr) || QV_FAILED(base != nullptr) || QV_FAILED(mode != nullptr))
        return nullptr;
    char *full = join_path(dir, base);
    if (full == nullptr)
        return nullptr;
    int flags = _O_BINARY | _O_NOINHERIT;
    if (mode[0] == 'r')
        flags |= _O_RDONLY;
    else
        flags |= (strchr(mode, '+') != nullptr ? _O_RDWR : _O_WRONLY) | _O_CREAT | _O_TRUNC;
    FILE *stream = nullptr;
    if (path == nullptr || strcpy_d_string(path, full) != 0) {
        const int file = _open(full, flags, _S_IREAD | _S_IWRITE);
        stream = file >= 0 ? _fdopen(file, mode) : nullptr;
        if (file >= 0 && stream == nullptr)
            _close(file);
    }
    qv_free(full);
    return stream;
}

int qv_remove_tempdir(const char *dir)
{
    if (dir == nullptr || dir[0] == 0)
        return 0;
    int result = 0;
    if (DIR *listing = opendir(dir); listing != nullptr) {
        while (const dirent *entry = readdir(listing)) {
            if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
                continue;
            char *full = join_path(dir, entry->d_name);
            if (full == nullptr || DeleteFileA(full) == 0)
                result = -1;
            qv_free(full);
        }
        closedir(listing);
    }
    if (RemoveDirectoryA(dir) == 0)
        result = -1;
    return result;
}
