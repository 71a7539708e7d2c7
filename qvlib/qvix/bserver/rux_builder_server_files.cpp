// The file sets a builder server keeps of an index, and switching a staged set into place.
#include "qvix/bserver/rux_builder_server_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "qvix/bserver/rux_builder_server_exec.h"
#include "qvix/index/rux_builder_server_lock.h"
#include "qvix/index/rux_index_files.h"
#include "qvstd/d_string.h"
#include "qvstd/gene.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

// Atomic because the hook may be set from one thread while others pass crash points; null means
// that no call is made.
std::atomic<void (*)(const char *)> crash_hook{nullptr};

std::mutex names_mutex;
// Maps the path a file set is kept under to the index name it stands for. Read and changed only
// while names_mutex is held.
std::unordered_map<std::string, std::string> names_of_files;

}  // namespace

// A second call for the same files replaces the earlier name.
void name_files_rux_bs(const std::string &files, const std::string &name)
{
    std::lock_guard<std::mutex> hold(names_mutex);
    names_of_files[files] = name;
}

void forget_files_rux_bs(const std::string &files)
{
    std::lock_guard<std::mutex> hold(names_mutex);
    names_of_files.erase(files);
}

// Files with no recorded name stand for themselves. The result is a copy made under the mutex, so
// a later forget_files_rux_bs cannot invalidate it.
std::string index_name_rux_bs(const std::string &files)
{
    std::lock_guard<std::mutex> hold(names_mutex);
    const auto found = names_of_files.find(files);
    return found != names_of_files.end() ? found->second : files;
}

const std::vector<std::string> RUX_BS_INDEX_EXTENSIONS = extensions_in_rux_index_files(RUX_IN_PUBLISHED);
const std::vector<std::string> RUX_BS_BUILD_EXTENSIONS = extensions_in_rux_index_files(RUX_IN_WORK);

// lstat looks at the name itself, so a symbolic link counts as no file, even one that points to a
// regular file. The set functions below therefore skip links.
bool is_file_rux_bs(const std::string &path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A missing file counts as synced, because a set need not have a file for every extension. A
// symbolic link is refused by O_NOFOLLOW with an error other than ENOENT and so gives false.
bool sync_file_rux_bs(const std::string &path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT;
    const bool synced = fsync(fd) == 0;
    close(fd);
    return synced;
}

// True means that no regular file stands at path afterwards. The last test turns a failed removal
// into success when the file has gone in the meantime.
bool remove_if_present_rux_bs(const std::string &path)
{
    return !is_file_rux_bs(path) || remove_file_gene(path.c_str()) == 0 || !is_file_rux_bs(path);
}

bool move_rux_bs(const std::string &from, const std::string &to)
{
    if (move_file_gene(from.c_str(), to.c_str()) == 0)
        return true;
    QV_RAISE(QV_ERR_ERROR, "can't move %s to %s", from.c_str(), to.c_str());
    return false;
}

// The copy is completed and synced under a .tmp name before the rename, so a reader of the target
// sees either the old file or the whole new one. A kill in between leaves a .tmp name of the kind
// remove_temporaries_rux_bs looks for. The renamed entry is not synced here; sync_directory_rux_bs
// does that.
bool copy_rux_bs(const std::string &from, const std::string &to)
{
    const std::string staged = to + ".tmp";
    if (copy_file_gene(from.c_str(), staged.c_str()) == 0 && sync_file_rux_bs(staged) &&
        std::rename(staged.c_str(), to.c_str()) == 0)
        return true;
    remove_if_present_rux_bs(staged);
    QV_RAISE(QV_ERR_ERROR, "can't copy %s to %s", from.c_str(), to.c_str());
    return false;
}

bool same_file_rux_bs(const std::string &a, const std::string &b)
{
    struct stat first {}, second {};
    return lstat(a.c_str(), &first) == 0 && lstat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// A hard link shares the data, so a later write in place through one name shows under the other.
// link also refuses an existing target or another file system; the copy then takes over and
// replaces the target.
bool link_or_copy_rux_bs(const std::string &from, const std::string &to)
{
    if (link(from.c_str(), to.c_str()) == 0)
        return true;
    return copy_rux_bs(from, to);
}

// Only ever shortens. With 1000 bytes on disk, a length of 800 truncates, 1000 succeeds without
// touching the file, and 1200 fails, since extending would fill the gap with zeros.
bool cut_to_length_rux_bs(const std::string &path, uint64_t length)
{
    const int fd = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) < length) {
        if (fd >= 0)
            close(fd);
        QV_RAISE(QV_ERR_ERROR, "%s is shorter than its builder state records", path.c_str());
        return false;
    }
    const bool cut = static_cast<uint64_t>(st.st_size) == length || ftruncate(fd, static_cast<off_t>(length)) == 0;
    // Saved before close, which may overwrite errno, so that the message reports the truncation's
    // error.
    const int error = errno;
    close(fd);
    if (cut)
        return true;
    QV_RAISE(QV_ERR_ERROR, "can't cut %s back to %llu bytes (%s)", path.c_str(), static_cast<unsigned long long>(length),
             strerror(error));
    return false;
}

