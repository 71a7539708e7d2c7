// The POSIX form of filling file status records, the shortcuts over stat/lstat/fstat, and
// directory creation and removal. Nothing here keeps state between calls.
#include "qvstd/file_stat.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "qvmemd/mem.h"
#include "qvstd/pup_exception.h"

static void fill_qv_file_stat(qv_file_stat *record, const struct stat &status)
{
    record->is_file = S_ISREG(status.st_mode) ? 1 : 0;
    record->is_directory = S_ISDIR(status.st_mode) ? 1 : 0;
    record->permissions = static_cast<int32_t>(status.st_mode & 0777);
    record->size = static_cast<int64_t>(status.st_size);
    record->atime = static_cast<int64_t>(status.st_atime);
    record->mtime = static_cast<int64_t>(status.st_mtime);
    record->ctime = static_cast<int64_t>(status.st_ctime);
    record->uid = static_cast<int32_t>(status.st_uid);
    record->gid = static_cast<int32_t>(status.st_gid);
    record->raw_mode = static_cast<int32_t>(status.st_mode);
}

int set_filename_qv_file_stat(qv_file_stat *record, const char *path)
{
    clear_qv_file_stat(record);
    if (path == nullptr)
        return -1;
    struct stat status {};
    if (lstat(path, &status) != 0)
        return -1;
    if (S_ISLNK(status.st_mode)) {
        record->is_link = 1;
        if (stat(path, &status) != 0)
            return -1;   // a dangling link cannot be examined
    }
    fill_qv_file_stat(record, status);
    return 0;
}

int set_unicode_filename_qv_file_stat(qv_file_stat *record, const char *path)
{
    return set_filename_qv_file_stat(record, path);
}

int set_fd_qv_file_stat(qv_file_stat *record, int descriptor)
{
    clear_qv_file_stat(record);
    struct stat status {};
    if (fstat(descriptor, &status) != 0)
        return -1;
    record->is_link = S_ISLNK(status.st_mode) ? 1 : 0;
    fill_qv_file_stat(record, status);
    return 0;
}

int set_fp_qv_file_stat(qv_file_stat *record, FILE *stream)
{
    if (stream == nullptr) {
        clear_qv_file_stat(record);
        return -1;
    }
    return set_fd_qv_file_stat(record, fileno(stream));
}

// Owner lookups use the re-entrant database calls: status records are used from many
// threads. Lookup(id, entry, buffer, size, result) follows getpwuid_r / getgrgid_r.
template <typename Entry, typename Id>
static void look_up_name_qv_file_stat(d_string *name, Id id,
                                      int (*lookup)(Id, Entry *, char *, size_t, Entry **),
                                      char *Entry::*field)
{
    uint64_t size = 1024;
    constexpr uint64_t largest = 1U << 20;   // no sane database entry is larger
    for (;;) {
        auto *buffer = static_cast<char *>(qv_alloc(size));
        if (buffer == nullptr)
            return;
        Entry entry{};
        Entry *found = nullptr;
        const int status = lookup(id, &entry, buffer, size, &found);
        if (status == 0 && found != nullptr)
            strcpy_d_string(name, found->*field);
        qv_free(buffer);
        if (status != ERANGE || size >= largest)
            return;   // found, or no entry for the id: the name stays empty
        size *= 2;
    }
}

const char *get_user_qv_file_stat(qv_file_stat *record)
{
    if (record->user == nullptr)
        return nullptr;
    if (last_c_d_string(record->user) == 0)
        look_up_name_qv_file_stat<passwd, uid_t>(record->user, static_cast<uid_t>(record->uid), getpwuid_r,
                                                 &passwd::pw_name);
    return get_buff_d_string(record->user);
}

const char *get_group_qv_file_stat(qv_file_stat *record)
{
    if (record->group == nullptr)
        return nullptr;
    if (last_c_d_string(record->group) == 0)
        look_up_name_qv_file_stat<group, gid_t>(record->group, static_cast<gid_t>(record->gid), getgrgid_r,
                                                &group::gr_name);
    return get_buff_d_string(record->group);
}

// ---------------------------------------------------------------------------------------
// Shortcuts

static int stat_path(const char *path, struct stat *status)
{
    return path != nullptr ? stat(path, status) : -1;
}

int qv_file_exists(const char *path)
{
    struct stat status {};
    return stat_path(path, &status) == 0 && S_ISREG(status.st_mode) ? 1 : 0;
}

int qv_dir_exists(const char *path)
{
    struct stat status {};
    return stat_path(path, &status) == 0 && S_ISDIR(status.st_mode) ? 1 : 0;
}

int qv_is_empty_file(const char *path)
{
    struct stat status {};
    if (stat_path(path, &status) != 0)
        return -1;
    return status.st_size == 0 ? 1 : 0;
}

int qv_is_symlink(const char *path)
{
    struct stat status {};
    return path != nullptr && lstat(path, &status) == 0 && S_ISLNK(status.st_mode) ? 1 : 0;
}

static const char fstat_error[] = "fstat error\n";

