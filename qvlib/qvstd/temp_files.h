// Temporary files and directories. The directory is the first of TMPDIR, TMP and TEMP that
// is set and not empty, else "/tmp". Files are created exclusively under a unique name,
// readable by the owner only; directories are fresh and private (0700), never reused.
#pragma once

#include <cstdio>
#include <dirent.h>

#include "qvstd/d_string.h"

// Creates a new empty file "<dir>/qvXXXXXX" ("/tmp" for the superuser or when the directory
// name exceeds 950 bytes). Each output may be null: the name goes into name, an open "wb"
// stream into stream, the descriptor into descriptor; with neither stream nor descriptor the
// file is closed. 0, or -1 on failure (nothing is left behind then, except when only the
// final close failed).
int qv_tempfile(d_string *name, FILE **stream, int *descriptor);
// Creates the empty file prefix + six unique characters and closes it. Returns name's buffer
// holding the file name, or an empty text when the file could not be created; null (after a
// warning) for a null argument.
const char *qv_tempfile_prefix(const char *prefix, d_string *name);
// Creates a new private directory "<dir>/<process id>.XXXXXX". Returns name's buffer holding
// its name, or an empty text when it could not be created; null (after a warning) without name.
const char *qv_tempdir(d_string *name);
// As qv_tempdir, under parent (the environment's directory when parent is null or empty):
// the private working directory of a builder given a temporary directory by its caller.
const char *qv_tempdir_in(const char *parent, d_string *name);
// Opens dir + "/" + base as a new file, created exclusively (O_EXCL) and owner-only, for
// writing ("wb") or, with update non-zero, reading and writing ("w+b"). The full name goes
// into path when given. Null when the file exists or cannot be created.
FILE *qv_fopen_new_in(const char *dir, const char *base, d_string *path, int update = 0);
// Opens dir + "/" + base, never through a symbolic link: the fixed names of a builder's
// working directory. Mode "rb" reads; "wb" and "w+b" create the file owner-only or truncate
// it. The full name goes into path when given. Null when it cannot be opened.
FILE *qv_fopen_in(const char *dir, const char *base, d_string *path, const char *mode);
// Removes the entries directly inside dir (files and links, never followed) and then dir.
// 0, or -1 when something could not be removed (what could be is removed). A null or empty
// name does nothing and gives 0.
int qv_remove_tempdir(const char *dir);

// A builder's private working directory (qv_tempdir), made on first get() and removed with
// everything in it when the holder goes, whichever way the build ends.
class qv_tempdir_holder {
public:
    qv_tempdir_holder() = default;
    ~qv_tempdir_holder()
    {
        if (made_)
            qv_remove_tempdir(get_buff_d_string(name_));
        free_d_string(name_);
    }
    qv_tempdir_holder(const qv_tempdir_holder &) = delete;
    qv_tempdir_holder &operator=(const qv_tempdir_holder &) = delete;
    // The directory, or null when it cannot be made.
    const char *get()
    {
        if (made_)
            return get_buff_d_string(name_);
        if (name_ == nullptr && (name_ = init_d_string(256)) == nullptr)
            return nullptr;
        const char *dir = qv_tempdir(name_);
        if (dir == nullptr || *dir == '\0')
            return nullptr;
        made_ = true;
        return dir;
    }

private:
    d_string *name_ = nullptr;
    bool made_ = false;
};

// The parts the platforms' forms share. directory + '/' (unless it ends with one) + tail in a
// new buffer (qv_free); null when the memory handler returned.
char *qv_join_temp_path(const char *directory, const char *tail);
// The platform's part: opens path with flags (O_CREAT, O_EXCL, O_RDWR ...) owner-only, in
// binary and not inherited by children; with no_follow never through a symbolic link. The
// descriptor, or -1.
int qv_open_temp_file(const char *path, int flags, int no_follow);
// The platform's part of qv_remove_tempdir: removes the file entry of dir, whose open
// listing is listing; 0 or -1.
int qv_remove_temp_entry(DIR *listing, const char *dir, const char *entry);
