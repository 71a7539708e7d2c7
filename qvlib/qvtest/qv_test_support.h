// Support shared by the tests of every library: a private scratch directory, a recorder of
// raised errors, an environment guard, an allocator that fails on demand (for the failure
// loops), byte helpers for golden files, read-only mappings and relocations for memory
// images, streams and files that fail to take writes, and a child run as an ordinary user.
// Each guard restores what it changed.
#pragma once

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ftw.h>
#include <grp.h>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "qvmemd/mem.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"

namespace qv_test {

#ifndef QV_TEST_WITHOUT_QVSTD   // defined by test programs that do not link qvstd
// A stream that held file cookies and was closed with fclose instead of p_fclose leaves
// its registry entry open; a later stream at the same address would then take the old
// stream's objects for its own. Each test must leave no such entry: the one that does
// fails, and its entries are released so that the tests after it run as they would alone.
class CookieRegistryGuard : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo &) override
    {
        while (gf_cookies != nullptr) {
            uint32_t open = 0;
            while (open < gf_cookies->nb_files && gf_cookies->released[open] != 0)
                ++open;
            if (open == gf_cookies->nb_files)
                break;
            ADD_FAILURE() << "a stream holding file cookies was closed without p_fclose";
            release_file_file_cookies(gf_cookies->files[open]);
        }
    }
};
inline const bool cookie_registry_guard_installed = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new CookieRegistryGuard);
    return true;
}();
#endif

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
    bool any_contains(const std::string &part) const
    {
        for (const RaisedError &e : raised())
            if (e.text.find(part) != std::string::npos)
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

// The build folder that holds the running program: the nearest folder above it with a
// CMakeCache.txt, or "" when there is none.
inline std::string build_dir()
{
    static const std::string found = [] {
        for (std::string dir = program_dir(); !dir.empty(); dir = dir.substr(0, dir.rfind('/')))
            if (access((dir + "/CMakeCache.txt").c_str(), R_OK) == 0)
                return dir;
        return std::string();
    }();
    return found;
}

// A program or file the build makes, by its path in the build folder: the build rules name
// it so (e.g. "rux/_rux_mox"), and the folder is found at run time, not compiled in.
inline std::string build_path(const std::string &relative)
{
    EXPECT_FALSE(build_dir().empty()) << "no build folder above " << program_dir();
    return build_dir() + "/" + relative;
}

// The exit status (-1 when the command did not exit normally) and standard output of a
// shell command, such as a built program fed through redirections.
inline std::pair<int, std::string> run_shell(const std::string &command)
{
    FILE *p = popen(command.c_str(), "r");
    EXPECT_NE(p, nullptr) << command;
    std::string out;
    if (p == nullptr)
        return {-1, out};
    char buffer[512];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;)
        out.append(buffer, n);
    const int status = pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// The source tree: QV_SOURCE_DIR when set (CTest sets it), else the one named in the
// CMakeCache.txt of the build folder that holds the program.
inline std::string source_dir()
{
    if (const char *env = getenv("QV_SOURCE_DIR"); env != nullptr && *env != '\0')
        return env;
    static const std::string from_cache = [] {
        static const char key[] = "CMAKE_HOME_DIRECTORY:INTERNAL=";
        std::string found;
        FILE *cache = fopen((build_dir() + "/CMakeCache.txt").c_str(), "r");
        if (cache == nullptr)
            return found;
        for (char line[4096]; found.empty() && fgets(line, sizeof line, cache) != nullptr;) {
            std::string text(line);
            if (text.rfind(key, 0) == 0)
                found = text.substr(sizeof key - 1, text.find_last_not_of("\r\n") + 2 - sizeof key);
        }
        fclose(cache);
        return found;
    }();
    EXPECT_FALSE(from_cache.empty()) << "source tree unknown: set QV_SOURCE_DIR";
    return from_cache;
}

// A file of the source tree, by its path from the root ("qvlib/qvuni/tests/testdata/x").
inline std::string source_path(const std::string &relative)
{
    return source_dir() + "/" + relative;
}

// A Debian word list, one word a line, empty lines left out; every n-th word when every > 1.
// "american-english" comes with the package wamerican, "american-english-huge" with
// wamerican-huge; both are installed by scripts/deps.sh.
inline std::vector<std::string> debian_words(const char *list = "american-english", size_t every = 1)
{
    std::vector<std::string> words;
    std::ifstream in(std::string("/usr/share/dict/") + list);
    size_t i = 0;
    for (std::string line; std::getline(in, line); i++)
        if (!line.empty() && i % every == 0)
            words.push_back(line);
    EXPECT_FALSE(words.empty()) << "the word list " << list << " is missing: run scripts/deps.sh";
    return words;
}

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

// While it lives, blocks above limit bytes are refused and noted (the memory handler's
// reports recorded and returned from), so a test sees a table sized by damaged data without
// holding it.
inline uint64_t &large_limit()
{
    static uint64_t limit = 0;
    return limit;
}
inline void *large_refusing_alloc(uint64_t size, const char *, int)
{
    if (size > large_limit()) {
        requested_sizes().push_back(size);
        return nullptr;
    }
    return malloc(size == 0 ? 1 : size);
}
inline void *large_refusing_realloc(void *block, uint64_t size, const char *, int)
{
    if (size > large_limit()) {
        requested_sizes().push_back(size);
        return nullptr;
    }
    return realloc(block, size == 0 ? 1 : size);
}
class RefuseLargeAllocations {
  public:
    explicit RefuseLargeAllocations(uint64_t limit = uint64_t{64} << 20)
    {
        large_limit() = limit;
        requested_sizes().clear();
        memory_reports().clear();
        set_pmemcatch(record_memory_report);
        set_extern_malloc(large_refusing_alloc, large_refusing_realloc, plain_free);
    }
    ~RefuseLargeAllocations()
    {
        reset_extern_malloc();
        unset_pmemcatch();
    }
    RefuseLargeAllocations(const RefuseLargeAllocations &) = delete;
    RefuseLargeAllocations &operator=(const RefuseLargeAllocations &) = delete;
    const std::vector<uint64_t> &refused() const { return requested_sizes(); }
};

// One run of make() with its nth allocation refused. A refused run must give null after
// exactly one memory report and leak nothing; a run the refusal did not reach must give an
// object, which release() frees. True when the run was refused.
template <class Make, class Release>
bool fault_run(Make &make, Release &release, uint64_t nth)
{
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
        EXPECT_NE(made, nullptr);
        EXPECT_EQ(memory_reports().size(), 0u);
        if (made != nullptr)
            release(made);
        return false;
    }
    EXPECT_EQ(made, nullptr);
    EXPECT_EQ(memory_reports().size(), 1u);
    return true;
}

