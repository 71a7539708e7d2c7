// Staged outputs: an exclusive temporary name beside the final path, renamed into place.
#include "qvstd/staged_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qvstd/temp_files.h"

// Computes the mode of new files from the umask and carries one output through its life. open
// settles the real target and its mode, then leaves in out_ either a staged stream or one on the
// target itself; the caller writes to it, and place finishes the stream and renames. A failure
// seen by finish sticks in failed_, so a later place discards instead of renaming. open starts
// with discard, so one object can serve several outputs in turn, dropping one not yet placed.
unsigned qv_new_file_mode()
{
    unsigned mask = 022;
    if (FILE *status = fopen("/proc/self/status", "re")) {
        char line[256];
        while (fgets(line, sizeof line, status) != nullptr) {
            if (strncmp(line, "Umask:", 6) == 0) {
                char *end = nullptr;
                // The digits are octal: "0022" reads as 022, and 0666 less 022 gives 0644. With no
                // digits, or a value above 0777, the default mask stays.
                const unsigned long value = strtoul(line + 6, &end, 8);
                if (end != line + 6 && value <= 0777)
                    mask = static_cast<unsigned>(value);
                break;
            }
        }
        fclose(status);
    }
    return 0666u & ~mask;
}

bool qv_staged_file::open_in_place(const char *path)
{
    out_ = fopen(path, "w");
    in_place_ = out_ != nullptr;
    return in_place_;
}

bool qv_staged_file::open(const char *final_path, node how)
{
    discard();
    in_place_ = failed_ = false;
    if (final_path == nullptr || *final_path == '\0')
        return false;
    final_ = final_path;
    unsigned mode = 0;
    struct stat st;
    if (how == node::replace) {
        // lstat looks at the node itself, so a link gets the mode of a new file, not that of its
        // target.
        mode = lstat(final_path, &st) == 0 && S_ISREG(st.st_mode) ? st.st_mode & 07777 : qv_new_file_mode();
    } else if (stat(final_path, &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return false;
        if (!S_ISREG(st.st_mode))
            return open_in_place(final_path);
        // Renaming over a link (such as /dev/stdout) would put a plain file in its place.
        char *real = realpath(final_path, nullptr);
        if (real == nullptr)
            return open_in_place(final_path);
        final_ = real;
        free(real);
        mode = st.st_mode & 07777;
    } else if (lstat(final_path, &st) == 0) {
        return open_in_place(final_path);   // a link to nothing (yet): never replaced
    } else {
        mode = qv_new_file_mode();
    }
    staged_ = init_d_string(final_.size() + 16);
    if (staged_ == nullptr)
        return false;
    const char *name = qv_tempfile_prefix((final_ + ".").c_str(), staged_);
    if (name == nullptr || *name == '\0')
        return false;
    const int file = qv_open_temp_file(name, O_WRONLY | O_TRUNC, 1);
    // The temporary-file helper makes it owner-only: the output keeps the mode it had.
    if (file >= 0 && fchmod(file, static_cast<mode_t>(mode)) == 0)
        out_ = fdopen(file, "w");
    // fdopen takes over the descriptor only when it succeeds; after a failed fchmod or fdopen it
    // is still open here and must be closed by hand.
    if (file >= 0 && out_ == nullptr)
        ::close(file);
    if (out_ == nullptr) {
        discard();
        return false;
    }
    return true;
}

const char *qv_staged_file::staged_path() const
{
    if (staged_ != nullptr)
        return get_buff_d_string(staged_);
    return final_.c_str();
}

bool qv_staged_file::finish()
{
    if (out_ == nullptr)
        return false;
    // ferror catches a write that failed earlier, even when the last flush succeeds. fclose stands
    // on its own line so that the stream is closed whatever the flush gave.
    const bool written = fflush(out_) == 0 && ferror(out_) == 0;
    const bool closed = fclose(out_) == 0;
    out_ = nullptr;
    failed_ = failed_ || !(written && closed);
    return !failed_;
}

bool qv_staged_file::place()
{
    if (out_ != nullptr)
        finish();
    if (failed_) {
        discard();
        return false;
    }
    if (in_place_)
        return true;
    // An empty name means the file was already placed or removed, so a second place gives false.
    if (staged_ == nullptr || last_c_d_string(staged_) == 0)
        return false;
    const bool placed = rename(get_buff_d_string(staged_), final_.c_str()) == 0;
    if (!placed)
        remove(get_buff_d_string(staged_));
    // The name no longer belongs to this object: clearing it keeps a later discard from removing
    // whatever bears it then.
    clear_d_string(staged_);
    return placed;
}

void qv_staged_file::discard()
{
    if (out_ != nullptr)
        fclose(out_);
    out_ = nullptr;
    if (staged_ != nullptr && last_c_d_string(staged_) != 0)
        remove(get_buff_d_string(staged_));
    free_d_string(staged_);
    staged_ = nullptr;
}
