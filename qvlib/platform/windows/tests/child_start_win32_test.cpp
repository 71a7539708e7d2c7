#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <string>
#include <thread>
#include <vector>
#include <windows.h>

#include "qvstd/child_process.h"
#include "qvstd/flock.h"

namespace {

// The test program is its own child: started with one of these words as its first
// argument it does the job before the tests' main runs and ends.
constexpr const char *kEchoArguments = "--child-echo-arguments";   // each argument and a NUL on stdout
constexpr const char *kEchoPlace = "--child-echo-place";           // directory and QV_CHILD_VALUE on stdout
constexpr const char *kCopyInput = "--child-copy-input";           // stdin to stderr
constexpr const char *kTryLock = "--child-try-lock";               // "0" or "-1" of a lock with 0x10

int run_child_mode()
{
    if (__argc < 2)
        return -1;
    const char *mode = __argv[1];
    _setmode(1, _O_BINARY);
    _setmode(2, _O_BINARY);
    if (strcmp(mode, kEchoArguments) == 0) {
        for (int i = 2; i < __argc; i++)
            fwrite(__argv[i], 1, strlen(__argv[i]) + 1, stdout);
        return 0;
    }
    if (strcmp(mode, kEchoPlace) == 0) {
        char directory[MAX_PATH];
        GetCurrentDirectoryA(MAX_PATH, directory);
        const char *value = getenv("QV_CHILD_VALUE");
        printf("%s|%s", directory, value != nullptr ? value : "(none)");
        return 0;
    }
    if (strcmp(mode, kCopyInput) == 0) {
        _setmode(0, _O_BINARY);
        int c;
        while ((c = getchar()) != EOF)
            fputc(c, stderr);
        return 0;
    }
    if (strcmp(mode, kTryLock) == 0 && __argc == 3) {
        FILE *f = fopen(__argv[2], "rb");
        printf("%d", f != nullptr ? qv_lock_fd(_fileno(f), QV_LOCK_EXCLUSIVE_NOWAIT) : -2);
        return 0;
    }
    return -1;
}

const int child_mode_status = [] {
    const int status = run_child_mode();
    if (status >= 0) {
        fflush(nullptr);
        ExitProcess(static_cast<UINT>(status));
    }
    return status;
}();

std::string self_path()
{
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return path;
}

std::string read_all(FILE *stream)
{
    std::string text;
    char buffer[256];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, stream)) > 0)
        text.append(buffer, n);
    return text;
}