// Fails the 1st, 2nd, ... allocation of make() until a run completes (or limit runs
// passed), each run checked as fault_run says.
template <class Make, class Release>
void run_fault_loop(Make make, Release release, uint64_t limit = 100)
{
    for (uint64_t nth = 1; nth < limit && fault_run(make, release, nth); nth++) {
    }
}

// Runs call() with its 1st, 2nd, ... allocation refused until a run completes (or limit runs
// passed): a complete run's answer goes to complete(answer), a refused one's to
// refused(answer). For calls that answer with a count rather than an object.
template <class Call, class Complete, class Refused>
void run_refusing_each_allocation(Call call, Complete complete, Refused refused, uint64_t limit)
{
    for (uint64_t nth = 1; nth < limit; nth++) {
        SCOPED_TRACE(nth);
        bool failed = false;
        const auto answer = [&] {
            FailNthAllocation failing(nth);
            const auto a = call();
            failed = failing.failed();
            return a;
        }();
        if (!failed) {
            complete(answer);
            return;
        }
        refused(answer);
    }
}

// The same for builds that make thousands of requests: counts them in a run that refuses
// none, then refuses the first 32 and about `samples` more spread evenly over the rest.
template <class Make, class Release>
void run_sampled_fault_loop(Make make, Release release, uint64_t samples = 64)
{
    uint64_t total = 0;
    {
        FailNthAllocation counting(0);
        auto *made = make();
        total = alloc_calls();
        ASSERT_NE(made, nullptr);
        release(made);
    }
    const uint64_t dense = std::min<uint64_t>(total, 32);
    for (uint64_t nth = 1; nth <= dense; nth++)
        fault_run(make, release, nth);
    const uint64_t step = std::max<uint64_t>(1, (total - dense) / std::max<uint64_t>(samples, 1));
    for (uint64_t nth = dense + 1; nth <= total; nth += step)
        fault_run(make, release, nth);
    EXPECT_FALSE(fault_run(make, release, total + 1));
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

// A read-only stream that gives these bytes, then fails its next read with EIO as a broken
// device does (closed by the caller).
inline FILE *stream_failing_after(const std::string &bytes)
{
    struct failing_read {
        std::string bytes;
        size_t at = 0;
    };
    cookie_io_functions_t io{};
    io.read = [](void *cookie, char *buffer, size_t n) -> ssize_t {
        auto *f = static_cast<failing_read *>(cookie);
        if (f->at == f->bytes.size()) {
            errno = EIO;
            return -1;
        }
        const size_t k = std::min(n, f->bytes.size() - f->at);
        std::copy_n(f->bytes.data() + f->at, k, buffer);
        f->at += k;
        return static_cast<ssize_t>(k);
    };
    io.close = [](void *cookie) {
        delete static_cast<failing_read *>(cookie);
        return 0;
    };
    return fopencookie(new failing_read{bytes}, "r", io);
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
    p_fclose(stream);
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
    p_fclose(stream);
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

// ---------------------------------------------------------------- failing writes

// How a FailingStream refuses writes. Every write call of the stream reaches the device at
// once unless buffered is set, so a failure shows at the call that caused it.
struct StreamFault {
    uint64_t fail_call = 0;          // the nth device write fails whole (1-based; 0: none)
    bool later_calls_fail = false;   // and every later one, as a disk that stays full
    int64_t byte_budget = -1;        // bytes the device takes in all (-1: no limit); the write
                                     // that crosses it is short, every later one fails
    bool fail_close = false;         // closing reports failure (after taking pending bytes)
    bool buffered = false;           // stdio's full buffering: failures show at flush or close
};

// A stdio stream over memory (glibc fopencookie) that fails as the fault says, the way a full
// disk or a broken device does: the failing write takes what fits and reports it short, or
// takes nothing. It seeks and reads like a file, so writers that tell positions and patch
// earlier bytes work on it; it has no descriptor (fileno gives -1). bytes() holds what the
// device took. The stream is closed at the end unless close() was called.
class FailingStream {
  public:
    explicit FailingStream(StreamFault fault = {}) : fault_(fault)
    {
        cookie_io_functions_t io{};
        io.read = [](void *self, char *buffer, size_t n) -> ssize_t {
            return static_cast<FailingStream *>(self)->read(buffer, n);
        };
        io.write = [](void *self, const char *data, size_t n) -> ssize_t {
            return static_cast<FailingStream *>(self)->write(data, n);
        };
        io.seek = [](void *self, off64_t *offset, int whence) -> int {
            return static_cast<FailingStream *>(self)->seek(offset, whence);
        };
        io.close = [](void *self) -> int { return static_cast<FailingStream *>(self)->fault_.fail_close ? -1 : 0; };
        file_ = fopencookie(this, "w+", io);
        EXPECT_NE(file_, nullptr) << "fopencookie failed";
        if (file_ != nullptr && !fault.buffered)
            setvbuf(file_, nullptr, _IONBF, 0);
    }
    ~FailingStream()
    {
        if (file_ != nullptr)
            p_fclose(file_);
    }
    FailingStream(const FailingStream &) = delete;
    FailingStream &operator=(const FailingStream &) = delete;

    FILE *file() const { return file_; }
    // fclose's result; file() is null afterwards.
    int close()
    {
        FILE *file = file_;
        file_ = nullptr;
        return file == nullptr ? EOF : p_fclose(file);
    }
    // A write was refused or cut short (a refused close does not count).
    bool faulted() const { return faulted_; }
    uint64_t write_calls() const { return calls_; }
    const std::string &bytes() const { return bytes_; }

  private:
    ssize_t write(const char *data, size_t n)
    {
        ++calls_;
        const bool call_fails = fault_.fail_call != 0 &&
            (calls_ == fault_.fail_call || (fault_.later_calls_fail && calls_ > fault_.fail_call));
        size_t take = call_fails ? 0 : n;
        if (fault_.byte_budget >= 0)
            take = std::min<uint64_t>(take, static_cast<uint64_t>(fault_.byte_budget) - taken_);
        if (take < n) {
            faulted_ = true;
            errno = ENOSPC;
        }
        if (position_ + take > bytes_.size())
            bytes_.resize(position_ + take);
        bytes_.replace(position_, take, data, take);
        position_ += take;
        taken_ += take;
        return static_cast<ssize_t>(take);   // never negative: stdio reads 0 as the error
    }
    ssize_t read(char *buffer, size_t n)
    {
        const size_t give = position_ >= bytes_.size() ? 0 : std::min(n, bytes_.size() - position_);
        std::copy_n(bytes_.data() + position_, give, buffer);
        position_ += give;
        return static_cast<ssize_t>(give);
    }
    int seek(off64_t *offset, int whence)
    {
        const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<int64_t>(position_)
                                                                          : static_cast<int64_t>(bytes_.size());
        if (base + *offset < 0)
            return -1;
        position_ = static_cast<size_t>(base + *offset);
        *offset = static_cast<off64_t>(position_);
        return 0;
    }

    StreamFault fault_;
    FILE *file_ = nullptr;
    std::string bytes_;
    size_t position_ = 0;
    uint64_t taken_ = 0;
    uint64_t calls_ = 0;
    bool faulted_ = false;
};

// The points of failure to try among 0 .. n - 1: all of them up to max_points, else the first
// and last quarter of max_points and an even spread between (large objects stay quick).
inline std::vector<uint64_t> failure_points(uint64_t n, uint64_t max_points)
{
    std::vector<uint64_t> points;
    if (n <= max_points) {
        for (uint64_t i = 0; i < n; i++)
            points.push_back(i);
        return points;
    }
    const uint64_t edge = max_points / 4, middle = max_points - 2 * edge;
    for (uint64_t i = 0; i < edge; i++)
        points.push_back(i);
    for (uint64_t i = 1; i <= middle; i++)
        points.push_back(edge + (n - 2 * edge) * i / (middle + 1));
    for (uint64_t i = n - edge; i < n; i++)
        points.push_back(i);
    return points;
}

// Runs write(file), which gives true for a success, on a FailingStream: first one that never
// fails, where it must succeed; then one failing at each point in turn, the 1st, 2nd, ...
// device write alone, then the device full after 0, 1, 2, ... bytes, where it must report
// failure (a run the fault did not reach must succeed). Errors raised meanwhile are recorded.
// Gives back the whole bytes. The handle form of a stream is
// init_with_file_stdio_vio_handle(file), which leaves the stream open when closed.
template <class Write>
std::string run_write_failure_loop(Write write, uint64_t max_points = 2048)
{
    ErrorRecorder errors;
    auto run = [&](StreamFault fault) {
        FailingStream stream(fault);
        const bool ok = write(stream.file());
        if (stream.faulted())
            EXPECT_FALSE(ok) << "success reported although the device refused a write";
        else
            EXPECT_TRUE(ok) << "failure reported although every write was taken";
    };
    std::string whole;
    uint64_t calls = 0;
    {
        FailingStream stream;
        EXPECT_TRUE(write(stream.file())) << "failure reported on a device that never fails";
        whole = stream.bytes();
        calls = stream.write_calls();
    }
    for (uint64_t point : failure_points(calls, max_points)) {
        SCOPED_TRACE("device write " + std::to_string(point + 1) + " fails");
        run({.fail_call = point + 1});
    }
    for (uint64_t point : failure_points(whole.size(), max_points)) {
        SCOPED_TRACE("device full after " + std::to_string(point) + " bytes");
        run({.byte_budget = static_cast<int64_t>(point)});
    }
    return whole;
}

// While it lives, the process may not grow a regular file past `bytes` (RLIMIT_FSIZE): the
// write that crosses the limit is short and later ones fail with EFBIG, as on a full disk,
// for the superuser too. SIGXFSZ is ignored meanwhile so the refusal comes back as an error.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(uint64_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &previous_);
        previous_handler_ = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = previous_;
        limit.rlim_cur = std::min<rlim_t>(bytes, previous_.rlim_max);
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &previous_);
        signal(SIGXFSZ, previous_handler_);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

  private:
    rlimit previous_{};
    sighandler_t previous_handler_ = SIG_DFL;
};

