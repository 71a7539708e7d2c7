// Paths in a category directory: topic identifiers (Top/Arts/Music) and sub-category names
// read from markup become directories only component by component below the root's
// directory descriptor, so that no name can leave the root or follow a symbolic link.
// Every reader and writer of files under the root goes through here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <unistd.h>

#include "qvstd/pup_exception.h"

// Raises a message of the directory operations (code 0); they all name one function.
#define TDIR_RAISE(...) \
    pup_throw_exception_format(0, "qvtcat/tdir/tdir", __LINE__, "parse_xml_for_subcats", __VA_ARGS__)

// Mode of topic directories made here (the process's umask applies).
constexpr uint32_t TDIR_DIR_MODE = 0777;

// 1 when the n bytes of name can be one path component: not empty, not "." or "..", and no
// "/", "\\", NUL or control character in it; else 0.
int is_safe_component_tdir(const char *name, size_t n);
// 1 when topic is one or more safe components separated by single "/" (no leading or
// trailing "/"); else 0.
int is_safe_topic_tdir(const char *topic);

// Opens the root directory itself (a path the caller chose, followed as given): a new
// descriptor, or -1 with errno set.
int open_root_tdir(const char *root);
// Opens R/topic below root_fd: a new descriptor, or -1 with errno set (EINVAL for an
// unsafe identifier, ELOOP for a symbolic link on the way, ENOENT for a missing directory).
// With create, missing directories are made (TDIR_DIR_MODE). The working directory stays.
int open_topic_dir_tdir(int root_fd, const char *topic, int create);
// The same from the root's path.
int open_topic_dir_at_tdir(const char *root, const char *topic, int create);

// Opens the regular file name (one safe component) in the directory dir_fd, never through a
// symbolic link: mode "r" reads, "w" replaces (created with create_mode), "a" appends
// (created with create_mode). A new stream, or null with errno set (EINVAL for an unsafe
// name or mode, ELOOP for a link, EISDIR/EINVAL for a file that is not regular).
FILE *fopen_in_tdir(int dir_fd, const char *name, const char *mode, uint32_t create_mode);
// 1 when name is a regular file in dir_fd (a link is not followed), else 0.
int file_exists_in_tdir(int dir_fd, const char *name);

// An owned directory descriptor, closed when it goes (-1: none).
class tdir_dir_fd {
public:
    explicit tdir_dir_fd(int fd = -1) : fd_(fd) {}
    ~tdir_dir_fd()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    tdir_dir_fd(const tdir_dir_fd &) = delete;
    tdir_dir_fd &operator=(const tdir_dir_fd &) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_;
};

// Closes a stream written by the directory operations: 1 when every byte reached the file,
// else 0 after "Unable to write %s.\n" (path). A null stream gives 0 without a message.
int close_written_tdir(FILE *file, const char *path);

// 1 when every directory of topic's path below root exists or was made, 0 when one cannot be
// made or topic is not a safe identifier.
int create_subdir(const char *root, const char *topic);