// Waits for the child with a deadline a live child easily beats, and releases its handle.
DWORD wait_for(int process)
{
    const HANDLE handle = reinterpret_cast<HANDLE>(static_cast<intptr_t>(process));
    EXPECT_EQ(WaitForSingleObject(handle, 10000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(handle, &code);
    qvpopen_close_pid(process);
    return code;
}

std::string run_for_output(std::vector<std::string> arguments, char *const *environment = nullptr,
                           const char *directory = nullptr, int attempts = 1)
{
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    FILE *out = nullptr;
    int process = 0;
    for (int attempt = 0; attempt < attempts && process == 0; attempt++)
        process = _qvpopen_impl(nullptr, &out, nullptr, argv.data(), environment, directory);
    EXPECT_NE(process, 0);
    if (process == 0)
        return "(not started)";
    EXPECT_NE(out, nullptr);
    std::string text = read_all(out);
    fclose(out);
    EXPECT_EQ(wait_for(process), 0u);
    return text;
}

TEST(WinChildStart, ArgumentsArriveUnchanged)
{
    const std::vector<std::string> arguments = {"C:\\a b\\", "a\"b", "", "plain", "\\\\srv\\x\\", "two  spaces",
                                                "x\\\\\"y", "tab\there"};
    std::vector<std::string> argv = {self_path(), kEchoArguments};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::string expected;
    for (const std::string &argument : arguments)
        expected += argument + '\0';
    EXPECT_EQ(run_for_output(argv), expected);
}

// Starts on several threads at once: each program gets its own pipes and nothing else, so
// every reader sees exactly its program's output and its end of file.
TEST(WinChildStart, ConcurrentStartsKeepTheirPipesApart)
{
    constexpr int kThreads = 4;
    constexpr int kStartsEach = 6;
    std::vector<std::string> outputs(kThreads * kStartsEach);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([t, &outputs] {
            for (int k = 0; k < kStartsEach; k++)
                // wine now and then refuses one of many starts made at once (seen once in a
                // fresh prefix); a failed start stores nothing, so a second try is clean.
                outputs[t * kStartsEach + k] = run_for_output(
                    {self_path(), kEchoArguments, "start " + std::to_string(t * kStartsEach + k)}, nullptr, nullptr, 3);
        });
    for (std::thread &thread : threads)
        thread.join();
    for (int i = 0; i < kThreads * kStartsEach; i++)
        EXPECT_EQ(outputs[i], "start " + std::to_string(i) + '\0');
}

TEST(WinChildStart, DirectoryAndEnvironmentAreTheChildsOnly)
{
    char temporary[MAX_PATH];
    ASSERT_NE(GetTempPathA(MAX_PATH, temporary), 0u);
    char before[MAX_PATH];
    ASSERT_NE(GetCurrentDirectoryA(MAX_PATH, before), 0u);
    std::string directory = temporary;
    if (directory.size() > 3 && directory.back() == '\\')
        directory.pop_back();

    char value[] = "QV_CHILD_VALUE=seen";
    char system_root[MAX_PATH + 16] = "SystemRoot=";
    GetEnvironmentVariableA("SystemRoot", system_root + strlen(system_root), MAX_PATH);
    char *environment[] = {value, system_root, nullptr};
    const std::string text = run_for_output({self_path(), kEchoPlace}, environment, directory.c_str());
    char after[MAX_PATH];
    ASSERT_NE(GetCurrentDirectoryA(MAX_PATH, after), 0u);
    EXPECT_STREQ(after, before);   // the caller's directory never changed
    EXPECT_EQ(_stricmp(text.c_str(), (directory + "|seen").c_str()), 0) << text;

    EXPECT_EQ(run_for_output({self_path(), kEchoPlace}), std::string(before) + "|(none)");
}

TEST(WinChildStart, InputAndErrorPipes)
{
    std::string self = self_path();
    char *argv[] = {self.data(), const_cast<char *>(kCopyInput), nullptr};
    FILE *in = nullptr;
    FILE *err = nullptr;
    const int process = _qvpopen_impl(&in, nullptr, &err, argv, nullptr, nullptr);
    ASSERT_NE(process, 0);
    ASSERT_NE(in, nullptr);
    ASSERT_NE(err, nullptr);
    const std::string sent(3000, 'z');   // more than the pipe holds: the child must read as we write
    fwrite(sent.data(), 1, sent.size(), in);
    fputs("\r\nend", in);
    fclose(in);
    EXPECT_EQ(read_all(err), sent + "\r\nend");
    fclose(err);
    EXPECT_EQ(wait_for(process), 0u);
}

TEST(WinChildStart, UnstartableProgramStoresNothing)
{
    char missing[] = "Z:\\no\\such\\program.exe";
    char *argv[] = {missing, nullptr};
    FILE *out = nullptr;
    FILE *err = nullptr;
    EXPECT_EQ(_qvpopen_impl(nullptr, &out, &err, argv, nullptr, nullptr), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(err, nullptr);
    std::string self = self_path();
    char *runnable[] = {self.data(), const_cast<char *>(kEchoPlace), nullptr};
    EXPECT_EQ(_qvpopen_impl(nullptr, &out, nullptr, runnable, nullptr, "Z:\\no\\such\\directory"), 0);
    EXPECT_EQ(out, nullptr);
    char *empty[] = {nullptr};
    EXPECT_EQ(_qvpopen_impl(nullptr, &out, nullptr, empty, nullptr, nullptr), 0);
    EXPECT_EQ(_qvpopen_impl(nullptr, &out, nullptr, nullptr, nullptr, nullptr), 0);
}

TEST(WinChildStart, ClosingTheStartReleasesTheProcessHandle)
{
    std::string self = self_path();
    char *argv[] = {self.data(), const_cast<char *>(kEchoPlace), nullptr};
    FILE *out = nullptr;
    const int process = _qvpopen_impl(nullptr, &out, nullptr, argv, nullptr, nullptr);
    ASSERT_NE(process, 0);
    read_all(out);
    fclose(out);
    const HANDLE handle = reinterpret_cast<HANDLE>(static_cast<intptr_t>(process));
    ASSERT_EQ(WaitForSingleObject(handle, 10000), WAIT_OBJECT_0);
    DWORD flags = 0;
    ASSERT_NE(GetHandleInformation(handle, &flags), 0);
    qvpopen_close_pid(process);
    EXPECT_EQ(GetHandleInformation(handle, &flags), 0);   // no handle is left behind per start
    qvpopen_close_pid(0);
}

TEST(WinChildStart, ExclusiveLockExcludesAnotherProcess)
{
    char temporary[MAX_PATH];
    char path[MAX_PATH];
    ASSERT_NE(GetTempPathA(MAX_PATH, temporary), 0u);
    ASSERT_NE(GetTempFileNameA(temporary, "qvl", 0, path), 0u);
    FILE *f = fopen(path, "r+b");
    ASSERT_NE(f, nullptr);
    fputs("data", f);
    fflush(f);
    ASSERT_EQ(qv_lock_fd(_fileno(f), QV_LOCK_EXCLUSIVE_NOWAIT), 0);
    // The locked byte lies beyond the data: reading and writing go on.
    char back[5] = {};
    fseek(f, 0, SEEK_SET);
    EXPECT_EQ(fread(back, 1, 4, f), 4u);
    EXPECT_STREQ(back, "data");
    EXPECT_EQ(run_for_output({self_path(), kTryLock, path}), "-1");
    EXPECT_EQ(qv_unlock_fd(_fileno(f)), 0);
    EXPECT_EQ(run_for_output({self_path(), kTryLock, path}), "0");

    ASSERT_EQ(qv_lock_fd(_fileno(f), QV_LOCK_SHARED), 0);   // shared locks let another shared one in
    FILE *second = fopen(path, "rb");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(qv_lock_fd(_fileno(second), QV_LOCK_SHARED_NOWAIT), 0);
    EXPECT_EQ(qv_unlock_fd(_fileno(second)), 0);
    fclose(second);
    EXPECT_EQ(qv_unlock_fd(_fileno(f)), 0);
    EXPECT_EQ(qv_unlock_fd(_fileno(f)), -1);   // nothing held any more
    fclose(f);
    DeleteFileA(path);
    EXPECT_EQ(qv_lock_fd(-1, QV_LOCK_EXCLUSIVE), -1);
    EXPECT_EQ(qv_lock_fd(4000, QV_LOCK_EXCLUSIVE), -1);   // a descriptor never opened
    EXPECT_EQ(qv_unlock_fd(4000), -1);
}

}  // namespace
