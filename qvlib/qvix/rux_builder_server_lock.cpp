/*
 * Builds the lock file name of an index prefix and takes or releases the read and write locks on
 * it, with a directory as a second, simpler kind of lock. Names come from the prefix and the lock
 * directory setting, so processes exclude each other only when both agree. The file locks report
 * failure as a null pointer, and the unlock calls accept that null, so a caller may release
 * without testing. The directory lock returns 0 or -1 instead.
 */
#include "qvix/rux_builder_server_lock.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "qvstd/file_stat.h"
#include "qvstd/pup_exception.h"

namespace {

// Read once: a query server and a builder server started with the same environment must
// name the same file for the whole life of both, whatever the process does to it later.
const char *lock_dir_setting()
{
    static std::once_flag once;
    static std::string directory;
    // Tells a variable that is present but empty from one that is absent, which directory alone
    // could not.
    static bool set = false;
    std::call_once(once, [] {
        const char *value = std::getenv("QV_LOCK_DIR");
        if (value != nullptr) {
            directory = value;
            set = true;
        }
    });
    return set ? directory.c_str() : nullptr;
}

}  // namespace

int make_rux_lock_filename(d_string *out, const char *prefix, const char *lock_dir)
{
    if (out == nullptr || prefix == nullptr)
        return 0;
    int ok;
    // With lock_dir /var/lock the prefix a/b gives /var/lock/a/b.lock. Without one, a/b gives
    // ./a/b.lock, while /x/b gives /x/b.lock.
    if (lock_dir != nullptr)
        ok = strcpy_d_string(out, lock_dir) && fast_strcat_d_string(out, "/");
    else if (prefix[0] == '/' || std::strchr(prefix, ':') != nullptr)
        ok = strcpy_d_string(out, "");
    else
        ok = strcpy_d_string(out, "./");
    return ok && fast_strcat_d_string(out, prefix) && fast_strcat_d_string(out, ".lock") ? 1 : 0;
}

int get_rux_lock_filename(d_string *out, const char *prefix)
{
    return make_rux_lock_filename(out, prefix, lock_dir_setting());
}

file_rwlock *read_lock_rux_builder_server_lock(const char *name, int32_t wait_ms)
{
    if (name == nullptr)
        return nullptr;
    // A negative wait selects the call without a timeout; cast to uint32_t, -1 would become
    // 4294967295 ms.
    if (wait_ms < 0)
        return acquire_file_read_lock(name);
    return acquire_file_read_lock_with_timeout(name, static_cast<uint32_t>(wait_ms));
}

file_rwlock *write_lock_rux_builder_server_lock(const char *name, int32_t wait_ms)
{
    if (name == nullptr)
        return nullptr;
    if (wait_ms < 0)
        return acquire_file_write_lock(name);
    return acquire_file_write_lock_with_timeout(name, static_cast<uint32_t>(wait_ms));
}

void unlock_read_lock_rux_builder_server_lock(file_rwlock *lock)
{
    if (lock != nullptr)
        release_file_read_lock(lock);
}

void unlock_write_lock_rux_builder_server_lock(file_rwlock *lock)
{
    if (lock != nullptr)
        release_file_write_lock(lock);
}

int lock_dir_rux_builder_server_lock(const char *path)
{
    if (path == nullptr)
        return -1;
    for (;;) {
        // Creating a directory either succeeds or finds it there, so one caller at a time gets the
        // 0.
        if (qv_mkdir2(path, 0700, 0) == 0)
            return 0;
        // Saved at once, since later calls may overwrite errno.
        const int error = errno;
        if (error != EEXIST) {
            QV_RAISE(QV_ERR_ERROR, "cannot create the lock directory %s: %s", path, std::strerror(error));
            return -1;
        }
        // Retries every 100 microseconds with no upper limit, until the directory can be made or
        // another error turns up.
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

int unlock_dir_rux_builder_server_lock(const char *path)
{
    if (path == nullptr)
        return -1;
    return qv_rmdir(path, 0);
}