// run_write_failure_loop for writers that need a real file under the stream (memory images
// map it): write(file) runs on an unbuffered temporary file, first without a limit, where it
// must succeed, then with the files of the process limited to 0, 1, 2, ... bytes, short of
// what it wrote, where it must report failure. The whole bytes are given back.
template <class Write>
std::string run_file_write_failure_loop(Write write, uint64_t max_points = 2048)
{
    ErrorRecorder errors;
    auto run = [&](uint64_t limit, std::string *bytes) {
        FILE *file = tmpfile();
        EXPECT_NE(file, nullptr);
        if (file == nullptr)
            return true;
        setvbuf(file, nullptr, _IONBF, 0);
        bool ok;
        {
            FileSizeLimit cap(limit);
            ok = write(file);
        }
        if (bytes != nullptr)
            *bytes = bytes_of_stream(file);
        p_fclose(file);
        return ok;
    };
    std::string whole;
    EXPECT_TRUE(run(RLIM_INFINITY, &whole)) << "failure reported without a limit";
    for (uint64_t limit : failure_points(whole.size(), max_points)) {
        SCOPED_TRACE("files limited to " + std::to_string(limit) + " bytes");
        EXPECT_FALSE(run(limit, nullptr)) << "success reported for a file cut short";
    }
    return whole;
}

