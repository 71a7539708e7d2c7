// Support shared by the tests of every library: a private scratch directory, a recorder of
// raised errors, an environment guard, an allocator that fails on demand (for the failure
// loops), byte helpers for golden files, read-only mappings and relocations for memory
// images. Each guard restores what it changed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <string>
#include <sys/mman.h>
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
    size_t count() const { return raised().size(); }
    // The text of the last error raised, "" when none was.
    const std::string &last() const
    {
        static const std::string none;
        return raised().empty() ? none : raised().back().text;
    }
    bool any_starts_with(const std::string &prefix) const
    {
        for (const RaisedError &e : raised())
            if (e.text.rfind(prefix, 0) == 0)
                return true;
        return false;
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
// The folder of the running test program. Data and programs are found from there at run
// time, so no build or source path is compiled in and objects stay shareable through the
// compiler cache between checkouts.
inline std::string program_dir()
{
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return ".";
    std::string path(buf, static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// The source tree: QV_SOURCE_DIR when set (CTest sets it), else the one named in the
// CMakeCache.txt of the build folder that holds the program.
inline std::string source_dir()
{
    if (const char *env = getenv("QV_SOURCE_DIR"); env != nullptr && *env != '\0')
        return env;
    static const std::string from_cache = [] {
        static const char key[] = "CMAKE_HOME_DIRECTORY:INTERNAL=";
        for (std::string dir = program_dir(); !dir.empty(); dir = dir.substr(0, dir.rfind('/'))) {
            FILE *cache = fopen((dir + "/CMakeCache.txt").c_str(), "r");
            if (cache == nullptr)
                continue;
            std::string found;
            for (char line[4096]; found.empty() && fgets(line, sizeof line, cache) != nullptr;) {
                std::string text(line);
                if (text.rfind(key, 0) == 0)
                    found = text.substr(sizeof key - 1, text.find_last_not_of("\r\n") + 2 - sizeof key);
            }
            fclose(cache);
            return found;
        }
        return std::string();
    }();
    EXPECT_FALSE(from_cache.empty()) << "source tree unknown: set QV_SOURCE_DIR";
    return from_cache;
}

// A file of the source tree, by its path from the root ("qvlib/qvuni/tests/testdata/x").
inline std::string source_path(const std::string &relative)
{
    return source_dir() + "/" + relative;
}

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

// The allocator hooks of FailNthAllocation: they count every allocation and reallocation
// and fail the fail_at()-th (none while it is 0), and with fail_later_calls() every call
// after it as well, the way memory stays exhausted.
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
inline bool &fail_later_calls()
{
    static bool later = false;
    return later;
}
inline uint64_t &failed_calls()
{
    static uint64_t failed = 0;
    return failed;
}
// The sizes asked of the hooks while the guard lives, in order.
inline std::vector<uint64_t> &requested_sizes()
{
    static std::vector<uint64_t> sizes;
    return sizes;
}
// What the memory-exception handler was told while the guard lives.
inline std::vector<RaisedError> &memory_reports()
{
    static std::vector<RaisedError> reports;
    return reports;
}
inline void record_memory_report(uint32_t code, const char *text)
{
    memory_reports().push_back({code, text});
}
inline bool next_allocation_fails()
{
    const uint64_t call = ++alloc_calls();
    const bool fails = fail_at() != 0 && (call == fail_at() || (fail_later_calls() && call > fail_at()));
    if (fails)
        ++failed_calls();
    return fails;
}
inline void *failing_alloc(uint64_t size, const char *, int)
{
    requested_sizes().push_back(size);
    return next_allocation_fails() ? nullptr : malloc(size == 0 ? 1 : size);
}
inline void *failing_realloc(void *block, uint64_t size, const char *, int)
{
    requested_sizes().push_back(size);
    return next_allocation_fails() ? nullptr : realloc(block, size == 0 ? 1 : size);
}
inline void plain_free(void *block, const char *, int)
{
    free(block);
}
inline void returning_mem_handler(uint32_t, const char *) {}

// While a FailNthAllocation lives: let `successes` more calls through, then fail every one.
inline void fail_allocations_after(uint64_t successes)
{
    fail_at() = alloc_calls() + successes + 1;
    fail_later_calls() = true;
}
// While a FailNthAllocation lives: let every call through from now on.
inline void stop_failing_allocations()
{
    fail_at() = 0;
    fail_later_calls() = false;
}

enum class FailMode {
    only_nth,        // the nth call fails, the others succeed
    nth_and_later,   // the nth call and every later one fail
};

// Fails the nth allocation made while it lives (n = 0: none); the memory handler records
// its reports and returns meanwhile, so the code under test sees null. Loop n = 1, 2, ...
// until failed() is false.
class FailNthAllocation {
  public:
    explicit FailNthAllocation(uint64_t nth, FailMode mode = FailMode::only_nth)
    {
        alloc_calls() = 0;
        fail_at() = nth;
        fail_later_calls() = mode == FailMode::nth_and_later;
        failed_calls() = 0;
        requested_sizes().clear();
        memory_reports().clear();
        set_pmemcatch(record_memory_report);
        set_extern_malloc(failing_alloc, failing_realloc, plain_free);
    }
    ~FailNthAllocation()
    {
        reset_extern_malloc();
        unset_pmemcatch();
        stop_failing_allocations();
    }
    FailNthAllocation(const FailNthAllocation &) = delete;
    FailNthAllocation &operator=(const FailNthAllocation &) = delete;
    bool failed() const { return failed_calls() != 0; }   // some call was refused
};

// Fails the 1st, 2nd, ... allocation of make() until a run completes. A failed run must
// give null after exactly one memory report and leak nothing; the run that completes must
// give an object, which release() frees.
template <class Make, class Release>
void run_fault_loop(Make make, Release release)
{
    for (uint64_t nth = 1; nth < 100; nth++) {
        SCOPED_TRACE(nth);
        bool failed = false;
        auto *made = [&] {
            FailNthAllocation failing(nth);
            auto *object = make();
            failed = failing.failed();
            return object;
        }();
        for (const RaisedError &report : memory_reports())
            EXPECT_EQ(report.code, QV_MEM_EXHAUSTED);
        if (!failed) {
            ASSERT_NE(made, nullptr);
            EXPECT_EQ(memory_reports().size(), 0u);
            release(made);
            return;
        }
        EXPECT_EQ(made, nullptr);
        EXPECT_EQ(memory_reports().size(), 1u);
    }
}

// Every byte from the stream's position to its end, as a string or a byte vector.
template <class Bytes = std::string>
Bytes rest_of_stream(FILE *stream)
{
    Bytes bytes;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, stream)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    return bytes;
}

// The whole content of a file, or nothing when it cannot be read.
template <class Bytes = std::string>
Bytes bytes_of_file(const std::string &path)
{
    FILE *in = fopen(path.c_str(), "rb");
    if (in == nullptr)
        return Bytes{};
    Bytes bytes = rest_of_stream<Bytes>(in);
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
inline FILE *stream_of(const std::vector<unsigned char> &bytes)
{
    return stream_of(std::string(bytes.begin(), bytes.end()));
}

// Everything a stream holds from its start, pending writes included, as a string or a byte
// vector; the position is left at its end.
template <class Bytes = std::string>
Bytes bytes_of_stream(FILE *stream)
{
    fflush(stream);
    rewind(stream);
    return rest_of_stream<Bytes>(stream);
}

// The bytes write(stream) puts on a fresh temporary stream; write checks its own status.
template <class Write>
std::string bytes_written_by(Write write)
{
    FILE *stream = tmpfile();
    if (stream == nullptr)
        return std::string();
    write(stream);
    std::string bytes = bytes_of_stream(stream);
    fclose(stream);
    return bytes;
}

// A read stream over a pipe holding the bytes: a stream that cannot tell how much is left.
// The bytes must fit in the pipe's buffer (64 KiB); null when the pipe cannot be made.
inline FILE *pipe_of(const void *bytes, size_t size)
{
    int ends[2];
    if (pipe(ends) != 0)
        return nullptr;
    bool written = write(ends[1], bytes, size) == static_cast<ssize_t>(size);
    close(ends[1]);
    FILE *stream = written ? fdopen(ends[0], "rb") : nullptr;
    if (stream == nullptr)
        close(ends[0]);
    return stream;
}
template <class Bytes> FILE *pipe_of(const Bytes &bytes)
{
    return pipe_of(bytes.data(), bytes.size());
}

// What read(stream) returns from a temporary stream holding the bytes (closed after it).
template <class Read>
auto read_from_bytes(const std::string &bytes, Read read)
{
    FILE *stream = stream_of(bytes);
    auto result = read(stream);
    fclose(stream);
    return result;
}

// The little-endian bytes of a value, written out the slow way for golden files.
inline std::string le32(int32_t value)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF);
    return bytes;
}
inline std::string le64(int64_t value)
{
    std::string bytes(8, '\0');
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<char>((static_cast<uint64_t>(value) >> (8 * i)) & 0xFF);
    return bytes;
}

// A read-only shared mapping, unmapped at the end: of a stream's first bytes (all of them
// when first_bytes is 0), or of a copy of some bytes in a temporary file. address is null when
// nothing could be mapped (the test has failed then).
struct ReadOnlyMapping {
    explicit ReadOnlyMapping(FILE *stream, size_t first_bytes = 0)
    {
        fflush(stream);
        struct stat status {};
        if (first_bytes != 0)
            length = first_bytes;
        else if (fstat(fileno(stream), &status) == 0)
            length = static_cast<size_t>(status.st_size);
        map(fileno(stream));
    }
    ReadOnlyMapping(const void *bytes, size_t n) : length(n)
    {
        FILE *stream = tmpfile();
        EXPECT_NE(stream, nullptr);
        if (stream == nullptr)
            return;
        fwrite(bytes, 1, n, stream);
        fflush(stream);
        map(fileno(stream));
        fclose(stream);
    }
    ~ReadOnlyMapping()
    {
        if (address != nullptr)
            munmap(address, length);
    }
    ReadOnlyMapping(const ReadOnlyMapping &) = delete;
    ReadOnlyMapping &operator=(const ReadOnlyMapping &) = delete;

    char *address = nullptr;
    size_t length = 0;

  private:
    void map(int descriptor)
    {
        void *at = mmap(nullptr, length, PROT_READ, MAP_SHARED, descriptor, 0);
        EXPECT_NE(at, MAP_FAILED) << "mmap of " << length << " bytes";
        address = at == MAP_FAILED ? nullptr : static_cast<char *>(at);
    }
};

// The offset and direction that move an image built at built_at to where it now lies, as
// a loader computes them.
struct Relocation {
    uint64_t offset;
    int direction;
};
inline Relocation relocation_between(const void *built_at, const void *now_at)
{
    const auto built = reinterpret_cast<uintptr_t>(built_at);
    const auto now = reinterpret_cast<uintptr_t>(now_at);
    return now >= built ? Relocation{now - built, 1} : Relocation{built - now, -1};
}

}  // namespace qv_test
