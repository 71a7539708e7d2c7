// Directory creation, removal, listing and the directory stream over the system's
// directory and find calls. The mode arguments of the creation forms have no meaning on
// this platform, and the file-creation mask is left alone: it cannot change what the
// system creates, and setting it would race with other threads opening files.
#include <cerrno>
#include <cstring>
#include <windows.h>

#include "platform/windows/win_dir_stream.h"
#include "platform/windows/win_file_time.h"
#include "platform/windows/win_search_pattern.h"
#include "platform/windows/win_wide.h"
#include "qvmemd/mem.h"
#include "qvstd/file_stat.h"
#include "qvstd/gene.h"

namespace {

int make_directory(const char *path)
{
    return CreateDirectoryA(path, nullptr) != 0 ? 0 : -1;
}

int make_directory_wide(const char *path)
{
    wchar_t wide[QV_WIN_WIDE_PATH_SIZE];
    if (utf8_to_wide_win32(path, wide, QV_WIN_WIDE_PATH_SIZE) == 0)
        return -1;   // a name that does not convert is skipped
    return CreateDirectoryW(wide, nullptr) != 0 ? 0 : -1;
}

// Makes each directory of the list in order; the result is the last creation's.
int make_each(const d_strings *directories, int (*make)(const char *))
{
    int result = -1;
    const uint32_t n = get_nb_strings_d_strings(directories);
    for (uint32_t i = 0; i < n; i++)
        result = make(get_at_d_strings(nullptr, directories, i));
    return result;
}

int make_tree(const char *path, int (*make)(const char *))
{
    d_strings *prefixes = init_d_strings(8);
    if (prefixes == nullptr)
        return -1;
    const int result = mkdir_prefixes_win_search_pattern(prefixes, path) != 0 ? make_each(prefixes, make) : -1;
    rm_d_strings(prefixes, 0);
    return result;
}

void make_for_file(const char *path, int (*make)(const char *))
{
    d_strings *prefixes = init_d_strings(8);
    if (prefixes == nullptr)
        return;
    if (mkdir_for_file_prefixes_win_search_pattern(prefixes, path) != 0)
        make_each(prefixes, make);   // failures are ignored: the directories may exist
    rm_d_strings(prefixes, 0);
}

bool is_dot_entry(const char *name)
{
    return strcmp(name, ".") == 0 || strcmp(name, "..") == 0;
}

int remove_entry(const char *path, uint32_t attributes)
{
    switch (removal_of_win_entry(attributes)) {
    case QV_WIN_REMOVE_TREE:
        return qv_rmdir(path, 1);
    case QV_WIN_REMOVE_LINK:
        return RemoveDirectoryA(path) != 0 ? 0 : -1;
    case QV_WIN_REMOVE_FILE:
        break;
    }
    return DeleteFileA(path) != 0 ? 0 : -1;
}

int remove_content(const char *path)
{
    qv_dir_stream *stream = qv_opendir(path);
    if (stream == nullptr)
        return -1;
    d_string *entry_path = init_d_string(QV_WIN_PATH_SIZE);
    int result = entry_path != nullptr ? 0 : -1;
    while (result == 0) {
        const qv_dirent *entry = qv_readdir(stream);
        if (entry == nullptr)
            break;
        if (is_dot_entry(entry->d_name))
            continue;
        result = entry_path_win_search_pattern(entry_path, path, entry->d_name) != 0
                     ? remove_entry(get_buff_d_string(entry_path), entry->attributes)
                     : -1;
    }
    free_d_string(entry_path);
    qv_closedir(stream);
    return result;
}

void copy_name(char *out, const char *name)
{
    strncpy(out, name, QV_WIN_PATH_SIZE - 1);
    out[QV_WIN_PATH_SIZE - 1] = '\0';
}

}  // namespace

int qv_mkdir2(const char *path, uint32_t, int recursive)
{
    if (path == nullptr)
        return -1;
    return recursive ? make_tree(path, make_directory) : make_directory(path);
}

int qv_mkdir(const char *path, uint32_t mode, int recursive)
{
    qv_mkdir2(path, mode, recursive);
    return 0;
}

int qv_mkdir3(const char *path, int recursive)
{
    return qv_mkdir2(path, 0777, recursive);
}

int qv_mkdir3_unicode(const char *path, int recursive)
{
    if (path == nullptr)
        return -1;
    return recursive ? make_tree(path, make_directory_wide) : make_directory_wide(path);
}

void qv_mkdir_for_file(const char *path)
{
    make_for_file(path, make_directory);
}

