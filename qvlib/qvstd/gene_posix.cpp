// The POSIX form of the working directory and of directory listing.
#include "qvstd/gene.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

constexpr uint64_t QV_CWD_STEP = 100;            // the working directory's buffer grows by this

char *qv_getcwd(d_string *out)
{
    if (out == nullptr)
        return nullptr;
    if (d_string_adjust_size(out, QV_CWD_STEP) == 0)
        return get_buff_d_string(out);
    for (;;) {
        if (getcwd(out->buff, out->capacity) != nullptr) {
            set_last_char_pos_d_string(out, strlen(out->buff));
            return out->buff;
        }
        if (errno != ERANGE || d_string_inc_size(out, QV_CWD_STEP) == 0)
            break;
    }
    // The buffer's content is undefined after a failure: hand back a clean empty text,
    // which no resolver takes for an absolute base.
    out->buff[0] = 0;
    set_last_char_pos_d_string(out, 0);
    return out->buff;
}

// ---------------------------------------------------------------------------------------
// Directory listing

int qv_listdir(const char *path, d_strings *dirs, d_strings *files)
{
    if (path == nullptr)
        return -1;
    DIR *directory = opendir(path);
    if (directory == nullptr)
        return -1;
    const size_t path_length = strlen(path);
    d_string *full = init_d_string(path_length + 256);
    if (full == nullptr) {
        closedir(directory);
        return -1;
    }
    int result = 0;
    while (const dirent *entry = readdir(directory)) {
        const char *name = entry->d_name;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
            continue;
        if (ncpy_d_string(full, path, path_length) == 0 || d_string_add_char(full, '/') == 0 ||
            fast_strcat_d_string(full, name) == 0) {
            result = -1;
            break;
        }
        // stat follows links, so a link to a directory lists as a directory; a directory
        // this process may not read is still a directory.
        struct stat status {};
        const bool is_dir = stat(get_buff_d_string(full), &status) == 0 && S_ISDIR(status.st_mode);
        d_strings *target = is_dir ? dirs : files;
        if (target != nullptr && d_strings_add_str(target, name) == 0) {
            result = -1;
            break;
        }
    }
    free_d_string(full);
    closedir(directory);
    return result;
}

int qv_listdir_unicode(const char *path, d_strings *dirs, d_strings *files)
{
    return qv_listdir(path, dirs, files);
}