bool remove_set_rux_bs(const std::string &prefix, const std::vector<std::string> &extensions)
{
    bool gone = true;
    // The removal stands before "&& gone" so that one failure does not short-circuit the remaining
    // removals.
    for (const std::string &ext : extensions)
        gone = remove_if_present_rux_bs(prefix + ext) && gone;
    return gone;
}

// Extensions missing from the source are skipped, and a file the target already has under such an
// extension stays. A failure stops at once and leaves the copies made so far.
bool copy_set_rux_bs(const std::string &from, const std::string &to, const std::vector<std::string> &extensions)
{
    for (const std::string &ext : extensions)
        if (is_file_rux_bs(from + ext) && !copy_rux_bs(from + ext, to + ext))
            return false;
    return true;
}

bool link_set_rux_bs(const std::string &from, const std::string &to, const std::vector<std::string> &extensions)
{
    for (const std::string &ext : extensions)
        if (is_file_rux_bs(from + ext) && !link_or_copy_rux_bs(from + ext, to + ext))
            return false;
    return true;
}

bool sync_set_rux_bs(const std::string &prefix, const std::vector<std::string> &extensions)
{
    for (const std::string &ext : extensions)
        if (!sync_file_rux_bs(prefix + ext))
            return false;
    return true;
}

// Takes the path of a file and syncs the directory that holds it, which is what makes a rename
// last through a power cut. For "a/b/P" that is "a/b", for "P" the working directory.
bool sync_directory_rux_bs(const std::string &path)
{
    const std::string directory = directory_of_rux_bs(path);
    const int fd = open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = fd >= 0 && fsync(fd) == 0;
    if (fd >= 0)
        close(fd);
    return synced;
}

// The order carries the guarantee: contents are flushed and synced, then the file is renamed, then
// the directory is synced. True is returned only after all of these, so a caller may start the
// switch the marker announces only then.
bool write_commit_marker_rux_bs(const std::string &staged)
{
    const std::string marker = staged + RUX_BS_COMMIT, temporary = marker + ".tmp";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    FILE *file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    // fdopen takes over the descriptor only when it succeeds; otherwise it still has to be closed
    // here.
    if (file == nullptr && fd >= 0)
        close(fd);
    bool written = file != nullptr && std::fputs("1\n", file) >= 0;
    if (file != nullptr)
        written = std::fflush(file) == 0 && fsync(fileno(file)) == 0 && written;
    if (file != nullptr && std::fclose(file) != 0)
        written = false;
    // The marker counts once its name is on the disk: the directory goes with it.
    if (written && std::rename(temporary.c_str(), marker.c_str()) == 0) {
        if (sync_directory_rux_bs(marker))
            return true;
        // The rename worked but may not be on the disk, so the marker is withdrawn before failure
        // is reported.
        remove_if_present_rux_bs(marker);
    }
    remove_if_present_rux_bs(temporary);
    QV_RAISE(QV_ERR_ERROR, "can't write %s", marker.c_str());
    return false;
}

// Only the marker's presence counts; its contents are never read.
bool has_commit_marker_rux_bs(const std::string &staged)
{
    return is_file_rux_bs(staged + RUX_BS_COMMIT);
}

bool remove_commit_marker_rux_bs(const std::string &staged)
{
    // What the marker stood for (the renames before it) reaches the disk before it goes:
    // a marker lost first would leave them to a power cut.
    if (is_file_rux_bs(staged + RUX_BS_COMMIT) && !sync_directory_rux_bs(staged)) {
        QV_RAISE(QV_ERR_ERROR, "can't sync the directory of %s", staged.c_str());
        return false;
    }
    return remove_if_present_rux_bs(staged + RUX_BS_COMMIT) && remove_if_present_rux_bs(staged + RUX_BS_COMMIT + ".tmp");
}

void set_crash_hook_rux_builder_server(void (*hook)(const char *point))
{
    crash_hook.store(hook);
}

void crash_point_rux_bs(const char *point)
{
    // Loaded once, so the pointer tested is the one called even if the hook is changed meanwhile.
    if (void (*hook)(const char *) = crash_hook.load())
        hook(point);
}

rux_bs_write_lock::rux_bs_write_lock(const std::string &prefix)
{
    d_string *name = init_d_string(256);
    // The lock file is named after the index and not after the path its files are kept under, so
    // work through a path recorded by name_files_rux_bs takes the same lock as work through the
    // index name.
    if (name != nullptr && get_rux_lock_filename(name, index_name_rux_bs(prefix).c_str()) != 0)
        lock_ = write_lock_rux_builder_server_lock(get_buff_d_string(name), -1);
    free_d_string(name);
    if (lock_ == nullptr)
        QV_RAISE(QV_ERR_ERROR, "can't take the write lock of %s", prefix.c_str());
}