// The same for writers that make a file of their own: produce() gives true for a success and
// writes output (which is removed before each run); the whole file's bytes are given back.
template <class Produce>
std::string run_output_failure_loop(const std::string &output, Produce produce, uint64_t max_points = 2048)
{
    ErrorRecorder errors;
    remove(output.c_str());
    EXPECT_TRUE(produce()) << "failure reported without a limit";
    const std::string whole = bytes_of_file(output);
    for (uint64_t limit : failure_points(whole.size(), max_points)) {
        SCOPED_TRACE("files limited to " + std::to_string(limit) + " bytes");
        remove(output.c_str());
        FileSizeLimit cap(limit);
        EXPECT_FALSE(produce()) << "success reported for a file cut short";
    }
    return whole;
}

// The same for writers that open a file by its path: save(path) gives true for a success.
template <class Save>
std::string run_save_failure_loop(Save save, uint64_t max_points = 2048)
{
    ScratchDir dir;
    const std::string path = dir.at("saved");
    return run_output_failure_loop(path, [&] { return save(path); }, max_points);
}

// ---------------------------------------------------------------- an ordinary user

// Runs body() in a child process as an ordinary user, so permission checks bind as they do
// for everyone: the superuser drops to nobody (65534) first; anyone else stays as they are.
// Gives body's result (0..125: its exit status), or -1 when the child could not be made or
// could not drop its privileges. Paths the child needs must be open to others.
template <class Body>
int status_as_ordinary_user(Body body)
{
    fflush(nullptr);
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            _exit(126);
        _exit(body());
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 126)
        return -1;
    return WEXITSTATUS(status);
}

}  // namespace qv_test

