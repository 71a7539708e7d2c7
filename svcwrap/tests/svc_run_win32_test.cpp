// The Win32 rows of the service run's seams under Windows (wine64 in the cross build):
// process ids of handles, exit codes, closing a console program, the dispatcher refusing a
// program that the service control manager did not start, and the event source.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "svc_events.h"
#include "svc_process.h"
#include "svc_status.h"
#include "win32_process_test_support.h"

namespace {

// Under wine, a program that offers its service table from a command line finds the control
// pipe of the service started last still connected and waits its full 10 s before it is
// refused; every svcwrap.exe these tests start would pay that. Pointing the index of that
// pipe at one no service uses makes the refusal immediate, as on Windows, without touching
// what the program does. Only wine is changed: on Windows the index belongs to the system.
class WineControlPipeIndex : public ::testing::Environment {
public:
    void SetUp() override
    {
        HMODULE ntdll = GetModuleHandleA("ntdll.dll");
        if (ntdll == nullptr || GetProcAddress(ntdll, "wine_get_version") == nullptr)
            return;
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\ServiceCurrent", 0,
                          KEY_SET_VALUE, &key) != ERROR_SUCCESS)
            return;
        DWORD unused = 0xfffffff0u;
        RegSetValueExA(key, nullptr, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&unused), sizeof unused);
        RegCloseKey(key);
    }
};

const ::testing::Environment *const wine_control_pipe_index =
    ::testing::AddGlobalTestEnvironment(new WineControlPipeIndex);

// The test programs are built beside this one.
std::string beside_me(const char *name)
{
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string me(path, n);
    return me.substr(0, me.find_last_of("\\/") + 1) + name;
}

struct started_program {
    HANDLE process = nullptr;
    DWORD id = 0;
};

started_program start_child(const std::string &steps)
{
    std::string command = "\"" + beside_me("svcwrap_test_run_child_win32.exe") + "\" " + steps;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    started_program started;
    if (svcwrap_test::create_process_retrying(command, FALSE, &startup, &info)) {
        CloseHandle(info.hThread);
        started.process = info.hProcess;
        started.id = info.dwProcessId;
    }
    return started;
}

TEST(ServiceRunWin32, ProcessIdAndExitCodeOfAHandle)
{
    started_program child = start_child("exit:5");
    ASSERT_NE(child.process, nullptr);
    intptr_t handle = reinterpret_cast<intptr_t>(child.process);
    EXPECT_EQ(get_process_id_by_handle(handle), child.id);
    const svc_process_slots *p = svc_process_platform();
    ASSERT_EQ(p->wait(handle, 20000), 1);
    int32_t code = -1;
    ASSERT_EQ(p->get_exit_code(handle, &code), 1);
    EXPECT_EQ(code, 5);
    p->close(handle);
}

TEST(ServiceRunWin32, CloseEndsAProgramThatIgnoresTheRequest)
{
    started_program child = start_child("on-term:report on-int:report hold");
    ASSERT_NE(child.process, nullptr);
    intptr_t handle = reinterpret_cast<intptr_t>(child.process);
    const svc_process_slots *p = svc_process_platform();
    EXPECT_EQ(p->wait(handle, 0), 0) << "still running";
    int closed = close_process_by_id(child.id, 200);
    // A console break may end it before the termination; either way it is gone.
    EXPECT_TRUE(closed == SVC_CLOSE_ENDED || closed == SVC_CLOSE_TERMINATED) << closed;
    EXPECT_EQ(p->wait(handle, 20000), 1);
    p->close(handle);
    EXPECT_EQ(close_process_by_id(0x7ffffff0u, 0), SVC_CLOSE_FAILED);
}

TEST(ServiceRunWin32, ErrorModeIsSetForTheStartAndRestored)
{
    const svc_process_slots *p = svc_process_platform();
    UINT before = SetErrorMode(0);
    SetErrorMode(before);
    uint32_t previous = p->begin_start();
    EXPECT_EQ(previous, before);
    UINT during = SetErrorMode(0);
    SetErrorMode(during);
    EXPECT_EQ(during & SVC_START_ERROR_MODE, SVC_START_ERROR_MODE);
    p->end_start(previous);
    UINT after = SetErrorMode(0);
    SetErrorMode(after);
    EXPECT_EQ(after, before);
}

bool entry_ran = false;

TEST(ServiceRunWin32, DispatcherRefusesAProgramNotStartedAsAService)
{
    EXPECT_EQ(svc_status_platform()->start_dispatcher([] { entry_ran = true; }), 0);
    EXPECT_FALSE(entry_ran);
}

TEST(ServiceRunWin32, EventSourceTakesReports)
{
    const svc_events_slots *events = svc_events_platform();
    intptr_t source = events->register_source("QvSvcRunTest");
    if (source == SVC_NO_EVENT_SOURCE)
        GTEST_SKIP() << "no event log here";
    events->report(source, SVC_EVENT_INFORMATION, "an information event\r\n");
    events->report(source, SVC_EVENT_WARNING, "a warning event");
    events->deregister_source(source);
    events->report(SVC_NO_EVENT_SOURCE, SVC_EVENT_WARNING, "dropped");
}

}   // namespace
