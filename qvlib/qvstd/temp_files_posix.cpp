// Temporary files (mkstemp) and private temporary directories (mkdtemp) in the directory
// the environment names.
#include "qvstd/temp_files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "qvmemd/mem.h"
#include "qvstd/pup_exception.h"

static const char default_temp_directory[] = "/tmp";
constexpr size_t QV_TEMP_DIRECTORY_MAX = 950;   // longer names from the environment fall back to /tmp

// The first of TMPDIR, TMP and TEMP with a value (an empty value would put files at the root),
// else /tmp.
static const char *choose_temp_directory()
{
    static const char *const variables[] = {"TMPDIR", "TMP", "TEMP"};
    for (const char *variable : variables) {
        const char *value = getenv(variable);
        if (value != nullptr && value[0] != 0)
            return value;
    }
    return default_temp_directory;
}

// A new buffer holding directory + '/' (unless it ends with one) + tail; null when the
// memory handler returned.
static char *join_temp_path(const char *directory, const char *tail)
{
    const size_t length = strlen(directory);
    const bool slash = length > 0 && directory[length - 1] == '/';
    const size_t total = length + (slash ? 0 : 1) + strlen(tail) + 1;
    auto *path = static_cast<char *>(qv_alloc(total));
    if (path == nullptr)
        return nullptr;
    snprintf(path, total, "%s%s%s", directory, slash ? "" : "/", tail);
    return path;
}

int qv_tempfile(d_string *name, FILE **stream, int *descriptor)
{
    const char *directory = choose_temp_directory();
    // The superuser ignores the environment: it would let anyone steer where root writes.
    if (geteuid() == 0 || strlen(directory) > QV_TEMP_DIRECTORY_MAX)
        directory = default_temp_directory;
    char *path = join_temp_path(directory, "qvXXXXXX");
    if (path == nullptr)
        return -1;
    const int file = mkstemp(path);   // exclusive, owner-only
    if (file < 0) {
        qv_free(path);
        return -1;
    }
    FILE *opened = nullptr;
    bool failed = name != nullptr && strcpy_d_string(name, path) == 0;
    if (!failed && stream != nullptr) {
        opened = fdopen(file, "wb");
        failed = opened == nullptr;
    }
    if (failed) {
        // Nothing was handed out: leave no file behind.
        unlink(path);
        close(file);
        qv_free(path);
        return -1;
    }
    qv_free(path);
    if (stream != nullptr)
        *stream = opened;
    if (descriptor != nullptr)
        *descriptor = file;
    if (stream == nullptr && descriptor == nullptr && close(file) != 0)
        return -1;
    return 0;
}

const char *qv_tempdir_in(const char *parent, d_string *name)
{
    if (QV_FAILED(name != nullptr))
        return nullptr;
    strcpy_d_string(name, "");
    char tail[32];
    snprintf(tail, sizeof tail, "%ld.XXXXXX", static_cast<long>(getpid()));
    char *path = join_temp_path(parent != nullptr && parent[0] != 0 ? parent : choose_temp_directory(), tail);
    if (path == nullptr)
        return get_buff_d_string(name);
    // Always a fresh 0700 directory: a name guessed in advance by another user is never reused.
    if (mkdtemp(path) != nullptr && strcpy_d_string(name, path) == 0)
        rmdir(path);
    qv_free(path);
    return get_buff_d_string(name);
}

FILE *qv_fopen_new_in(const char *dir, const char *base, d_string *path, int update)
{
    if (QV_FAILED(dir != nullptr) || QV_FAILED(base != nullptr))
        return nullptr;
    char *full = join_temp_path(dir, base);
    if (full == nullptr)
        return nullptr;
    const int file = open(full, O_CREAT | O_EXCL | (update != 0 ? O_RDWR : O_WRONLY) | O_CLOEXEC, 0600);
    FILE *stream = file >= 0 ? fdopen(file, update != 0 ? "w+b" : "wb") : nullptr;
    if (file >= 0 && (stream == nullptr || (path != nullptr && strcpy_d_string(path, full) == 0))) {
        // The caller could not use or name it: leave nothing behind.
        if (stream != nullptr)
            fclose(stream);
        else
            close(file);
        unlink(full);
        stream = nullptr;
    }
    qv_free(full);
    return stream;
}

FILE *qv_fopen_in(const char *dir, const char *base, d_string *path, const char *mode)
{
    if (QV_FAILED(dir != nullptr) || QV_FAILED(base != nullptr) || QV_FAILED(mode != nullptr))
        return nullptr;
    char *full = join_temp_path(dir, base);
    if (full == nullptr)
        return nullptr;
    int flags = O_NOFOLLOW | O_CLOEXEC;
    if (mode[0] == 'r')
        flags |= O_RDONLY;
    else
        flags |= (strchr(mode, '+') != nullptr ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    FILE *stream = nullptr;
    if (path == nullptr || strcpy_d_string(path, full) != 0) {
        const int file = open(full, flags, 0600);
        stream = file >= 0 ? fdopen(file, mode) : nullptr;
        if (file >= 0 && stream == nullptr)
            close(file);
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
            // Relative to the open directory: a renamed parent cannot redirect the removal.
            if (unlinkat(dirfd(listing), entry->d_name, 0) != 0)
                result = -1;
        }
        closedir(listing);
    }
    if (rmdir(dir) != 0)
        result = -1;
    return result;
}