// The extent a relocator is handed for an image of length bytes now at now_at that was
// built at built_at (a buffer's address, or 0 for a file written directly).
#include <cstring>

#include "qvstd/mem_image.h"
namespace qv_test {
inline image_extent extent_between(const void *built_at, const void *now_at, uint64_t length)
{
    return image_extent_of(now_at, length, reinterpret_cast<uintptr_t>(built_at), nullptr);
}
}  // namespace qv_test

namespace qv_test {
// Damaged copies of an image written to a file (pointers as file offsets): cut at every
// multiple of 8, then whole with each 8-byte word flipped by a few patterns and each
// non-zero word zeroed (a pointer made null, which no flip gives). Each copy sits
// alone on the heap, exactly its bytes long, so the sanitizer sees any read past it; use
// gets the copy, its extent and whether it is cut (a cut image can never relocate).
template <class Use>
void for_each_damaged_image(const std::string &image, Use use)
{
    for (size_t cut = 0; cut < image.size(); cut += 8) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        std::vector<uint64_t> copy(cut / 8);
        if (cut != 0)
            memcpy(copy.data(), image.data(), cut);
        const image_extent extent = extent_between(nullptr, copy.data(), cut);
        use(static_cast<const void *>(copy.data()), extent, true);
    }
    const uint64_t flips[] = {~uint64_t{0}, uint64_t{1} << 40, 8, 1, 0};
    for (size_t at = 0; at + 8 <= image.size(); at += 8)
        for (uint64_t flip : flips) {
            std::vector<uint64_t> copy(image.size() / 8);
            memcpy(copy.data(), image.data(), image.size());
            if (flip == 0) {   // stands for zeroing the word
                flip = copy[at / 8];
                if (flip == 0)
                    continue;
            }
            SCOPED_TRACE("word at " + std::to_string(at) + " flipped by " + std::to_string(flip));
            copy[at / 8] ^= flip;
            const image_extent extent = extent_between(nullptr, copy.data(), image.size());
            use(static_cast<const void *>(copy.data()), extent, false);
        }
}
// One kind of memory image for the damaged-image tables: its bytes as a file holds them
// (pointers as offsets), relocation within an extent, a use through the normal getters,
// and release.
struct damaged_image_kind {
    const char *name;
    std::string (*image)();
    void *(*relocate)(const void *image, const image_extent *extent);
    void (*exercise)(const void *object);
    void (*release)(void *object);
};

