// private_work_dir: where the classifier builders keep their work files. A fresh directory
// (mode 0700) under TMPDIR, TMP or TEMP, else /tmp; files in it are created exclusively and
// everything is removed when the object goes, so builds never meet in a shared directory.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

class private_work_dir {
  public:
    private_work_dir() = default;
    ~private_work_dir();
    private_work_dir(const private_work_dir &) = delete;
    private_work_dir &operator=(const private_work_dir &) = delete;

    // Makes the directory; false when it cannot be made (dir() then names where it was tried).
    bool make();
    // A new file of the directory opened with mode ("w" or "w+"), owner-only; null when it
    // exists already or cannot be made. The stream is the caller's to close.
    FILE *create(const char *name, const char *mode);
    const std::string &dir() const { return dir_; }
    std::string path(const char *name) const { return dir_ + "/" + name; }

  private:
    std::string dir_;
    bool made_ = false;
    std::vector<std::string> files_;
};
