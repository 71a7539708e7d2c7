// private_work_dir: the private directory the classifier builders keep work files in.
#include "qvcl/work_dir.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace {

std::string temp_root()
{
    for (const char *name : {"TMPDIR", "TMP", "TEMP"})
        if (const char *value = getenv(name); value != nullptr && value[0] != 0)
            return value;
    return "/tmp";
}

}  // namespace

bool private_work_dir::make()
{
    // mkdtemp overwrites the six X's in place, so process 812 may get /tmp/qvcl.812.a1B2c3; dir_
    // takes the new name over only on success.
    std::string pattern = temp_root() + "/qvcl." + std::to_string(getpid()) + ".XXXXXX";
    dir_ = pattern;
    made_ = mkdtemp(pattern.data()) != nullptr;
    if (made_)
        dir_ = pattern;
    return made_;
}

FILE *private_work_dir::create(const char *name, const char *mode)
{
    if (!made_)
        return nullptr;
    const std::string file = path(name);
    const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
        return nullptr;
    // Listed as soon as the file exists, so the destructor unlinks it even when fdopen fails
    // below.
    files_.push_back(file);
    FILE *stream = fdopen(fd, mode);
    if (stream == nullptr)
        close(fd);
    return stream;
}

private_work_dir::~private_work_dir()
{
    // The files go first, since rmdir removes only an empty directory.
    for (const std::string &file : files_)
        unlink(file.c_str());
    if (made_)
        rmdir(dir_.c_str());
}