// The intact image loads; every cut is refused; a damaged word is refused or loads into an
// object that is safe to use. Each refusal raises exactly one corruption error. *survived
// (when given) counts the damaged copies that loaded.
inline void check_damaged_images(const damaged_image_kind &kind, int *survived = nullptr)
{
    const std::string image = kind.image();
    ASSERT_GT(image.size(), 0u);
    ErrorRecorder errors;
    std::vector<RaisedError> &raised = ErrorRecorder::raised();
    auto texts = [&raised] {
        std::string all;
        for (const RaisedError &e : raised)
            all += e.text;
        return all;
    };
    {
        std::vector<uint64_t> whole(image.size() / 8);
        memcpy(whole.data(), image.data(), image.size());
        const image_extent extent = extent_between(nullptr, whole.data(), image.size());
        void *object = kind.relocate(whole.data(), &extent);
        ASSERT_NE(object, nullptr) << texts();
        kind.exercise(object);
        kind.release(object);
        ASSERT_TRUE(raised.empty()) << texts();
    }
    for_each_damaged_image(image, [&](const void *copy, const image_extent &extent, bool cut) {
        raised.clear();
        void *object = kind.relocate(copy, &extent);
        if (object == nullptr) {
            ASSERT_EQ(raised.size(), 1u) << texts();
            EXPECT_EQ(raised[0].text, "memory image: corrupt image\n");
            return;
        }
        EXPECT_FALSE(cut) << "a cut image relocated";
        EXPECT_TRUE(raised.empty()) << texts();
        if (survived != nullptr)
            ++*survived;
        kind.exercise(object);
        kind.release(object);
    });
}
}  // namespace qv_test

