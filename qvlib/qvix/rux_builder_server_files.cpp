/*
 * Keeps an index's files as sets, a set being one prefix joined to each extension of a list. The
 * set functions loop over the per-file ones, which treat a missing file as nothing to do. Copies
 * and the commit marker are written under a .tmp name, synced and then renamed, so the final name
 * does not show a half-written file. Nothing here checks that a staged set is complete, so it must
 * be copied and synced before its marker is written.
 */
#include "qvix/rux_builder_server_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "qvstd/gene.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

const std::vector<std::string> RUX_BS_INDEX_EXTENSIONS = {".idx", ".alph", ".toc",  ".ccd",   ".ctx",
                                                          ".expo", ".tkzo", ".sidx", ".salph", ".cn"};
const std::vector<std::string> RUX_BS_BUILD_EXTENSIONS = {".bdr", ".alph", ".0.cnk", ".ccd", ".ctx", ".expt"};

bool is_file_rux_bs(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool sync_file_rux_bs(const std::string &path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // An absent file passes because a set may lack some of its extensions; any other open error is
    // a failure.
    if (fd < 0)
        return errno == ENOENT;
    const bool synced = fsync(fd) == 0;
    close(fd);
    return synced;
}

bool remove_if_present_rux_bs(const std::string &path)
{
    // The second look covers a file that vanished between the test and the removal: the removal
    // fails, yet the file is gone.
    return !is_file_rux_bs(path) || remove_file_gene(path.c_str()) == 0 || !is_file_rux_bs(path);
}

bool move_rux_bs(const std::string &from, const std::string &to)
{
    if (move_file_gene(from.c_str(), to.c_str()) == 0)
        return true;
    QV_RAISE(QV_ERR_ERROR, "can't move %s to %s", from.c_str(), to.c_str());
    return false;
}

bool copy_rux_bs(const std::string &from, const std::string &to)
{
    // Staging beside the target keeps both names on one file system, which rename needs to replace
    // the target in one step.
    const std::string staged = to + ".tmp";
    if (copy_file_gene(from.c_str(), staged.c_str()) == 0 && sync_file_rux_bs(staged) &&
        std::rename(staged.c_str(), to.c_str()) == 0)
        return true;
    remove_if_present_rux_bs(staged);
    QV_RAISE(QV_ERR_ERROR, "can't copy %s to %s", from.c_str(), to.c_str());
    return false;
}

bool remove_set_rux_bs(const std::string &prefix, const std::vector<std::string> &extensions)
{
    bool gone = true;
    // The removal stands before && gone, so the remaining files are still tried after one failure.
    for (const std::string &ext : extensions)
        gone = remove_if_present_rux_bs(prefix + ext) && gone;
    return gone;
}

bool copy_set_rux_bs(const std::string &from, const std::string &to, const std::vector<std::string> &extensions)
{
    // An extension absent at the source is skipped, and a file already at the target under it
    // stays. The first failure stops the loop and leaves the earlier copies in place.
    for (const std::string &ext : extensions)
        if (is_file_rux_bs(from + ext) && !copy_rux_bs(from + ext, to + ext))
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

bool write_commit_marker_rux_bs(const std::string &staged)
{
    const std::string marker = staged + RUX_BS_COMMIT, temporary = marker + ".tmp";
    FILE *file = std::fopen(temporary.c_str(), "wb");
    bool written = file != nullptr && std::fputs("1\n", file) >= 0;
    // fflush hands the stdio buffer to the kernel before fsync; in the other order the marker's
    // bytes could miss the sync.
    if (file != nullptr)
        written = std::fflush(file) == 0 && fsync(fileno(file)) == 0 && written;
    if (file != nullptr && std::fclose(file) != 0)
        written = false;
    if (written && std::rename(temporary.c_str(), marker.c_str()) == 0)
        return true;
    remove_if_present_rux_bs(temporary);
    QV_RAISE(QV_ERR_ERROR, "can't write %s", marker.c_str());
    return false;
}

bool has_commit_marker_rux_bs(const std::string &staged)
{
    return is_file_rux_bs(staged + RUX_BS_COMMIT);
}

bool remove_commit_marker_rux_bs(const std::string &staged)
{
    // The marker goes first, and the temporary name is tried only once the marker is gone.
    return remove_if_present_rux_bs(staged + RUX_BS_COMMIT) && remove_if_present_rux_bs(staged + RUX_BS_COMMIT + ".tmp");
}
