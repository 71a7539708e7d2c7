// Child processes: splitting command lines, starting programs with and without streams,
// environments and directories, detecting programs that cannot start, and keeping the
// pipes of one program out of every other.
#include "qvstd/child_process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "qvtest/qv_test_support.h"

namespace {

constexpr int kHangBoundMs = 20000;   // only a hang reaches it

std::vector<std::string> words_of(const char *line)
{
    std::vector<std::string> words;
    d_strings *v = split_command_line_qvpopen(line);
    if (v == nullptr)
        return words;
    for (uint32_t i = 0; i < get_nb_strings_d_strings(v); i++)
        words.emplace_back(get_at_d_strings(nullptr, v, i));
    rm_d_strings(v, 0);
    return words;
}

// Everything the stream gives until end of file. Each read is bounded, so a pipe whose end
// of file never comes (a leaked write end) fails the test instead of hanging it.
std::string read_to_end(FILE *stream)
{
    std::string text;
    const int fd = fileno(stream);
    for (;;) {
        pollfd ready = {fd, POLLIN, 0};
        if (poll(&ready, 1, kHangBoundMs) != 1) {
            ADD_FAILURE() << "no end of file on the program's output";
            return text;
        }
        char chunk[4096];
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return text;
        text.append(chunk, static_cast<size_t>(n));
    }
}

// Waits until the file holds a line ending the way a finished program leaves it.
std::string wait_for_file_ending(const std::string &path, const std::string &ending)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHangBoundMs);
    for (;;) {
        std::string content = qv_test::bytes_of_file(path);
        if (content.size() >= ending.size() && content.compare(content.size() - ending.size(), ending.size(), ending) == 0)
            return content;
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << path << " never ended with " << ending;
            return content;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Descriptors of this process; with only_inheritable, those a started program would
// inherit (not close-on-exec).
std::set<int> open_descriptors(bool only_inheritable)
{
    std::set<int> fds;
    DIR *dir = opendir("/proc/self/fd");
    if (dir == nullptr)
        return fds;
    const int own = dirfd(dir);
    while (dirent *e = readdir(dir)) {
        if (e->d_name[0] == '.')
            continue;
        const int fd = atoi(e->d_name);
        const int flags = fd == own ? -1 : fcntl(fd, F_GETFD);
        if (flags >= 0 && (!only_inheritable || (flags & FD_CLOEXEC) == 0))
            fds.insert(fd);
    }
    closedir(dir);
    return fds;
}

std::string real_path(const std::string &path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? resolved : path;
}

}  // namespace

struct SplitCase {
    const char *line;
    std::vector<std::string> want;
};

static const SplitCase kSplit[] = {
    {"prog \"a b\" c\\ d", {"prog", "a b", "c d"}},
    {"prog \"\"", {"prog", ""}},
    {"", {}},
    {" \t\r\n ", {}},
    {"  one\t\ttwo\r\nthree  ", {"one", "two", "three"}},
    {"a\"b c\"", {"a\"b", "c\""}},                    // a quote inside a word is ordinary
    {"\"a b\"c", {"a b", "c"}},                        // a quoted word ends at its quote
    {"\"q\\\"uote\" x", {"q\"uote", "x"}},             // escaped quote inside quotes
    {"\"unterminated word", {"unterminated word"}},
    {"x \"", {"x"}},                                   // unterminated and empty: dropped
    {"end\\", {"end\\"}},                              // a final backslash stays
    {"\\\\server\\\\share", {"\\server\\share"}},
    {"$HOME *.txt >out ;rm `x` |y", {"$HOME", "*.txt", ">out", ";rm", "`x`", "|y"}},
};

TEST(ChildProcess, SplitsCommandLinesWithoutShellInterpretation)
{
    for (const SplitCase &c : kSplit) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(words_of(c.line), c.want);
    }
    EXPECT_EQ(split_command_line_qvpopen(nullptr), nullptr);
}

