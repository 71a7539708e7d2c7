// Support shared by the tests of every library: a private scratch directory, a recorder of
// raised errors, an environment guard, an allocator that fails the Nth allocation (for the
// failure loops), and byte helpers for golden files. Each guard restores what it changed.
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

#include "qvmemd/mem.h"
#include "qvstd/pup_exception.h"

namespace qv_test {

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

// The allocator hook of FailNthAllocation: counts every allocation and reallocation, and
// fails the nth.
inline uint64_t &alloc_calls()
{
    static uint64_t calls = 0;
    return calls;
}
inline uint64_t &fail_at()
{
    static uint64_t at = 0;
    return at;
}
inline void *failing_alloc(uint64_t size, const char *, int)
{
    return ++alloc_calls() == fail_at() ? nullptr : malloc(size == 0 ? 1 : size);
}
inline void *failing_realloc(void *block, uint64_t size, const char *, int)
{
    return ++alloc_calls() == fail_at() ? nullptr : realloc(block, size == 0 ? 1 : size);
}
inline void plain_free(void *block, const char *, int)
{
    free(block);
}
inline void returning_mem_handler(uint32_t, const char *) {}

// Fails the nth allocation made while it lives (n = 0: none); the memory handler returns
// meanwhile, so the code under test sees null. Loop n = 1, 2, ... until failed() is false.
class FailNthAllocation {
  public:
    explicit FailNthAllocation(uint64_t nth)
    {
        alloc_calls() = 0;
        fail_at() = nth;
        set_pmemcatch(returning_mem_handler);
        set_extern_malloc(failing_alloc, failing_realloc, plain_free);
    }
    ~FailNthAllocation()
    {
        reset_extern_malloc();
        unset_pmemcatch();
    }
    FailNthAllocation(const FailNthAllocation &) = delete;
    FailNthAllocation &operator=(const FailNthAllocation &) = delete;
    bool failed() const { return fail_at() != 0 && alloc_calls() >= fail_at(); }
};

// The whole content of a file, or "" when it cannot be read.
inline std::string bytes_of_file(const std::string &path)
{
    std::string bytes;
    FILE *in = fopen(path.c_str(), "rb");
    if (in == nullptr)
        return bytes;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, in)) > 0)
        bytes.append(chunk, n);
    fclose(in);
    return bytes;
}

// A temporary stream holding the bytes, positioned at its start (closed by the caller).
inline FILE *stream_of(const std::string &bytes)
{
    FILE *stream = tmpfile();
    if (stream == nullptr)
        return nullptr;
    fwrite(bytes.data(), 1, bytes.size(), stream);
    rewind(stream);
    return stream;
}

}  // namespace qv_test
