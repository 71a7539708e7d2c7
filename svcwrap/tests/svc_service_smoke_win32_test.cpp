// Smoke check of the service run under the real service control manager: svcwrap.exe
// installs a service whose child leaves a marker file, the manager starts it, the marker
// appears, and a stop brings the service down. Skipped where the manager cannot start it.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <string>
#include <thread>

#include "win32_process_test_support.h"

namespace {

std::string beside_me(const char *name)
{
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string me(path, n);
    return me.substr(0, me.find_last_of("\\/") + 1) + name;
}

// Runs svcwrap.exe with the arguments; its exit status, or -1 when it did not end in time.
int run_svcwrap(const std::string &arguments)
{
    std::string command = "\"" + beside_me("svcwrap.exe") + "\" " + arguments;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!svcwrap_test::create_process_retrying(command, FALSE, &startup, &info))
        return -1;
    CloseHandle(info.hThread);
    DWORD status = static_cast<DWORD>(-1);
    if (WaitForSingleObject(info.hProcess, 60000) == WAIT_OBJECT_0)
        GetExitCodeProcess(info.hProcess, &status);
    CloseHandle(info.hProcess);
    return static_cast<int>(status);
}

// Waits until the condition holds, checking every 50 ms; false after the deadline.
template <typename Condition>
bool wait_until(Condition condition, int seconds)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

DWORD service_state(SC_HANDLE service)
{
    SERVICE_STATUS status = {};
    return QueryServiceStatus(service, &status) ? status.dwCurrentState : 0;
}

TEST(ServiceSmokeWin32, InstalledServiceStartsItsChildAndStops)
{
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string name = "QvSvcRunSmoke" + std::to_string(GetCurrentProcessId());
    const std::string marker = std::string(temp) + name + ".marker";
    DeleteFileA(marker.c_str());
    // Outcome lines instead of message boxes, which would wait for a click.
    const std::string messages = std::string(temp) + name + ".messages";
    SetEnvironmentVariableA("SVCWRAP_MESSAGE_FILE", messages.c_str());
    const std::string child = beside_me("svcwrap_test_run_child_win32.exe");
    ASSERT_EQ(run_svcwrap("--install " + name + " --quiet --child \"" + child + "\" --arg \"touch:" + marker +
                          "\" --arg hold"),
              0);
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(manager, nullptr);
    SC_HANDLE service = OpenServiceA(manager, name.c_str(), SERVICE_ALL_ACCESS);
    ASSERT_NE(service, nullptr);
    // A fresh wine prefix may refuse the first start while its manager settles.
    bool started = StartServiceA(service, 0, nullptr) || StartServiceA(service, 0, nullptr);
    bool marked = started && wait_until([&] { return GetFileAttributesA(marker.c_str()) != INVALID_FILE_ATTRIBUTES; }, 30);
    if (started) {
        SERVICE_STATUS status = {};
        ControlService(service, SERVICE_CONTROL_STOP, &status);
        EXPECT_TRUE(wait_until([&] { return service_state(service) == SERVICE_STOPPED; }, 30));
    }
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    EXPECT_EQ(run_svcwrap("--uninstall " + name + " --quiet"), 0);
    DeleteFileA(marker.c_str());
    DeleteFileA(messages.c_str());
    SetEnvironmentVariableA("SVCWRAP_MESSAGE_FILE", nullptr);
    if (!started)
        GTEST_SKIP() << "the service control manager here did not start the service (" << GetLastError() << ")";
    EXPECT_TRUE(marked) << "the child's marker " << marker << " did not appear";
}

}   // namespace
