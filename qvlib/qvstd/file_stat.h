// File status, directory creation and removal: the portable layer through which the
// system asks whether a path is a file or a directory, how large it is and when it
// changed, and builds or removes directory trees. Status functions never raise, except
// the three size shortcuts. Listing a directory lives with the path helpers.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvstd/d_string.h"

// The file status record. Owner and group names are looked up on first request.
struct qv_file_stat {
    int32_t is_file;         // 1 for a regular file (after following a link)
    int32_t is_directory;    // 1 for a directory (after following a link)
    int32_t is_link;         // 1 when the name itself is a symbolic link
    int32_t permissions;     // mode & 0777
    d_string *user;          // owner's user name, empty until asked; null in a bare record
    d_string *group;         // owner's group name, empty until asked; null in a bare record
    int64_t size;            // bytes
    int64_t atime;           // seconds since the epoch
    int64_t mtime;
    int64_t ctime;           // status change
    int32_t uid;
    int32_t gid;
    int32_t raw_mode;        // the platform's whole mode word (type and permission bits)
};

// Life cycle. Constructors give null when the memory handler returned or the file cannot be
// examined (the record is freed again).
qv_file_stat *init_qv_file_stat();                           // cleared, with both name strings
void free_qv_file_stat(qv_file_stat *record);                // frees the name strings too
int clear_qv_file_stat(qv_file_stat *record);                // zeroes flags, size, times, mode; empties names; 0
qv_file_stat *init_with_filename_qv_file_stat(const char *path);
qv_file_stat *init_with_unicode_filename_qv_file_stat(const char *path);  // same as the plain form here
qv_file_stat *init_with_fd_qv_file_stat(int descriptor);
qv_file_stat *init_with_fp_qv_file_stat(FILE *stream);

// Filling: 0 on success, -1 when the file cannot be examined (a dangling link cannot).
int set_filename_qv_file_stat(qv_file_stat *record, const char *path);
int set_unicode_filename_qv_file_stat(qv_file_stat *record, const char *path);
int set_fd_qv_file_stat(qv_file_stat *record, int descriptor);
int set_fp_qv_file_stat(qv_file_stat *record, FILE *stream);

// Access: the fields as stored.
int32_t is_a_file_qv_file_stat(const qv_file_stat *record);
int32_t is_a_directory_qv_file_stat(const qv_file_stat *record);
int32_t is_a_link_qv_file_stat(const qv_file_stat *record);
int32_t get_permissions_qv_file_stat(const qv_file_stat *record);
int32_t get_raw_mode_qv_file_stat(const qv_file_stat *record);
int64_t get_size_qv_file_stat(const qv_file_stat *record);
int64_t get_atime_qv_file_stat(const qv_file_stat *record);
int64_t get_mtime_qv_file_stat(const qv_file_stat *record);
int64_t get_ctime_qv_file_stat(const qv_file_stat *record);
// Owner names, borrowed from the record: looked up by id when still empty; empty when the id
// has no entry; null for a record without name strings.
const char *get_user_qv_file_stat(qv_file_stat *record);
const char *get_group_qv_file_stat(qv_file_stat *record);

// Shortcuts by name or descriptor. Links are followed except by qv_is_symlink.
int qv_file_exists(const char *path);          // 1 for a regular file, else 0
int qv_dir_exists(const char *path);           // 1 for a directory, else 0
int qv_is_empty_file(const char *path);        // 1 when size 0, 0 when not, -1 when not examinable
int qv_is_symlink(const char *path);           // 1 when the name itself is a link, else 0
int64_t qv_get_file_size(const char *path);    // size, or 0 after raising "stat error\n"
int64_t qv_get_file_size_fd(int descriptor);   // size, or 0 after raising "fstat error\n"
int64_t qv_get_file_size_fp(FILE *stream);     // size, or 0 after raising "fstat error\n"

// Directories. The mode forms give exactly the mode asked for (the file-creation mask is
// left alone: the directories they create are chmod-ed afterwards). Recursive forms create
// each ancestor first, ignoring failures of the ancestors.
int qv_mkdir(const char *path, uint32_t mode, int recursive);   // always 0
int qv_mkdir2(const char *path, uint32_t mode, int recursive);  // 0, or -1 when the last creation failed (also when it exists)
// Mode 0777 under the file-creation mask; the recursive form separates at '/' and '\'.
int qv_mkdir3(const char *path, int recursive);                 // 0, or -1 as qv_mkdir2
int qv_mkdir3_unicode(const char *path, int recursive);
// Creates every directory up to the file's last separator ('/' or '\'); a bare name creates nothing.
void qv_mkdir_for_file(const char *path);
void qv_mkdir_for_file_unicode(const char *path);
// Removes an empty directory, or with recursive its whole content first (links are removed,
// never followed; a link given as the path itself is not entered). 0, or -1 at the first failure.
int qv_rmdir(const char *path, int recursive);