TEST(ChildProcess, FilterSeesEndOfInputWhenItsInputStreamCloses)
{
    FILE *in = nullptr;
    FILE *out = nullptr;
    const int pid = qvpopen(&in, &out, nullptr, "cat", nullptr);
    ASSERT_NE(pid, 0);
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    // A second program started while the first one's pipes are open must not hold a copy
    // of them, or the first would never see end of file.
    FILE *other_in = nullptr;
    FILE *other_out = nullptr;
    ASSERT_NE(qvpopen(&other_in, &other_out, nullptr, "cat", nullptr), 0);

    std::string sent;
    for (int i = 0; i < 2000; i++)
        sent += "line " + std::to_string(i) + "\n";
    ASSERT_EQ(fwrite(sent.data(), 1, sent.size(), in), sent.size());
    fclose(in);
    EXPECT_EQ(read_to_end(out), sent);
    fclose(out);

    fputs("second\n", other_in);
    fclose(other_in);
    EXPECT_EQ(read_to_end(other_out), "second\n");
    fclose(other_out);
    // The program is not our child: nothing to wait for, no zombie left.
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    qvpopen_close_pid(pid);
}

TEST(ChildProcess, ProgramInheritsNoPipeOfOtherPrograms)
{
    // What the caller itself leaves inheritable is the caller's business; the started
    // programs' pipes must add nothing to it.
    const std::set<int> inheritable = open_descriptors(true);
    FILE *held_in = nullptr;
    FILE *held_out = nullptr;
    FILE *held_err = nullptr;
    ASSERT_NE(qvpopen(&held_in, &held_out, &held_err, "cat", nullptr), 0);

    FILE *out = nullptr;
    ASSERT_NE(qvpopen(nullptr, &out, nullptr, "ls", "/proc/self/fd", nullptr), 0);
    std::set<int> seen;
    const std::string listing = read_to_end(out);
    fclose(out);
    size_t at = 0;
    while (at < listing.size()) {
        size_t end = listing.find('\n', at);
        if (end == std::string::npos)
            end = listing.size();
        seen.insert(atoi(listing.substr(at, end - at).c_str()));
        at = end + 1;
    }
    // 1 is the output pipe; the only other descriptor is the directory ls reads (at the
    // lowest free number, 0 here, since standard input is closed).
    EXPECT_EQ(seen.count(1), 1u);
    std::vector<int> extra;
    for (int fd : seen)
        if (fd != 1 && inheritable.count(fd) == 0)
            extra.push_back(fd);
    EXPECT_LE(extra.size(), 1u) << listing;

    fclose(held_in);
    EXPECT_EQ(read_to_end(held_out), "");
    fclose(held_out);
    fclose(held_err);
}

TEST(ChildProcess, ProgramWithoutStreamsRunsWithStandardDescriptorsClosed)
{
    qv_test::ScratchDir dir;
    const std::string report = dir.at("report");
    const char *script =
        "exec 3>\"$0\"; for f in 0 1 2; do if [ -e /proc/$$/fd/$f ]; then echo open $f >&3; fi; done; echo done >&3";
    ASSERT_NE(qvpopen(nullptr, nullptr, nullptr, "/bin/sh", "-c", script, report.c_str(), nullptr), 0);
    EXPECT_EQ(wait_for_file_ending(report, "done\n"), "done\n");
}

TEST(ChildProcess, EveryFormConnectsTheRequestedStreams)
{
    FILE *out = nullptr;
    FILE *err = nullptr;
    ASSERT_NE(qvpopen(nullptr, &out, &err, "/bin/sh", "-c", "echo to-out; echo to-err >&2", nullptr), 0);
    EXPECT_EQ(read_to_end(out), "to-out\n");
    EXPECT_EQ(read_to_end(err), "to-err\n");
    fclose(out);
    fclose(err);

    char *argv[] = {const_cast<char *>("echo"), const_cast<char *>("a"), const_cast<char *>("b c"), nullptr};
    out = nullptr;
    ASSERT_NE(qvpopen_a(nullptr, &out, nullptr, argv), 0);
    EXPECT_EQ(read_to_end(out), "a b c\n");
    fclose(out);

    d_strings *words = init_d_strings(4);
    d_strings_add_str(words, "echo");
    d_strings_add_str(words, "x  y");
    out = nullptr;
    ASSERT_NE(qvpopen_dss(nullptr, &out, nullptr, words), 0);
    EXPECT_EQ(read_to_end(out), "x  y\n");
    fclose(out);
    rm_d_strings(words, 0);

    // The command line reaches the program word for word: no variables, no globbing.
    out = nullptr;
    ASSERT_NE(qvpopen_cl(nullptr, &out, nullptr, "echo \"a  b\" $HOME *"), 0);
    EXPECT_EQ(read_to_end(out), "a  b $HOME *\n");
    fclose(out);
}