namespace qv_test {
// The extent of length bytes at now_at whose stored pointers move by offset (added when
// direction > 0, else taken away), as a test that computed the move itself has it.
inline image_extent moved_extent(const void *now_at, uint64_t length, uint64_t offset, int direction)
{
    image_extent extent;
    extent.begin = static_cast<const char *>(now_at);
    extent.length = length;
    extent.offset = offset;
    extent.direction = direction;
    return extent;
}
}  // namespace qv_test

namespace qv_test {
// FNV-1a over the bytes: pins an image's exact bytes in a test without a fixture file.
inline uint64_t digest_of(const std::string &bytes)
{
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

// The image serialize builds of object in a zero-filled 8-aligned buffer of mem(object)
// bytes, every word that names a place inside the buffer taken back to its offset: the
// bytes a file written at offset 0 holds. Empty when serialize uses other than mem bytes.
template <class T, class Mem, class Serialize>
std::string buffer_image_as_offsets(const T *object, Mem mem, Serialize serialize)
{
    const uint64_t size = mem(object);
    std::vector<uint64_t> buffer(size / 8 + 1, 0);
    if (serialize(buffer.data(), object) != size || size % 8 != 0)
        return std::string();
    const auto base = reinterpret_cast<uintptr_t>(buffer.data());
    for (uint64_t i = 0; i < size / 8; i++)
        if (buffer[i] >= base && buffer[i] <= base + size)
            buffer[i] -= base;
    return std::string(reinterpret_cast<const char *>(buffer.data()), size);
}

// buffer_image_as_offsets of a fresh object from make, released afterwards.
template <class T, class Make, class Mem, class Serialize, class Release>
std::string buffer_image_of(Make make, Mem mem, Serialize serialize, Release release)
{
    T *object = make();
    std::string bytes = buffer_image_as_offsets(static_cast<const T *>(object), mem, serialize);
    release(object);
    return bytes;
}

// One image pinned to its bytes: the file image (written at offset 0) has the digest, and
// the image built in a buffer is the same but for its places.
struct pinned_image {
    const char *name;
    std::string (*file_image)();
    std::string (*buffer_image)();   // buffer_image_as_offsets of the same object
    uint64_t digest;
};

inline void PrintTo(const pinned_image &pin, std::ostream *out)
{
    *out << pin.name;
}

inline void check_pinned_image(const pinned_image &pin)
{
    const std::string file = pin.file_image();
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(digest_of(file), pin.digest) << std::hex << "0x" << digest_of(file) << " over " << std::dec
                                          << file.size() << " bytes";
    EXPECT_TRUE(pin.buffer_image() == file);
}
}  // namespace qv_test

#include <random>
#include <sys/shm.h>
namespace qv_test {
// A System V key for a test's segment that no segment holds now: a random key among the 16 M
// that share base's top byte. Test processes run side by side, so a key made from the process
// id can meet another process's live segment, and removing a "stale" one breaks that test.
inline int fresh_segment_key(int base)
{
    static std::mt19937 draw(std::random_device{}() ^ static_cast<uint32_t>(getpid()));
    int key = IPC_PRIVATE;
    for (int attempt = 0; attempt < 1000; attempt++) {
        key = static_cast<int>((static_cast<uint32_t>(base) & 0x7F000000u) | (draw() & 0x00FFFFFFu));
        if (key != IPC_PRIVATE && shmget(key, 0, 0) < 0 && errno == ENOENT)
            break;
    }
    return key;
}

// Checks that the segment under key exists, is readable and writable by its owner only, and
// was made by and belongs to this user; *id is its id then (the caller removes it).
inline void expect_owner_only_segment(int key, int *id)
{
    *id = shmget(key, 0, 0);
    ASSERT_GE(*id, 0);
    shmid_ds status{};
    ASSERT_EQ(shmctl(*id, IPC_STAT, &status), 0);
    EXPECT_EQ(status.shm_perm.mode & 0777, 0600u);
    EXPECT_EQ(status.shm_perm.uid, geteuid());
    EXPECT_EQ(status.shm_perm.cuid, geteuid());
}
}  // namespace qv_test
