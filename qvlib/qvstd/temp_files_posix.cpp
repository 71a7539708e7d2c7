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

int qv_tempfile(d_string *name, FILE **stream, int *descriptor)
{
    const char *directory = choose_temp_directory();
    // The superuser ignores the environment: it would let anyone steer where root writes.
    if (geteuid() == 0 || strlen(directory) > QV_TEMP_DIRECTORY_MAX)
        directory = default_temp_directory;
    char *path = qv_join_temp_path(directory, "qvXXXXXX");
    if (path == nullptr)
        return -1;
    // Exclusive, owner-only, and kept from the children a build starts (a child would hold
    // an unlinked work file's space for as long as it runs).
    const int file = mkostemp(path, O_CLOEXEC);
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
    char *path = qv_join_temp_path(parent != nullptr && parent[0] != 0 ? parent : choose_temp_directory(), tail);
    if (path == nullptr)
        return get_buff_d_string(name);
    // Always a fresh 0700 directory: a name guessed in advance by another user is never reused.
    if (mkdtemp(path) != nullptr && strcpy_d_string(name, path) == 0)
        rmdir(path);
    qv_free(path);
    return get_buff_d_string(name);
}

int qv_remove_temp_entry(DIR *listing, const char *, const char *entry)
{
    // Relative to the open directory: a renamed parent cannot redirect the removal.
    return unlinkat(dirfd(listing), entry, 0);
}

int qv_open_temp_file(const char *path, int flags, int no_follow)
{
    return open(path, flags | O_CLOEXEC | (no_follow != 0 ? O_NOFOLLOW : 0), 0600);
}
