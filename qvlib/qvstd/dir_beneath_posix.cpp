// dir_beneath: the openat2 resolution and the component walk it falls back to.
#include "qvstd/dir_beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// 1 usable, 0 not there (ENOSYS, or refused by a sandbox) or not to be used, -1 not tried yet.
std::atomic<int> has_openat2{-1};

// The components of relative; false for an absolute path or an empty, "." or ".." one.
bool split_components(const char *relative, std::vector<std::string> *parts)
{
    if (relative == nullptr || *relative == '\0')
        return true;
    if (*relative == '/')
        return false;
    for (const char *p = relative;;) {
        const char *end = std::strchr(p, '/');
        const std::string part = end == nullptr ? std::string(p) : std::string(p, static_cast<size_t>(end - p));
        if (part.empty() || part == "." || part == "..")
            return false;
        parts->push_back(part);
        if (end == nullptr)
            return true;
        p = end + 1;
    }
}

// openat2 on the whole path: the descriptor, -1 with errno, or -2 when the kernel has no openat2.
int resolve_with_openat2(int root, const char *relative)
{
    if (has_openat2.load() == 0)
        return -2;
    open_how how{};
    how.flags = kDirFlags;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const long fd = syscall(SYS_openat2, root, relative, &how, sizeof how);
    if (fd >= 0) {
        has_openat2.store(1);
        return static_cast<int>(fd);
    }
    if (errno == ENOSYS || (errno == EPERM && has_openat2.load() != 1)) {
        has_openat2.store(0);
        return -2;
    }
    return -1;
}

}  // namespace

int open_dir_beneath(int root, const char *relative, int create, uint32_t mode, int32_t *made)
{
    if (made != nullptr)
        *made = 0;
    std::vector<std::string> parts;
    if (!split_components(relative, &parts)) {
        errno = EINVAL;
        return -1;
    }
    if (parts.empty())
        return openat(root, ".", kDirFlags);
    const int direct = resolve_with_openat2(root, relative);
    if (direct >= 0 || (direct == -1 && !(create != 0 && errno == ENOENT)))
        return direct;
    // The walk: each component relative to the one before, never through a link.
    int at = openat(root, ".", kDirFlags);
    int32_t new_ones = 0;
    for (size_t i = 0; at >= 0 && i < parts.size(); i++) {
        int next = openat(at, parts[i].c_str(), kDirFlags | O_NOFOLLOW);
        if (next < 0 && errno == ENOENT && create != 0) {
            // Made by another meanwhile (EEXIST), it is not ours to undo, nor what is above it.
            // A new name is synced in its parent, so what is written below it and answered as
            // done cannot lose its directory to a power cut.
            const bool ours = mkdirat(at, parts[i].c_str(), mode) == 0;
            new_ones = ours ? new_ones + 1 : 0;
            if (ours && sync_dir(at) == 0) {
                const int error = errno;
                close(at);
                errno = error;
                return -1;
            }
            next = openat(at, parts[i].c_str(), kDirFlags | O_NOFOLLOW);
        }
        // O_DIRECTORY with O_NOFOLLOW says ENOTDIR of a link: a link is told as one.
        const int error = next < 0 && errno == ENOTDIR && is_link_at(at, parts[i].c_str()) ? ELOOP : errno;
        close(at);
        at = next;
        errno = error;
    }
    if (at >= 0 && made != nullptr)
        *made = new_ones;
    return at;
}

int remove_made_dirs_beneath(int root, const char *relative, int32_t n)
{
    std::vector<std::string> parts;
    if (!split_components(relative, &parts) || n < 0 || static_cast<size_t>(n) > parts.size())
        return 0;
    bool all = true;
    for (int32_t k = 0; k < n; k++) {
        const size_t depth = parts.size() - static_cast<size_t>(k);   // components of the one to remove
        std::string parent;
        for (size_t i = 0; i + 1 < depth; i++)
            parent += (i == 0 ? "" : "/") + parts[i];
        const int at = open_dir_beneath(root, parent.c_str(), 0, 0, nullptr);
        if (at < 0)
            return 0;
        all = unlinkat(at, parts[depth - 1].c_str(), AT_REMOVEDIR) == 0 && all;
        close(at);
        if (!all)
            break;
    }
    return all ? 1 : 0;
}

void use_openat2_dir_beneath(int on)
{
    has_openat2.store(on != 0 ? -1 : 0);
}

int pinned_path_of_dir(int fd, char *out)
{
    if (fd < 0 || out == nullptr)
        return 0;
    std::snprintf(out, QV_PINNED_PATH_SIZE, "/proc/self/fd/%d", fd);
    struct stat named {}, held {};
    // The view must lead to this very directory.
    if (stat(out, &named) != 0 || fstat(fd, &held) != 0 || named.st_dev != held.st_dev || named.st_ino != held.st_ino) {
        out[0] = '\0';
        return 0;
    }
    return 1;
}

int sync_dir(int fd)
{
    return fd >= 0 && fsync(fd) == 0 ? 1 : 0;
}

int is_link_at(int fd, const char *name)
{
    struct stat st {};
    return fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode) ? 1 : 0;
}
