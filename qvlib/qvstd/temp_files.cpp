// The temporary files every platform makes the same way, over the platform's exclusive,
// owner-only open (qv_open_temp_file).
#include "qvstd/temp_files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "qvmemd/mem.h"
#include "qvstd/pup_exception.h"

// The size leaves room for the separator and the closing NUL: "/tmp" with "qvXXXXXX" takes 4 + 1 +
// 8 + 1 = 14 bytes. An empty directory still gets a slash, so its tail lands at the root.
char *qv_join_temp_path(const char *directory, const char *tail)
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

FILE *qv_fopen_new_in(const char *dir, const char *base, d_string *path, int update)
{
    if (QV_FAILED(dir != nullptr) || QV_FAILED(base != nullptr))
        return nullptr;
    char *full = qv_join_temp_path(dir, base);
    if (full == nullptr)
        return nullptr;
    // No no_follow is needed here: O_CREAT with O_EXCL already fails on an existing name, a
    // symbolic link included.
    const int file = qv_open_temp_file(full, O_CREAT | O_EXCL | (update != 0 ? O_RDWR : O_WRONLY), 0);
    FILE *stream = file >= 0 ? fdopen(file, update != 0 ? "w+b" : "wb") : nullptr;
    if (file >= 0 && (stream == nullptr || (path != nullptr && strcpy_d_string(path, full) == 0))) {
        // The caller could not use or name it: leave nothing behind.
        if (stream != nullptr)
            fclose(stream);
        else
            close(file);
        // O_EXCL made this file just now, so the unlink cannot hit one that was there before.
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
    char *full = qv_join_temp_path(dir, base);
    if (full == nullptr)
        return nullptr;
    // The flags must match the mode, because fdopen neither creates nor truncates: "w+b" gives
    // O_RDWR | O_CREAT | O_TRUNC.
    int flags = 0;
    if (mode[0] == 'r')
        flags |= O_RDONLY;
    else
        flags |= (strchr(mode, '+') != nullptr ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    FILE *stream = nullptr;
    // The name is copied before the open, so a failed copy leaves an existing file untruncated.
    if (path == nullptr || strcpy_d_string(path, full) != 0) {
        const int file = qv_open_temp_file(full, flags, 1);
        stream = file >= 0 ? fdopen(file, mode) : nullptr;
        // Closed but not unlinked, since the file may have existed before this call.
        if (file >= 0 && stream == nullptr)
            close(file);
    }
    qv_free(full);
    return stream;
}

const char *qv_tempfile_prefix(const char *prefix, d_string *name)
{
    if (QV_FAILED(prefix != nullptr) || QV_FAILED(name != nullptr))
        return nullptr;
    // Emptied first, so that every later failure returns an empty text and not an old name.
    strcpy_d_string(name, "");
    // Six X characters and the NUL make the 7; mkstemp writes the unique characters over the X's
    // in this buffer.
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

int qv_remove_tempdir(const char *dir)
{
    if (dir == nullptr || dir[0] == 0)
        return 0;
    int result = 0;
    // When the directory cannot be listed, rmdir alone decides the result.
    if (DIR *listing = opendir(dir); listing != nullptr) {
        while (const dirent *entry = readdir(listing)) {
            if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
                continue;
            // A failure is remembered and the loop goes on, so one stubborn entry does not keep
            // the others.
            if (qv_remove_temp_entry(listing, dir, entry->d_name) != 0)
                result = -1;
        }
        closedir(listing);
    }
    // Must come after the loop, as rmdir takes only an empty directory.
    if (rmdir(dir) != 0)
        result = -1;
    return result;
}
