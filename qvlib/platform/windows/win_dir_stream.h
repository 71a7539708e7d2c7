// The directory stream of this platform's POSIX-style directory calls: qv_opendir checks
// the path and keeps the search pattern of its absolute form, qv_readdir walks the entries
// ("." and ".." included, as the system gives them), qv_closedir ends the search. A stream
// belongs to one thread at a time.
#pragma once

#include <cstdint>

constexpr int QV_WIN_PATH_SIZE = 260;   // MAX_PATH, terminator included

// One entry: its name and its FILE_ATTRIBUTE_ bits.
struct qv_dirent {
    char d_name[QV_WIN_PATH_SIZE];
    uint32_t attributes;
};

struct qv_dir_stream {
    char pattern[QV_WIN_PATH_SIZE + 2];   // absolute path, a '\' and '*'
    intptr_t search;                      // the open search, -1 before the first entry
    int32_t position;                     // entries handed out so far
    qv_dirent entry;                      // the last one handed out
};

// A new stream, or null with errno set: EFAULT for a null path, ENOTDIR for an empty path
// or one that is no directory, ENOENT when the path cannot be examined, ENAMETOOLONG when
// its absolute form does not fit, ENOMEM when no memory is left. errno is 0 on success.
qv_dir_stream *qv_opendir(const char *path);
// The next entry (borrowed: valid until the next call or qv_closedir), or null at the end
// or on failure; a null stream answers null with EBADF.
qv_dirent *qv_readdir(qv_dir_stream *stream);
// Ends the search and frees the stream; 0, or -1 with EBADF for a null stream.
int qv_closedir(qv_dir_stream *stream);
