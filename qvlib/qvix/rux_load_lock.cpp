// Builder-server lock files through open-file locks.
#include "qvix/rux_load_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>

#include "qvmemd/mem.h"

namespace {

// Turns a file name into a held shared or exclusive lock: the file is opened or created, an
// open-file lock is taken on its descriptor, and a small heap record carries that descriptor to
// the caller. The lock lasts until the descriptor is closed, so failure paths close it before
// returning null. The lock directory is the only shared state, guarded by the mutex.
std::mutex directory_mutex;
std::string lock_directory;

// F_OFD_SETLK(W) over the whole file: 0 held, -1 not.
int ofd_lock(int fd, short type, bool wait)
{
    // The zeroed l_start and l_len cover the file to its end, however far it grows, and the F_OFD
    // commands require l_pid to be 0.
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    int result;
    do
        result = fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock);
    while (result != 0 && errno == EINTR);
    return result;
}

// Takes ownership of fd: when the allocation fails it is closed here, which also drops the lock.
rux_builder_server_lock *wrap(int fd)
{
    auto *lock = static_cast<rux_builder_server_lock *>(qv_alloc0(sizeof(rux_builder_server_lock)));
    if (lock == nullptr) {
        close(fd);
        return nullptr;
    }
    lock->descriptor = fd;
    return lock;
}

int open_lock_file(const char *name)
{
    // Read locks need a descriptor open for reading and write locks one open for writing, hence
    // O_RDWR for both.
    return open(name, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

}  // namespace

void set_lock_directory_rux_builder_server_lock(const char *directory)
{
    std::lock_guard<std::mutex> hold(directory_mutex);
    lock_directory = directory != nullptr ? directory : "";
}

void get_rux_lock_filename(std::string *out, const char *prefix)
{
    std::string directory;
    {
        std::lock_guard<std::mutex> hold(directory_mutex);
        directory = lock_directory;
    }
    if (directory.empty()) {
        out->assign(prefix).append(".lock");
        return;
    }
    std::string flat(prefix);
    for (char &c : flat)
        if (c == '/')
            c = '_';
    // With directory "/run/l", prefix "a/b" gives "/run/l/a_b.lock".
    out->assign(directory).append("/").append(flat).append(".lock");
}

rux_builder_server_lock *read_lock_rux_builder_server_lock(const char *name, int32_t wait_ms)
{
    const int fd = open_lock_file(name);
    if (fd < 0)
        return nullptr;
    if (wait_ms < 0) {
        if (ofd_lock(fd, F_RDLCK, true) != 0) {
            close(fd);
            return nullptr;
        }
        return wrap(fd);
    }
    // A builder server holds its write lock while it rewrites: a bounded wait keeps a worker
    // from hanging behind one that never lets go.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    // The deadline is tested after a failed try, so wait_ms 0 still makes one attempt.
    while (ofd_lock(fd, F_RDLCK, false) != 0) {
        if ((errno != EAGAIN && errno != EACCES) || std::chrono::steady_clock::now() >= deadline) {
            close(fd);
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return wrap(fd);
}

rux_builder_server_lock *write_lock_rux_builder_server_lock(const char *name)
{
    const int fd = open_lock_file(name);
    if (fd < 0)
        return nullptr;
    if (ofd_lock(fd, F_WRLCK, false) != 0) {
        close(fd);
        return nullptr;
    }
    return wrap(fd);
}

void unlock_read_lock_rux_builder_server_lock(rux_builder_server_lock *lock)
{
    if (lock == nullptr)
        return;
    close(lock->descriptor);   // closing the open file releases its lock
    qv_free(lock);
}
