// The two locks that keep builder servers and query servers apart on one index.
#include "qvix/index/rux_builder_server_lock.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "qvstd/file_stat.h"
#include "qvstd/pup_exception.h"

namespace {

// Read once per process: a query server and a builder server started with the same
// environment must name the same file for the whole life of both, whatever the process does
// to it later. A forked child is a process of its own and reads it afresh.
std::mutex setting_mutex;
bool setting_read = false;
bool setting_set = false;
std::string setting_directory;

void forget_setting_in_child()
{
    new (&setting_mutex) std::mutex();   // whoever held it in the parent is not here
    setting_read = false;
    setting_set = false;
}

const char *lock_dir_setting()
{
    static std::once_flag registered;
    std::call_once(registered, [] { pthread_atfork(nullptr, nullptr, forget_setting_in_child); });
    std::lock_guard<std::mutex> hold(setting_mutex);
    if (!setting_read) {
        const char *value = std::getenv("QV_LOCK_DIR");
        setting_set = value != nullptr;
        setting_directory = value != nullptr ? value : "";
        setting_read = true;
    }
    return setting_set ? setting_directory.c_str() : nullptr;
}

}  // namespace

int make_rux_lock_filename(d_string *out, const char *prefix, const char *lock_dir)
{
    if (out == nullptr || prefix == nullptr)
        return 0;
    int ok;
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

// A held lock directory holds the file "owner" ("<pid> <host>\n"), kept open and flock-ed
// by the holder for as long as it holds the directory. The directory appears in one rename
// with the file already in it and locked, so a waiter never sees a held directory without
// a live lock, and a holder that dies (SIGKILL) lets go of the flock with its process.
namespace {

std::mutex held_mutex;
std::unordered_map<std::string, int> held_owner_files;   // lock directory -> its owner file
std::atomic<uint64_t> staging_counter{0};

std::string this_host()
{
    char name[256] = {};
    gethostname(name, sizeof name - 1);
    return name;
}

// 0 when path is now held; 1 when another holds it; -errno on any other failure.
int create_held_directory(const std::string &path)
{
    const std::string staged = path + ".new." + std::to_string(getpid()) + "." + std::to_string(staging_counter++);
    if (qv_mkdir2(staged.c_str(), 0700, 0) != 0)
        return -errno;
    const std::string owner = staged + "/owner";
    const int fd = open(owner.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        rmdir(staged.c_str());
        return -error;
    }
    const std::string text = std::to_string(getpid()) + " " + this_host() + "\n";
    if (flock(fd, LOCK_EX) != 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        const int error = errno != 0 ? errno : EIO;
        unlink(owner.c_str());
        rmdir(staged.c_str());
        close(fd);
        return -error;
    }
    if (rename(staged.c_str(), path.c_str()) == 0) {
        std::lock_guard<std::mutex> hold(held_mutex);
        held_owner_files[path] = fd;
        return 0;
    }
    const int error = errno;
    unlink(owner.c_str());
    rmdir(staged.c_str());
    close(fd);
    return error == ENOTEMPTY || error == EEXIST ? 1 : -error;
}

// Removes path when its holder, a process of this host, is gone. Only a waiter holding the
// dead owner's flock may remove it, and only while the name still leads to that file.
void remove_if_abandoned(const std::string &path)
{
    const std::string owner = path + "/owner";
    const int fd = open(owner.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat held {}, named {};
    char text[320] = {};
    bool abandoned = flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &held) == 0 && stat(owner.c_str(), &named) == 0 &&
                     held.st_ino == named.st_ino && held.st_dev == named.st_dev &&
                     read(fd, text, sizeof text - 1) > 0;
    if (abandoned) {
        // A holder on another host is not ours to judge: file locks may not reach across.
        const char *blank = std::strchr(text, ' ');
        std::string host = blank != nullptr ? std::string(blank + 1) : std::string();
        if (!host.empty() && host.back() == '\n')
            host.pop_back();
        abandoned = host == this_host();
    }
    if (abandoned) {
        unlink(owner.c_str());
        rmdir(path.c_str());
    }
    close(fd);
}

// Staging directories "<path>.new.<pid>.<n>" of creators that died before their rename, and
// retired ones "<path>.old.<pid>.<n>" of holders that died while removing them: removed by
// the next holder, once their process is gone.
void remove_dead_staging(const std::string &path)
{
    const size_t cut = path.rfind('/');
    const std::string directory = cut == std::string::npos ? "." : path.substr(0, cut == 0 ? 1 : cut);
    const std::string base = cut == std::string::npos ? path : path.substr(cut + 1);
    const std::string staging = base + ".new.", retired = base + ".old.";
    DIR *dir = opendir(directory.c_str());
    if (dir == nullptr)
        return;
    std::vector<std::string> dead;
    while (const dirent *entry = readdir(dir)) {
        const std::string &start = std::strncmp(entry->d_name, staging.c_str(), staging.size()) == 0 ? staging : retired;
        if (std::strncmp(entry->d_name, start.c_str(), start.size()) != 0)
            continue;
        const long pid = std::strtol(entry->d_name + start.size(), nullptr, 10);
        if (pid > 0 && pid != static_cast<long>(getpid()) && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            dead.emplace_back(directory + "/" + entry->d_name);
    }
    closedir(dir);
    for (const std::string &staged : dead) {
        unlink((staged + "/owner").c_str());
        rmdir(staged.c_str());
    }
}

}  // namespace

int lock_dir_rux_builder_server_lock(const char *path)
{
    if (path == nullptr)
        return -1;
    for (;;) {
        const int created = create_held_directory(path);
        if (created == 0) {
            remove_dead_staging(path);
            return 0;
        }
        if (created < 0) {
            QV_RAISE(QV_ERR_ERROR, "cannot create the lock directory %s: %s", path, std::strerror(-created));
            return -1;
        }
        remove_if_abandoned(path);
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

int unlock_dir_rux_builder_server_lock(const char *path)
{
    if (path == nullptr)
        return -1;
    int fd = -1;
    {
        std::lock_guard<std::mutex> hold(held_mutex);
        const auto found = held_owner_files.find(path);
        if (found != held_owner_files.end()) {
            fd = found->second;
            held_owner_files.erase(found);
        }
    }
    if (fd < 0)
        return qv_rmdir(path, 0);
    // The name goes first, in one rename: emptied in place, the directory could be replaced
    // by a waiter's (rename onto an empty directory succeeds) and our rmdir would then fail.
    const std::string retired = std::string(path) + ".old." + std::to_string(getpid()) + "." + std::to_string(staging_counter++);
    int removed = -1;
    if (rename(path, retired.c_str()) == 0) {
        unlink((retired + "/owner").c_str());
        removed = qv_rmdir(retired.c_str(), 0);
    }
    close(fd);   // the flock goes last: waiters judge the directory by it
    return removed;
}