TEST(ChildProcess, EnvironmentReplacesTheCallersAndDisablesThePathSearch)
{
    d_strings *words = init_d_strings(4);
    d_strings_add_str(words, "/bin/sh");
    d_strings_add_str(words, "-c");
    d_strings_add_str(words, "echo \"[$QV_CHILD_VALUE][$HOME]\"");
    d_strings *environment = init_d_strings(2);
    d_strings_add_str(environment, "QV_CHILD_VALUE=hello");
    FILE *out = nullptr;
    ASSERT_NE(qvpopen_dss_with_environment_and_pwd(nullptr, &out, nullptr, words, environment, nullptr), 0);
    EXPECT_EQ(read_to_end(out), "[hello][]\n");
    fclose(out);

    // An empty environment vector counts as none: the caller's environment is inherited.
    qv_test::EnvGuard guard("QV_CHILD_VALUE", "inherited");
    clear_d_strings(environment);
    out = nullptr;
    ASSERT_NE(qvpopen_dss_with_environment_and_pwd(nullptr, &out, nullptr, words, environment, nullptr), 0);
    EXPECT_STREQ(read_to_end(out).substr(0, 11).c_str(), "[inherited]");
    fclose(out);
    rm_d_strings(words, 0);
    rm_d_strings(environment, 0);

    // With an environment the bare name is not looked up on the executable path.
    char *argv[] = {const_cast<char *>("echo"), nullptr};
    char *env[] = {const_cast<char *>("A=1"), nullptr};
    out = nullptr;
    EXPECT_EQ(qvpopen_a_with_environment_and_pwd(nullptr, &out, nullptr, argv, env, nullptr), 0);
    EXPECT_EQ(out, nullptr);
}

TEST(ChildProcess, WorkingDirectoryIsEnteredOrTheStartFails)
{
    qv_test::ScratchDir dir;
    FILE *out = nullptr;
    ASSERT_NE(qvpopen_cl_with_pwd(nullptr, &out, nullptr, "pwd", dir.path().c_str()), 0);
    EXPECT_EQ(read_to_end(out), real_path(dir.path()) + "\n");
    fclose(out);

    FILE *in = nullptr;
    out = nullptr;
    FILE *err = nullptr;
    EXPECT_EQ(qvpopen_cl_with_pwd(&in, &out, &err, "pwd", dir.at("missing").c_str()), 0);
    EXPECT_EQ(in, nullptr);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(err, nullptr);
}

TEST(ChildProcess, MissingProgramGivesZeroAndNoStreamsFromEveryForm)
{
    const char *missing = "/nonexistent/qv-no-such-program";
    const std::set<int> before = open_descriptors(false);
    FILE *in = nullptr;
    FILE *out = nullptr;
    FILE *err = nullptr;
    char *argv[] = {const_cast<char *>(missing), nullptr};
    d_strings *words = init_d_strings(2);
    d_strings_add_str(words, "qv-no-such-program-on-the-path");

    EXPECT_EQ(qvpopen(&in, &out, &err, missing, "arg", nullptr), 0);
    EXPECT_EQ(qvpopen_a(&in, &out, &err, argv), 0);
    EXPECT_EQ(qvpopen_a_with_environment_and_pwd(&in, &out, &err, argv, argv, "/"), 0);
    EXPECT_EQ(qvpopen_dss(&in, &out, &err, words), 0);
    EXPECT_EQ(qvpopen_cl(&in, &out, &err, "qv-no-such-program-on-the-path x"), 0);
    EXPECT_EQ(qvpopen_cl(&in, &out, &err, nullptr), 0);
    EXPECT_EQ(qvpopen_dss(&in, &out, &err, nullptr), 0);
    EXPECT_EQ(in, nullptr);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(err, nullptr);
    // Every descriptor of the failed attempts was closed.
    EXPECT_EQ(open_descriptors(false), before);
    rm_d_strings(words, 0);
}

TEST(ChildProcess, NoProgramIsRaisedAsAnError)
{
    qv_test::ErrorRecorder errors;
    char *empty[] = {nullptr};
    EXPECT_EQ(qvpopen_a(nullptr, nullptr, nullptr, empty), 0);
    EXPECT_EQ(qvpopen_a(nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(qvpopen_cl(nullptr, nullptr, nullptr, "   "), 0);
    ASSERT_EQ(errors.count(), 3u);
    for (const qv_test::RaisedError &e : errors.raised()) {
        EXPECT_EQ(e.code, QV_ERR_ERROR);
        EXPECT_EQ(e.text, "Didn't pass any filename to execute");
    }
}