void qv_mkdir_for_file_unicode(const char *path)
{
    make_for_file(path, make_directory_wide);
}

int qv_rmdir(const char *path, int recursive)
{
    if (path == nullptr)
        return -1;
    // A link given as the directory is removed itself, never entered.
    const DWORD attributes = GetFileAttributesA(path);
    const bool enter = recursive && (attributes == INVALID_FILE_ATTRIBUTES ||
                                     removal_of_win_entry(attributes) == QV_WIN_REMOVE_TREE);
    if (enter && remove_content(path) != 0)
        return -1;
    return RemoveDirectoryA(path) != 0 ? 0 : -1;
}

int qv_listdir(const char *path, d_strings *dirs, d_strings *files)
{
    d_string *pattern = init_d_string(QV_WIN_PATH_SIZE);
    if (pattern == nullptr)
        return -1;
    if (listdir_pattern_win_search_pattern(pattern, path) == 0) {
        free_d_string(pattern);
        return -1;
    }
    WIN32_FIND_DATAA found {};
    HANDLE search = FindFirstFileA(get_buff_d_string(pattern), &found);
    const DWORD error = GetLastError();
    free_d_string(pattern);
    // A directory without entries (a drive's root has not even "." and "..") is empty, not
    // missing.
    if (search == INVALID_HANDLE_VALUE)
        return error == ERROR_FILE_NOT_FOUND && qv_dir_exists(path) != 0 ? 0 : -1;
    int result = 0;
    do {
        if (is_dot_entry(found.cFileName))
            continue;
        d_strings *into = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? dirs : files;
        if (into != nullptr && d_strings_add_str(into, found.cFileName) == 0) {
            result = -1;
            break;
        }
    } while (FindNextFileA(search, &found) != 0);
    FindClose(search);
    return result;
}

int qv_listdir_unicode(const char *path, d_strings *dirs, d_strings *files)
{
    return qv_listdir(path, dirs, files);
}

qv_dir_stream *qv_opendir(const char *path)
{
    errno = 0;
    if (path == nullptr) {
        errno = EFAULT;
        return nullptr;
    }
    if (path[0] == '\0') {
        errno = ENOTDIR;
        return nullptr;
    }
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        errno = ENOENT;
        return nullptr;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        errno = ENOTDIR;
        return nullptr;
    }
    char absolute[QV_WIN_PATH_SIZE];
    const DWORD n = GetFullPathNameA(path, QV_WIN_PATH_SIZE, absolute, nullptr);
    if (n == 0 || n >= static_cast<DWORD>(QV_WIN_PATH_SIZE)) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    d_string *pattern = init_d_string(QV_WIN_PATH_SIZE + 2);
    auto *stream = static_cast<qv_dir_stream *>(qv_alloc0(sizeof(qv_dir_stream)));
    if (pattern == nullptr || stream == nullptr || opendir_pattern_win_search_pattern(pattern, absolute) == 0) {
        free_d_string(pattern);
        qv_free(stream);
        errno = ENOMEM;
        return nullptr;
    }
    memcpy(stream->pattern, get_buff_d_string(pattern), last_c_d_string(pattern) + 1);
    free_d_string(pattern);
    stream->search = -1;
    stream->position = 0;
    return stream;
}

qv_dirent *qv_readdir(qv_dir_stream *stream)
{
    if (stream == nullptr) {
        errno = EBADF;
        return nullptr;
    }
    WIN32_FIND_DATAA found {};
    if (stream->search == -1) {
        const HANDLE search = FindFirstFileA(stream->pattern, &found);
        if (search == INVALID_HANDLE_VALUE) {
            if (GetLastError() != ERROR_FILE_NOT_FOUND)
                errno = ENOENT;   // no entries at all is a plain end
            return nullptr;
        }
        stream->search = reinterpret_cast<intptr_t>(search);
    } else if (FindNextFileA(reinterpret_cast<HANDLE>(stream->search), &found) == 0) {
        return nullptr;   // the end: errno untouched, as POSIX readdir leaves it
    }
    copy_name(stream->entry.d_name, found.cFileName);
    stream->entry.attributes = found.dwFileAttributes;
    stream->position++;
    return &stream->entry;
}

int qv_closedir(qv_dir_stream *stream)
{
    if (stream == nullptr) {
        errno = EBADF;
        return -1;
    }
    if (stream->search != -1)
        FindClose(reinterpret_cast<HANDLE>(stream->search));
    qv_free(stream);
    return 0;
}
