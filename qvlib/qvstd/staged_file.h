// An output written under a fresh name of its own beside its final path (created exclusively,
// never through a link) and renamed into place once every byte is written: readers of the
// final path never see a partial file, and a failed or abandoned write leaves it as it was.
// The staged file gets the mode of the file it replaces, or 0666 less the umask for a new
// output. A device or pipe is written in place (renaming over it would replace the node), a
// file reached through symbolic links is replaced where it lies (the links stay), a link to
// nothing yet is written through in place, and a directory is refused. POSIX only.
#pragma once

#include <cstdio>
#include <string>

#include "qvstd/d_string.h"

class qv_staged_file {
  public:
    qv_staged_file() = default;
    // Removes a staged file never placed.
    ~qv_staged_file() { discard(); }
    qv_staged_file(const qv_staged_file &) = delete;
    qv_staged_file &operator=(const qv_staged_file &) = delete;

    // How the final path is treated. follow: as above. replace: whatever the final path
    // names (a link, a device) is replaced by the new file, and a directory fails only at
    // place(): for a generated name that must never be written through.
    enum class node { follow, replace };
    // Opens the output for final_path; false when it is a directory (follow) or the file
    // cannot be created (nothing is left behind then).
    bool open(const char *final_path, node how = node::follow);
    // The stream to write, null before open and after finish.
    FILE *stream() const { return out_; }
    // The name being written: the staged name, or the final path when written in place.
    const char *staged_path() const;
    // Where the output ends up (behind any links).
    const char *final_path() const { return final_.c_str(); }
    // Flushes and closes the stream: true when every byte reached the file.
    bool finish();
    // Finishes if need be and renames the staged file into place (nothing to do in place);
    // after a failed write or rename the staged file is removed and the final path stays as
    // it was. False too when nothing was opened.
    bool place();
    // Closes and removes a staged file not yet placed; the final path stays as it was.
    void discard();

  private:
    bool open_in_place(const char *path);

    std::string final_;
    d_string *staged_ = nullptr;   // empty once placed or removed; null when written in place
    FILE *out_ = nullptr;
    bool in_place_ = false;
    bool failed_ = false;   // a write did not reach the file: never placed
};

// The mode a new file gets from the process umask (0666 & ~umask), read without changing it
// (racing threads would see a changed umask): from /proc/self/status, else 022.
unsigned qv_new_file_mode();
