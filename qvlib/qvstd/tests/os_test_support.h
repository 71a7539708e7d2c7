// Test support for the operating-system services: a fresh private scratch directory per test,
// a recorder of raised errors, and an environment-variable guard. Each restores what it changed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "qvstd/pup_exception.h"

// mkdtemp under /tmp, removed with its whole content (links not followed) at the end.
class ScratchDir {
  public:
    ScratchDir()
    {
        char pattern[] = "/tmp/qvtest.XXXXXX";
        if (mkdtemp(pattern) != nullptr)
            path_ = pattern;
        EXPECT_FALSE(path_.empty()) << "mkdtemp failed";
    }
    ~ScratchDir()
    {
        if (path_.empty())
            return;
        // Restore write permission on anything a test locked down, then remove bottom-up.
        nftw(path_.c_str(), [](const char *p, const struct stat *s, int type, FTW *) {
                 if (type == FTW_D || type == FTW_DP)
                     chmod(p, s->st_mode | S_IRWXU);
                 return 0;
             }, 16, FTW_PHYS);
        nftw(path_.c_str(), [](const char *p, const struct stat *, int, FTW *) {
                 remove(p);
                 return 0;
             }, 16, FTW_DEPTH | FTW_PHYS);
    }
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    const std::string &path() const { return path_; }
    std::string at(const std::string &name) const { return path_ + "/" + name; }

    // Writes a file under the scratch directory and gives its path.
    std::string write(const std::string &name, const std::string &content) const
    {
        const std::string file = at(name);
        FILE *out = fopen(file.c_str(), "wb");
        EXPECT_NE(out, nullptr) << file;
        if (out != nullptr) {
            fwrite(content.data(), 1, content.size(), out);
            fclose(out);
        }
        return file;
    }

  private:
    std::string path_;
};

// Installs a handler that records raised errors and returns; the previous handler comes back
// at the end.
struct RaisedError {
    uint32_t code;
    std::string text;
};

class ErrorRecorder {
  public:
    ErrorRecorder() : previous_(get_pcatch())
    {
        raised().clear();
        set_pcatch([](uint32_t code, const char *text) { raised().push_back({code, text}); });
    }
    ~ErrorRecorder() { set_pcatch(previous_); }
    ErrorRecorder(const ErrorRecorder &) = delete;
    ErrorRecorder &operator=(const ErrorRecorder &) = delete;

    static std::vector<RaisedError> &raised()
    {
        static std::vector<RaisedError> errors;
        return errors;
    }

  private:
    qv_error_handler previous_;
};

// Sets (or with null unsets) one environment variable and restores it at the end.
class EnvGuard {
  public:
    EnvGuard(const char *name, const char *value) : name_(name)
    {
        const char *old = getenv(name);
        had_ = old != nullptr;
        if (had_)
            old_ = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvGuard()
    {
        if (had_)
            setenv(name_.c_str(), old_.c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    EnvGuard(const EnvGuard &) = delete;
    EnvGuard &operator=(const EnvGuard &) = delete;

  private:
    std::string name_;
    std::string old_;
    bool had_ = false;
};

// Permission bits of a path (links not followed), or -1.
inline int permission_bits(const std::string &path)
{
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 ? static_cast<int>(status.st_mode & 07777) : -1;
}

inline bool is_directory(const std::string &path)
{
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

inline bool exists(const std::string &path)
{
    struct stat status {};
    return lstat(path.c_str(), &status) == 0;
}