rux_bs_write_lock::~rux_bs_write_lock()
{
    unlock_write_lock_rux_builder_server_lock(lock_);
}

// Gives the part before the last slash, without it; a backslash is tried only when there is no
// slash. "a/b/P" gives "a/b", and "P" gives an empty string, which callers open as ".".
std::string directory_of_rux_bs(const std::string &prefix)
{
    size_t cut = prefix.rfind('/');
    if (cut == std::string::npos)
        cut = prefix.rfind('\\');
    return cut == std::string::npos ? std::string() : prefix.substr(0, cut);
}

// Moves files in the order of extensions and skips those not staged, which makes it repeatable: if
// a kill comes after the first of three moves, a second run finds two files and finishes. A
// failure stops midway without undoing earlier moves, so the staged files still waiting must be
// kept for that second run.
bool move_staged_set_rux_bs(const std::string &staged, const std::string &target,
                            const std::vector<std::string> &extensions, const char *first_point)
{
    bool first = true;
    for (const std::string &ext : extensions) {
        if (!is_file_rux_bs(staged + ext))
            continue;
        // A rename between two names of one file would leave both in place.
        if (same_file_rux_bs(staged + ext, target + ext)) {
            if (!remove_if_present_rux_bs(staged + ext)) {
                QV_RAISE(QV_ERR_ERROR, "can't remove %s", (staged + ext).c_str());
                return false;
            }
        } else if (!move_rux_bs(staged + ext, target + ext)) {
            return false;
        }
        // Fires once, after the first file actually switched, when the target may hold a mix of
        // old and new files.
        if (first && first_point != nullptr)
            crash_point_rux_bs(first_point);
        first = false;
    }
    return true;
}

void remove_all_with_prefix_rux_bs(const std::string &staged)
{
    const std::string directory = directory_of_rux_bs(staged);
    // The closing dot keeps the match to this staging name: "d/P.union" gives "P.union.", which
    // matches "P.union.idx" but not "P.union2.idx". A commit marker under the same name matches
    // too, so it is removed with the rest, in directory order.
    const std::string start = staged.substr(directory.empty() ? 0 : directory.size() + 1) + ".";
    DIR *dir = opendir(directory.empty() ? "." : directory.c_str());
    if (dir == nullptr)
        return;
    // Names are gathered first and removed after closedir, because readdir need not give a
    // consistent listing while entries are being deleted.
    std::vector<std::string> names;
    while (const dirent *entry = readdir(dir))
        if (std::strncmp(entry->d_name, start.c_str(), start.size()) == 0)
            names.emplace_back(entry->d_name);
    closedir(dir);
    for (const std::string &name : names)
        remove_if_present_rux_bs(directory.empty() ? name : directory + "/" + name);
}


void remove_temporaries_rux_bs(const std::string &prefix)
{
    // What follows P in the name of one of its own files: an extension, or a staging name.
    static const std::vector<std::string> parts = [] {
        std::vector<std::string> all = {".work", RUX_BS_NEXT, ".aux", RUX_BS_AUX2, RUX_BS_WMERGE, RUX_BS_PCH,
                                        ".pch2", RUX_BS_UNION, RUX_BS_DELETE, ".binconf"};
        for (const std::vector<std::string> *set : {&RUX_BS_INDEX_EXTENSIONS, &RUX_BS_BUILD_EXTENSIONS})
            for (const std::string &ext : *set)
                all.push_back(ext.substr(0, ext.find('.', 1)));
        return all;
    }();
    static const std::string kTemporary = ".tmp";
    const std::string directory = directory_of_rux_bs(prefix);
    const std::string base = prefix.substr(directory.empty() ? 0 : directory.size() + 1);
    DIR *dir = opendir(directory.empty() ? "." : directory.c_str());
    if (dir == nullptr)
        return;
    std::vector<std::string> names;
    while (const dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        // Needs something between the base and ".tmp": for base "P", "P.tmp" is passed over and
        // "P.idx.tmp" goes on with the rest ".idx.tmp".
        if (name.size() <= base.size() + kTemporary.size() || name.compare(0, base.size(), base) != 0 ||
            name.compare(name.size() - kTemporary.size(), kTemporary.size(), kTemporary) != 0)
            continue;
        const std::string rest = name.substr(base.size());
        for (const std::string &part : parts)
            if (rest.compare(0, part.size(), part) == 0 && rest[part.size()] == '.') {
                names.push_back(name);
                break;
            }
    }
    closedir(dir);
    for (const std::string &name : names)
        remove_if_present_rux_bs(directory.empty() ? name : directory + "/" + name);
}