int64_t qv_get_file_size(const char *path)
{
    struct stat status {};
    if (stat_path(path, &status) != 0) {
        QV_RAISE(QV_ERR_ERROR, "stat error\n");
        return 0;
    }
    return static_cast<int64_t>(status.st_size);
}

int64_t qv_get_file_size_fd(int descriptor)
{
    struct stat status {};
    if (fstat(descriptor, &status) != 0) {
        QV_RAISE(QV_ERR_ERROR, "%s", fstat_error);
        return 0;
    }
    return static_cast<int64_t>(status.st_size);
}

int64_t qv_get_file_size_fp(FILE *stream)
{
    if (stream == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s", fstat_error);
        return 0;
    }
    return qv_get_file_size_fd(fileno(stream));
}

// ---------------------------------------------------------------------------------------
// Directories

// Creates one directory with exactly mode's permission bits without touching the process's
// file-creation mask (another thread could create a file meanwhile): create, then widen
// what the mask took away. Only a directory this call created is changed.
static int make_directory_exact(const char *path, uint32_t mode)
{
    if (mkdir(path, static_cast<mode_t>(mode)) != 0)
        return -1;
    struct stat status {};
    if (lstat(path, &status) != 0 || !S_ISDIR(status.st_mode))
        return 0;   // replaced under us: leave it alone
    const mode_t wanted = static_cast<mode_t>(mode) & 0777;
    if ((status.st_mode & 0777) != wanted)
        chmod(path, (status.st_mode & 07000) | wanted);   // keep an inherited set-group-id bit
    return 0;
}

static int make_directory_masked(const char *path, uint32_t)
{
    return mkdir(path, 0777);
}

// Creates each ancestor of the first length bytes of path (failures ignored), then that
// whole path; the result is the last creation's. Separators are '/' only, or also '\'
// (written as '/') when both_separators is set.
static int make_directory_tree(const char *path, uint64_t length, uint32_t mode, bool both_separators,
                               int (*make)(const char *, uint32_t))
{
    auto *buffer = static_cast<char *>(qv_alloc(length + 1));
    if (buffer == nullptr)
        return -1;
    for (uint64_t k = 0; k < length; ++k) {
        const char c = path[k];
        const bool separator = c == '/' || (both_separators && c == '\\');
        // A separator at the very end is no ancestor: the final creation makes that directory.
        if (separator && k > 0 && k + 1 < length) {
            buffer[k] = 0;
            make(buffer, mode);
        }
        buffer[k] = separator ? '/' : c;
    }
    buffer[length] = 0;
    const int result = make(buffer, mode);
    qv_free(buffer);
    return result;
}

int qv_mkdir2(const char *path, uint32_t mode, int recursive)
{
    if (path == nullptr)
        return -1;
    if (!recursive)
        return make_directory_exact(path, mode);
    return make_directory_tree(path, strlen(path), mode, false, make_directory_exact);
}

int qv_mkdir(const char *path, uint32_t mode, int recursive)
{
    qv_mkdir2(path, mode, recursive);
    return 0;
}

int qv_mkdir3(const char *path, int recursive)
{
    if (path == nullptr)
        return -1;
    if (!recursive)
        return mkdir(path, 0777);
    return make_directory_tree(path, strlen(path), 0777, true, make_directory_masked);
}

int qv_mkdir3_unicode(const char *path, int recursive)
{
    return qv_mkdir3(path, recursive);
}

void qv_mkdir_for_file(const char *path)
{
    if (path == nullptr)
        return;
    const char *last = nullptr;
    for (const char *p = path; *p != 0; ++p)
        if (*p == '/' || *p == '\\')
            last = p;
    if (last == nullptr || last == path)
        return;   // a bare name, or a file right under the root
    make_directory_tree(path, static_cast<uint64_t>(last - path), 0777, true, make_directory_masked);
}

void qv_mkdir_for_file_unicode(const char *path)
{
    qv_mkdir_for_file(path);
}

// Removes the directory name inside parent (a descriptor, or AT_FDCWD) with its content.
// Each level is opened without following links and its entries are removed relative to it,
// so a link swapped in during the walk is never entered.
static int remove_tree_at(int parent, const char *name)
{
    const int descriptor = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0)
        return -1;
    DIR *directory = fdopendir(descriptor);
    if (directory == nullptr) {
        close(descriptor);
        return -1;
    }
    int result = 0;
    while (const dirent *entry = readdir(directory)) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
            continue;
        struct stat status {};
        const bool is_directory = fstatat(descriptor, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                                  S_ISDIR(status.st_mode);
        result = is_directory ? remove_tree_at(descriptor, entry->d_name) : unlinkat(descriptor, entry->d_name, 0);
        if (result != 0)
            break;
    }
    closedir(directory);
    if (result != 0)
        return -1;
    return unlinkat(parent, name, AT_REMOVEDIR) == 0 ? 0 : -1;
}

int qv_rmdir(const char *path, int recursive)
{
    if (path == nullptr)
        return -1;
    if (!recursive)
        return rmdir(path) == 0 ? 0 : -1;
    return remove_tree_at(AT_FDCWD, path);
}
